# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Installation and Debian packaging.
#
# cmake --install puts the library (shared, or static with
# BUILD_SHARED_LIBS=OFF), the optional static archive beside a shared one, the
# header, tarvel-dump, the man pages, tarvel.pc and the CMake package
# (find_package(tarvel) -> tarvel::tarvel) under the prefix, with the
# directories of GNUInstallDirs.  cpack builds three Debian packages for the
# target architecture: libtarvel1 (the shared library), libtarvel-dev (what
# building against it needs) and tarvel-tools (tarvel-dump).  Configure with
# -DCMAKE_INSTALL_PREFIX=/usr for packages, and for a cross build with
# -DCMAKE_INSTALL_LIBDIR=lib/<triplet> (the package presets do).
#
# Included from CMakeLists.txt after the targets are defined, when
# TARVEL_INSTALL is on (the top-level project, or a parent that asks); the
# packages only with TARVEL_PACKAGE.

# The directories are GNUInstallDirs' own (included by CMakeLists.txt):
# lib under any prefix but a native /usr on Debian.  Whoever wants
# lib/<triplet> for a cross build gives CMAKE_INSTALL_LIBDIR.
# Directories made by the installation get these modes whatever the umask,
# so that packages built under different umasks are the same.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CMakePackageConfigHelpers)

set(TARVEL_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarvel)

# tarvel_install_strip(COMPONENT DIR NAME ARGS...): when the install strips
# (cpack, cmake --install --strip), run strip ARGS on the installed DIR/NAME
# (DIR as GNUInstallDirs gives it, NAME may be a generator expression).
function(tarvel_install_strip component dir name)
  if(IS_ABSOLUTE "${dir}")
    set(path "${dir}/${name}")
  else()
    set(path "\${CMAKE_INSTALL_PREFIX}/${dir}/${name}")
  endif()
  list(JOIN ARGN " " args)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" ${args} \"\$ENV{DESTDIR}${path}\"
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"${CMAKE_STRIP} ${args} failed on ${path}\")
      endif()
    endif()" COMPONENT ${component})
endfunction()

# Files: the runtime package holds the versioned shared library, the -dev
# package everything needed to build against it, the tools package the tool.
# With BUILD_SHARED_LIBS=OFF the library is the archive, in the -dev files.
install(TARGETS tarvel EXPORT tarvelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tarvel.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(TARGETS tarvel-dump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
# Stripped binaries lose the .comment section too (the compilers' version
# strings), as Debian's packaging tools leave them.
# A stripping install strips the shared library and the tool; an archive
# keeps its symbols and loses only its debugging sections, as Debian ships
# static libraries.
if(tarvel_type STREQUAL STATIC_LIBRARY)
  tarvel_install_strip(dev "${CMAKE_INSTALL_LIBDIR}" "$<TARGET_FILE_NAME:tarvel>"
                       --strip-debug --remove-section=.comment)
else()
  tarvel_install_strip(runtime "${CMAKE_INSTALL_LIBDIR}" "$<TARGET_FILE_NAME:tarvel>" --remove-section=.comment)
endif()
tarvel_install_strip(tools "${CMAKE_INSTALL_BINDIR}" "$<TARGET_FILE_NAME:tarvel-dump>" --remove-section=.comment)

install(EXPORT tarvelTargets NAMESPACE tarvel:: FILE tarvelTargets.cmake
  DESTINATION ${TARVEL_CMAKE_PACKAGE_DIR} COMPONENT dev)
if(TARGET tarvel_static)
  install(TARGETS tarvel_static EXPORT tarvelStaticTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT tarvelStaticTargets NAMESPACE tarvel:: FILE tarvelStaticTargets.cmake
    DESTINATION ${TARVEL_CMAKE_PACKAGE_DIR} COMPONENT dev)
  tarvel_install_strip(dev "${CMAKE_INSTALL_LIBDIR}" "$<TARGET_FILE_NAME:tarvel_static>"
                       --strip-debug --remove-section=.comment)
endif()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tarvelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/package/tarvelConfig.cmake
  INSTALL_DESTINATION ${TARVEL_CMAKE_PACKAGE_DIR})
# One major version keeps the ABI; the file also refuses a package built
# for another pointer size.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/package/tarvelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/tarvelConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/package/tarvelConfigVersion.cmake
  DESTINATION ${TARVEL_CMAKE_PACKAGE_DIR} COMPONENT dev)

# tarvel.pc names absolute directories, so it is written when installing,
# for the prefix installed to (cmake --install --prefix, or cpack's /usr).
install(CODE "
  set(TARVEL_PC_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/tarvel.pc.in\")
  set(TARVEL_PC_WORK_DIR \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig\")
  set(TARVEL_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(TARVEL_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(TARVEL_PC_VERSION \"${PROJECT_VERSION}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/TarvelPkgConfig.cmake\")"
  COMPONENT dev)

# The licence text, in the documentation directory of a plain install
# (the Debian packages carry it in their copyright files instead).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

# Man pages, compressed as Debian ships them when gzip is there.  The other
# three functions of the library page are links to it.
set(TARVEL_MAN_PAGES man1/tarvel-dump.1 man3/tarvel_opencfg.3 man5/tarvel.conf.5)
set(TARVEL_MAN_LINKS tarvel_opendyncfg.3 tarvel_getcfg.3 tarvel_closecfg.3)
find_program(TARVEL_GZIP gzip)
set(man_suffix "")
if(TARVEL_GZIP)
  set(man_suffix .gz)
endif()
set(man_outputs "")
foreach(page IN LISTS TARVEL_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  get_filename_component(section_dir ${page} DIRECTORY)
  set(source ${PROJECT_SOURCE_DIR}/man/${name})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/man/${page}${man_suffix})
  if(TARVEL_GZIP)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man/${section_dir}
      COMMAND ${TARVEL_GZIP} -9 -n -c ${source} > ${output}
      DEPENDS ${source}
      COMMENT "Compressing man page ${name}"
      VERBATIM)
  else()
    configure_file(${source} ${output} COPYONLY)
  endif()
  list(APPEND man_outputs ${output})
  if(section_dir STREQUAL man1)
    set(component tools)
  else()
    set(component dev)
  endif()
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/${section_dir} COMPONENT ${component})
endforeach()
add_custom_target(tarvel-man ALL DEPENDS ${man_outputs})
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man/man3)
foreach(link IN LISTS TARVEL_MAN_LINKS)
  file(CREATE_LINK tarvel_opencfg.3${man_suffix} ${CMAKE_CURRENT_BINARY_DIR}/man/man3/${link}${man_suffix}
       SYMBOLIC)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/man3/${link}${man_suffix}
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)
endforeach()

# The rest is Debian packaging.
if(NOT TARVEL_PACKAGE)
  return()
endif()

# Each package's /usr/share/doc/<package>: the machine-readable copyright
# file (the licence as LICENSE gives it) and the Debian changelog, gzipped
# without name or time so that it is the same bytes in every build and on
# every architecture.
set(CPACK_PACKAGE_CONTACT "libtarvel maintainers <libtarvel@example.org>")
set(TARVEL_DEB_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
# The licence text as the copyright format wants it: every line indented by
# one space, an empty line written as " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
set(licence "")
foreach(line IN LISTS licence_lines)
  if(line STREQUAL "")
    set(line ".")
  endif()
  list(APPEND licence " ${line}")
endforeach()
list(JOIN licence "\n" TARVEL_LICENSE_TEXT)
configure_file(${TARVEL_DEB_DIR}/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/package/copyright @ONLY)
set(deb_changelog ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.Debian.gz)
add_custom_command(OUTPUT ${deb_changelog}
  COMMAND ${TARVEL_GZIP} -9 -n -c ${TARVEL_DEB_DIR}/changelog > ${deb_changelog}
  DEPENDS ${TARVEL_DEB_DIR}/changelog
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(tarvel-deb-changelog ALL DEPENDS ${deb_changelog})
set(tarvel_components runtime dev tools)
set(tarvel_packages libtarvel${PROJECT_VERSION_MAJOR} libtarvel-dev tarvel-tools)
# With them, the lintian overrides that hold for every package (each one's
# reason is in the file).
# They are Debian's alone: only the packages' own installs of a component
# take them (EXCLUDE_FROM_ALL), never a plain cmake --install.
foreach(component package IN ZIP_LISTS tarvel_components tarvel_packages)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/copyright ${deb_changelog}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES ${TARVEL_DEB_DIR}/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package} COMPONENT ${component}
    EXCLUDE_FROM_ALL)
endforeach()

# Debian packages.
if(CMAKE_CROSSCOMPILING)
  set(deb_triplet ${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(deb_triplet "")
endif()
find_program(TARVEL_DPKG_ARCHITECTURE dpkg-architecture)
set(deb_arch "")
if(TARVEL_DPKG_ARCHITECTURE AND deb_triplet)
  execute_process(COMMAND ${TARVEL_DPKG_ARCHITECTURE} -t ${deb_triplet} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
elseif(TARVEL_DPKG_ARCHITECTURE)
  execute_process(COMMAND ${TARVEL_DPKG_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT deb_arch AND CMAKE_CROSSCOMPILING)
  set(deb_arch ${CMAKE_SYSTEM_PROCESSOR})
endif()
if(deb_arch)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME libtarvel)
set(CPACK_PACKAGE_VENDOR libtarvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE libtarvel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A shlibs file for the package that holds a shared library (libtarvel1),
# so that dpkg-shlibdeps gives programs linking it "libtarvel1 (>= version)".
# CPack also adds postinst and postrm scripts calling ldconfig to that
# package; cmake/TarvelDebControl.cmake replaces them by a dpkg trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(tarvel_deb_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})

# The changelog names the version being packaged, and its date is the time
# recorded in the packages (SOURCE_DATE_EPOCH when that is set instead).
file(STRINGS ${TARVEL_DEB_DIR}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^libtarvel \\(${tarvel_deb_version}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog does not start with version ${tarvel_deb_version}")
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(tarvel_source_date "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_program(TARVEL_DPKG_PARSECHANGELOG dpkg-parsechangelog)
  set(tarvel_source_date "")
  if(TARVEL_DPKG_PARSECHANGELOG)
    execute_process(COMMAND ${TARVEL_DPKG_PARSECHANGELOG} -l ${TARVEL_DEB_DIR}/changelog -STimestamp
                    OUTPUT_VARIABLE tarvel_source_date OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
endif()
set(CPACK_TARVEL_SOURCE_DATE_EPOCH "${tarvel_source_date}")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtarvel1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "reader for configuration files with sections and drop-ins
libtarvel reads configuration files made of comments, blank lines,
[section] headers and key/value entries with optional quoting, one entry
at a time, from one file or from a main file and its drop-in files.
It has a C interface of four functions and needs only the C library.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtarvel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libtarvel1 (= ${tarvel_deb_version})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "reader for configuration files - development files
libtarvel reads configuration files made of comments, blank lines,
[section] headers and key/value entries with optional quoting.
.
This package holds the header, the link to the shared library, the static
library when built, the pkg-config file, the CMake package and the
manual pages of the functions and of the file format.")

# Multi-Arch, written by cmake/TarvelDebControl.cmake: the library and the
# development files of several architectures can be installed together (the
# -dev package's shared files are the same bytes on every architecture, the
# rest is under lib/<triplet>); the tool serves any architecture's programs.
set(CPACK_TARVEL_MULTIARCH_libtarvel${PROJECT_VERSION_MAJOR} same)
set(CPACK_TARVEL_MULTIARCH_libtarvel-dev same)
set(CPACK_TARVEL_MULTIARCH_tarvel-tools foreign)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/TarvelDebControl.cmake)

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tarvel-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "reader for configuration files - tools
libtarvel reads configuration files made of comments, blank lines,
[section] headers and key/value entries with optional quoting.
.
This package holds tarvel-dump, which prints every entry of a
configuration file, or of a main file and its drop-in files, as the
library reads it.")

# The libc6 versions that libtarvel1 and tarvel-tools need are read from
# the built files when cpack runs (cmake/TarvelPackageDepends.cmake).
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/package/files-$<CONFIG>.cmake CONTENT
"set(TARVEL_DEPENDS_READELF \"${CMAKE_READELF}\")
set(TARVEL_DEPENDS_LIBRARY \"$<TARGET_FILE:tarvel>\")
set(TARVEL_DEPENDS_TOOL \"$<TARGET_FILE:tarvel-dump>\")
")
set(CPACK_TARVEL_FILES_LIST ${CMAKE_CURRENT_BINARY_DIR}/package/files-${CMAKE_BUILD_TYPE}.cmake)
set(CPACK_TARVEL_DEB_VERSION ${tarvel_deb_version})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/TarvelPackageDepends.cmake)
include(CPack)

# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Installation.
#
# cmake --install puts the library (shared, or static with
# BUILD_SHARED_LIBS=OFF), the optional static archive beside a shared one, the
# header, tarvel-dump, the man pages, tarvel.pc and the CMake package
# (find_package(tarvel) -> tarvel::tarvel) under the prefix, with the
# directories of GNUInstallDirs.  The Debian packages are built from this
# install by debian/ (dpkg-buildpackage).
#
# Included from CMakeLists.txt after the targets are defined, when
# TARVEL_INSTALL is on (the top-level project, or a parent that asks).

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
# (cmake --install --strip), run strip ARGS on the installed DIR/NAME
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
if(TARGET tarvel-dump)
  install(TARGETS tarvel-dump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()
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
if(TARGET tarvel-dump)
  tarvel_install_strip(tools "${CMAKE_INSTALL_BINDIR}" "$<TARGET_FILE_NAME:tarvel-dump>" --remove-section=.comment)
endif()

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
# for the prefix installed to (cmake --install --prefix, or the default one).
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
# three functions of the library page are links to it; the tool's page
# goes with the tool.
set(TARVEL_MAN_PAGES man3/tarvel_opencfg.3 man5/tarvel.conf.5)
if(TARGET tarvel-dump)
  list(PREPEND TARVEL_MAN_PAGES man1/tarvel-dump.1)
endif()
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

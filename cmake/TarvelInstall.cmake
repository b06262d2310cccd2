# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Installation.
#
# cmake --install puts the shared library, the optional static archive, the
# header, tarvel-dump, the man pages, tarvel.pc and the CMake package
# (find_package(tarvel) -> tarvel::tarvel) under the prefix, with the
# directories of GNUInstallDirs.  The Debian packages are built from this
# install by debian/ (dpkg-buildpackage).
#
# Included from the top-level CMakeLists.txt after the targets are defined.

option(TARVEL_BUILD_STATIC "Build and install the static library libtarvel.a too" OFF)

# The directories are GNUInstallDirs' own (included by CMakeLists.txt):
# lib under any prefix but a native /usr on Debian.  Whoever wants
# lib/<triplet> for a cross build gives CMAKE_INSTALL_LIBDIR.
# Directories made by the installation get these modes whatever the umask,
# so that packages built under different umasks are the same.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CMakePackageConfigHelpers)

set(TARVEL_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarvel)

# The static archive is compiled from the shared library's own sources with
# its options.  Its objects need nothing but the C library (no libstdc++,
# no unwinder); tarvelConfig.cmake tells consumers so, so that a C program
# linking tarvel::tarvel_static is linked by the C compiler.
if(TARVEL_BUILD_STATIC)
  get_target_property(tarvel_sources tarvel SOURCES)
  add_library(tarvel_static STATIC ${tarvel_sources})
  foreach(property IN ITEMS COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES)
    get_target_property(value tarvel ${property})
    if(value)
      set_property(TARGET tarvel_static PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_include_directories(tarvel_static INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
  set_target_properties(tarvel_static PROPERTIES
    OUTPUT_NAME tarvel
    EXPORT_NAME tarvel_static
    POSITION_INDEPENDENT_CODE ON)
endif()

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
install(TARGETS tarvel EXPORT tarvelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tarvel.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(TARGETS tarvel-dump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
# Stripped binaries lose the .comment section too (the compilers' version
# strings), as Debian's packaging tools leave them.
tarvel_install_strip(runtime "${CMAKE_INSTALL_LIBDIR}" "$<TARGET_FILE_NAME:tarvel>" --remove-section=.comment)
tarvel_install_strip(tools "${CMAKE_INSTALL_BINDIR}" "$<TARGET_FILE_NAME:tarvel-dump>" --remove-section=.comment)

install(EXPORT tarvelTargets NAMESPACE tarvel:: FILE tarvelTargets.cmake
  DESTINATION ${TARVEL_CMAKE_PACKAGE_DIR} COMPONENT dev)
if(TARVEL_BUILD_STATIC)
  install(TARGETS tarvel_static EXPORT tarvelStaticTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT tarvelStaticTargets NAMESPACE tarvel:: FILE tarvelStaticTargets.cmake
    DESTINATION ${TARVEL_CMAKE_PACKAGE_DIR} COMPONENT dev)
  # A stripping install (cmake --install --strip) strips the shared
  # library and the tool; the archive keeps its symbols and loses only its
  # debugging sections, as Debian ships static libraries.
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

# The version in tarvel.h must be the project's version: checked as C (the
# numbers) and as C++ (the string too) with the compilers of the build.
if(TARVEL_BUILD_TESTS)
  set(version_check ${PROJECT_SOURCE_DIR}/tests/install/version_check.c)
  set(version_defines
    -DWANT_MAJOR=${PROJECT_VERSION_MAJOR} -DWANT_MINOR=${PROJECT_VERSION_MINOR}
    -DWANT_PATCH=${PROJECT_VERSION_PATCH} "-DWANT_VERSION=\"${PROJECT_VERSION}\"")
  add_test(NAME header_version_c
    COMMAND ${CMAKE_C_COMPILER} -std=c99 -pedantic-errors -Werror -fsyntax-only
            -I${PROJECT_SOURCE_DIR}/include ${version_defines} -x c ${version_check})
  add_test(NAME header_version_cxx
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -pedantic-errors -Werror -fsyntax-only
            -I${PROJECT_SOURCE_DIR}/include ${version_defines} -x c++ ${version_check})
endif()

# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Install the build tree BUILD, configured for the prefix INSTALL_PREFIX,
# into the fresh prefix PREFIX (its library directory LIBDIR and
# documentation directory DOCDIR as GNUInstallDirs gives them), check what
# it holds, run the installed tarvel-dump (under EMULATOR when set) on CONF
# without LD_LIBRARY_PATH: it must print EXPECTED (a build for / or /usr
# is left out: its install is for the system's directories), check that
# find_package names a missing component and says why, build the example
# host SOURCE against the prefix with the C compiler CC (a list: compiler
# and its mandatory options) and the installed pkg-config file, and run it
# on CONF with the library found through LD_LIBRARY_PATH: it must print
# "port 80", as the README shows.
file(REMOVE_RECURSE ${PREFIX})
if(IS_ABSOLUTE "${LIBDIR}")
  set(libdir "${LIBDIR}")
else()
  set(libdir "${PREFIX}/${LIBDIR}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install into ${PREFIX} failed")
endif()
# A plain install holds what any system ships, and nothing of Debian's own
# packaging (copyright files of its format, its changelogs, lintian
# overrides): the licence text is in the documentation directory DOCDIR.
if(NOT EXISTS ${PREFIX}/${DOCDIR}/LICENSE)
  message(FATAL_ERROR "no licence text ${PREFIX}/${DOCDIR}/LICENSE")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
list(FILTER installed INCLUDE REGEX "(^|/)lintian/|/changelog\\.Debian|/doc/[^/]+/copyright$")
if(installed)
  message(FATAL_ERROR "a plain install wrote files of the Debian packaging: ${installed}")
endif()

# The installed tool finds the library in the prefix by itself, wherever the
# prefix is (here not where the build was configured for).
if(NOT INSTALL_PREFIX MATCHES "^/(usr)?/*$")
  unset(ENV{LD_LIBRARY_PATH})
  execute_process(COMMAND ${EMULATOR} ${PREFIX}/bin/tarvel-dump ${CONF}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  file(READ ${EXPECTED} expected)
  if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
    message(FATAL_ERROR "the installed tarvel-dump, without LD_LIBRARY_PATH, gave ${status}: ${errors}${output}")
  endif()
endif()

# find_package with a component the prefix lacks (the static library beside
# a shared one, or the shared one beside the static library alone) and one
# that does not exist fails, naming each and why.
if(EXISTS ${libdir}/libtarvel.a AND NOT EXISTS ${libdir}/libtarvel.so)
  set(missing shared)
  set(why "BUILD_SHARED_LIBS=OFF")
elseif(NOT EXISTS ${libdir}/libtarvel.a)
  set(missing static)
  set(why "TARVEL_BUILD_STATIC=ON")
endif()
if(DEFINED missing)
  set(project ${PREFIX}-find-${missing})
  file(REMOVE_RECURSE ${project})
  file(WRITE ${project}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.21)\n"
       "project(find_missing LANGUAGES NONE)\n"
       "find_package(tarvel REQUIRED COMPONENTS ${missing} nonesuch)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build -DCMAKE_PREFIX_PATH=${PREFIX}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  string(REGEX REPLACE "[ \n]+" " " errors "${errors}")
  if(status EQUAL 0
     OR NOT errors MATCHES "the component '${missing}' is missing: .*${why}"
     OR NOT errors MATCHES "the component 'nonesuch' is missing: there is no such component")
    message(FATAL_ERROR "find_package(tarvel COMPONENTS ${missing} nonesuch) in ${PREFIX} gave ${status}: ${errors}")
  endif()
endif()

set(ENV{PKG_CONFIG_LIBDIR} ${libdir}/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs tarvel
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config finds no tarvel in ${libdir}/pkgconfig")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND ${CC} -o ${PREFIX}/example ${SOURCE} ${flags} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the example host does not build against ${PREFIX}")
endif()
set(ENV{LD_LIBRARY_PATH} ${libdir})
# An emulator that gives the guest the C library's directories as its
# LD_LIBRARY_PATH (which overrides the environment's) gets the prefix's
# directory in front of them.
list(TRANSFORM EMULATOR REPLACE "^LD_LIBRARY_PATH=" "LD_LIBRARY_PATH=${libdir}:")
execute_process(COMMAND ${EMULATOR} ${PREFIX}/example ${CONF}
                OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output STREQUAL "port 80\n")
  message(FATAL_ERROR "the installed example host gave ${status}: ${output}")
endif()

# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# The library inside a parent project (tests/parent), one way of taking it
# per run: with add_subdirectory or with FetchContent, with the parent's
# BUILD_SHARED_LIBS unset, ON or OFF, and TARVEL_INSTALL unset or ON.  The
# parent links tarvel::tarvel, static unless it asked for shared
# libraries, and its program reads the sample; its CPack configuration is
# its own, none of this project's tests is built, its install holds the
# shared library when the program needs it (and the library's other files
# only with TARVEL_INSTALL), and the program installed runs from the
# install prefix without LD_LIBRARY_PATH.
#
#   cmake -DSOURCE=<tree> -DWORK=<scratch> -DGENERATOR=<generator>
#         -DCC=<C compiler> -DREADELF=<readelf> -DJOBS=<build jobs>
#         -DCASE=<how>,<BUILD_SHARED_LIBS>,<TARVEL_INSTALL> -P parent_project.cmake
#
# <how> is subdirectory or fetchcontent; "unset" leaves an option out.
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures "")

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

string(REPLACE "," ";" fields "${CASE}")
list(LENGTH fields field_count)
if(NOT field_count EQUAL 3)
  message(FATAL_ERROR "CASE is '${CASE}', wanted <how>,<BUILD_SHARED_LIBS>,<TARVEL_INSTALL>")
endif()
list(GET fields 0 how)
list(GET fields 1 shared_libs)
list(GET fields 2 tarvel_install)
if(NOT JOBS)
  set(JOBS 2)
endif()

# The source archive FetchContent takes: the tree without build trees.
set(archive ${WORK}/tarvel-source.tar.gz)
if(how STREQUAL "fetchcontent")
  file(GLOB entries RELATIVE ${SOURCE} ${SOURCE}/*)
  list(FILTER entries EXCLUDE REGEX "^(build|obj-.*|\\.git)$")  # obj-<triplet>: debhelper's build tree
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${archive} ${entries}
                  WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot make the source archive ${archive}")
  endif()
endif()

set(options "")
if(NOT shared_libs STREQUAL "unset")
  list(APPEND options -DBUILD_SHARED_LIBS=${shared_libs})
endif()
if(NOT tarvel_install STREQUAL "unset")
  list(APPEND options -DTARVEL_INSTALL=${tarvel_install})
endif()
set(shared OFF)
if(shared_libs STREQUAL "ON")
  set(shared ON)
endif()
set(case "${how}, BUILD_SHARED_LIBS ${shared_libs}, TARVEL_INSTALL ${tarvel_install}")
set(build ${WORK}/build)
run("${case}: configure" ${CMAKE_COMMAND} -S ${SOURCE}/tests/parent -B ${build} -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${CC} -DTARVEL_HOW=${how} -DTARVEL_SOURCE=${SOURCE}
    -DTARVEL_URL=${archive} ${options})
run("${case}: build" ${CMAKE_COMMAND} --build ${build} --parallel ${JOBS})

# The parent's tests alone, and they pass.
run("${case}: ctest -N" ${CMAKE_COMMAND} -E chdir ${build} ctest -N)
if(NOT output MATCHES "Total Tests: 1\n")
  string(APPEND failures "${case}: tests other than the parent's:\n${output}\n")
endif()
run("${case}: ctest" ${CMAKE_COMMAND} -E chdir ${build} ctest --output-on-failure)
file(GLOB_RECURSE test_programs ${build}/*/format_test ${build}/*/tarvel_testlib*)
if(test_programs)
  string(APPEND failures "${case}: test programs of the library were built: ${test_programs}\n")
endif()

# The parent's CPack configuration, untouched by the library.
file(READ ${build}/CPackConfig.cmake cpack)
if(NOT cpack MATCHES "set\\(CPACK_PACKAGE_NAME \"parent-product\"\\)"
   OR NOT cpack MATCHES "set\\(CPACK_GENERATOR \"TGZ\"\\)"
   OR NOT cpack MATCHES "set\\(CPACK_PACKAGE_VERSION \"2.3.4\"\\)"
   OR cpack MATCHES "CPACK_(DEBIAN|DEB|TARVEL)_|CPACK_POST_BUILD_SCRIPTS|CPACK_PROJECT_CONFIG_FILE")
  string(APPEND failures "${case}: the parent's CPack configuration was changed\n")
endif()

# Linked shared or static, as asked; linked like C (no C++ library).
file(GLOB_RECURSE host ${build}/parent-host)
run("${case}: readelf" ${READELF} -d ${host})
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]*\\]" needed "${output}")
string(REGEX REPLACE "\\(NEEDED\\)[^[]*\\[([^]]*)\\]" "\\1" needed "${needed}")
if(shared)
  set(want "libtarvel.so.1;libc.so.6")
else()
  set(want "libc.so.6")
endif()
list(SORT needed)
list(SORT want)
if(NOT needed STREQUAL want)
  string(APPEND failures "${case}: parent-host needs '${needed}', wanted '${want}'\n")
endif()

# The parent's install: the shared library when its program needs it,
# the library's other files only when it asked for them.
run("${case}: install" ${CMAKE_COMMAND} --install ${build} --prefix ${build}/prefix)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${build}/prefix ${build}/prefix/*)
if(tarvel_install STREQUAL "ON")
  foreach(file IN ITEMS bin/parent-host include/tarvel.h)
    if(NOT file IN_LIST installed)
      string(APPEND failures "${case}: the install asked for has no ${file}: ${installed}\n")
    endif()
  endforeach()
  if(NOT installed MATCHES "lib[^;]*/libtarvel\\.so\\.1(;|$)")
    string(APPEND failures "${case}: the install asked for has no libtarvel.so.1: ${installed}\n")
  endif()
elseif(shared)
  list(FILTER installed EXCLUDE REGEX "^lib[^;]*/libtarvel\\.so\\.1(\\.0\\.0)?$")
  if(NOT installed STREQUAL "bin/parent-host")
    string(APPEND failures "${case}: the parent's install holds other than its program and libtarvel.so.1: ${installed}\n")
  endif()
  file(GLOB_RECURSE soname ${build}/prefix/lib*/libtarvel.so.1)
  if(NOT soname)
    string(APPEND failures "${case}: the parent's install has no libtarvel.so.1\n")
  endif()
elseif(NOT installed STREQUAL "bin/parent-host")
  string(APPEND failures "${case}: the parent's install holds more than its program: ${installed}\n")
endif()

# The installed program runs from the prefix as it is.
unset(ENV{LD_LIBRARY_PATH})
execute_process(COMMAND ${build}/prefix/bin/parent-host ${SOURCE}/examples/sample.conf
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output STREQUAL "port 80\n")
  string(APPEND failures "${case}: the installed parent-host gave ${status}: ${errors}${output}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the library works inside a parent project: ${case}")

# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# The library inside a parent project (tests/parent), taken with
# add_subdirectory and with FetchContent, shared and with
# BUILD_SHARED_LIBS=OFF: the parent links tarvel::tarvel and its program
# reads the sample, its CPack configuration is its own, none of this
# project's tests is built, and its install holds the library only when it
# asked for the library's install rules.
#
#   cmake -DSOURCE=<tree> -DWORK=<scratch> -DGENERATOR=<generator>
#         -DCC=<C compiler> -DREADELF=<readelf> -P parent_project.cmake
cmake_minimum_required(VERSION 3.21)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures "")

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

# The source archive FetchContent takes: the tree without build trees.
file(GLOB entries RELATIVE ${SOURCE} ${SOURCE}/*)
list(FILTER entries EXCLUDE REGEX "^(build|obj-.*|\\.git)$")  # obj-<triplet>: debhelper's build tree
set(archive ${WORK}/tarvel-source.tar.gz)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${archive} ${entries}
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot make the source archive ${archive}")
endif()

foreach(how IN ITEMS subdirectory fetchcontent)
  foreach(shared IN ITEMS ON OFF)
    set(case "${how}, BUILD_SHARED_LIBS=${shared}")
    set(build ${WORK}/${how}-${shared})
    run("${case}: configure" ${CMAKE_COMMAND} -S ${SOURCE}/tests/parent -B ${build} -G ${GENERATOR}
        -DCMAKE_C_COMPILER=${CC} -DTARVEL_HOW=${how} -DTARVEL_SOURCE=${SOURCE}
        -DTARVEL_URL=${archive} -DBUILD_SHARED_LIBS=${shared})
    run("${case}: build" ${CMAKE_COMMAND} --build ${build})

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

    # The parent's install: the library's files only when it asked.
    run("${case}: install" ${CMAKE_COMMAND} --install ${build} --prefix ${build}/prefix)
    file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${build}/prefix ${build}/prefix/*)
    if(shared)
      foreach(file IN ITEMS bin/parent-host include/tarvel.h)
        if(NOT file IN_LIST installed)
          string(APPEND failures "${case}: the install asked for has no ${file}: ${installed}\n")
        endif()
      endforeach()
      if(NOT installed MATCHES "lib[^;]*/libtarvel\\.so\\.1(;|$)")
        string(APPEND failures "${case}: the install asked for has no libtarvel.so.1: ${installed}\n")
      endif()
    elseif(NOT installed STREQUAL "bin/parent-host")
      string(APPEND failures "${case}: the parent's install holds more than its program: ${installed}\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "the library works inside a parent project")

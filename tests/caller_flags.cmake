# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# A plain configure (no preset) builds the library with the caller's flags:
# with the build type's flags emptied, as firmware build systems give them,
# the compile lines hold the caller's optimisation and fortify level and
# nothing of the build machine's hardening or of the project's size tuning,
# a warning the caller turns on does not fail the build unless
# TARVEL_WERROR asks for it, and BUILD_TESTING=OFF builds no test, fuzz
# or benchmark program.
#
#   cmake -DSOURCE=<tree> -DWORK=<scratch> -DGENERATOR=<generator>
#         -DCC=<C compiler> -DCXX=<C++ compiler> [-DJOBS=<build jobs>] -P caller_flags.cmake
cmake_minimum_required(VERSION 3.21)

# The caller's flags; -Wpadded stands for a warning of a newer compiler
# (the library's structures have padding).
set(caller_flags "-Os -D_FORTIFY_SOURCE=1 -Wpadded")
set(build ${WORK}/build)
file(REMOVE_RECURSE ${WORK})
if(NOT JOBS)
  set(JOBS 2)
endif()

# configure(ARGS...): configure SOURCE into the scratch build tree.
function(configure)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G ${GENERATOR}
                          -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
                          -DCMAKE_BUILD_TYPE=Release
                          -DCMAKE_C_FLAGS_RELEASE= -DCMAKE_CXX_FLAGS_RELEASE=
                          "-DCMAKE_C_FLAGS=${caller_flags}" "-DCMAKE_CXX_FLAGS=${caller_flags}"
                          -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF ${ARGN}
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure failed:\n${output}")
  endif()
endfunction()

# build(RESULT): build everything; RESULT is the exit status, the output
# is kept in the scratch directory.
function(build result)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --parallel ${JOBS}
                  OUTPUT_FILE ${WORK}/build.log ERROR_FILE ${WORK}/build.log
                  RESULT_VARIABLE status)
  set(${result} ${status} PARENT_SCOPE)
endfunction()

configure()
build(status)
if(NOT status EQUAL 0)
  file(READ ${WORK}/build.log log)
  message(FATAL_ERROR "a warning of the caller's failed the plain build:\n${log}")
endif()
foreach(dir IN ITEMS tests fuzz bench)
  if(EXISTS ${build}/${dir})
    message(FATAL_ERROR "BUILD_TESTING=OFF, yet ${dir}/ was configured and built")
  endif()
endforeach()
# The targets built, as the Makefile generators name them.
if(GENERATOR MATCHES "Makefiles")
  file(STRINGS ${WORK}/build.log built REGEX "Built target ")
  string(REGEX REPLACE "[^;]*Built target " "" built "${built}")
  list(SORT built)
  list(REMOVE_ITEM built tarvel-man tarvel-deb-changelog)
  if(NOT built STREQUAL "tarvel;tarvel-dump")
    message(FATAL_ERROR "BUILD_TESTING=OFF built more than the library and the tool: ${built}")
  endif()
endif()

# Every compile line of the library: the caller's flags, none of the others.
file(READ ${build}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(failures "")
set(library_lines 0)
foreach(index RANGE ${last})
  string(JSON file GET "${commands}" ${index} file)
  if(NOT file MATCHES "/src/[^/]+\\.cpp$")
    continue()
  endif()
  math(EXPR library_lines "${library_lines} + 1")
  string(JSON command GET "${commands}" ${index} command)
  separate_arguments(words UNIX_COMMAND "${command}")
  foreach(want IN ITEMS -Os -D_FORTIFY_SOURCE=1 -nostdinc++ -fno-exceptions -fno-rtti
                        -fvisibility=hidden -D_FILE_OFFSET_BITS=64)
    if(NOT want IN_LIST words)
      string(APPEND failures "${file}: no ${want} in: ${command}\n")
    endif()
  endforeach()
  foreach(word IN LISTS words)
    if(word MATCHES "^-(O[0-35-9g]?|g.*|Werror.*|D_FORTIFY_SOURCE=[02-9]|fstack-protector.*|fcf-protection.*|ffunction-sections|fdata-sections|mips16|ffile-prefix-map=.*)$")
      string(APPEND failures "${file}: ${word} is not the caller's: ${command}\n")
    endif()
  endforeach()
endforeach()
if(library_lines EQUAL 0)
  string(APPEND failures "no compile line of src/ in ${build}/compile_commands.json\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()

# The project's own checks make the same warning an error.
configure(-DTARVEL_WERROR=ON)
build(status)
if(status EQUAL 0)
  message(FATAL_ERROR "TARVEL_WERROR=ON built with a warning")
endif()
message(STATUS "the caller's flags hold; warnings are errors only with TARVEL_WERROR")

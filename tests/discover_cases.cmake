# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Read by CTest before it runs the tests: asks the C test program PROGRAM
# (under LIST_EMULATOR when set) for the names of its cases and adds each
# case as a test of its own, run under EMULATOR when set, with LABELS and
# TIMEOUT.  A program that is not built yet gives one failing test TARGET_NOT_BUILT.
if(NOT EXISTS "${PROGRAM}")
  add_test(${TARGET}_NOT_BUILT ${CMAKE_COMMAND} -E echo "${PROGRAM} is not built")
  set_tests_properties(${TARGET}_NOT_BUILT PROPERTIES WILL_FAIL TRUE)
  return()
endif()
execute_process(COMMAND ${LIST_EMULATOR} "${PROGRAM}" --list
                OUTPUT_VARIABLE names RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR names STREQUAL "")
  add_test(${TARGET}_NOT_LISTED ${CMAKE_COMMAND} -E echo "${PROGRAM} --list failed: ${status}")
  set_tests_properties(${TARGET}_NOT_LISTED PROPERTIES WILL_FAIL TRUE)
  return()
endif()
string(REGEX MATCHALL "[^\n]+" names "${names}")
foreach(name IN LISTS names)
  add_test(${name} ${EMULATOR} "${PROGRAM}" ${name})
  # A case that cannot run here (no /dev/fuse, no right to chroot, ...)
  # says "skip NAME" with its reason, and CTest counts it as skipped.
  set_tests_properties(${name} PROPERTIES LABELS "${LABELS}" TIMEOUT ${TIMEOUT}
                       SKIP_REGULAR_EXPRESSION "(^|\n)skip ${name}\n")
endforeach()

# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Run the test support's own cases (PROGRAM, under EMULATOR when set): the
# failing ones must be reported and counted, and the program must end with
# exit status 1.
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
                OUTPUT_VARIABLE output RESULT_VARIABLE status)
set(wanted
  "testlib_test.c:[0-9]+: Checks.FalseCondition: check failed: 1 \\+ 1 == 3\n"
  "testlib_test.c:[0-9]+: Checks.DifferentNumbers: 4 is 4, expected 5\n"
  "testlib_test.c:[0-9]+: Checks.NullIsNotEmpty: NULL differs\n--- got:\nnull\n--- expected:\n\"\"\n"
  "testlib_test.c:[0-9]+: Checks.OneFailureAmongPasses: \"abc\" differs\n"
  "testlib_test.c:[0-9]+: Checks.PlainFailure: failed on purpose: 42\n"
  "Checks.Skipped: skipped: on purpose\nskip Checks.Skipped\n"
  "ok   Checks.ThatHold\n"
  "ok   Checks.AlsoHold\n1 skipped\n2 passed, 5 failed\n$")
foreach(pattern IN LISTS wanted)
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "no match for ${pattern} in:\n${output}")
  endif()
endforeach()
if(NOT status EQUAL 1)
  message(FATAL_ERROR "exit status ${status}, wanted 1:\n${output}")
endif()

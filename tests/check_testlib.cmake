# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Run the test support's own cases (PROGRAM, under EMULATOR when set): the
# failing ones must be reported and counted, and the program must end with
# exit status 1; a failure shows where two texts first differ.
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
                OUTPUT_VARIABLE output RESULT_VARIABLE status)
set(wanted
  "testlib_test.c:[0-9]+: Checks.FalseCondition: check failed: 1 \\+ 1 == 3\n"
  "testlib_test.c:[0-9]+: Checks.DifferentNumbers: 4 is 4, expected 5\n"
  "testlib_test.c:[0-9]+: Checks.NullIsNotEmpty: NULL differs\n--- got:\nnull\n--- expected:\n\"\"\n"
  "testlib_test.c:[0-9]+: Checks.OneFailureAmongPasses: \"abc\" differs at byte 2 \\(line 1, column 3\\); 3 bytes, expected 3\n--- got:\n\"abc\"\n--- expected:\n\"abd\"\n"
  "testlib_test.c:[0-9]+: Checks.LongTextsDiffer: [^\n]* differs at byte 150012 \\(line 3, column 3\\); 300013 bytes, expected 300013\n--- got:\n\\.\\.\\.\"x+\\\\nline two\\\\nabcy+\"\\.\\.\\.\n--- expected:\n\\.\\.\\.\"x+\\\\nline two\\\\nabdy+\"\\.\\.\\.\n"
  "testlib_test.c:[0-9]+: Checks.DescriptorLeftOpen: [0-9]+ descriptors after the open, expected [0-9]+; open now: [^\n]*[0-9]+ [^\n]*/testlib_test.Checks.DescriptorLeftOpen/left-open.conf"
  "testlib_test.c:[0-9]+: Checks.PlainFailure: failed on purpose: 42\n"
  "Checks.Skipped: skipped: on purpose\nskip Checks.Skipped\n"
  "ok   Checks.ThatHold\n"
  "ok   Checks.AlsoHold\n1 skipped\n2 passed, 7 failed\n$")
foreach(pattern IN LISTS wanted)
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "no match for ${pattern} in:\n${output}")
  endif()
endforeach()
# A failure shows what broke, not two texts of 300 KB.
string(LENGTH "${output}" length)
if(length GREATER 8000)
  message(FATAL_ERROR "the failure messages take ${length} bytes:\n${output}")
endif()
if(NOT status EQUAL 1)
  message(FATAL_ERROR "exit status ${status}, wanted 1:\n${output}")
endif()

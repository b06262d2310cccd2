# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Cases for tarvel-dump: cmake -DEMULATOR=... -DPROGRAM=tarvel-dump
# -DCASE=name -DWORK=dir -P cases.cmake.  The case makes its files in WORK,
# runs the tool there (so paths in messages are as given) and checks its
# exit status, standard output and standard error byte for byte.
cmake_minimum_required(VERSION 3.21)

set(syntax_error "No matching ] for section entry")

# Write CONTENT to the file NAME in WORK.
function(make_file name content)
  file(WRITE "${WORK}/${name}" "${content}")
endfunction()

# Run the tool with the arguments after WANT_STDERR and compare.
function(expect_dump want_status want_stdout want_stderr)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGN}
                  WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(call "tarvel-dump ${ARGN}")
  if(NOT status STREQUAL want_status)
    message(SEND_ERROR "${call}: exit status ${status}, want ${want_status}")
  endif()
  if(NOT out STREQUAL want_stdout)
    message(SEND_ERROR "${call}: standard output\n${out}\nwant\n${want_stdout}")
  endif()
  if(NOT err STREQUAL want_stderr)
    message(SEND_ERROR "${call}: standard error\n${err}\nwant\n${want_stderr}")
  endif()
endfunction()

# The syntax-error lines for the line numbers given.
function(syntax_errors out)
  set(text "")
  foreach(line IN LISTS ARGN)
    string(APPEND text "Syntax error: Line ${line}. ${syntax_error}\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The entry behind a broken header comes in the second pass.
function(case_broken_header_then_entry)
  make_file(se1.conf "[a\nk=v\n")
  syntax_errors(err 1)
  expect_dump(0 "null \"k\" \"v\"\n" "${err}" se1.conf)
endfunction()

# Two broken headers: the entries come in the third pass, the valid
# header behind them still counts.
function(case_two_broken_headers_then_sections)
  make_file(se2.conf "[a\n[b\nk=v\n[c]\nx=1\n")
  syntax_errors(err 1 2)
  expect_dump(0 "null \"k\" \"v\"\n\"c\" \"x\" \"1\"\n" "${err}" se2.conf)
endfunction()

# A drop-in made of broken headers and an entry: the entry comes two
# passes after the main file's, under the main file's section.
function(case_drop_in_behind_broken_headers)
  make_file(svc.conf "[a]\nx=1\n")
  make_file(svc_one "[b\n[c\ny=2\n")
  syntax_errors(err 1 2)
  expect_dump(0 "\"a\" \"x\" \"1\"\n\"a\" \"y\" \"2\"\n" "${err}" -d svc.conf)
  # Without -d only the main file is read.
  expect_dump(0 "\"a\" \"x\" \"1\"\n" "" svc.conf)
endfunction()

# A broken header as the last line, with and without its newline: the
# pass after it finds the file at its end, and the tool stops there.
function(case_broken_header_last_line)
  make_file(nl.conf "k=v\n[x\n")
  make_file(no-nl.conf "k=v\n[x")
  syntax_errors(err 2)
  expect_dump(0 "null \"k\" \"v\"\n" "${err}" nl.conf)
  expect_dump(0 "null \"k\" \"v\"\n" "${err}" no-nl.conf)
endfunction()

# 300 broken headers in a row, each ending a pass of its own, between two
# entries and in front of a valid header.
function(case_many_broken_headers)
  set(text "first=1\n")
  set(lines "")
  foreach(i RANGE 2 301)
    string(APPEND text "[broken${i}\n")
    list(APPEND lines ${i})
  endforeach()
  string(APPEND text "last=2\n[s]\nin=3\n")
  make_file(many.conf "${text}")
  syntax_errors(err ${lines})
  expect_dump(0 "null \"first\" \"1\"\nnull \"last\" \"2\"\n\"s\" \"in\" \"3\"\n" "${err}" many.conf)
endfunction()

# Every file of a set starts with a broken header: the first pass prints
# nothing, and every entry comes in the second.  The drop-ins come in
# listing order, so the output is compared with the main file's entry
# first and the drop-ins' in any order.
function(case_every_file_starts_broken)
  make_file(all.conf "[m\nmain=0\n")
  make_file(all_a "[a\nk=1\n")
  make_file(all_b "[b\nk=2\n")
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} -d all.conf
                  WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  syntax_errors(want_err 1 1 1)
  if(NOT status EQUAL 0 OR NOT err STREQUAL want_err)
    message(FATAL_ERROR "tarvel-dump -d all.conf: status ${status}, standard error\n${err}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  list(GET lines 0 first)
  list(SORT lines)
  set(want "null \"k\" \"1\";null \"k\" \"2\";null \"main\" \"0\"")
  if(NOT first STREQUAL "null \"main\" \"0\"" OR NOT lines STREQUAL want)
    message(FATAL_ERROR "tarvel-dump -d all.conf printed\n${out}")
  endif()
endfunction()

# The number in the syntax-error line counts pieces of at most 510 bytes:
# a 600-byte line is two of them, so a broken header on the second line
# of the file is reported as line 3.
function(case_line_number_counts_pieces)
  string(REPEAT "x" 597 long)
  make_file(long.conf "k=${long}\n[broken\nafter=1\n")
  string(SUBSTRING "${long}" 0 508 first)
  string(SUBSTRING "${long}" 508 -1 rest)
  syntax_errors(err 3)
  expect_dump(0 "null \"k\" \"${first}\"\nnull \"${rest}\" null\nnull \"after\" \"1\"\n" "${err}" long.conf)
endfunction()

# A failed open names the file and the reason, and exits 1.
function(case_open_failures)
  make_file(plain.cfg "k=v\n")
  expect_dump(1 "" "tarvel-dump: cannot open x.conf: No such file or directory\n" x.conf)
  expect_dump(1 "" "tarvel-dump: cannot open x.conf with its drop-in files: No such file or directory\n"
              -d x.conf)
  expect_dump(1 "" "tarvel-dump: cannot open plain.cfg with its drop-in files: Invalid argument\n"
              --drop-ins plain.cfg)
  # A directory part that is not there.
  expect_dump(1 "" "tarvel-dump: cannot open missing/x.conf with its drop-in files: No such file or directory\n"
              -d missing/x.conf)
endfunction()

# A directory as the file: said so, exit 1, with and without -d.
function(case_directory_as_file)
  file(MAKE_DIRECTORY "${WORK}/dir.conf")
  expect_dump(1 "" "tarvel-dump: dir.conf: Is a directory\n" dir.conf)
  expect_dump(1 "" "tarvel-dump: dir.conf: Is a directory\n" -d dir.conf)
endfunction()

# A read that fails ends the file; the tool reports the error and exits 1.
# Reading /proc/self/mem from offset 0 fails with EIO: nothing is mapped
# at address 0.
function(case_read_failure)
  if(NOT EXISTS /proc/self/mem)
    message(FATAL_ERROR "/proc/self/mem is needed for this case")
  endif()
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} /proc/self/mem
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # The text of EIO is glibc's or musl's.
  if(NOT status EQUAL 1 OR NOT out STREQUAL ""
     OR NOT err MATCHES "^tarvel-dump: cannot read /proc/self/mem: (Input/output error|I/O error)\n$")
    message(FATAL_ERROR "tarvel-dump /proc/self/mem: status ${status}, output\n${out}\nstandard error\n${err}")
  endif()
endfunction()

# Output that cannot be written is a failure too.
function(case_write_failure)
  make_file(w.conf "k=v\n")
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} w.conf
                  WORKING_DIRECTORY "${WORK}" OUTPUT_FILE /dev/full
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT err STREQUAL "tarvel-dump: cannot write the output: No space left on device\n")
    message(FATAL_ERROR "tarvel-dump w.conf >/dev/full: status ${status}, standard error\n${err}")
  endif()
endfunction()

# Wrong arguments: the usage text on standard error, nothing read, exit 2.
# -h prints it on standard output and exits 0.
function(case_usage_errors)
  make_file(a.conf "a=1\n")
  make_file(b.conf "b=1\n")
  set(usage "usage: tarvel-dump [-d|--drop-ins] [--] FILE\nPrint every entry of FILE (\"-\": standard input) as: section key value.\n  -d, --drop-ins  read FILE followed by its drop-in files\n")
  foreach(args IN ITEMS "a.conf|--|b.conf" "a.conf|b.conf" "--|a.conf|b.conf" "-d|a.conf|b.conf"
                        "" "-d" "--" "-x|a.conf" "a.conf|--bogus" "-dd|a.conf")
    string(REPLACE "|" ";" args "${args}")
    expect_dump(2 "" "${usage}" ${args})
  endforeach()
  expect_dump(0 "${usage}" "" -h)
  expect_dump(0 "${usage}" "" a.conf --help)
endfunction()

# After --, a name that begins with "-" is the file; options may also come
# after the file.
function(case_dash_file_after_double_dash)
  make_file(-d.conf "[s]\nk=v\n")
  make_file(opt.conf "[s]\nk=v\n")
  make_file(opt_x "y=1\n")
  expect_dump(0 "\"s\" \"k\" \"v\"\n" "" -- -d.conf)
  expect_dump(0 "\"s\" \"k\" \"v\"\n\"s\" \"y\" \"1\"\n" "" opt.conf -d)
  expect_dump(0 "\"s\" \"k\" \"v\"\n\"s\" \"y\" \"1\"\n" "" -d -- opt.conf)
endfunction()

# "-" reads standard input, a file or a pipe; it has no drop-ins.
function(case_standard_input)
  make_file(in.conf "[s]\nk=v\n")
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} - INPUT_FILE "${WORK}/in.conf"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "\"s\" \"k\" \"v\"\n" OR NOT err STREQUAL "")
    message(SEND_ERROR "tarvel-dump - <in.conf: status ${status}, output\n${out}\nstandard error\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat "${WORK}/in.conf"
                  COMMAND ${EMULATOR} ${PROGRAM} --drop-ins -
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT out STREQUAL ""
     OR NOT err STREQUAL "tarvel-dump: cannot open standard input with its drop-in files: Invalid argument\n")
    message(SEND_ERROR "cat in.conf | tarvel-dump -d -: status ${status}, output\n${out}\nstandard error\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat "${WORK}/in.conf"
                  COMMAND ${EMULATOR} ${PROGRAM} -
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "\"s\" \"k\" \"v\"\n" OR NOT err STREQUAL "")
    message(SEND_ERROR "cat in.conf | tarvel-dump -: status ${status}, output\n${out}\nstandard error\n${err}")
  endif()
endfunction()

# The quoted texts read back as C: the value "a", byte B, "7f" for every
# byte a value can hold in its middle (all but NUL and newline), printed
# by the tool and compiled into a program that compares each with the
# bytes it stands for.  The digits behind the byte are what a hex escape
# (\x017f is one byte) or an octal one of fewer than three digits would
# take in.  The program is built and run on the build machine
# (HOST_CC): the text is the same for every target.
function(case_escapes_read_back_as_c)
  if(NOT HOST_CC)
    message(FATAL_ERROR "a C compiler for the build machine is needed (HOST_CC)")
  endif()
  set(text "")
  foreach(byte RANGE 1 255)
    if(NOT byte EQUAL 10)
      string(ASCII ${byte} char)
      string(APPEND text "k${byte} = a${char}7f\n")
    endif()
  endforeach()
  make_file(bytes.conf "${text}")
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} bytes.conf WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "tarvel-dump bytes.conf: status ${status}, standard error\n${err}")
  endif()
  # One line per byte: null "kB" "<value>".  The lines are split by hand,
  # as a value may hold ";" (a list separator to CMake).
  set(program "#include <stdio.h>\n#include <string.h>\n")
  string(APPEND program "static const struct { int byte; const char *text; size_t size; } got[] = {\n")
  set(count 0)
  string(LENGTH "${out}" left)
  while(left GREATER 0)
    string(FIND "${out}" "\n" end)
    if(end LESS 0)
      message(FATAL_ERROR "tarvel-dump bytes.conf: output without a final newline")
    endif()
    string(SUBSTRING "${out}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${out}" ${next} -1 out)
    string(LENGTH "${out}" left)
    if(NOT line MATCHES "^null \"k([0-9]+)\" (\".*\")$")
      message(FATAL_ERROR "tarvel-dump bytes.conf printed the line\n${line}")
    endif()
    string(APPEND program "    {${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, sizeof ${CMAKE_MATCH_2} - 1},\n")
    math(EXPR count "${count} + 1")
  endwhile()
  if(NOT count EQUAL 254)
    message(FATAL_ERROR "tarvel-dump bytes.conf printed ${count} entries, not 254")
  endif()
  string(APPEND program [=[};

int main(void)
{
    int failed = 0;
    for (size_t i = 0; i < sizeof got / sizeof got[0]; i++) {
        const unsigned char *t = (const unsigned char *)got[i].text;
        if (got[i].size != 4 || t[0] != 'a' || t[1] != got[i].byte || t[2] != '7' || t[3] != 'f') {
            printf("byte %d reads back as %zu bytes\n", got[i].byte, got[i].size);
            failed = 1;
        }
    }
    return failed;
}
]=])
  file(WRITE "${WORK}/read_back.c" "${program}")
  execute_process(COMMAND ${HOST_CC} -std=c99 -Wall -Werror -o read_back read_back.c
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the printed texts do not compile as C:\n${out}")
  endif()
  execute_process(COMMAND "${WORK}/read_back" RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the printed texts read back as other bytes:\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(NOT COMMAND case_${CASE})
  message(FATAL_ERROR "no dump case named ${CASE}")
endif()
cmake_language(CALL case_${CASE})

# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Cases for tarvel-dump: cmake -DEMULATOR=... -DPROGRAM=tarvel-dump
# -DCASE=name -DWORK=dir -P cases.cmake.  The case makes its files in WORK,
# runs the tool there (so paths in messages are as given) and checks its
# exit status, standard output and standard error byte for byte.
cmake_minimum_required(VERSION 3.21)

set(syntax_error "No matching ] for section entry")
set(long_line "line longer than 510 bytes: its rest is read as a line of its own")
set(nul_byte "NUL byte: the rest of the line is not read")

# Write CONTENT to the file NAME in WORK.
function(make_file name content)
  file(WRITE "${WORK}/${name}" "${content}")
endfunction()

# Run the tool with the arguments after WANT_STDERR and compare.  A run
# that has not ended after 30 seconds is stopped and fails.
function(expect_dump want_status want_stdout want_stderr)
  # run_as: a command in front, set by the caller, or unset; err_regex:
  # when true, want_stderr is a regular expression for the whole text.
  execute_process(COMMAND ${run_as} ${EMULATOR} ${PROGRAM} ${ARGN}
                  WORKING_DIRECTORY "${WORK}" TIMEOUT 30
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(call "tarvel-dump ${ARGN}")
  if(NOT status STREQUAL want_status)
    message(SEND_ERROR "${call}: exit status ${status}, want ${want_status}")
  endif()
  if(NOT out STREQUAL want_stdout)
    message(SEND_ERROR "${call}: standard output\n${out}\nwant\n${want_stdout}")
  endif()
  if(err_regex)
    if(NOT err MATCHES "^(${want_stderr})$")
      message(SEND_ERROR "${call}: standard error\n${err}\nwant a match of\n${want_stderr}")
    endif()
  elseif(NOT err STREQUAL want_stderr)
    message(SEND_ERROR "${call}: standard error\n${err}\nwant\n${want_stderr}")
  endif()
endfunction()

# The text of EIO: glibc's or musl's, as a regular expression.
set(eio "(Input/output error|I/O error)")

# The lines of text sorted, each with its newline: for output whose
# lines come in the order of a directory listing.  A CMake list does not
# split at a ";" inside "[...]", and a "]" alone ("No matching ]") keeps
# the rest of the list from being split at all (so that a sort would leave
# the lines in the order they came): brackets and ";" are taken out for
# the sort and put back.
function(sorted_lines out text)
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  list(SORT lines)
  list(JOIN lines "\n" text)
  string(REPLACE "<open>" "[" text "${text}")
  string(REPLACE "<close>" "]" text "${text}")
  string(REPLACE "<semicolon>" ";" text "${text}")
  set(${out} "${text}\n" PARENT_SCOPE)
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
  expect_dump(3 "null \"k\" \"v\"\n" "${err}" se1.conf)
endfunction()

# Two broken headers: the entries come in the third pass, the valid
# header behind them still counts.
function(case_two_broken_headers_then_sections)
  make_file(se2.conf "[a\n[b\nk=v\n[c]\nx=1\n")
  syntax_errors(err 1 2)
  expect_dump(3 "null \"k\" \"v\"\n\"c\" \"x\" \"1\"\n" "${err}" se2.conf)
endfunction()

# A drop-in made of broken headers and an entry: the entry comes two
# passes after the main file's, under the main file's section.
function(case_drop_in_behind_broken_headers)
  make_file(svc.conf "[a]\nx=1\n")
  make_file(svc_one "[b\n[c\ny=2\n")
  syntax_errors(err 1 2)
  expect_dump(3 "\"a\" \"x\" \"1\"\n\"a\" \"y\" \"2\"\n" "${err}" -d svc.conf)
  # Without -d only the main file is read.
  expect_dump(0 "\"a\" \"x\" \"1\"\n" "" svc.conf)
  # --check names the drop-in and each broken line; the main file alone
  # is clean.
  expect_dump(3 "" "svc_one:1: ${syntax_error}\nsvc_one:2: ${syntax_error}\n" -d --check svc.conf)
  expect_dump(0 "" "" --check svc.conf)
endfunction()

# A broken header as the last line, with and without its newline: the
# pass after it finds the file at its end, and the tool stops there.
function(case_broken_header_last_line)
  make_file(nl.conf "k=v\n[x\n")
  make_file(no-nl.conf "k=v\n[x")
  syntax_errors(err 2)
  expect_dump(3 "null \"k\" \"v\"\n" "${err}" nl.conf)
  expect_dump(3 "null \"k\" \"v\"\n" "${err}" no-nl.conf)
  expect_dump(3 "" "no-nl.conf:2: ${syntax_error}\n" --check no-nl.conf)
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
  expect_dump(3 "null \"first\" \"1\"\nnull \"last\" \"2\"\n\"s\" \"in\" \"3\"\n" "${err}" many.conf)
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
  if(NOT status EQUAL 3 OR NOT err STREQUAL want_err)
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
  expect_dump(3 "null \"k\" \"${first}\"\nnull \"${rest}\" null\nnull \"after\" \"1\"\n" "${err}" long.conf)
  # --check takes the number from the library's line, and names the long
  # line too (its rest is read as a line of its own).
  expect_dump(3 "" "long.conf:1: ${long_line}\nlong.conf:3: ${syntax_error}\n" --check long.conf)
endfunction()

# A failed open names the file and the reason, and exits 4, in every
# mode; with -d the tool finds the file that failed (here the main file).
function(case_open_failures)
  make_file(plain.cfg "k=v\n")
  set(missing "tarvel-dump: cannot open x.conf: No such file or directory\n")
  foreach(mode IN ITEMS "" "-d" "--shell" "-d|-g|s|k" "-d|--has-value|s|k" "--check" "-d|-c")
    string(REPLACE "|" ";" mode "${mode}")
    expect_dump(4 "" "${missing}" ${mode} x.conf)
  endforeach()
  # A directory part that is not there, and a path from the root.
  expect_dump(4 "" "tarvel-dump: cannot open missing/x.conf: No such file or directory\n"
              -d missing/x.conf)
  expect_dump(4 "" "tarvel-dump: cannot open ${WORK}/x.conf: No such file or directory\n" "${WORK}/x.conf")
  # A name that cannot have drop-ins is a wrong argument, said so.
  expect_dump(2 "" "tarvel-dump: cannot open plain.cfg with its drop-in files: its name holds no \".conf\"\n"
              --drop-ins plain.cfg)
endfunction()

# A directory as the file: said so, exit 4, with and without -d.
function(case_directory_as_file)
  file(MAKE_DIRECTORY "${WORK}/dir.conf")
  expect_dump(4 "" "tarvel-dump: dir.conf: Is a directory\n" dir.conf)
  expect_dump(4 "" "tarvel-dump: dir.conf: Is a directory\n" -d dir.conf)
  expect_dump(4 "" "tarvel-dump: dir.conf: Is a directory\n" --check dir.conf)
endfunction()

# A read that fails ends the file; the tool reports the error and exits 4.
# Reading /proc/self/mem from offset 0 fails with EIO: nothing is mapped
# at address 0.  In a drop-in set (mem.conf, a link to it, and a drop-in)
# the tool reads each file again on its own to name the one that fails;
# the drop-in's entries are printed all the same, but --get and --shell,
# which a script reads, print nothing of a set not read to its end.
function(case_read_failure)
  if(NOT EXISTS /proc/self/mem)
    message(FATAL_ERROR "/proc/self/mem is needed for this case")
  endif()
  file(CREATE_LINK /proc/self/mem "${WORK}/mem.conf" SYMBOLIC)
  make_file(mem_a "[s]\nk=1\n")
  foreach(args IN ITEMS "/proc/self/mem" "mem.conf" "-d|mem.conf" "-d|--check|mem.conf" "-d|-g|s|k|mem.conf"
                        "-d|--shell|mem.conf" "-d|--has-value|s|k|mem.conf")
    string(REPLACE "|" ";" args "${args}")
    execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${args} WORKING_DIRECTORY "${WORK}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    list(GET args -1 file)
    set(want_out "")
    if(args MATCHES "^-d;mem.conf")
      set(want_out "\"s\" \"k\" \"1\"\n")
    endif()
    # The text of EIO is glibc's or musl's.
    if(NOT status EQUAL 4 OR NOT out STREQUAL want_out
       OR NOT err MATCHES "^tarvel-dump: cannot read ${file}: (Input/output error|I/O error)\n$")
      message(SEND_ERROR "tarvel-dump ${args}: status ${status}, output\n${out}\nstandard error\n${err}")
    endif()
  endforeach()
  # A failure comes before a broken header in the exit status: a set of
  # a file that cannot be read and a broken drop-in.
  file(CREATE_LINK /proc/self/mem "${WORK}/memb.conf" SYMBOLIC)
  make_file(memb_1 "[x\nk=2\n")
  set(err_regex TRUE)
  expect_dump(4 "null \"k\" \"2\"\n" "Syntax error: Line 1\\. ${syntax_error}\ntarvel-dump: cannot read memb.conf: ${eio}\n"
              -d memb.conf)
  expect_dump(4 "" "tarvel-dump: cannot read memb.conf: ${eio}\nmemb_1:1: ${syntax_error}\n" -d --check memb.conf)
endfunction()

# Output that cannot be written is a failure too.
function(case_write_failure)
  make_file(w.conf "[s]\nk=v\n")
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} w.conf
                  WORKING_DIRECTORY "${WORK}" OUTPUT_FILE /dev/full
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 4 OR NOT err STREQUAL "tarvel-dump: cannot write the output: No space left on device\n")
    message(FATAL_ERROR "tarvel-dump w.conf >/dev/full: status ${status}, standard error\n${err}")
  endif()
  # --help and --version too; and a failure comes before a broken header
  # (first in its file: the tool stops reading at the first failed write,
  # which comes when the C library's buffer is written).
  make_file(wb.conf "[x\n[s]\nk=v\n")
  set(full "tarvel-dump: cannot write the output: No space left on device\n")
  foreach(row IN ITEMS "--shell|w.conf=${full}" "--get|s|k|w.conf=${full}" "--help=${full}" "-V=${full}"
                       "wb.conf=Syntax error: Line 1. ${syntax_error}\n${full}")
    string(FIND "${row}" "=" at)
    string(SUBSTRING "${row}" 0 ${at} args)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${row}" ${at} -1 want_err)
    string(REPLACE "|" ";" args "${args}")
    execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${args}
                    WORKING_DIRECTORY "${WORK}" OUTPUT_FILE /dev/full
                    RESULT_VARIABLE status ERROR_VARIABLE err)
    if(NOT status EQUAL 4 OR NOT err STREQUAL want_err)
      message(SEND_ERROR "tarvel-dump ${args} >/dev/full: status ${status}, standard error\n${err}")
    endif()
  endforeach()
endfunction()

# Wrong arguments: what is wrong and the usage text on standard error,
# nothing read, exit 2.  -h prints the usage on standard output and exits
# 0; it names every option.
function(case_usage_errors)
  make_file(a.conf "a=1\n")
  make_file(b.conf "b=1\n")
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} -h RESULT_VARIABLE status OUTPUT_VARIABLE usage)
  if(NOT status EQUAL 0 OR NOT usage MATCHES "^usage: tarvel-dump ")
    message(FATAL_ERROR "tarvel-dump -h: status ${status}, output\n${usage}")
  endif()
  foreach(option IN ITEMS -d,\ --drop-ins -g,\ --get --has-value -s,\ --shell -c,\ --check
                          -h,\ --help -V,\ --version)
    string(FIND "${usage}" "  ${option} " at)
    if(at LESS 0)
      message(SEND_ERROR "tarvel-dump -h does not name ${option}:\n${usage}")
    endif()
  endforeach()
  set(two "more than one FILE given: a.conf and b.conf")
  set(none "no FILE given")
  foreach(row IN ITEMS "a.conf|--|b.conf=${two}" "a.conf|b.conf=${two}" "--|a.conf|b.conf=${two}"
                       "-d|a.conf|b.conf=${two}" "=${none}" "-d=${none}" "--=${none}"
                       "-g|s|k=${none}: -g takes SECTION KEY FILE"
                       "--has-value|lan.ipaddr|a.conf=${none}: --has-value takes SECTION KEY FILE"
                       "-x|a.conf=unknown option -x" "a.conf|--bogus=unknown option --bogus"
                       "-dd|a.conf=unknown option -dd" "a.conf|-g|s=-g needs SECTION and KEY"
                       "a.conf|--has-value=--has-value needs SECTION and KEY"
                       "-g|s|k|-c|a.conf=-c after -g: one mode at a time"
                       "--shell|a.conf|--shell=--shell after --shell: one mode at a time")
    string(FIND "${row}" "=" at)
    string(SUBSTRING "${row}" 0 ${at} args)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${row}" ${at} -1 why)
    string(REPLACE "|" ";" args "${args}")
    expect_dump(2 "" "tarvel-dump: ${why}\n${usage}" ${args})
  endforeach()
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
  if(NOT status EQUAL 2 OR NOT out STREQUAL ""
     OR NOT err STREQUAL "tarvel-dump: cannot open standard input with its drop-in files: it has no directory to list\n")
    message(SEND_ERROR "cat in.conf | tarvel-dump -d -: status ${status}, output\n${out}\nstandard error\n${err}")
  endif()
  # --check names standard input as such.  A file's lines are scanned
  # (its long line named); a pipe, which can be read once, is read by the
  # library alone (its syntax errors named).
  string(REPEAT "x" 600 long)
  make_file(broken.conf "k=${long}\n[x\n")
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} --check - INPUT_FILE "${WORK}/broken.conf"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 3 OR NOT out STREQUAL ""
     OR NOT err STREQUAL "standard input:1: ${long_line}\nstandard input:3: ${syntax_error}\n")
    message(SEND_ERROR "tarvel-dump --check - <broken.conf: status ${status}, output\n${out}\nstandard error\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E cat "${WORK}/broken.conf"
                  COMMAND ${EMULATOR} ${PROGRAM} --check - TIMEOUT 30
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 3 OR NOT out STREQUAL "" OR NOT err STREQUAL "standard input:3: ${syntax_error}\n")
    message(SEND_ERROR "cat broken.conf | tarvel-dump --check -: status ${status}, output\n${out}\nstandard error\n${err}")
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

# The exit status of each mode on a clean file, a file with a broken
# header and a missing file: the same three statuses in every mode.
function(case_exit_statuses)
  make_file(clean.conf "[s]\nk=v\n")
  make_file(broken.conf "[s]\nk=v\n[x\n")
  foreach(mode IN ITEMS "" "-d" "--shell" "-g|s|k" "-d|--has-value|s|k" "--check" "-d|--check")
    string(REPLACE "|" ";" mode "${mode}")
    foreach(file_status IN ITEMS clean.conf=0 broken.conf=3 missing.conf=4)
      string(REPLACE "=" ";" file_status "${file_status}")
      list(GET file_status 0 file)
      list(GET file_status 1 want)
      execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${mode} ${file} WORKING_DIRECTORY "${WORK}"
                      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      if(NOT status STREQUAL want)
        message(SEND_ERROR "tarvel-dump ${mode} ${file}: exit status ${status}, want ${want}")
      endif()
    endforeach()
  endforeach()
  # With a broken header no value is printed.
  expect_dump(3 "" "Syntax error: Line 3. ${syntax_error}\n" -g s k broken.conf)
endfunction()

# Run tarvel-dump OPTIONS SECTION KEY FILE, SECTION possibly empty (a list
# expanded into a command loses its empty items), and compare.
function(expect_get want_status want_stdout options section key file)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${options} "${section}" "${key}" ${file}
                  WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(call "tarvel-dump ${options} '${section}' '${key}' ${file}")
  if(NOT status STREQUAL want_status OR NOT out STREQUAL want_stdout OR NOT err STREQUAL "")
    message(SEND_ERROR "${call}: exit status ${status} (want ${want_status}), standard output\n"
                       "${out}\nwant\n${want_stdout}\nstandard error\n${err}")
  endif()
endfunction()

# --get prints the value of the last entry with the section and key, as
# its bytes and a newline, and exits 1 when there is none; --has-value
# prints nothing and tells by its status whether that entry has a value.
function(case_get_values)
  make_file(g.conf [=[
top = before any header
bare
[s]
k = first
quoted = "  kept  "
raw = say \"hi\" C:\path\ $HOME 'q'	tab
novalue
empty = ""
dup = one
dup = two
[]
e = in the empty section
[t]
k = other section
portal = not port
[tail]
k = not t
]=])
  make_file(g_1 "[s]\nk = from the drop-in\nempty\n")
  # Each row: OPTIONS (split at ",")|SECTION|KEY|status|value printed (a
  # newline added unless the status is 1; nothing with --has-value).
  foreach(row IN ITEMS
          "-g|s|k|0|first" "-d,-g|s|k|0|from the drop-in" "-g|s|dup|0|two" "-g|t|k|0|other section"
          "-g|s|quoted|0|  kept  " "-g|s|raw|0|say \"hi\" C:\\path\\ $HOME 'q'\ttab"
          "-g|s|novalue|0|" "-g|s|empty|0|"
          "-g||top|0|before any header" "-g||e|0|in the empty section" "-g||bare|0|"
          "-g||k|1|" "-g|S|k|1|" "-g|s|nothere|1|" "--get|-s|k|1|" "-d,-g|s|novalue|0|"
          "--has-value|s|k|0|" "--has-value|s|novalue|5|" "--has-value|s|empty|0|"
          "-d,--has-value|s|empty|5|" "--has-value||bare|5|" "--has-value||top|0|"
          "--has-value|s|nothere|1|" "-g|t|port|1|" "-g|t|portal|0|not port" "-g|tail|k|0|not t"
          "--has-value|t|port|1|" "-g|T|k|1|")
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 options)
    list(GET row 1 section)
    list(GET row 2 key)
    list(GET row 3 want)
    list(GET row 4 value)
    string(REPLACE "," ";" options "${options}")
    if(want EQUAL 1 OR options MATCHES "--has-value")
      set(out "")
    else()
      set(out "${value}\n")
    endif()
    expect_get(${want} "${out}" "${options}" "${section}" ${key} g.conf)
  endforeach()
endfunction()

# A drop-in that cannot be opened is named in every mode, and so is a
# directory that cannot be listed; --check goes on with the other files.
# The files are made unreadable by their modes; as root the tool runs
# without the capabilities that pass over modes (SETPRIV).
function(case_unreadable_files)
  make_file(p.conf "[s]\nport = 1\n")
  make_file(p_secret.conf "port = 2\n")
  make_file(p_broken "[x\n")
  make_file(sub/x.conf "a=1\n")
  make_file(sub/x_1 "b=1\n")
  execute_process(COMMAND chmod 0 "${WORK}/p_secret.conf")
  execute_process(COMMAND chmod 0111 "${WORK}/sub")
  set(run_as "")
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(uid STREQUAL "0" AND SETPRIV)
    set(run_as ${SETPRIV} --inh-caps=-all --bounding-set=-dac_override,-dac_read_search)
  endif()
  execute_process(COMMAND ${run_as} ${CMAKE_COMMAND} -E cat "${WORK}/p_secret.conf"
                  RESULT_VARIABLE readable OUTPUT_QUIET ERROR_QUIET)
  if(readable EQUAL 0)
    message("SKIP: this process reads files of mode 0 (as root: setpriv is needed, with CAP_SETPCAP)")
  else()
    set(denied "tarvel-dump: cannot open p_secret.conf: Permission denied\n")
    foreach(mode IN ITEMS "" "--shell" "-g|s|port")
      string(REPLACE "|" ";" mode "${mode}")
      expect_dump(4 "" "${denied}" -d ${mode} p.conf)
    endforeach()
    # Without -d the drop-in is not read.
    expect_dump(0 "" "" --check p.conf)
    # The order of the drop-ins is the listing's.
    execute_process(COMMAND ${run_as} ${EMULATOR} ${PROGRAM} -d --check p.conf WORKING_DIRECTORY "${WORK}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    sorted_lines(lines "${err}")
    set(want "p_broken:1: ${syntax_error}\ntarvel-dump: cannot open p_secret.conf: Permission denied\n")
    if(NOT status EQUAL 4 OR NOT out STREQUAL "" OR NOT lines STREQUAL want)
      message(SEND_ERROR "tarvel-dump -d --check p.conf: status ${status}, standard error\n${err}")
    endif()
    set(unlisted "tarvel-dump: cannot list sub: Permission denied\n")
    expect_dump(4 "" "${unlisted}" -d sub/x.conf)
    expect_dump(4 "" "${unlisted}" -d --check sub/x.conf)
    expect_dump(0 "null \"a\" \"1\"\n" "" sub/x.conf)
    # The current directory is named ".".
    execute_process(COMMAND ${run_as} ${EMULATOR} ${PROGRAM} -d x.conf WORKING_DIRECTORY "${WORK}/sub"
                    RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
    if(NOT status EQUAL 4 OR NOT err STREQUAL "tarvel-dump: cannot list .: Permission denied\n")
      message(SEND_ERROR "tarvel-dump -d x.conf in sub: status ${status}, standard error\n${err}")
    endif()
  endif()
  execute_process(COMMAND chmod 0755 "${WORK}/sub")
endfunction()

# --check reads the drop-ins that the library reads: not a symbolic link
# (here to a broken file), a directory or a FIFO (which would hold the
# tool up) whose name matches.
function(case_check_skips_other_files)
  make_file(c.conf "[s]\nk=v\n")
  make_file(c_1 "k=w\n")
  make_file(broken.txt "[x\n")
  file(CREATE_LINK broken.txt "${WORK}/c_link" SYMBOLIC)
  file(MAKE_DIRECTORY "${WORK}/c_dir")
  execute_process(COMMAND mkfifo "${WORK}/c_fifo" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "mkfifo c_fifo failed")
  endif()
  expect_dump(0 "\"s\" \"k\" \"v\"\n\"s\" \"k\" \"w\"\n" "" -d c.conf)
  expect_dump(0 "" "" -d --check c.conf)
endfunction()

# A set that cannot be opened as a whole while each of its files opens on
# its own (more drop-ins than descriptors: 64 under a limit of 32) is named
# as a set, and --check, which opens one file at a time, finds it clean.
function(case_set_fails_as_a_whole)
  make_file(m.conf "a=1\n")
  foreach(i RANGE 1 64)
    make_file(m_${i} "k=${i}\n")
  endforeach()
  set(run_as sh -c "ulimit -n 32 && exec \"$@\"" sh)
  execute_process(COMMAND ${run_as} ${EMULATOR} ${PROGRAM} -d m.conf WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # The text of EMFILE is glibc's or musl's.
  if(NOT status EQUAL 4 OR NOT out STREQUAL "" OR NOT err MATCHES
     "^tarvel-dump: cannot open m.conf with its drop-in files: (Too many open files|No file descriptors available)\n$")
    message(SEND_ERROR "tarvel-dump -d m.conf (ulimit -n 32): status ${status}, standard error\n${err}")
  endif()
  expect_dump(0 "" "" -d --check m.conf)
endfunction()

# --version and -V print the project's version, which is the header's.
function(case_version)
  file(STRINGS "${HEADER}" define REGEX "^#define TARVEL_VERSION \"")
  if(NOT define STREQUAL "#define TARVEL_VERSION \"${VERSION}\"")
    message(SEND_ERROR "the project's version is ${VERSION}, the header says: ${define}")
  endif()
  expect_dump(0 "tarvel-dump ${VERSION}\n" "" --version)
  expect_dump(0 "tarvel-dump ${VERSION}\n" "" a.conf -V)
endfunction()

# Read the shell form of conf back through eval with shell (a command
# line) under LC_ALL=locale, as an init script reads it (shell_form.sh),
# and compare the three lines of each entry with those in the file want.
function(read_back_shell_form shell locale conf want)
  file(REMOVE "${WORK}/got")
  separate_arguments(shell UNIX_COMMAND "${shell}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${locale}
                          ${shell} ${shell_form} ${conf} got ${EMULATOR} ${PROGRAM}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT EXISTS "${WORK}/got")
    message(SEND_ERROR "${shell} shell_form.sh ${conf} (LC_ALL=${locale}): status ${status}, standard error\n${err}")
    return()
  endif()
  file(READ "${WORK}/got" got HEX)
  file(READ "${WORK}/${want}" want_text HEX)
  if(NOT got STREQUAL want_text)
    message(SEND_ERROR "${shell} (LC_ALL=${locale}): the entries of ${conf} read back as\n${got}\nwant\n${want_text}")
  endif()
endfunction()

# Write NAME.conf with a section, a key and a value made of the texts
# section, key and value, between entries of every kind, and NAME.want
# with what shell_form.sh writes for them.
function(make_shell_conf name section key value)
  set(odd_value "'single' \"double\" \\back $PATH $(touch pwned) `touch pwned2` ; touch pwned3")
  set(text "top = it's\nnovalue\n[]\nempty = \"\"\n")
  string(APPEND text "[${section}]\nk${key} = a${value}z\n")
  string(APPEND text "[it's $HOME `id` \"q\" \\ ]\n$(id)'\\$HOME = ${odd_value}\n")
  make_file(${name}.conf "${text}")
  set(want "-\nk:top\nv:it's\n-\nk:novalue\n-\ns:\nk:empty\nv:\n")
  string(APPEND want "s:${section}\nk:k${key}\nv:a${value}z\n")
  string(APPEND want "s:it's $HOME `id` \"q\" \\ \nk:$(id)'\\$HOME\nv:${odd_value}\n")
  file(WRITE "${WORK}/${name}.want" "${want}")
endfunction()

# The shell form read back through eval by each shell of SHELLS, as an
# init script reads it: a section, a key and a value holding every byte
# the text can hold (the section all but "]" and newline, the key all but
# whitespace and "=", the value all but newline), texts with quotes,
# backslashes, spaces, "$", backquotes and command substitutions, no
# section, an empty one, no value and an empty value.  Each shell writes
# each entry as three lines (shell_form.sh), compared byte for byte, in
# the C locale and in a UTF-8 one, where many of these bytes are no
# character: the shells of SHELLS keep bytes as they are.  yash (YASH)
# keeps only the characters of its locale: it is given texts of ASCII in
# both locales, and of UTF-8 in the UTF-8 one.
function(case_shell_form)
  set(shell_form "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/shell_form.sh")
  foreach(last IN ITEMS 255 127)
    set(all "")
    set(section "")
    set(key "")
    foreach(byte RANGE 1 ${last})
      string(ASCII ${byte} char)
      if(NOT byte EQUAL 10)
        string(APPEND all "${char}")
      endif()
      if(NOT byte EQUAL 10 AND NOT byte EQUAL 93)
        string(APPEND section "${char}")
      endif()
      # Not whitespace (9 to 13, 32) and not "=".
      if((byte LESS 9 OR byte GREATER 13) AND NOT byte EQUAL 32 AND NOT byte EQUAL 61)
        string(APPEND key "${char}")
      endif()
    endforeach()
    if(last EQUAL 255)
      make_shell_conf(bytes "${section}" "${key}" "${all}")
    else()
      make_shell_conf(ascii "${section}" "${key}" "${all}")
      # "café", then characters of UTF-8 of three and four bytes.
      string(ASCII 99 97 102 195 169 226 130 172 240 159 152 128 utf8)
      make_shell_conf(utf8 "${section}${utf8}" "${key}${utf8}" "${all}${utf8}")
    endif()
  endforeach()
  if(NOT SHELLS MATCHES "(^|/)dash(;|$)" OR NOT SHELLS MATCHES "(^|/)bash(;|$)")
    message(FATAL_ERROR "dash and bash are needed to read the shell form back; found: ${SHELLS}")
  endif()
  foreach(shell IN LISTS SHELLS)
    foreach(locale IN ITEMS C C.UTF-8)
      read_back_shell_form("${shell}" ${locale} bytes.conf bytes.want)
    endforeach()
  endforeach()
  if(YASH)
    read_back_shell_form("${YASH}" C ascii.conf ascii.want)
    read_back_shell_form("${YASH}" C.UTF-8 ascii.conf ascii.want)
    read_back_shell_form("${YASH}" C.UTF-8 utf8.conf utf8.want)
  endif()
  file(GLOB pwned "${WORK}/*pwned*")
  if(pwned)
    message(SEND_ERROR "eval ran a command of the file: ${pwned}")
  endif()
endfunction()

# The forms for scripts print nothing of a set with a broken header: the
# entry behind "[lan" comes in a later pass, under the section of the
# drop-in read before it, and is no value of [admin].  The plain dump
# shows it, for a person to see.
function(case_scripts_get_nothing_of_a_broken_set)
  make_file(app.conf "[lan\npassword = from-broken-lan\n")
  make_file(app_1 "[admin]\n")
  syntax_errors(err 1)
  expect_dump(3 "" "${err}" -d --get admin password app.conf)
  expect_dump(3 "" "${err}" -d --has-value admin password app.conf)
  expect_dump(3 "" "${err}" -d --shell app.conf)
  expect_dump(3 "\"admin\" \"password\" \"from-broken-lan\"\n" "${err}" -d app.conf)
  # Whole or nothing: the entries before the broken header are not
  # printed either.
  make_file(late.conf "[s]\nk=v\n[x\n")
  expect_dump(3 "" "Syntax error: Line 3. ${syntax_error}\n" --shell late.conf)
endfunction()

# With standard output or input closed, and standard error too, the tool
# ends at once with its status: the pipe that takes the library's messages
# must not be given descriptor 0, 1 or 2, or it reads back what it passes
# on.  Each run is stopped after 20 seconds.
function(case_closed_standard_streams)
  if(NOT EXISTS /proc/self/mem)
    message(FATAL_ERROR "/proc/self/mem is needed for this case")
  endif()
  make_file(bad.conf "[x\n")
  file(CREATE_LINK /proc/self/mem "${WORK}/mem.conf" SYMBOLIC)
  make_file(mem_1 "k=1\n")
  # Each row: ARGUMENTS=STATUS=OUTPUT with standard input closed.
  foreach(row IN ITEMS "--check|bad.conf=3=" "-d|--check|bad.conf=3=" "bad.conf=3=" "-d|mem.conf=4=null \"k\" \"1\"\n"
                       "-d|--check|mem.conf=4=")
    string(REPLACE "=" ";" row "${row}")
    list(GET row 0 args)
    list(GET row 1 want)
    list(GET row 2 want_out)
    string(REPLACE "|" ";" args "${args}")
    foreach(closing IN ITEMS ">&- 2>&-" "<&- 2>&-")
      execute_process(COMMAND sh -c "exec \"$@\" ${closing}" sh ${EMULATOR} ${PROGRAM} ${args}
                      WORKING_DIRECTORY "${WORK}" TIMEOUT 20 RESULT_VARIABLE status OUTPUT_VARIABLE out)
      if(closing MATCHES "^>")
        set(want_status 4)  # nothing can be written
        if(args MATCHES "check" OR want EQUAL 3)
          set(want_status ${want})
        endif()
        set(out "${want_out}")
      else()
        set(want_status ${want})
      endif()
      if(NOT status STREQUAL want_status OR NOT out STREQUAL want_out)
        message(SEND_ERROR "tarvel-dump ${args} ${closing}: status ${status} (want ${want_status}), output\n${out}")
      endif()
    endforeach()
  endforeach()
endfunction()

# Run the tool as expect_dump() does, with the stand-in of stand_in.c in
# front of the C library and the variables NAME=VALUE given before the
# tool's arguments (up to "--"); the stand-in must have acted.
function(expect_standing_in want_status want_stdout want_stderr)
  list(FIND ARGN "--" at)
  list(SUBLIST ARGN 0 ${at} variables)
  math(EXPR at "${at} + 1")
  list(SUBLIST ARGN ${at} -1 args)
  set(mark "${WORK}/stand-in-acted")
  file(REMOVE "${mark}")
  if(EMULATOR MATCHES "qemu")
    # qemu-user gives it to the target's loader, not its own (valgrind
    # passes LD_PRELOAD on to the program, beside its own).
    set(preload "QEMU_SET_ENV=LD_PRELOAD=${STAND_IN}")
  else()
    set(preload "LD_PRELOAD=${STAND_IN}")
  endif()
  # A sanitizer's runtime wants to be loaded first: let it come second.
  set(asan "verify_asan_link_order=0")
  if(DEFINED ENV{ASAN_OPTIONS})
    set(asan "$ENV{ASAN_OPTIONS}:${asan}")
  endif()
  set(run_as ${CMAKE_COMMAND} -E env ${preload} "ASAN_OPTIONS=${asan}" "TARVEL_STAND_IN_MARK=${mark}" ${variables})
  expect_dump("${want_status}" "${want_stdout}" "${want_stderr}" ${args})
  if(NOT EXISTS "${mark}")
    message(SEND_ERROR "the stand-in did not act for tarvel-dump ${args} (${variables})")
  endif()
endfunction()

# --check opens each drop-in once, as the library does, and reads the file
# it opened: another process renaming a FIFO or a link to /dev/zero over
# the name after its status was taken (the stand-in does so just before
# the open) is passed over, as the library passes it over, instead of
# holding the check up for ever.  A status that fails fails the check, as
# it fails the set for the library (the listing then gives the name no
# type, as a file system that keeps none does: where the listing tells
# that a name is a regular file, the library asks no status).
function(case_check_opens_once)
  foreach(swapped IN ITEMS fifo zero)
    foreach(args IN ITEMS "-d|--check|c.conf" "-d|c.conf")
      file(REMOVE "${WORK}/c_x" "${WORK}/fifo" "${WORK}/zero")
      make_file(c.conf "[s]\nk=v\n")
      make_file(c_x "[x\n")
      execute_process(COMMAND mkfifo "${WORK}/fifo" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "mkfifo fifo failed")
      endif()
      file(CREATE_LINK /dev/zero "${WORK}/zero" SYMBOLIC)
      set(want_out "")
      if(args MATCHES "^-d.c.conf")
        set(want_out "\"s\" \"k\" \"v\"\n")
      endif()
      string(REPLACE "|" ";" args "${args}")
      expect_standing_in(0 "${want_out}" "" TARVEL_STAND_IN_SWAP=c_x:${swapped} -- ${args})
    endforeach()
  endforeach()
  file(REMOVE "${WORK}/c_x")
  make_file(c_x "k=w\n")
  set(err_regex TRUE)
  foreach(args IN ITEMS "-d|--check|c.conf" "-d|c.conf")
    string(REPLACE "|" ";" args "${args}")
    expect_standing_in(4 "" "tarvel-dump: cannot open c_x: ${eio}\n" TARVEL_STAND_IN_FAIL_STATUS=c_x -- ${args})
  endforeach()
endfunction()

# A drop-in whose path is longer than PATH_MAX (the main file's path is
# shorter) is read by the library through the directory it lists, and so
# is it by --check.
function(case_long_drop_in_path)
  string(REPEAT "d" 240 part)
  set(directory "")
  foreach(i RANGE 1 16)
    string(APPEND directory "${part}/")
  endforeach()
  file(MAKE_DIRECTORY "${WORK}/${directory}")
  make_file("${directory}m.conf" "[s]\nk=v\n")
  string(REPEAT "n" 250 tail)
  execute_process(COMMAND sh -c "printf 'k=w\\n' >m_${tail}" WORKING_DIRECTORY "${WORK}/${directory}"
                  RESULT_VARIABLE status)
  string(LENGTH "${directory}m_${tail}" length)
  if(NOT status EQUAL 0 OR length LESS 4096)
    message(FATAL_ERROR "the drop-in m_${tail} (a path of ${length} bytes) was not made")
  endif()
  expect_dump(0 "\"s\" \"k\" \"v\"\n\"s\" \"k\" \"w\"\n" "" -d "${directory}m.conf")
  expect_dump(0 "" "" -d --check "${directory}m.conf")
  # A path past PATH_MAX is more than tar and other tools that copy a build
  # tree can take (an autopkgtest copies the source tree it was built in):
  # rm, which walks the tree by descriptors, takes it away.
  execute_process(COMMAND rm -rf "${part}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "the directories past PATH_MAX could not be removed")
  endif()
endfunction()

# --check names the lines that the reader does not read as they are
# written, by the number the reader gives them (counting pieces of at most
# 510 bytes): a line longer than that whose rest is more than whitespace
# (its rest is read as a line of its own: here a header, which moves the
# next entries into [admin]), and a NUL byte, which ends the text of its
# piece.  Each row: the file's text (@N@: N bytes x; \0: a NUL byte)|the
# messages' lines (FILE stands for the file)|status.
function(case_check_lines_read_otherwise)
  set(i 0)
  foreach(row IN ITEMS
          "k=@505@[admin]\npassword = p\n|FILE:1: ${long_line}\n|3"
          "k=@507@\n|\n|0"
          "k=@508@\n|\n|0"
          "k=@509@\n|FILE:1: ${long_line}\n|3"
          "k=@508@   \t\n[s]\n|\n|0"
          "k=@600@\n[x\ny=1\n|FILE:1: ${long_line}\nFILE:3: ${syntax_error}\n|3"
          "[@600@]\n|FILE:1: ${long_line}\nFILE:1: ${syntax_error}\n|3"
          "k=a\\0b\nj=1\\0\n[x\n|FILE:1: ${nul_byte}\nFILE:2: ${nul_byte}\nFILE:3: ${syntax_error}\n|3"
          "k=@508@\\0\n|FILE:1: ${long_line}\nFILE:2: ${nul_byte}\n|3"
          "# a comment @600@ x=1\n|FILE:1: ${long_line}\n|3")
    # Split by hand: a list would keep the ";" of a text in "[...]".
    if(NOT row MATCHES "^([^|]*)[|]([^|]*)[|]([^|]*)$")
      message(FATAL_ERROR "not a row of three fields: ${row}")
    endif()
    set(text "${CMAKE_MATCH_1}")
    set(want_err "${CMAKE_MATCH_2}")
    set(want "${CMAKE_MATCH_3}")
    while(text MATCHES "@([0-9]+)@")
      string(REPEAT "x" ${CMAKE_MATCH_1} run)
      string(REPLACE "@${CMAKE_MATCH_1}@" "${run}" text "${text}")
    endwhile()
    math(EXPR i "${i} + 1")
    set(name "l${i}.conf")
    # A NUL byte cannot be in a CMake string: the text goes through printf.
    string(REPLACE "%" "%%" text "${text}")
    string(REPLACE "\\0" "\\000" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    string(REPLACE "\t" "\\t" text "${text}")
    execute_process(COMMAND printf "${text}" OUTPUT_FILE "${WORK}/${name}")
    string(REPLACE "FILE" "${name}" want_err "${want_err}")
    if(want_err STREQUAL "\n")
      set(want_err "")
    endif()
    expect_dump(${want} "" "${want_err}" --check ${name})
  endforeach()
endfunction()

# The leftovers of editors and package managers are passed over by the
# library; --check names each, and why, and checks the other drop-ins
# (".bak" is not a leftover).  The drop-ins come in listing order, so the
# lines are compared sorted.
function(case_check_names_leftovers)
  make_file(lo.conf "[s]\nk=v\n")
  make_file(lo_1.conf~ "[x\n")
  make_file(lo_1.conf.dpkg-old "[x\n")
  make_file(lo_1.rpmnew "[x\n")
  make_file(lo_2.conf.bak "[y\n")
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} -d --check lo.conf WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  sorted_lines(lines "${err}")
  string(CONCAT want "lo_2.conf.bak:1: ${syntax_error}\n"
         "tarvel-dump: passing over lo_1.conf.dpkg-old: a package manager's copy (its name ends in \".dpkg-old\")\n"
         "tarvel-dump: passing over lo_1.conf~: an editor's backup (its name ends in \"~\")\n"
         "tarvel-dump: passing over lo_1.rpmnew: a package manager's copy (its name ends in \".rpmnew\")\n")
  if(NOT status EQUAL 3 OR NOT out STREQUAL "" OR NOT lines STREQUAL want)
    message(SEND_ERROR "tarvel-dump -d --check lo.conf: status ${status}, standard error\n${err}")
  endif()
endfunction()

# A main file given with a directory part: its drop-ins are those of that
# directory, opened there, not the files of the same names in the current
# directory.
function(case_check_directory_part)
  make_file(etc/a.conf "[s]\nk=v\n")
  make_file(etc/a_1 "[broken\n")
  make_file(a_1 "k=1\n")
  make_file(etc/b.conf "[s]\nk=v\n")
  make_file(etc/b_1 "k=1\n")
  make_file(b_1 "[broken\n")
  expect_dump(3 "" "etc/a_1:1: ${syntax_error}\n" -d --check etc/a.conf)
  expect_dump(0 "" "" -d --check etc/b.conf)
  expect_dump(0 "" "" -d --check ./etc/b.conf)
endfunction()

# The shell form read without quotes around the command substitution, by
# each shell of SHELLS: its lines joined into one, each entry still keeps
# its own section (texts without runs of whitespace read back as they are).
function(case_unquoted_eval)
  make_file(u.conf "[a]\nx=1\n[b]\ny=2\nnovalue\n[c]\nz=it's\n")
  set(script [=[
tarvel_entry() { printf '%s.%s=%s\n' "${tarvel_section-}" "$tarvel_key" "${tarvel_value-none}"; }
eval $("$@" --shell u.conf)
]=])
  foreach(shell IN LISTS SHELLS)
    separate_arguments(shell UNIX_COMMAND "${shell}")
    execute_process(COMMAND ${shell} -c "${script}" sh ${EMULATOR} ${PROGRAM} WORKING_DIRECTORY "${WORK}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL "a.x=1\nb.y=2\nb.novalue=none\nc.z=it's\n")
      message(SEND_ERROR "${shell}: eval \$(tarvel-dump --shell u.conf): status ${status}, output\n${out}${err}")
    endif()
  endforeach()
endfunction()

# File names in messages are written with the escapes of the dump's texts:
# a name holding a newline or an escape sequence cannot forge a line of
# its own or drive the terminal.
function(case_names_escaped)
  string(ASCII 27 esc)
  set(name "e_1\n${esc}[31mforged:1: x")
  make_file(e.conf "k=v\n")
  make_file("${name}" "[x\n")
  expect_dump(3 "" "e_1\\n\\033[31mforged:1: x:1: ${syntax_error}\n" -d --check e.conf)
  expect_dump(4 "" "tarvel-dump: cannot open caf\\303\\251\\n.conf: No such file or directory\n" "café\n.conf")
  expect_dump(2 "" "tarvel-dump: cannot open \\033]0;x.cfg with its drop-in files: its name holds no \".conf\"\n"
              -d "${esc}]0;x.cfg")
endfunction()

# The root directory that cannot be listed (the stand-in refuses it, and
# opens a file of the build tree as /x.conf) is named "/".
function(case_root_listing)
  make_file(root.conf "k=v\n")
  foreach(args IN ITEMS "-d|/x.conf" "-d|--check|/x.conf")
    string(REPLACE "|" ";" args "${args}")
    expect_standing_in(4 "" "tarvel-dump: cannot list /: Permission denied\n"
                       TARVEL_STAND_IN_MAP=/x.conf:${WORK}/root.conf TARVEL_STAND_IN_FAIL_LIST=/ -- ${args})
  endforeach()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(NOT COMMAND case_${CASE})
  message(FATAL_ERROR "no dump case named ${CASE}")
endif()
cmake_language(CALL case_${CASE})

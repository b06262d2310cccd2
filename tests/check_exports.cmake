# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Check that LIBRARY exports exactly the four tarvel_ functions and that its
# only NEEDED entries are the C library's: NEEDED names it (libc.so.6 for
# glibc, libc.so for musl; glibc's when not given).
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *([A-Za-z]) ([^ ]+)$" "\\1 \\2" entry "${line}")
  # The version node itself is an absolute symbol, not a function.
  if(entry MATCHES "^A ")
    continue()
  endif()
  list(APPEND exported "${entry}")
endforeach()
list(SORT exported)
set(wanted "T tarvel_closecfg@@TARVEL_1;T tarvel_getcfg@@TARVEL_1;T tarvel_opencfg@@TARVEL_1;T tarvel_opendyncfg@@TARVEL_1")
if(NOT exported STREQUAL wanted)
  message(FATAL_ERROR "exported symbols:\n${exported}\nwanted:\n${wanted}")
endif()

execute_process(COMMAND ${READELF} -d ${LIBRARY}
                OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^[\n]*\\[[^]\n]*\\]" needed_lines "${dynamic}")
set(needed "")
foreach(line IN LISTS needed_lines)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" name "${line}")
  list(APPEND needed "${name}")
endforeach()
if(NOT DEFINED NEEDED OR NEEDED STREQUAL "")
  set(NEEDED libc.so.6)
endif()
# Where the stack protector's canary is a global rather than in the thread
# pointer's block (MIPS), glibc's dynamic loader, part of the C library,
# defines it: then the loader is needed too.
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY}
                OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
set(wanted_needed "${NEEDED}")
if(NEEDED STREQUAL "libc.so.6" AND undefined MATCHES "U __stack_chk_guard@")
  list(APPEND wanted_needed ld.so.1)
endif()
if(NOT needed STREQUAL wanted_needed)
  message(FATAL_ERROR "NEEDED entries: ${needed}, wanted: ${wanted_needed}")
endif()
string(REGEX MATCH "\\(SONAME\\)[^\n]*" soname "${dynamic}")
if(NOT soname MATCHES "\\[libtarvel\\.so\\.1\\]")
  message(FATAL_ERROR "SONAME: ${soname}")
endif()
message(STATUS "exports and NEEDED entries as expected")

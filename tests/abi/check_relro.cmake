# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Check that LIBRARY is linked with full RELRO: every relocation done at
# load time (BIND_NOW, or NOW in FLAGS or FLAGS_1), and a GNU_RELRO segment
# whenever the library has a section that it can make read-only after
# relocation: .init_array, .fini_array, .preinit_array, .data.rel.ro, a
# writable .dynamic, or .got (except on MIPS, whose ABI keeps the GOT
# writable and .dynamic read-only).  A MIPS library without start files
# has none of them, and then the linker writes no segment.
execute_process(COMMAND ${READELF} --wide --file-header --section-headers --program-headers --dynamic ${LIBRARY}
                OUTPUT_VARIABLE info RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
if(NOT info MATCHES "\\((BIND_NOW|FLAGS)\\)[^\n]*BIND_NOW" AND NOT info MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
  message(FATAL_ERROR "${LIBRARY} is not linked with -z now")
endif()

set(covered "")
foreach(section IN ITEMS .init_array .fini_array .preinit_array .data.rel.ro)
  if(info MATCHES "\\] ${section}[ .]")
    list(APPEND covered ${section})
  endif()
endforeach()
# Section lines: [Nr] Name Type Address Off Size ES Flg ...
if(info MATCHES "\\] \\.dynamic +[A-Z_]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +W")
  list(APPEND covered .dynamic)
endif()
if(NOT info MATCHES "Machine: +MIPS" AND info MATCHES "\\] \\.got ")
  list(APPEND covered .got)
endif()
if(covered AND NOT info MATCHES "\n *GNU_RELRO ")
  message(FATAL_ERROR "${LIBRARY} has no GNU_RELRO segment for ${covered}")
endif()
message(STATUS "${LIBRARY}: full RELRO (${covered})")

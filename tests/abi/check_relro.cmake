# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Check that LIBRARY is linked with full RELRO: a GNU_RELRO segment, and
# every relocation done at load time (BIND_NOW, or NOW in FLAGS or FLAGS_1).
execute_process(COMMAND ${READELF} --wide --program-headers --dynamic ${LIBRARY}
                OUTPUT_VARIABLE info RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
if(NOT info MATCHES "\n *GNU_RELRO ")
  message(FATAL_ERROR "${LIBRARY} has no GNU_RELRO segment")
endif()
if(NOT info MATCHES "\\((BIND_NOW|FLAGS)\\)[^\n]*BIND_NOW" AND NOT info MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
  message(FATAL_ERROR "${LIBRARY} is not linked with -z now")
endif()
message(STATUS "${LIBRARY}: full RELRO")

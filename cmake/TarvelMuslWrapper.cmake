# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# The options with which Debian's musl wrapper scripts (musl-gcc from
# musl-tools, mipsel-linux-musl-gcc from musl-dev:mipsel) pair gcc with
# musl: each is a one-line script that runs the real compiler as
#     exec "${REALGCC:-...}" "$@" <options>
# The toolchain files take <options> from the wrapper itself, so that the
# same options drive g++ too, for which Debian has no wrapper.

# Set out_var to the list of options that the wrapper script adds behind
# the caller's arguments; a clear error when the wrapper is not there or
# has another form.
function(tarvel_musl_options wrapper out_var)
  if(NOT EXISTS "${wrapper}")
    message(FATAL_ERROR "${wrapper} not found (Debian packages musl-tools, musl-dev:<arch>)")
  endif()
  file(STRINGS "${wrapper}" exec_lines REGEX "^exec .*\"\\$@\"")
  list(LENGTH exec_lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${wrapper}: no single line 'exec ... \"$@\" <options>'")
  endif()
  string(REGEX REPLACE "^exec .*\"\\$@\"[ \t]*" "" options "${exec_lines}")
  separate_arguments(options UNIX_COMMAND "${options}")
  if(options STREQUAL "")
    message(FATAL_ERROR "${wrapper} adds no options to the compiler")
  endif()
  set(${out_var} "${options}" PARENT_SCOPE)
endfunction()

# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Check that LIBRARY needs nothing of the C library but POSIX.1-2008
# functions: every undefined dynamic symbol must be a name of the list
# below, a large-file or 64-bit-time variant of one (openat64 and
# readdir64 of glibc's 64-bit file offsets; __fstat64_time64 and
# __fstatat64_time64 of glibc 2.34 and later with _TIME_BITS=64, as Yocto
# and Debian armhf build 32-bit targets; __fstat_time64 and
# __fstatat_time64 of musl's 32-bit targets), a fortified variant (__read_chk),
# or one of the few symbols that the compiler, its sanitizer runtimes and
# the start-up files use.
# Called with -DNM=<nm> -DLIBRARY=<file>.
cmake_policy(SET CMP0057 NEW)
set(posix_functions
  # <dirent.h>
  closedir dirfd fdopendir opendir readdir rewinddir
  # <errno.h>: errno itself is reached through a function.
  __errno_location ___errno_location __errno
  # <fcntl.h>, <unistd.h>, <sys/stat.h>
  close fcntl fstat fstatat lseek lstat open openat pread read stat
  # <poll.h>
  poll
  # <stdio.h>
  fclose fdopen fgets fileno fopen fprintf fputs fwrite setvbuf snprintf stderr
  vfprintf
  # <signal.h>: where the processor has no divide instruction (32-bit ARM),
  # the compiler's division helper raises SIGFPE on a division by zero
  # through it.
  raise
  # <stdlib.h>
  abort calloc free malloc realloc
  # <string.h>
  memchr memcmp memcpy memmove memset strchr strcmp strcspn strdup strlen
  strncmp strndup strnlen strrchr strspn strstr)
set(startup_symbols
  __stack_chk_fail __stack_chk_guard __stack_chk_fail_local
  __cxa_finalize __gmon_start__ _ITM_deregisterTMCloneTable
  _ITM_registerTMCloneTable _Jv_RegisterClasses)

execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(outside "")
set(checked 0)
foreach(line IN LISTS lines)
  # "  U name@VERSION" or "  w name": the name without its version.
  string(REGEX REPLACE "^ *[A-Za-z] +([^@ ]+).*$" "\\1" name "${line}")
  math(EXPR checked "${checked} + 1")
  if(name IN_LIST startup_symbols OR name IN_LIST posix_functions)
    continue()
  endif()
  # A sanitizer build calls its runtime from the instrumented code.
  if(name MATCHES "^__(asan|ubsan|tsan|msan|sanitizer)_")
    continue()
  endif()
  # The C library's variants of a POSIX name: __name_chk, name64,
  # __name64_time64, __name_time64.
  string(REGEX REPLACE "^__(.+)_chk$" "\\1" base "${name}")
  string(REGEX REPLACE "^__(.+)_time64$" "\\1" base "${base}")
  string(REGEX REPLACE "^(.+)64$" "\\1" base "${base}")
  if(base IN_LIST posix_functions)
    continue()
  endif()
  list(APPEND outside "${name}")
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no undefined symbols listed in ${LIBRARY}: is ${NM} the right tool?")
endif()
if(outside)
  message(FATAL_ERROR "needed outside POSIX.1-2008: ${outside}")
endif()
message(STATUS "${checked} undefined symbols, all POSIX")

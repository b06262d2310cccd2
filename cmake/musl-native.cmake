# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Build for x86_64 against musl instead of glibc, with Debian's musl-tools:
# the host's gcc and g++ driven by musl's specs file, which puts musl's
# headers, start files and libc.so (loader /lib/ld-musl-x86_64.so.1) in
# place of glibc's.  The programs run directly on the build machine.
#
# There is no C++ standard library built for musl here: the library uses
# none (-nostdinc++), the test programs are C, and the compiler checks stop
# at compiling, as a C++ link would pull in the host's libstdc++.
set(TARVEL_MUSL_SPECS /usr/lib/x86_64-linux-musl/musl-gcc.specs
    CACHE FILEPATH "musl's specs file for the host compiler")
if(NOT EXISTS ${TARVEL_MUSL_SPECS})
  message(FATAL_ERROR "${TARVEL_MUSL_SPECS} not found (Debian package musl-tools)")
endif()
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVEL_MUSL_SPECS)
set(CMAKE_C_COMPILER gcc -specs=${TARVEL_MUSL_SPECS})
set(CMAKE_CXX_COMPILER g++ -specs=${TARVEL_MUSL_SPECS} -nostdinc++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Build for x86_64 against musl instead of glibc, with Debian's musl-tools:
# the host's gcc and g++ with the options of musl's wrapper musl-gcc, which
# put musl's headers, start files and libc.so (loader
# /lib/ld-musl-x86_64.so.1) in place of glibc's.  The programs run directly
# on the build machine.
#
# There is no C++ standard library built for musl here: the library uses
# none (-nostdinc++), the test programs are C, and the compiler checks stop
# at compiling, as a C++ link would pull in the host's libstdc++.
set(TARVEL_MUSL_WRAPPER /usr/bin/musl-gcc
    CACHE FILEPATH "musl's compiler wrapper, whose options pair gcc with musl")
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVEL_MUSL_WRAPPER)
include(${CMAKE_CURRENT_LIST_DIR}/TarvelMuslWrapper.cmake)
tarvel_musl_options(${TARVEL_MUSL_WRAPPER} musl_options)
set(CMAKE_C_COMPILER gcc ${musl_options})
set(CMAKE_CXX_COMPILER g++ ${musl_options} -nostdinc++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Build for 32-bit little-endian MIPS against musl: Debian's mipsel cross
# compilers with the options of musl-dev:mipsel's wrapper
# mipsel-linux-musl-gcc, which put musl's headers, start files and libc.so
# in place of glibc's.  Programs run under qemu-mipsel with musl's loader
# /lib/ld-musl-mipsel.so.1 (package musl:mipsel), which the emulator finds
# on the build machine's root.  The generic cross.cmake beside this file
# does the rest.
#
# There is no C++ standard library built for musl here: the library uses
# none (-nostdinc++), the test programs are C, and the compiler checks stop
# at compiling (cross.cmake), as a C++ link would pull in glibc's libstdc++.
set(TARVEL_MUSL_WRAPPER /usr/bin/mipsel-linux-musl-gcc
    CACHE FILEPATH "musl's compiler wrapper, whose options pair the cross gcc with musl")
include(${CMAKE_CURRENT_LIST_DIR}/TarvelMuslWrapper.cmake)
tarvel_musl_options(${TARVEL_MUSL_WRAPPER} musl_options)
list(JOIN musl_options " " musl_flags)
set(TARVEL_CROSS_TRIPLET mipsel-linux-gnu CACHE STRING "Target triplet, e.g. mips-linux-gnu")
set(TARVEL_CROSS_FLAGS "${musl_flags}" CACHE STRING "Extra options for every compile and link")
set(TARVEL_CROSS_ROOT / CACHE PATH "Target root for the emulator and find_*")
# musl's loader is its C library; the guest's library path is musl's
# directory, not the multiarch glibc's that a root of / would give.
set(TARVEL_CROSS_LIBRARY_PATH /lib/mipsel-linux-musl CACHE STRING "The target loader's library path under the emulator")
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVEL_MUSL_WRAPPER)

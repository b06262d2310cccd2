# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Cross build for 32-bit little-endian MIPS with Debian's cross compilers;
# programs built here run under qemu-user with the cross C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mipsel)

set(TARVEL_TRIPLE mipsel-linux-gnu)
set(CMAKE_C_COMPILER ${TARVEL_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TARVEL_TRIPLE}-g++)

set(TARVEL_CROSS_ROOT /usr/${TARVEL_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${TARVEL_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mipsel -L ${TARVEL_CROSS_ROOT})

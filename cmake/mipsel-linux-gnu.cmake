# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Cross build for 32-bit little-endian MIPS with Debian's cross compilers;
# programs built here run under qemu-mipsel with the cross C library.  The
# generic cross.cmake beside this file does the work; its settings apply.
set(TARVEL_CROSS_TRIPLET mipsel-linux-gnu CACHE STRING "Target triplet, e.g. mips-linux-gnu")
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)

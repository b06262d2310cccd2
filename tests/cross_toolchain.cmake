# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# What cmake/cross.cmake makes of its settings: the compilers, the CPU, the
# emulator command and the find root, for Debian triplets, firmware SDK
# prefixes and settings given by hand.
#
#   cmake -DTOOLCHAIN=<cross.cmake> -DWORK=<scratch directory> -P cross_toolchain.cmake
cmake_minimum_required(VERSION 3.21)

# A compiler of a firmware SDK that lives outside /usr: it only answers
# -print-sysroot, which is all the toolchain file asks of it.
set(sdk ${WORK}/sdk)
file(MAKE_DIRECTORY ${sdk}/bin ${sdk}/sysroot/lib ${sdk}/sysroot/usr/lib)
file(WRITE ${sdk}/bin/mips-fw-linux-musl-gcc "#!/bin/sh\necho ${sdk}/sysroot\n")
file(CHMOD ${sdk}/bin/mips-fw-linux-musl-gcc
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)

set(failures "")

# check(SET name=value... EXPECT name=value...): load the toolchain file
# with the settings and compare the variables it leaves.  In values, "|"
# stands for the ";" between list elements.
function(check)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "SET;EXPECT")
  foreach(setting IN LISTS arg_SET)
    string(REGEX MATCH "^([^=]*)=(.*)$" _ "${setting}")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
  include(${TOOLCHAIN})
  foreach(expected IN LISTS arg_EXPECT)
    string(REGEX MATCH "^([^=]*)=(.*)$" _ "${expected}")
    set(name ${CMAKE_MATCH_1})
    string(REPLACE "|" ";" want "${CMAKE_MATCH_2}")
    if(NOT "${${name}}" STREQUAL "${want}")
      string(APPEND failures "with ${arg_SET}: ${name} is '${${name}}', wanted '${want}'\n")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Debian's cross triplets: emulator from the CPU, root /usr/<triplet> where
# the cross C library is installed (mipsel always is for the test suites),
# and the guest's library path in that root, so that the loader does not
# take the multiarch C library from the build machine's ld.so.cache.
check(SET TARVEL_CROSS_TRIPLET=mipsel-linux-gnu
      EXPECT CMAKE_SYSTEM_NAME=Linux CMAKE_SYSTEM_PROCESSOR=mipsel
             CMAKE_C_COMPILER=mipsel-linux-gnu-gcc CMAKE_CXX_COMPILER=mipsel-linux-gnu-g++
             CMAKE_CROSSCOMPILING_EMULATOR=qemu-mipsel|-L|/usr/mipsel-linux-gnu|-E|LD_LIBRARY_PATH=/usr/mipsel-linux-gnu/lib
             CMAKE_FIND_ROOT_PATH=/usr/mipsel-linux-gnu
             CMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY CMAKE_LIBRARY_ARCHITECTURE=mipsel-linux-gnu)
foreach(case
    "mips-linux-gnu mips qemu-mips"
    "arm-linux-gnueabihf arm qemu-arm"
    "arm-linux-gnueabi arm qemu-arm"
    "armv7l-unknown-linux-gnueabihf armv7l qemu-arm"
    "armeb-linux-gnueabi armeb qemu-armeb"
    "armv7eb-fw-linux-gnueabi armv7eb qemu-armeb"
    "aarch64-linux-gnu aarch64 qemu-aarch64"
    "aarch64_be-linux-gnu aarch64_be qemu-aarch64_be"
    "i686-linux-gnu i686 qemu-i386"
    "i486-fw-linux-musl i486 qemu-i386"
    "powerpc-linux-gnu powerpc qemu-ppc"
    "powerpc64le-linux-gnu powerpc64le qemu-ppc64le"
    "powerpc64-linux-gnu powerpc64 qemu-ppc64"
    "mips64el-linux-gnuabi64 mips64el qemu-mips64el"
    "mips64el-linux-gnuabin32 mips64el qemu-mipsn32el"
    "mips64-linux-gnuabin32 mips64 qemu-mipsn32"
    "mipsisa32r6el-linux-gnu mipsisa32r6el qemu-mipsel"
    "mipsisa64r6-linux-gnuabi64 mipsisa64r6 qemu-mips64"
    "riscv64-linux-gnu riscv64 qemu-riscv64"
    "s390x-linux-gnu s390x qemu-s390x")
  separate_arguments(case)
  list(GET case 0 triplet)
  list(GET case 1 cpu)
  list(GET case 2 emulator)
  check(SET TARVEL_CROSS_TRIPLET=${triplet} TARVEL_CROSS_ROOT=/r
        EXPECT CMAKE_SYSTEM_PROCESSOR=${cpu} CMAKE_C_COMPILER=${triplet}-gcc
               CMAKE_CROSSCOMPILING_EMULATOR=${emulator}|-L|/r)
endforeach()

# A firmware SDK: the triplet from the prefix, the root from the compiler.
check(SET TARVEL_CROSS_PREFIX=${sdk}/bin/mips-fw-linux-musl-
      EXPECT CMAKE_SYSTEM_PROCESSOR=mips
             CMAKE_C_COMPILER=${sdk}/bin/mips-fw-linux-musl-gcc
             CMAKE_CXX_COMPILER=${sdk}/bin/mips-fw-linux-musl-g++
             CMAKE_CROSSCOMPILING_EMULATOR=qemu-mips|-L|${sdk}/sysroot|-E|LD_LIBRARY_PATH=${sdk}/sysroot/lib:${sdk}/sysroot/usr/lib
             CMAKE_FIND_ROOT_PATH=${sdk}/sysroot
             CMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY CMAKE_LIBRARY_ARCHITECTURE=)
# A prefix on PATH with a triplet of its own.
check(SET TARVEL_CROSS_PREFIX=fw- TARVEL_CROSS_TRIPLET=aarch64-linux-gnu TARVEL_CROSS_ROOT=/r
      EXPECT CMAKE_C_COMPILER=fw-gcc CMAKE_SYSTEM_PROCESSOR=aarch64
             CMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64|-L|/r)

# Emulator and flags given by hand; no emulator; a root of "/" needs no -L.
check(SET TARVEL_CROSS_TRIPLET=mipsel-linux-gnu TARVEL_CROSS_EMULATOR=/opt/qemu/bin/qemu-mipsel
          "TARVEL_CROSS_FLAGS=-isystem=/opt/sdk/include -Wno-psabi"
          TARVEL_CROSS_LINK_FLAGS=-Wl,-z,now
      EXPECT CMAKE_C_COMPILER=mipsel-linux-gnu-gcc|-isystem=/opt/sdk/include|-Wno-psabi
             CMAKE_CXX_COMPILER=mipsel-linux-gnu-g++|-isystem=/opt/sdk/include|-Wno-psabi
             CMAKE_EXE_LINKER_FLAGS_INIT=-Wl,-z,now CMAKE_SHARED_LINKER_FLAGS_INIT=-Wl,-z,now
             CMAKE_CROSSCOMPILING_EMULATOR=/opt/qemu/bin/qemu-mipsel|-L|/usr/mipsel-linux-gnu|-E|LD_LIBRARY_PATH=/usr/mipsel-linux-gnu/lib)
check(SET TARVEL_CROSS_TRIPLET=mips-linux-gnu TARVEL_CROSS_EMULATOR=OFF
      EXPECT CMAKE_CROSSCOMPILING_EMULATOR=)
check(SET TARVEL_CROSS_TRIPLET=mips-linux-gnu TARVEL_CROSS_ROOT=/ TARVEL_CROSS_LIBRARY_PATH=OFF
      EXPECT CMAKE_CROSSCOMPILING_EMULATOR=qemu-mips CMAKE_FIND_ROOT_PATH=/)
# A root of "/": the multiarch directories of the triplet (those of the
# build machine's own triplet exist on any Debian machine); a library path
# given by hand.
check(SET TARVEL_CROSS_TRIPLET=x86_64-linux-gnu TARVEL_CROSS_ROOT=/
      EXPECT CMAKE_CROSSCOMPILING_EMULATOR=qemu-x86_64|-E|LD_LIBRARY_PATH=/lib/x86_64-linux-gnu:/usr/lib/x86_64-linux-gnu)
check(SET TARVEL_CROSS_TRIPLET=mipsel-linux-gnu TARVEL_CROSS_ROOT=/ TARVEL_CROSS_LIBRARY_PATH=/lib/mipsel-linux-musl
      EXPECT CMAKE_CROSSCOMPILING_EMULATOR=qemu-mipsel|-E|LD_LIBRARY_PATH=/lib/mipsel-linux-musl)

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "toolchain settings as expected")

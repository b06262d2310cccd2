# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Cross build for any Linux target with a GNU cross toolchain (Debian's
# g++-<triplet> packages, or the toolchain of a firmware SDK); programs built
# here run under qemu-user, so CTest runs every test on the build machine.
#
#   cmake -S . -B build/<name> --toolchain cmake/cross.cmake \
#         -DTARVEL_CROSS_TRIPLET=<triplet> [settings below]
#
# Settings (cache variables, given with -D or in a preset; each one reaches
# the test projects of try_compile too):
#
#   TARVEL_CROSS_TRIPLET     target triplet, e.g. mips-linux-gnu.  May be left
#                            out when TARVEL_CROSS_PREFIX is given: it is then
#                            the prefix's file name without the last "-".
#   TARVEL_CROSS_PREFIX      compiler prefix, a path or a name on PATH; the
#                            compilers are <prefix>gcc and <prefix>g++, and
#                            ar, nm, readelf, strip are found beside them.
#                            Default: "<triplet>-".
#   TARVEL_CROSS_EMULATOR    program that runs the target's executables.
#                            Default from the triplet's CPU: mipsel -> qemu-mipsel,
#                            mips -> qemu-mips, arm* -> qemu-arm (armeb ->
#                            qemu-armeb), aarch64 -> qemu-aarch64, i?86 ->
#                            qemu-i386, powerpc* -> qemu-ppc*, MIPS n32 ->
#                            qemu-mipsn32*, anything else -> qemu-<cpu>.
#                            OFF: no emulator.
#   TARVEL_CROSS_ROOT        the target's root directory: the emulator loads
#                            the dynamic loader and C library from under it
#                            (qemu's -L) and find_* commands search in it.
#                            Default: /usr/<triplet> when it exists (Debian's
#                            cross C libraries), else what <prefix>gcc
#                            -print-sysroot prints (an SDK's sysroot).
#   TARVEL_CROSS_LIBRARY_PATH  where the target's dynamic loader takes the C
#                            library from, ":"-separated, as the emulated
#                            program sees the file system.  The emulator
#                            gives it to the program as LD_LIBRARY_PATH
#                            (qemu's -E), so that the loader of the root
#                            loads the C library of the same root: without
#                            it the loader reads the build machine's
#                            /etc/ld.so.cache, which names the multiarch C
#                            library (libc6:<arch>, another build than the
#                            cross one) once that is installed, and forked
#                            children crash.  Default: <root>/lib and
#                            <root>/usr/lib, those of them that exist
#                            (/lib/<triplet> and /usr/lib/<triplet> for a
#                            root of /).  OFF: none given.
#   TARVEL_CROSS_FLAGS       extra options for every compile and link, e.g.
#                            those of musl's wrapper that pair the compiler
#                            with another C library.  They are made part of the compiler
#                            command, so they hold for the compiler checks as
#                            well and survive a CMAKE_C_FLAGS given by hand.
#   TARVEL_CROSS_LINK_FLAGS  extra options for every link only.
set(CMAKE_SYSTEM_NAME Linux)

set(TARVEL_CROSS_TRIPLET "" CACHE STRING "Target triplet, e.g. mips-linux-gnu")
set(TARVEL_CROSS_PREFIX "" CACHE STRING "Compiler prefix (default <triplet>-)")
set(TARVEL_CROSS_EMULATOR "" CACHE STRING "Emulator for target programs (default from the triplet; OFF for none)")
set(TARVEL_CROSS_ROOT "" CACHE PATH "Target root for the emulator and find_* (default /usr/<triplet> or the compiler's sysroot)")
set(TARVEL_CROSS_LIBRARY_PATH "" CACHE STRING "The target loader's library path under the emulator (default the root's lib directories; OFF for none)")
set(TARVEL_CROSS_FLAGS "" CACHE STRING "Extra options for every compile and link")
set(TARVEL_CROSS_LINK_FLAGS "" CACHE STRING "Extra options for every link")
# Added to what a toolchain file that includes this one may have listed.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  TARVEL_CROSS_TRIPLET TARVEL_CROSS_PREFIX TARVEL_CROSS_EMULATOR
  TARVEL_CROSS_ROOT TARVEL_CROSS_LIBRARY_PATH TARVEL_CROSS_FLAGS TARVEL_CROSS_LINK_FLAGS)
list(REMOVE_DUPLICATES CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)

# The triplet, the compiler prefix and the CPU, each from what was given.
set(_tarvel_triplet "${TARVEL_CROSS_TRIPLET}")
set(_tarvel_prefix "${TARVEL_CROSS_PREFIX}")
if(_tarvel_triplet STREQUAL "" AND NOT _tarvel_prefix STREQUAL "")
  get_filename_component(_tarvel_triplet "${_tarvel_prefix}" NAME)
  string(REGEX REPLACE "-$" "" _tarvel_triplet "${_tarvel_triplet}")
endif()
if(_tarvel_triplet STREQUAL "")
  message(FATAL_ERROR "cmake/cross.cmake needs -DTARVEL_CROSS_TRIPLET=<triplet> "
                      "(e.g. mips-linux-gnu) or -DTARVEL_CROSS_PREFIX=<compiler prefix>")
endif()
if(_tarvel_prefix STREQUAL "")
  set(_tarvel_prefix "${_tarvel_triplet}-")
endif()
string(REGEX REPLACE "-.*" "" _tarvel_cpu "${_tarvel_triplet}")
set(CMAKE_SYSTEM_PROCESSOR ${_tarvel_cpu})

# The compilers, with the extra options as part of the command.
separate_arguments(_tarvel_flags UNIX_COMMAND "${TARVEL_CROSS_FLAGS}")
set(CMAKE_C_COMPILER ${_tarvel_prefix}gcc ${_tarvel_flags})
set(CMAKE_CXX_COMPILER ${_tarvel_prefix}g++ ${_tarvel_flags})
foreach(_tarvel_kind EXE SHARED MODULE)
  set(CMAKE_${_tarvel_kind}_LINKER_FLAGS_INIT "${TARVEL_CROSS_LINK_FLAGS}")
endforeach()
# CMake's compiler checks compile and do not link: the library needs no C++
# standard library, so a toolchain whose g++ has none to link (an SDK's, or
# one built for another C library) configures all the same.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The target's root: Debian's cross C library, else the compiler's sysroot.
set(_tarvel_root "${TARVEL_CROSS_ROOT}")
if(_tarvel_root STREQUAL "" AND IS_DIRECTORY /usr/${_tarvel_triplet})
  set(_tarvel_root /usr/${_tarvel_triplet})
endif()
if(_tarvel_root STREQUAL "")
  execute_process(COMMAND ${_tarvel_prefix}gcc ${_tarvel_flags} -print-sysroot
                  OUTPUT_VARIABLE _tarvel_root OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
if(NOT _tarvel_root STREQUAL "")
  set(CMAKE_FIND_ROOT_PATH ${_tarvel_root})
endif()
# A link would have shown Debian's multiarch name in the compiler's library
# directories; without one it is the triplet of Debian's cross root.
if(_tarvel_root STREQUAL "/usr/${_tarvel_triplet}" AND NOT CMAKE_LIBRARY_ARCHITECTURE)
  set(CMAKE_LIBRARY_ARCHITECTURE ${_tarvel_triplet})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator: qemu-user's name for the CPU unless one was given.
set(_tarvel_emulator "${TARVEL_CROSS_EMULATOR}")
if(_tarvel_emulator STREQUAL "")
  if(_tarvel_cpu MATCHES "^arm.*eb$")
    set(_tarvel_emulator qemu-armeb)
  elseif(_tarvel_cpu MATCHES "^arm")
    set(_tarvel_emulator qemu-arm)
  elseif(_tarvel_cpu MATCHES "^i[3-6]86$")
    set(_tarvel_emulator qemu-i386)
  elseif(_tarvel_cpu MATCHES "^(powerpc|ppc)(64)?(le)?$")
    set(_tarvel_emulator qemu-ppc${CMAKE_MATCH_2}${CMAKE_MATCH_3})
  elseif(_tarvel_triplet MATCHES "^mips.*-gnuabin32$" AND _tarvel_cpu MATCHES "el$")
    set(_tarvel_emulator qemu-mipsn32el)
  elseif(_tarvel_triplet MATCHES "^mips.*-gnuabin32$")
    set(_tarvel_emulator qemu-mipsn32)
  elseif(_tarvel_cpu MATCHES "^mipsisa(32|64)r[0-9]+(el)?$")
    string(REPLACE 32 "" _tarvel_bits ${CMAKE_MATCH_1})
    set(_tarvel_emulator qemu-mips${_tarvel_bits}${CMAKE_MATCH_2})
  else()
    set(_tarvel_emulator qemu-${_tarvel_cpu})
  endif()
endif()
# The guest's library path: the C library from the root the loader comes
# from (see TARVEL_CROSS_LIBRARY_PATH).
set(_tarvel_library_path "${TARVEL_CROSS_LIBRARY_PATH}")
if(_tarvel_library_path STREQUAL "" AND NOT _tarvel_root STREQUAL "")
  if(_tarvel_root STREQUAL "/")
    set(_tarvel_dirs /lib/${_tarvel_triplet} /usr/lib/${_tarvel_triplet})
  else()
    string(REGEX REPLACE "/+$" "" _tarvel_dirs "${_tarvel_root}")
    set(_tarvel_dirs ${_tarvel_dirs}/lib ${_tarvel_dirs}/usr/lib)
  endif()
  foreach(_tarvel_dir IN LISTS _tarvel_dirs)
    if(IS_DIRECTORY "${_tarvel_dir}")
      list(APPEND _tarvel_library_path "${_tarvel_dir}")
    endif()
  endforeach()
  list(JOIN _tarvel_library_path ":" _tarvel_library_path)
endif()
if(_tarvel_emulator)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_tarvel_emulator})
  if(NOT _tarvel_root STREQUAL "" AND NOT _tarvel_root STREQUAL "/")
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -L ${_tarvel_root})
  endif()
  if(_tarvel_library_path)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LD_LIBRARY_PATH=${_tarvel_library_path})
  endif()
else()
  unset(CMAKE_CROSSCOMPILING_EMULATOR)
endif()

# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# cmake/cross.cmake with a firmware SDK's toolchain that has no C++
# standard library to link, as docs/building.md's SDK section builds it: a
# stand-in SDK whose compilers are wrapper scripts around Debian's mipsel
# cross compilers with the options of musl's wrapper script (the same
# options the musl-mipsel toolchain file takes).  Its g++ links no C++
# program, as there is no C++ standard library for it, yet the configure,
# the MinSizeRel build of the library and tarvel-dump succeed, the library
# needs musl's libc.so alone, its text with the size tuning is as small as
# the size table's, and tarvel-dump reads the sample under the emulator.
# And a cross build for /usr puts the library in lib.
#
#   cmake -DSOURCE=<tree> -DWORK=<scratch> -DTRIPLET=mipsel-linux-gnu
#         -DMUSL_WRAPPER=<mipsel-linux-musl-gcc> -DGENERATOR=<generator>
#         -P cross_sdk.cmake
cmake_minimum_required(VERSION 3.21)
include(${SOURCE}/cmake/TarvelMuslWrapper.cmake)
tarvel_musl_options(${MUSL_WRAPPER} musl_options)
list(JOIN musl_options " " musl_flags)
file(REMOVE_RECURSE ${WORK})
set(bin ${WORK}/sdk/bin)
set(prefix ${bin}/mipsel-fw-linux-musl-)
file(MAKE_DIRECTORY ${bin})

# The SDK's compilers and binary tools.  Its g++ has no C++ standard
# library: it compiles, and every link fails as a driver without libstdc++
# fails.  (Debian's glibc libstdc++ cannot stand in for a missing one: with
# musl's options it fails to link, unless libc6:<arch> is installed, which
# lends it glibc.)
file(WRITE ${prefix}gcc "#!/bin/sh\nexec ${TRIPLET}-gcc \"$@\" ${musl_flags}\n")
file(WRITE ${prefix}g++ "#!/bin/sh
for arg; do
    case $arg in
    -c|-S|-E|-M|-MM|-print-*|-dump*|--version) exec ${TRIPLET}-g++ \"$@\" ${musl_flags} ;;
    esac
done
echo \"$0: ld: cannot find -lstdc++: No such file or directory\" >&2
exit 1
")
file(CHMOD ${prefix}gcc ${prefix}g++ PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
foreach(tool IN ITEMS ar nm ranlib readelf size strip objcopy objdump ld)
  find_program(path ${TRIPLET}-${tool} NO_CACHE REQUIRED)
  file(CREATE_LINK ${path} ${prefix}${tool} SYMBOLIC)
  unset(path)
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

# The stand-in is true to its word: its g++ cannot link a C++ program.
file(WRITE ${WORK}/main.cpp "int main() { return 0; }\n")
execute_process(COMMAND ${prefix}g++ -o ${WORK}/main ${WORK}/main.cpp
                OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE status)
if(status EQUAL 0)
  message(FATAL_ERROR "the stand-in SDK's g++ links C++ programs: the test shows nothing")
endif()

set(build ${WORK}/build)
run("configure with the SDK" ${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G ${GENERATOR}
    --toolchain ${SOURCE}/cmake/cross.cmake -DTARVEL_CROSS_PREFIX=${prefix}
    -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=MinSizeRel -DTARVEL_SIZE_TUNING=ON)
if(NOT JOBS)
  set(JOBS 2)
endif()
run("build with the SDK" ${CMAKE_COMMAND} --build ${build} --parallel ${JOBS})

# The size tuning makes the small library of the size table (whose mipsel
# MinSizeRel text 61-minsize holds within 5120 bytes), with the SDK too:
# the command as given, in an environment that adds no flags of its own
# (dpkg-buildpackage's hardening flags, say, make it larger).
run("the size of the library built with the SDK" ${prefix}size ${build}/libtarvel.so)
if("$ENV{CFLAGS}$ENV{CXXFLAGS}$ENV{CPPFLAGS}$ENV{LDFLAGS}" STREQUAL "")
  if(NOT output MATCHES "\n *([0-9]+)" OR CMAKE_MATCH_1 GREATER 5120)
    message(FATAL_ERROR "the library built with the SDK and the size tuning is too large:\n${output}")
  endif()
else()
  message(STATUS "the size with the environment's flags, not compared: ${output}")
endif()

run("the library's NEEDED" ${prefix}readelf -d ${build}/libtarvel.so)
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${output}")
if(NOT needed MATCHES "^\\(NEEDED\\)[^;]*\\[libc\\.so\\]$")
  message(FATAL_ERROR "the library built with the SDK needs: ${needed}")
endif()

# tarvel-dump under the emulator the toolchain file chooses for the SDK.
set(TARVEL_CROSS_PREFIX ${prefix})
include(${SOURCE}/cmake/cross.cmake)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "the toolchain file chose no emulator for ${prefix}")
endif()
run("tarvel-dump under ${CMAKE_CROSSCOMPILING_EMULATOR}"
    ${CMAKE_CROSSCOMPILING_EMULATOR} ${build}/tarvel-dump ${SOURCE}/examples/sample.conf)
file(READ ${SOURCE}/tests/sample.expected expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "tarvel-dump built with the SDK printed:\n${output}")
endif()

# A cross build for /usr with Debian's own cross compilers installs into
# GNUInstallDirs' lib, where a board's root file system looks, not into
# Debian's lib/<triplet>.
run("configure with Debian's cross compilers for /usr" ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/usr
    -G ${GENERATOR} --toolchain ${SOURCE}/cmake/cross.cmake -DTARVEL_CROSS_TRIPLET=${TRIPLET}
    -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF)
file(STRINGS ${WORK}/usr/CMakeCache.txt libdir REGEX "^CMAKE_INSTALL_LIBDIR:")
if(NOT libdir STREQUAL "CMAKE_INSTALL_LIBDIR:PATH=lib")
  message(FATAL_ERROR "a cross build for /usr installs the library into: ${libdir}")
endif()
message(STATUS "cross.cmake builds with an SDK that has no C++ library to link")

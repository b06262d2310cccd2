# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Robustness suites, C programs for every target: hostile input checked
# against the reference reader, failures of system calls, and the
# allocation-failure sweeps (malloc & co. replaced, so not in builds that
# bring their own allocator: sanitizers, valgrind).  Included from tests/CMakeLists.txt.
option(TARVEL_ALLOC_SWEEPS "Build the suites that replace malloc (not with sanitizers or valgrind)" ON)

tarvel_c_test(hostile_test EACH_CASE TIMEOUT 600 SOURCES hostile_test.c hostile_model.c LABELS core)

# System calls under the library failing one at a time: the program's own
# read(), fstat(), fstatat(), openat(), readdir(), opendir() and fcntl()
# stand in front of the C library's (syscall_fail.c).
tarvel_c_test(syscall_test EACH_CASE SOURCES syscall_test.c syscall_fail.c LABELS core)
target_link_libraries(syscall_test PRIVATE ${CMAKE_DL_LIBS})

if(TARVEL_ALLOC_SWEEPS)
  tarvel_c_test(alloc_sweep_test EACH_CASE SOURCES alloc_sweep_test.c alloc_track_malloc.c alloc_track.c
                LABELS core)
  target_link_libraries(alloc_sweep_test PRIVATE ${CMAKE_DL_LIBS})
  tarvel_c_test(errno_alloc_test EACH_CASE SOURCES errno_alloc_test.c alloc_track_malloc.c alloc_track.c
                LABELS core)
endif()

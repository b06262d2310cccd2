// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Heap accounting of the benchmark process (see alloc_count.cpp).
#ifndef TARVEL_BENCH_ALLOC_COUNT_H
#define TARVEL_BENCH_ALLOC_COUNT_H

#include <cstddef>
#include <cstdint>

// Counted while counting is on.  A block taken with counting off and
// released with it on lowers live below where it started: compare live and
// peak only with figures taken under counting.
struct alloc_stats {
    std::uint64_t calls;  // successful malloc, calloc, realloc, memalign calls
    long long live;       // usable bytes of the blocks not yet released
    long long peak;       // highest value of live since the last reset
};

alloc_stats alloc_snapshot();
// Start a new peak from the bytes live now.
void alloc_reset_peak();
// Turn counting on or off (off at start).
void alloc_counting(bool on);

#endif

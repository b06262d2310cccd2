// Heap accounting of the benchmark process (see alloc_count.cpp).
#ifndef TARVEL_BENCH_ALLOC_COUNT_H
#define TARVEL_BENCH_ALLOC_COUNT_H

#include <cstddef>
#include <cstdint>

struct alloc_stats {
    std::uint64_t calls;  // successful malloc, calloc, realloc, memalign calls
    std::size_t live;     // usable bytes of the blocks not yet released
    std::size_t peak;     // highest value of live since the last reset
};

alloc_stats alloc_snapshot();
// Start a new peak from the bytes live now.
void alloc_reset_peak();

#endif

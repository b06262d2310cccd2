// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Heap accounting for the benchmark: this binary's malloc family stands in
// front of the C library's (ELF interposition reaches every shared object
// of the process, the C library's own fopen and strdup included) and,
// while counting is on, counts calls and live bytes before passing each
// call on.  With counting off a call costs one test more than the C
// library's own, so that timed and callgrind runs see the plain allocator.
#include "alloc_count.h"

#include <cerrno>
#include <cstddef>

#include <malloc.h>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *block);
}

namespace {

alloc_stats stats;
bool counting;

void note_new(void *block)
{
    if (!counting || !block)
        return;
    stats.calls++;
    stats.live += malloc_usable_size(block);
    if (stats.live > stats.peak)
        stats.peak = stats.live;
}

void note_gone(void *block)
{
    if (counting && block)
        stats.live -= malloc_usable_size(block);
}

}  // namespace

alloc_stats alloc_snapshot()
{
    return stats;
}

void alloc_reset_peak()
{
    stats.peak = stats.live;
}

void alloc_counting(bool on)
{
    counting = on;
}

extern "C" {

void *malloc(std::size_t size)
{
    void *block = __libc_malloc(size);
    note_new(block);
    return block;
}

void *calloc(std::size_t count, std::size_t size)
{
    void *block = __libc_calloc(count, size);
    note_new(block);
    return block;
}

void *realloc(void *block, std::size_t size)
{
    if (!counting)
        return __libc_realloc(block, size);
    std::size_t old_size = block ? malloc_usable_size(block) : 0;
    void *grown = __libc_realloc(block, size);
    if (grown || size == 0) {
        stats.live -= old_size;
        note_new(grown);
    }
    return grown;
}

void free(void *block)
{
    note_gone(block);
    __libc_free(block);
}

void *memalign(std::size_t alignment, std::size_t size)
{
    void *block = __libc_memalign(alignment, size);
    note_new(block);
    return block;
}

void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **result, std::size_t alignment, std::size_t size)
{
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *block = memalign(alignment, size);
    if (!block)
        return ENOMEM;
    *result = block;
    return 0;
}

void *valloc(std::size_t size)
{
    return memalign(4096, size);
}

void *pvalloc(std::size_t size)
{
    return memalign(4096, (size + 4095) & ~static_cast<std::size_t>(4095));
}

}  // extern "C"

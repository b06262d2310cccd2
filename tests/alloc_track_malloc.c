/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Heap accounting by replacing malloc, calloc, realloc, free and the
 * aligned allocators for the whole executable, on glibc and musl alike.
 * The blocks come from an allocator of this file's own over mmap (musl
 * has no entry to its own allocator for a replacement to forward to):
 * power-of-two size classes up to 64 KiB, carved from chunks of 1 MiB and
 * kept on free lists; larger and over-aligned blocks have a mapping each.
 * The accounts are alloc_track.c's.  Single-threaded programs only.
 *
 * Not for builds under a sanitizer or valgrind, which bring their own
 * allocator.
 */
#define _GNU_SOURCE 1
#include "alloc_track_backend.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

/* Every block starts after a header that tells free() where it came from. */
struct header {
    size_t capacity;   /* usable bytes */
    size_t class;      /* size class, or classes for a mapping of its own */
    void *map_base;    /* the mapping of a block of its own */
    size_t map_length;
};

enum {
    header_size = 32,  /* a multiple of every fundamental alignment */
    smallest = 16,
    classes = 13,      /* 16 B .. 64 KiB */
    chunk_size = 1 << 20,
};

_Static_assert(sizeof(struct header) <= header_size, "header too large");

static void *free_lists[classes];
static char *chunk_next;
static size_t chunk_left;

static struct header *header_of(void *block)
{
    return (struct header *)((char *)block - header_size);
}

/* The smallest class that holds size bytes, or classes when none does. */
static size_t class_for(size_t size)
{
    size_t class = 0;
    while (class < classes && ((size_t)smallest << class) < size)
        class++;
    return class;
}

/* A fresh mapping of length bytes, or NULL. */
static void *map(size_t length)
{
    void *base = mmap(NULL, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return base == MAP_FAILED ? NULL : base;
}

/* A block of size bytes aligned to alignment (a power of two) in a
 * mapping of its own, or NULL. */
static void *take_mapped(size_t size, size_t alignment)
{
    if (size > SIZE_MAX - header_size - alignment)
        return NULL;
    size_t length = size + header_size + alignment;
    char *base = map(length);
    if (!base)
        return NULL;
    uintptr_t start = (uintptr_t)base + header_size;
    start = (start + alignment - 1) & ~(uintptr_t)(alignment - 1);
    void *block = (void *)start;
    *header_of(block) = (struct header){size, classes, base, length};
    return block;
}

/* A block of the size class from its free list or the current chunk. */
static void *take_pooled(size_t class)
{
    if (free_lists[class]) {
        void *block = free_lists[class];
        memcpy(&free_lists[class], block, sizeof(void *));
        return block;
    }
    size_t capacity = (size_t)smallest << class;
    if (chunk_left < header_size + capacity) {
        chunk_next = map(chunk_size);
        if (!chunk_next) {
            chunk_left = 0;
            return NULL;
        }
        chunk_left = chunk_size;
    }
    void *block = chunk_next + header_size;
    chunk_next += header_size + capacity;
    chunk_left -= header_size + capacity;
    *header_of(block) = (struct header){capacity, class, NULL, 0};
    return block;
}

/* A block of at least size bytes, aligned for any object, or NULL. */
static void *take(size_t size)
{
    size_t class = class_for(size);
    return class < classes ? take_pooled(class) : take_mapped(size, 16);
}

static void give_back(void *block)
{
    struct header *header = header_of(block);
    if (header->class < classes) {
        memcpy(block, &free_lists[header->class], sizeof(void *));
        free_lists[header->class] = block;
    } else {
        munmap(header->map_base, header->map_length);
    }
}

/* Count a request; 1 when it is to fail. */
static int count_request(enum alloc_kind function, size_t size, const void *caller)
{
    return alloc_track_note_request(function, size, caller, 1);
}

static void track(void *block)
{
    alloc_track_note_block(block);
}

static void *refuse(void)
{
    errno = ENOMEM;
    return NULL;
}

/* A new block or NULL with errno ENOMEM. */
static void *take_or_refuse(size_t size)
{
    void *block = take(size);
    if (!block)
        return refuse();
    track(block);
    return block;
}

void *malloc(size_t size)
{
    if (count_request(alloc_malloc, size, __builtin_return_address(0)))
        return refuse();
    return take_or_refuse(size);
}

void *calloc(size_t count, size_t size)
{
    size_t total = count != 0 && size > SIZE_MAX / count ? SIZE_MAX : count * size;
    if (count_request(alloc_calloc, total, __builtin_return_address(0)))
        return refuse();
    if (total == SIZE_MAX)
        return refuse();
    void *block = take_or_refuse(total);
    if (block)
        memset(block, 0, total);
    return block;
}

void free(void *block)
{
    if (!block)
        return;
    alloc_track_note_release(block);
    give_back(block);
}

void *realloc(void *block, size_t size)
{
    if (count_request(alloc_realloc, size, __builtin_return_address(0)))
        return refuse();
    if (!block)
        return take_or_refuse(size);
    if (size == 0) {
        free(block);
        return NULL;
    }
    size_t capacity = header_of(block)->capacity;
    if (size <= capacity)
        return block;
    void *moved = take_or_refuse(size);
    if (!moved)
        return NULL;
    memcpy(moved, block, capacity);
    free(block);
    return moved;
}

/* An aligned block or NULL; alignment is a power of two. */
static void *take_aligned(size_t alignment, size_t size)
{
    void *block = alignment <= 16 ? take(size) : take_mapped(size, alignment);
    if (!block)
        return refuse();
    track(block);
    return block;
}

static int is_power_of_two(size_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

/* memalign() and aligned_alloc() for the request made at caller. */
static void *aligned_request(size_t alignment, size_t size, const void *caller)
{
    if (!is_power_of_two(alignment)) {
        errno = EINVAL;
        return NULL;
    }
    if (count_request(alloc_aligned, size, caller))
        return refuse();
    return take_aligned(alignment, size);
}

void *memalign(size_t alignment, size_t size)
{
    return aligned_request(alignment, size, __builtin_return_address(0));
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return aligned_request(alignment, size, __builtin_return_address(0));
}

int posix_memalign(void **result, size_t alignment, size_t size)
{
    if (alignment % sizeof(void *) != 0 || !is_power_of_two(alignment))
        return EINVAL;
    if (count_request(alloc_aligned, size, __builtin_return_address(0)))
        return ENOMEM;
    int saved = errno;
    void *block = take_aligned(alignment, size);
    errno = saved;
    if (!block)
        return ENOMEM;
    *result = block;
    return 0;
}

/* The page-aligned allocators glibc also offers. */
void *valloc(size_t size)
{
    if (count_request(alloc_aligned, size, __builtin_return_address(0)))
        return refuse();
    return take_aligned((size_t)sysconf(_SC_PAGESIZE), size);
}

void *pvalloc(size_t size)
{
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    if (size > SIZE_MAX - page)
        return refuse();
    size = (size + page - 1) & ~(page - 1);
    if (count_request(alloc_aligned, size, __builtin_return_address(0)))
        return refuse();
    return take_aligned(page, size);
}

size_t malloc_usable_size(void *block)
{
    return block ? header_of(block)->capacity : 0;
}

int alloc_track_can_track(void)
{
    return 1;
}

int alloc_track_can_fail(void)
{
    return 1;
}

/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Heap accounting through the sanitizer allocator's malloc and free hooks:
 * blocks are counted and tracked, but no request can be made to fail.
 * For builds under AddressSanitizer (the libFuzzer targets, the asan preset).
 */
#include "alloc_track.h"

/* Declared here: not every compiler ships the sanitizer header for it. */
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                              void (*free_hook)(const volatile void *));

enum { tracked_capacity = 4096, log_capacity = 1024 };

static int installed;
static int in_scope;
static size_t request_count;
static size_t byte_count;

static const volatile void *tracked[tracked_capacity];
static size_t tracked_count;
static int tracked_overflow;

static struct alloc_request log_entries[log_capacity];

static void on_malloc(const volatile void *block, size_t size)
{
    if (!in_scope)
        return;
    request_count++;
    byte_count += size;
    if (request_count <= log_capacity)
        log_entries[request_count - 1] = (struct alloc_request){alloc_malloc, size, NULL, 0};
    if (tracked_count == tracked_capacity) {
        tracked_overflow = 1;
        return;
    }
    tracked[tracked_count++] = block;
}

static void on_free(const volatile void *block)
{
    for (size_t i = tracked_count; i-- > 0;) {
        if (tracked[i] == block) {
            tracked[i] = tracked[--tracked_count];
            return;
        }
    }
}

__attribute__((constructor)) static void install(void)
{
    installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}

int alloc_track_can_track(void)
{
    return installed != 0;
}

int alloc_track_can_fail(void)
{
    return 0;
}

void alloc_track_begin(void)
{
    in_scope = 1;
}

void alloc_track_end(void)
{
    in_scope = 0;
}

void alloc_track_reset_counters(void)
{
    request_count = 0;
    byte_count = 0;
}

size_t alloc_track_requests(void)
{
    return request_count;
}

size_t alloc_track_failures(void)
{
    return 0;
}

size_t alloc_track_bytes_requested(void)
{
    return byte_count;
}

const struct alloc_request *alloc_track_log(size_t *count)
{
    *count = request_count < log_capacity ? request_count : log_capacity;
    return log_entries;
}

size_t alloc_track_live_blocks(void)
{
    return tracked_count;
}

int alloc_track_overflowed(void)
{
    return tracked_overflow;
}

void alloc_track_forget_live_blocks(void)
{
    tracked_count = 0;
    tracked_overflow = 0;
}

void alloc_track_fail_only(size_t n)
{
    (void)n;
}

void alloc_track_fail_from(size_t n)
{
    (void)n;
}

void alloc_track_fail_none(void)
{
}

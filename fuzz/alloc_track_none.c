/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * No heap accounting: for runs under valgrind, which replaces the allocator
 * of the whole process and checks the heap itself.
 */
#include "alloc_track.h"

int alloc_track_can_track(void)
{
    return 0;
}

int alloc_track_can_fail(void)
{
    return 0;
}

void alloc_track_begin(void)
{
}

void alloc_track_end(void)
{
}

void alloc_track_reset_counters(void)
{
}

size_t alloc_track_requests(void)
{
    return 0;
}

size_t alloc_track_failures(void)
{
    return 0;
}

size_t alloc_track_bytes_requested(void)
{
    return 0;
}

const struct alloc_request *alloc_track_log(size_t *count)
{
    *count = 0;
    return NULL;
}

size_t alloc_track_live_blocks(void)
{
    return 0;
}

int alloc_track_overflowed(void)
{
    return 0;
}

void alloc_track_forget_live_blocks(void)
{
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

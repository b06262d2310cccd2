/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * The accounting side of alloc_track.h, shared by its three builds: the
 * scope, the counters, the request log, the tracked blocks and the
 * failure plan.  The build that sees the requests (alloc_track_malloc.c,
 * fuzz/alloc_track_sanitizer.c) reports each through alloc_track_note_*;
 * fuzz/alloc_track_none.c reports none.  Nothing here calls malloc: the
 * tracker and the log are fixed arrays.
 */
#include "alloc_track_backend.h"

enum { tracked_capacity = 4096, log_capacity = 1024 };

static int in_scope;
static size_t request_count;
static size_t failure_count;
static size_t byte_count;
static size_t fail_first; /* 0: fail nothing */
static int fail_onwards;

static const volatile void *tracked[tracked_capacity];
static size_t tracked_count;
static int tracked_overflow;

static struct alloc_request log_entries[log_capacity];

int alloc_track_note_request(enum alloc_kind function, size_t size, const void *caller, int can_fail)
{
    if (!in_scope)
        return 0;
    request_count++;
    byte_count += size;
    int fail = can_fail && fail_first != 0 &&
               (request_count == fail_first || (fail_onwards && request_count > fail_first));
    if (fail)
        failure_count++;
    if (request_count <= log_capacity)
        log_entries[request_count - 1] = (struct alloc_request){function, size, caller, fail};
    return fail;
}

void alloc_track_note_block(const volatile void *block)
{
    if (!in_scope || !block)
        return;
    if (tracked_count == tracked_capacity) {
        tracked_overflow = 1;
        return;
    }
    tracked[tracked_count++] = block;
}

void alloc_track_note_release(const volatile void *block)
{
    for (size_t i = tracked_count; i-- > 0;) {
        if (tracked[i] == block) {
            tracked[i] = tracked[--tracked_count];
            return;
        }
    }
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
    failure_count = 0;
    byte_count = 0;
}

size_t alloc_track_requests(void)
{
    return request_count;
}

size_t alloc_track_failures(void)
{
    return failure_count;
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
    fail_first = n;
    fail_onwards = 0;
}

void alloc_track_fail_from(size_t n)
{
    fail_first = n;
    fail_onwards = 1;
}

void alloc_track_fail_none(void)
{
    fail_first = 0;
    fail_onwards = 0;
}

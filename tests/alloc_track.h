/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Accounting of what the library takes from the process: heap blocks
 * (counted, tracked until released, and failed on request) and open
 * descriptors.  Used by the allocation-failure sweeps and the fuzz
 * targets.
 *
 * The accounts are kept by alloc_track.c.  Three builds of the heap side
 * see the requests: alloc_track_malloc.c replaces
 * malloc & co. for the whole executable with an allocator of its own (both
 * glibc and musl let a program do that, so the blocks taken inside the C
 * library are seen too) and can fail requests; fuzz/alloc_track_sanitizer.c
 * listens to the sanitizer allocator's hooks and can only count; under
 * valgrind, which replaces the allocator of the whole process,
 * fuzz/alloc_track_none.c tracks nothing.
 */
#ifndef TARVEL_TESTS_ALLOC_TRACK_H
#define TARVEL_TESTS_ALLOC_TRACK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when blocks are counted and tracked in this build. */
int alloc_track_can_track(void);
/* 1 when requests can be made to fail in this build. */
int alloc_track_can_fail(void);

/* Between begin and end, requests are counted and the blocks they return
 * are tracked until released (whoever releases them); outside, nothing is
 * counted or failed.  Scopes do not nest. */
void alloc_track_begin(void);
void alloc_track_end(void);

/* What one counted request asked for. */
enum alloc_kind { alloc_malloc, alloc_calloc, alloc_realloc, alloc_aligned };

struct alloc_request {
    enum alloc_kind function;
    size_t size;
    const void *caller; /* return address of the allocating call, or NULL */
    int failed;
};

/* Start counting from zero: requests, failures and the request log.  The
 * tracked blocks stay tracked. */
void alloc_track_reset_counters(void);
/* Requests counted since the reset. */
size_t alloc_track_requests(void);
/* Requests failed since the reset. */
size_t alloc_track_failures(void);
/* Bytes asked for by the counted requests since the reset. */
size_t alloc_track_bytes_requested(void);
/* The first requests since the reset (the log has a fixed size); their
 * number is stored in *count. */
const struct alloc_request *alloc_track_log(size_t *count);

/* Blocks taken inside a scope and not released yet. */
size_t alloc_track_live_blocks(void);
/* More blocks were live at once than the tracker can hold; its figures
 * are then not to be trusted. */
int alloc_track_overflowed(void);
/* Stop tracking the live blocks (after a leak has been reported). */
void alloc_track_forget_live_blocks(void);

/* Failure plan over counted requests, numbered from 1 since the last
 * reset: fail only request n, or every request from n on. */
void alloc_track_fail_only(size_t n);
void alloc_track_fail_from(size_t n);
void alloc_track_fail_none(void);

#ifdef __cplusplus
}
#endif

#endif

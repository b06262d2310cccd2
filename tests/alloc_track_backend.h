/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Between alloc_track.c, which keeps the accounts, and the build that
 * sees the heap requests: malloc replaced (alloc_track_malloc.c), the
 * sanitizer's hooks (fuzz/alloc_track_sanitizer.c) or none
 * (fuzz/alloc_track_none.c).  Each build defines alloc_track_can_track()
 * and alloc_track_can_fail() of alloc_track.h.
 */
#ifndef TARVEL_TESTS_ALLOC_TRACK_BACKEND_H
#define TARVEL_TESTS_ALLOC_TRACK_BACKEND_H

#include "alloc_track.h"

/* A request seen (counted and logged inside a scope); 1 when the failure
 * plan says it is to fail, which only a build that can_fail is told. */
int alloc_track_note_request(enum alloc_kind function, size_t size, const void *caller, int can_fail);
/* A block handed out (tracked inside a scope; NULL is ignored), and one
 * released (whoever releases it). */
void alloc_track_note_block(const volatile void *block);
void alloc_track_note_release(const volatile void *block);

#endif

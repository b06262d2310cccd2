/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * No heap accounting: for runs under valgrind, which replaces the allocator
 * of the whole process and checks the heap itself.  Nothing reports a
 * request to tests/alloc_track.c, whose figures stay at zero.
 */
#include "alloc_track_backend.h"

int alloc_track_can_track(void)
{
    return 0;
}

int alloc_track_can_fail(void)
{
    return 0;
}

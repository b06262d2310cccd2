/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Heap accounting through the sanitizer allocator's malloc and free hooks:
 * blocks are counted and tracked (the accounts are tests/alloc_track.c's),
 * but no request can be made to fail.  For builds under AddressSanitizer
 * (the libFuzzer targets, the asan preset).
 */
#include "alloc_track_backend.h"

/* Declared here: not every compiler ships the sanitizer header for it. */
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                              void (*free_hook)(const volatile void *));

static int installed;

static void on_malloc(const volatile void *block, size_t size)
{
    alloc_track_note_request(alloc_malloc, size, NULL, 0);
    alloc_track_note_block(block);
}

static void on_free(const volatile void *block)
{
    alloc_track_note_release(block);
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

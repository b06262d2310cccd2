/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * errno when memory runs out: every allocation of an open, one at a time,
 * and that a set of one file allocates its read buffer and nothing else.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "alloc_track.h"
#include "testlib.h"

/* Fail allocation n (1, 2, ...) of each open call until one succeeds:
 * every failed open says ENOMEM, and at least one did fail. */
static void every_failed_allocation_of_an_open_says_enomem(const void *arg)
{
    (void)arg;
    if (!CHECK(alloc_track_can_fail()))
        return;
    char *main_file = test_write_text("app.conf", "k\n");
    for (int i = 0; i < 9; i++) /* the file table grows twice */
        test_write_text(test_printf("app_%d", i), "d\n");
    int (*const open_calls[])(const char *) = {tarvel_opencfg, tarvel_opendyncfg};
    for (int call = 0; call < 2; call++) {
        size_t failed_opens = 0;
        for (size_t n = 1;; n++) {
            alloc_track_begin();
            alloc_track_reset_counters();
            alloc_track_fail_only(n);
            errno = EDOM;
            int opened = open_calls[call](main_file);
            int error = errno;
            alloc_track_fail_none();
            alloc_track_end();
            if (opened) {
                if (!CHECK_INT(error, EDOM))
                    FAIL("allocation %zu not failed, errno changed", n);
                tarvel_closecfg();
                break;
            }
            if (!CHECK_INT(error, ENOMEM))
                FAIL("allocation %zu failed: %s", n, strerror(error));
            failed_opens++;
            if (!CHECK(n < 1000))
                break;
        }
        CHECK(failed_opens > 0);
    }
}

/* A set of one file takes one block, its read buffer, and reading takes
 * none: no read can fail for memory, and a refused request of the open is
 * that of the buffer, reported as ENOMEM. */
static void one_file_set_takes_only_its_buffer(const void *arg)
{
    (void)arg;
    if (!CHECK(alloc_track_can_fail()))
        return;
    char *path = test_write_text("app.conf", "a\nb\n");
    alloc_track_begin();
    alloc_track_reset_counters();
    int opened = tarvel_opencfg(path);
    CHECK_INT((long long)alloc_track_requests(), 1);
    alloc_track_reset_counters();
    alloc_track_fail_from(1);
    const tarvel_entry *first = opened ? tarvel_getcfg() : NULL;
    const tarvel_entry *second = opened ? tarvel_getcfg() : NULL;
    alloc_track_fail_none();
    CHECK_INT((long long)alloc_track_requests(), 0);
    alloc_track_end();
    if (!CHECK_INT(opened, 1) || !CHECK(first != NULL) || !CHECK(second != NULL))
        return;
    CHECK(first == second);
    CHECK_STR(second->key, "b");
    tarvel_closecfg();
}

int main(int argc, char **argv)
{
    test_init(argc, argv);
    test_run("ErrnoOfAllocations.EveryFailedAllocationOfAnOpenSaysEnomem",
             every_failed_allocation_of_an_open_says_enomem, NULL);
    test_run("ErrnoOfAllocations.OneFileSetTakesOnlyItsBuffer", one_file_set_takes_only_its_buffer, NULL);
    return test_report();
}

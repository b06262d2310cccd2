/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * errno when memory runs out: every allocation of an open, one at a time,
 * and the record's allocation in tarvel_getcfg().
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

static void record_that_cannot_be_allocated_says_enomem_and_is_tried_again(const void *arg)
{
    (void)arg;
    if (!CHECK(alloc_track_can_fail()))
        return;
    if (!CHECK_INT(tarvel_opencfg(test_write_text("app.conf", "a\nb\n")), 1))
        return;
    alloc_track_begin();
    alloc_track_reset_counters();
    alloc_track_fail_only(1);
    errno = EDOM;
    const tarvel_entry *record = tarvel_getcfg();
    int error = errno;
    alloc_track_fail_none();
    CHECK_INT(alloc_track_failures(), 1);
    alloc_track_end();
    CHECK(record == NULL);
    CHECK_INT(error, ENOMEM);
    record = tarvel_getcfg();
    if (!CHECK(record != NULL))
        return;
    CHECK_STR(record->key, "a");
}

int main(int argc, char **argv)
{
    test_init(argc, argv);
    test_run("ErrnoOfAllocations.EveryFailedAllocationOfAnOpenSaysEnomem",
             every_failed_allocation_of_an_open_says_enomem, NULL);
    test_run("ErrnoOfAllocations.RecordThatCannotBeAllocatedSaysEnomemAndIsTriedAgain",
             record_that_cannot_be_allocated_says_enomem_and_is_tried_again, NULL);
    return test_report();
}

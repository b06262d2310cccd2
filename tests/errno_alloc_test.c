/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * errno when memory runs out: every allocation of an open of a drop-in set,
 * one at a time, and that a set of one file allocates nothing.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "alloc_track.h"
#include "testlib.h"

/* Fail allocation n (1, 2, ...) of the open of a drop-in set until one
 * succeeds: every failed open says ENOMEM, and at least one did fail. */
static void every_failed_allocation_of_an_open_says_enomem(const void *arg)
{
    (void)arg;
    if (!CHECK(alloc_track_can_fail()))
        return;
    char *main_file = test_write_text("app.conf", "k\n");
    for (int i = 0; i < 9; i++) /* the file table grows twice */
        test_write_text(test_printf("app_%d", i), "d\n");
    size_t failed_opens = 0;
    for (size_t n = 1;; n++) {
        alloc_track_begin();
        alloc_track_reset_counters();
        alloc_track_fail_only(n);
        errno = EDOM;
        int opened = tarvel_opendyncfg(main_file);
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

/* A set of one file takes no block: its buffer is the reader's own, so
 * with every request refused it opens and reads (a file larger than one
 * read buffer, so that reading refills it), and nothing is asked for. */
static void one_file_set_takes_nothing(const void *arg)
{
    (void)arg;
    if (!CHECK(alloc_track_can_fail()))
        return;
    enum { lines = 5000 }; /* 40 KB: more than the largest buffer */
    char *text = test_alloc(lines * 8 + 1);
    for (int i = 0; i < lines; i++)
        snprintf(text + i * 8, 9, "k=%05d\n", i);
    char *path = test_write_text("app.conf", text);
    alloc_track_begin();
    alloc_track_reset_counters();
    alloc_track_fail_from(1);
    errno = EDOM;
    int opened = tarvel_opencfg(path);
    int count = 0, last_seen = 0;
    for (const tarvel_entry *e; opened && (e = tarvel_getcfg()) != NULL; count++)
        last_seen = strcmp(e->value, "04999") == 0;
    int error = errno;
    alloc_track_fail_none();
    CHECK_INT((long long)alloc_track_requests(), 0);
    alloc_track_end();
    if (!CHECK_INT(opened, 1))
        return;
    CHECK_INT(error, EDOM);
    CHECK_INT(count, lines);
    CHECK(last_seen);
    tarvel_closecfg();
}

int main(int argc, char **argv)
{
    test_init(argc, argv);
    test_run("ErrnoOfAllocations.EveryFailedAllocationOfAnOpenSaysEnomem",
             every_failed_allocation_of_an_open_says_enomem, NULL);
    test_run("ErrnoOfAllocations.OneFileSetTakesNothing", one_file_set_takes_nothing, NULL);
    return test_report();
}

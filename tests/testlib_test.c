/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * The test support itself: each case below but the first must be counted
 * as failed, so that a fault of the checks cannot hide the faults of the
 * library.  Run by check_testlib.cmake, which wants "2 passed, 7 failed",
 * exit status 1 and the failure messages.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "testlib.h"

static void checks_that_hold(const void *arg)
{
    (void)arg;
    CHECK(1 + 1 == 2);
    CHECK_INT(-5, -5);
    CHECK_STR(NULL, NULL);
    CHECK_STR(test_printf("%s-%d", "a", 7), "a-7");
    CHECK_INT(strlen(test_repeat('x', 600)), 600);
    CHECK_STR(transcript_entries((const struct test_entry[]){{NULL, "k\t\"\\", "\x01\xff"},
                                                             {"", "", NULL},
                                                             {NULL, NULL, NULL}}),
              "null \"k\\t\\\"\\\\\" \"\\001\\377\"\n\"\" \"\" null\n");
    test_write_text("f", "");
    CHECK_INT(transcript_lines("a\nb\n"), 2);
}

static void false_condition(const void *arg)
{
    (void)arg;
    CHECK(1 + 1 == 3);
}

static void different_numbers(const void *arg)
{
    (void)arg;
    CHECK_INT(4, 5);
}

static void null_is_not_empty(const void *arg)
{
    (void)arg;
    CHECK_STR(NULL, "");
}

static void one_failure_among_passes(const void *arg)
{
    (void)arg;
    CHECK(1);
    CHECK_STR("same", "same");
    CHECK_STR("abc", "abd");
    CHECK(1);
}

/* Of two long texts, the bytes around the first difference are shown. */
static void long_texts_differ(const void *arg)
{
    (void)arg;
    char *prefix = test_printf("%s\nline two\n", test_repeat('x', 150000));
    CHECK_STR(test_printf("%sabc%s", prefix, test_repeat('y', 150000)),
              test_printf("%sabd%s", prefix, test_repeat('y', 150000)));
}

/* A failed open that left a descriptor open: the check names it. */
static void descriptor_left_open(const void *arg)
{
    (void)arg;
    int before = test_count_fds();
    int fd = open(test_write_text("left-open.conf", ""), O_RDONLY | O_CLOEXEC);
    CHECK_FAILED_OPEN(0, ENOENT, ENOENT, before);
    close(fd);
}

static void plain_failure(const void *arg)
{
    (void)arg;
    FAIL("failed on purpose: %d", 42);
}

static void skipped(const void *arg)
{
    (void)arg;
    test_skip("on purpose");
}

int main(int argc, char **argv)
{
    test_init(argc, argv);
    test_run("Checks.ThatHold", checks_that_hold, NULL);
    test_run("Checks.FalseCondition", false_condition, NULL);
    test_run("Checks.DifferentNumbers", different_numbers, NULL);
    test_run("Checks.NullIsNotEmpty", null_is_not_empty, NULL);
    test_run("Checks.OneFailureAmongPasses", one_failure_among_passes, NULL);
    test_run("Checks.LongTextsDiffer", long_texts_differ, NULL);
    test_run("Checks.DescriptorLeftOpen", descriptor_left_open, NULL);
    test_run("Checks.PlainFailure", plain_failure, NULL);
    test_run("Checks.Skipped", skipped, NULL);
    test_run("Checks.AlsoHold", checks_that_hold, NULL);
    return test_report();
}

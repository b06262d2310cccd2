/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * The system calls under the library failing one at a time (syscall_fail.c
 * makes them fail on purpose): what the host gets, what errno says, and
 * that nothing is left open or handed out that the files do not hold.
 */
#define _XOPEN_SOURCE 700

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "syscall_fail.h"
#include "testlib.h"

/* Entries of a file that takes several reads: line i is "k<i> = " and a
 * value of i % 37 + 1 bytes "v", so that the lines are of many lengths and
 * the ends of the reads fall inside lines. */
enum { MANY_LINES = 4000 };

static char *many_lines_text(void)
{
    size_t size = 0;
    for (int i = 0; i < MANY_LINES; i++)
        size += (size_t)snprintf(NULL, 0, "k%d = ", i) + (size_t)(i % 37 + 1) + 1;
    char *text = test_alloc(size + 1);
    char *at = text;
    for (int i = 0; i < MANY_LINES; i++) {
        at += sprintf(at, "k%d = ", i);
        memset(at, 'v', (size_t)(i % 37 + 1));
        at += i % 37 + 1;
        *at++ = '\n';
    }
    *at = '\0';
    return text;
}

/* Whether the record is line i of many_lines_text(). */
static int is_line(const tarvel_entry *record, int i)
{
    char key[16];
    snprintf(key, sizeof key, "k%d", i);
    size_t length = (size_t)(i % 37 + 1);
    return record->section == NULL && strcmp(record->key, key) == 0 && record->value &&
           strlen(record->value) == length && strspn(record->value, "v") == length;
}

/* A read that fails, at each read of a file that takes several: the lines
 * before it come whole, the line it cuts off does not come at all (not a
 * piece of it as an entry of its own), the pass ends with the read's
 * errno, and the file gives nothing more. */
static void failed_read_cuts_no_line(const void *arg)
{
    (void)arg;
    char *path = test_write_text("many.conf", many_lines_text());
    /* Count the reads of an undisturbed pass first. */
    if (!CHECK_INT(tarvel_opencfg(path), 1))
        return;
    fail_arm(FAIL_READ, 0, 0);
    size_t lines = transcript_lines(transcript_pass());
    int reads = fail_calls(FAIL_READ);
    fail_disarm();
    tarvel_closecfg();
    if (!CHECK_INT(lines, MANY_LINES) || !CHECK(reads >= 4))
        return;
    for (int nth = 1; nth <= reads; nth++) {
        if (!CHECK_INT(tarvel_opencfg(path), 1))
            return;
        fail_arm(FAIL_READ, nth, EIO);
        int count = 0;
        const tarvel_entry *record;
        errno = 0;
        while ((record = tarvel_getcfg()) != NULL) {
            if (!is_line(record, count)) {
                FAIL("read %d failing: entry %d is \"%s\" = \"%s\", not line %d of the file", nth,
                     count, record->key, record->value ? record->value : "(null)", count);
                break;
            }
            count++;
            errno = 0;
        }
        int error = errno;
        int given = fail_given(FAIL_READ);
        fail_disarm();
        if (record == NULL) {
            CHECK(given);
            CHECK_INT(error, EIO);
            errno = 0;
            CHECK(tarvel_getcfg() == NULL);
            CHECK_INT(errno, 0);
        }
        tarvel_closecfg();
    }
}

/* A failure of a system call while a set is opened. */
struct open_failure {
    const char *name;
    enum fail_call call;
    int nth;   /* which call of it fails */
    int error; /* with this errno */
    /* The open returns 0 with errno error, the reader closed with nothing
     * open; or (when zero) it opens the set without the file. */
    int fails;
};

static const struct open_failure status_failures[] = {
    /* A name gone since it was listed is passed over ... */
    {"Gone", FAIL_FSTATAT, 1, ENOENT, 0},
    /* ... but a status that cannot be had fails the open, as a drop-in that
     * cannot be opened does. */
    {"PermissionDenied", FAIL_FSTATAT, 1, EACCES, 1},
    {"InputOutputError", FAIL_FSTATAT, 1, EIO, 1},
    {"OutOfMemory", FAIL_FSTATAT, 1, ENOMEM, 1},
};

/* A main file with two drop-ins, the first one listed disturbed. */
static void open_failure_case(const void *arg)
{
    const struct open_failure *c = arg;
    char *main = test_write_text("app.conf", "main\n");
    test_write_text("app_1", "one\n");
    test_write_text("app_2", "two\n");
    int before = test_count_fds();
    fail_arm(c->call, c->nth, c->error);
    errno = 0;
    int opened = tarvel_opendyncfg(main);
    int error = errno;
    int given = fail_given(c->call);
    fail_disarm();
    if (!CHECK(given))
        return;
    if (c->fails) {
        CHECK_INT(opened, 0);
        CHECK_INT(error, c->error);
        CHECK_INT(test_count_fds(), before);
        CHECK(tarvel_getcfg() == NULL);
        return;
    }
    if (!CHECK_INT(opened, 1))
        return;
    CHECK_INT(error, 0);
    CHECK_INT(test_count_fds() - before, 2);
    CHECK_INT(transcript_lines(transcript_pass()), 2);
}

int main(int argc, char **argv)
{
    test_init(argc, argv);
    test_run("FailedRead.CutsNoLineAtAnyRead", failed_read_cuts_no_line, NULL);
    for (size_t i = 0; i < sizeof status_failures / sizeof status_failures[0]; i++)
        test_run(test_printf("DropInStatus.%s", status_failures[i].name), open_failure_case,
                 &status_failures[i]);
    return test_report();
}

/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * The system calls under the library failing one at a time (syscall_fail.c
 * makes them fail on purpose): what the host gets, what errno says, and
 * that nothing is left open or handed out that the files do not hold.
 */
#define _XOPEN_SOURCE 700
#define _DEFAULT_SOURCE /* DT_UNKNOWN, DT_REG */

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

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

/* A piece of 510 bytes that ends exactly where the first read of a file of
 * more than 16 KiB ends, and the read behind it fails: the piece comes
 * first, whole, then the null that reports the failure. */
static void piece_at_the_end_of_the_buffer(const void *arg)
{
    (void)arg;
    char *text = "";
    for (int i = 0; i < 158; i++) /* 15,800 bytes, then 74 and 510 */
        text = test_printf("%sc=%s\n", text, test_repeat('x', 97));
    char *piece = test_printf("k=%s", test_repeat('v', 508));
    text = test_printf("%sd=%s\n%s\nz=1\n", text, test_repeat('y', 71), piece);
    if (!CHECK_INT(tarvel_opencfg(test_write_text("edge.conf", text)), 1))
        return;
    fail_arm(FAIL_READ, 2, EIO);
    size_t count = 0;
    char *last = "";
    const tarvel_entry *record;
    errno = 0;
    while ((record = tarvel_getcfg()) != NULL) {
        count++;
        last = transcript_record(record);
        errno = 0;
    }
    int error = errno;
    int given = fail_given(FAIL_READ);
    fail_disarm();
    CHECK(given);
    CHECK_INT(error, EIO);
    CHECK_INT(count, 160);
    CHECK_STR(last, test_printf("null \"k\" \"%s\"\n", piece + 2));
}

/* A failure of a system call while a set made of "app.conf", "app_1" and
 * "app_2" is opened with tarvel_opendyncfg().  The main file is read
 * without its status, so the first fstat() is the first drop-in's;
 * fstatat() checks a drop-in whose type the listing does not tell (for
 * the fstatat() cases, the listing tells no name's: DT_UNKNOWN); the first
 * openat() opens the main file, then each drop-in, and opendir() the
 * directory. */
struct open_failure {
    const char *name;
    enum fail_call call;
    int nth;          /* which call of it fails */
    int error;        /* with this errno; 0: it reports another device */
    /* When non-zero, the open returns 0 with errno error, the reader closed
     * with nothing open; else the set opens with this many files. */
    int fails;
    int files;
};

static const struct open_failure open_failures[] = {
    /* A name gone since it was listed is passed over ... */
    {"DropInStatus.Gone", FAIL_FSTATAT, 1, ENOENT, 0, 2},
    /* ... but a status that cannot be had fails the open, as a drop-in that
     * cannot be opened does. */
    {"DropInStatus.PermissionDenied", FAIL_FSTATAT, 1, EACCES, 1},
    {"DropInStatus.InputOutputError", FAIL_FSTATAT, 1, EIO, 1},
    {"DropInStatus.OutOfMemory", FAIL_FSTATAT, 1, ENOMEM, 1},
    /* The status of the opened drop-in: a regular file joins, even one
     * other than the file checked (renamed into place in between). */
    {"OpenedDropInStatus.InputOutputError", FAIL_FSTAT, 1, EIO, 1},
    {"OpenedDropInStatus.OtherFileJoins", FAIL_FSTAT, 1, 0, 0, 3},
    /* The directory and its listing. */
    {"Directory.CannotBeOpened", FAIL_OPENDIR, 1, EACCES, 1},
    {"Directory.CannotBeListed", FAIL_OPENDIR, 1, ENOMEM, 1},
    {"Directory.ListingFailsAtTheStart", FAIL_READDIR, 1, EIO, 1},
    {"DropInOpen.TooManyFiles", FAIL_OPENAT, 2, EMFILE, 1},
};

static void open_failure_case(const void *arg)
{
    const struct open_failure *c = arg;
    char *main = test_write_text("app.conf", "main\n");
    test_write_text("app_1", "one\n");
    test_write_text("app_2", "two\n");
    int before = test_count_fds();
    if (c->call == FAIL_FSTATAT)
        fail_readdir_type = DT_UNKNOWN;
    if (c->error)
        fail_arm(c->call, c->nth, c->error);
    else
        fail_arm_other_device(c->call, c->nth);
    errno = 0;
    int opened = tarvel_opendyncfg(main);
    int error = errno;
    int given = fail_given(c->call);
    fail_disarm();
    fail_readdir_type = FAIL_LISTED_TYPE;
    if (!CHECK(given))
        return;
    if (!CHECK_OPEN(opened, error, c->fails ? c->error : 0, before))
        return;
    CHECK_INT(error, 0);
    CHECK_INT(test_count_fds() - before, c->files);
    CHECK_INT(transcript_lines(transcript_pass()), c->files);
}

/* The end of a regular file is the read() that gives 0, whatever the size
 * of its status said: a short read, even one that reaches that size, ends
 * nothing, so bytes appended to the file before that last read come.  Each
 * case appends "z=9\n" after the first entry of a file of "k=v" lines:
 * one read() takes the file (or the largest buffer of it), one the rest
 * with what was appended, one gives 0. */
struct growth_case {
    const char *name;
    size_t bytes;  /* of the file at the open */
    int reads;     /* read() calls of the whole pass */
    int seen;      /* whether the appended entry comes */
};

static const struct growth_case growth_cases[] = {
    {"FileEnd.SmallFileGoesOnAfterItsSize", 170, 3, 1},
    {"FileEnd.OneByteBelowTheLargestBuffer", 16383, 3, 1},
    {"FileEnd.LargestBufferFilled", 16384, 3, 1},
    {"FileEnd.AppendedBeforeTheLastRead", 20000, 3, 1},
};

static void growth_case(const void *arg)
{
    const struct growth_case *c = arg;
    char *text = test_alloc(c->bytes + 1);
    for (size_t at = 0; at < c->bytes; at += 4)
        memcpy(text + at, "k=v\n", c->bytes - at < 4 ? c->bytes - at : 4);
    text[c->bytes - 1] = '\n'; /* the appended entry is a line of its own */
    text[c->bytes] = '\0';
    char *path = test_write_text("grows.conf", text);
    if (!CHECK_INT(tarvel_opencfg(path), 1))
        return;
    fail_arm(FAIL_READ, 0, 0);
    CHECK(tarvel_getcfg() != NULL);
    int fd = open(path, O_WRONLY | O_APPEND);
    CHECK(fd >= 0 && write(fd, "z=9\n", 4) == 4);
    if (fd >= 0)
        close(fd);
    int seen = 0;
    for (const tarvel_entry *e; (e = tarvel_getcfg()) != NULL;)
        seen = strcmp(e->key, "z") == 0;
    int reads = fail_calls(FAIL_READ);
    fail_disarm();
    CHECK_INT(seen, c->seen);
    CHECK_INT(reads, c->reads);
    tarvel_closecfg();
}

/* A read that answers EAGAIN, as one of a file system that honours the
 * O_NONBLOCK a drop-in keeps from its open: the status flags are cleared
 * and the read tried again, once, so that nothing is lost; a clear that
 * fails ends that file as a failed read does.  The set is "app.conf"
 * (the first read) and "app_1" (the third). */
struct eagain_case {
    const char *name;
    int nth_read;     /* the read that answers EAGAIN */
    int clear_error;  /* when non-zero, the clear fails with it */
    const char *entries;
    int error;        /* errno at the end of the pass */
};

static const struct eagain_case eagain_cases[] = {
    {"ReadAnsweringEagain.MainFile", 1, 0, "null \"main\" null\nnull \"one\" null\n"},
    {"ReadAnsweringEagain.DropIn", 3, 0, "null \"main\" null\nnull \"one\" null\n"},
    {"ReadAnsweringEagain.FlagsCannotBeCleared", 3, EIO, "null \"main\" null\n", EIO},
};

static void eagain_case(const void *arg)
{
    const struct eagain_case *c = arg;
    char *main = test_write_text("app.conf", "main\n");
    test_write_text("app_1", "one\n");
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    fail_arm(FAIL_READ, c->nth_read, EAGAIN);
    fail_arm(FAIL_FCNTL, c->clear_error ? 1 : 0, c->clear_error);
    errno = 0;
    char *entries = transcript_pass();
    int error = errno;
    int reads = fail_calls(FAIL_READ), clears = fail_calls(FAIL_FCNTL);
    fail_disarm();
    CHECK_STR(entries, c->entries);
    CHECK_INT(error, c->error);
    CHECK_INT(clears, 1);
    /* 2 a file, the read tried again, none of a file that failed. */
    CHECK_INT(reads, c->clear_error ? 3 : 5);
    errno = 0;
    CHECK(tarvel_getcfg() == NULL);
    CHECK_INT(errno, 0);
}

/* The calls a set costs, pinned: every file of it is opened and read to
 * the read() that gives 0 (a small file: 2 reads), the main file through
 * the reader's own buffer without its status; a drop-in is checked before
 * it is opened by the type its listing gives, and after (fstat(): its
 * type, and its size for the buffer); fstatat() only asks where the
 * listing does not tell it (DT_UNKNOWN, or a value of no known type).  No
 * fcntl(): a drop-in's O_NONBLOCK is cleared only where a read answers
 * EAGAIN.  The set: "set.conf" and 5 drop-ins of 300 bytes. */
struct call_count_case {
    const char *name;
    int drop_ins;      /* opened with tarvel_opendyncfg() */
    int listing_type;  /* what readdir() gives for each name */
    int calls[FAIL_CALL_KINDS];
};

static const struct call_count_case call_count_cases[] = {
    {"CallCount.MainFile", 0, FAIL_LISTED_TYPE,
     {[FAIL_OPENAT] = 1, [FAIL_READ] = 2}},
    /* readdir(): ".", "..", the 6 files and the end. */
    {"CallCount.MainFileAndFiveDropIns", 1, FAIL_LISTED_TYPE,
     {[FAIL_OPENDIR] = 1, [FAIL_READDIR] = 9, [FAIL_OPENAT] = 6, [FAIL_FSTAT] = 5,
      [FAIL_READ] = 12}},
    {"CallCount.FiveDropInsOfATypeTheListingDoesNotTell", 1, DT_UNKNOWN,
     {[FAIL_OPENDIR] = 1, [FAIL_READDIR] = 9, [FAIL_FSTATAT] = 5, [FAIL_OPENAT] = 6,
      [FAIL_FSTAT] = 5, [FAIL_READ] = 12}},
    {"CallCount.FiveDropInsOfATypeNotKnownHere", 1, 3,
     {[FAIL_OPENDIR] = 1, [FAIL_READDIR] = 9, [FAIL_FSTATAT] = 5, [FAIL_OPENAT] = 6,
      [FAIL_FSTAT] = 5, [FAIL_READ] = 12}},
};

static void call_count_case(const void *arg)
{
    const struct call_count_case *c = arg;
    char *main = test_write_text("set.conf", "main\n");
    for (int i = 1; i <= 5; i++)
        test_write_text(test_printf("set_%d", i), test_printf("[s%d]\n%s\n", i, test_repeat('k', 294)));
    int before = test_count_fds();
    for (int call = 0; call < FAIL_CALL_KINDS; call++)
        fail_arm((enum fail_call)call, 0, 0);
    fail_readdir_type = c->listing_type;
    int opened = c->drop_ins ? tarvel_opendyncfg(main) : tarvel_opencfg(main);
    size_t lines = transcript_lines(transcript_pass());
    tarvel_closecfg();
    fail_readdir_type = FAIL_LISTED_TYPE;
    int calls[FAIL_CALL_KINDS];
    for (int call = 0; call < FAIL_CALL_KINDS; call++)
        calls[call] = fail_calls((enum fail_call)call);
    fail_disarm();
    if (!CHECK_INT(opened, 1))
        return;
    CHECK_INT(lines, c->drop_ins ? 6 : 1);
    CHECK_INT(test_count_fds(), before);
    for (int call = 0; call < FAIL_CALL_KINDS; call++)
        if (calls[call] != c->calls[call])
            FAIL("%d calls of %s, not %d", calls[call], fail_call_name((enum fail_call)call),
                 c->calls[call]);
}

int main(int argc, char **argv)
{
    test_init(argc, argv);
    test_run("FailedRead.CutsNoLineAtAnyRead", failed_read_cuts_no_line, NULL);
    test_run("FailedRead.PieceAtTheEndOfTheBufferComesFirst", piece_at_the_end_of_the_buffer, NULL);
    for (size_t i = 0; i < sizeof open_failures / sizeof open_failures[0]; i++)
        test_run(open_failures[i].name, open_failure_case, &open_failures[i]);
    for (size_t i = 0; i < sizeof growth_cases / sizeof growth_cases[0]; i++)
        test_run(growth_cases[i].name, growth_case, &growth_cases[i]);
    for (size_t i = 0; i < sizeof eagain_cases / sizeof eagain_cases[0]; i++)
        test_run(eagain_cases[i].name, eagain_case, &eagain_cases[i]);
    for (size_t i = 0; i < sizeof call_count_cases / sizeof call_count_cases[0]; i++)
        test_run(call_count_cases[i].name, call_count_case, &call_count_cases[i]);
    return test_report();
}

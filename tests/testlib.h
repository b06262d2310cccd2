/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Support for the test programs, in C so that they build against any C
 * library: named cases, each with a fresh directory under the build tree;
 * checks that report file, line and what differed; files, transcripts of
 * what the reader hands out, the bytes written to stderr and the open
 * descriptors.  A program runs its cases with test_run() and ends with
 * test_report(), which prints "N passed, N failed".
 *
 * Texts returned as char * belong to the running case and are freed when
 * it ends (test_alloc() and the functions built on it).
 */
#ifndef TARVEL_TESTS_TESTLIB_H
#define TARVEL_TESTS_TESTLIB_H

#include <stddef.h>

#include "tarvel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Program start: the program's name names its case directories.  An
 * argument, when given, runs only the case of that name, or the cases of
 * that group (the part of their names before a "."); "--list" prints the
 * names of the cases, one a line, and runs none. */
void test_init(int argc, char **argv);

/* Run one case: a fresh directory, a closed reader before and after, and
 * the case counted as failed when any check in it failed. */
void test_run(const char *name, void (*body)(const void *arg), const void *arg);

/* Mark the running case as skipped, with the reason printed. */
void test_skip(const char *reason);

/* Print "N passed, N failed"; returns the exit status (1 on any failure). */
int test_report(void);

/* Checks: each returns its verdict (1 held, 0 failed) so that a case can
 * stop where going on makes no sense; a failure prints file and line. */
int check_at(const char *file, int line, int ok, const char *what);
int check_int_at(const char *file, int line, const char *what, long long got, long long want);
/* Texts compared byte for byte; NULL is a text of its own ("null"). */
int check_str_at(const char *file, int line, const char *what, const char *got,
                 const char *want);
/* Report a failure with a formatted message. */
void fail_at(const char *file, int line, const char *format, ...);
/* An open call that failed as it should: it returned 0 (opened) with errno
 * want (error, taken right after the call), and left the reader closed:
 * no descriptor more than fds_before (test_count_fds() before the call),
 * and tarvel_getcfg() hands out nothing. */
int check_failed_open_at(const char *file, int line, int opened, int error, int want, int fds_before);
/* An open with the outcome wanted: with want 0 it opened (result 1), and
 * the case goes on (returns 1); else it failed as check_failed_open_at()
 * wants, and the case has nothing more to read (returns 0). */
int check_open_at(const char *file, int line, int opened, int error, int want, int fds_before);

#define CHECK(cond) check_at(__FILE__, __LINE__, (cond) != 0, #cond)
#define CHECK_INT(got, want) \
    check_int_at(__FILE__, __LINE__, #got, (long long)(got), (long long)(want))
#define CHECK_STR(got, want) check_str_at(__FILE__, __LINE__, #got, (got), (want))
#define FAIL(...) fail_at(__FILE__, __LINE__, __VA_ARGS__)
#define CHECK_FAILED_OPEN(opened, error, want, fds_before) \
    check_failed_open_at(__FILE__, __LINE__, (opened), (error), (want), (fds_before))
#define CHECK_OPEN(opened, error, want, fds_before) \
    check_open_at(__FILE__, __LINE__, (opened), (error), (want), (fds_before))

/* Memory of the running case (freed when it ends); exits on exhaustion. */
void *test_alloc(size_t size);
char *test_printf(const char *format, ...);
/* size bytes of c, NUL-terminated. */
char *test_repeat(char c, size_t size);

/* The running case's directory, and paths inside it. */
const char *test_dir(void);
char *test_path(const char *name);
/* Write size bytes to name in the case's directory; returns its path. */
char *test_write(const char *name, const char *bytes, size_t size);
/* The same for a NUL-terminated text. */
char *test_write_text(const char *name, const char *text);
/* Make the subdirectory name; returns its path. */
char *test_mkdir(const char *name);
/* Remove path and everything below it; 0 on success. */
int test_remove_tree(const char *path);

/* An entry as three texts; a missing section or value is NULL.  Lists of
 * entries end with an entry whose key is NULL. */
struct test_entry {
    const char *section;
    const char *key;
    const char *value;
};

/* Transcripts: one line per entry, "section key value", each text in the
 * dump tool's quoting (double quotes, C escapes, three octal digits for
 * control and high bytes) and a missing one as null. */
char *transcript_record(const tarvel_entry *record);
char *transcript_entries(const struct test_entry *entries);
/* The entries of one pass: tarvel_getcfg() until it returns NULL. */
char *transcript_pass(void);
/* Every entry of the set: passes until one yields nothing and did not stop
 * at a broken header (errno is cleared before each call). */
char *transcript_all(void);
/* Number of lines (entries) in a transcript. */
size_t transcript_lines(const char *transcript);

/* Standard error sent to a file of the case's directory until the end of
 * the capture, which restores it and returns what was written. */
void capture_stderr_begin(void);
char *capture_stderr_end(void);

/* Open descriptors of this process with their close-on-exec flag, in
 * ascending order; returns their number, or -1 when they cannot be listed.
 * At most max are stored. */
struct test_fd {
    int fd;
    int cloexec;
};
int test_list_fds(struct test_fd *fds, int max);
/* Number of open descriptors (-1 when they cannot be listed). */
int test_count_fds(void);
/* Whether fd, with the same flag, is among the count descriptors of fds. */
int test_fd_listed(const struct test_fd *fds, int count, struct test_fd fd);
/* Whether two lists hold the same descriptors with the same flags. */
int test_same_fds(const struct test_fd *a, int a_count, const struct test_fd *b, int b_count);

#ifdef __cplusplus
}
#endif

#endif

/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
#define _XOPEN_SOURCE 700

#include "testlib.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TARVEL_TEST_DIR
#error "TARVEL_TEST_DIR must name the directory for the cases' files"
#endif

/* One allocation of the running case, kept on a list until it ends. */
struct block {
    /* The next older allocation; test_alloc() puts new blocks at the head, so the list runs from
       newest to oldest. */
    struct block *next;
    /* the caller's bytes follow, aligned as a long double or pointer */
    union {
        long double number;
        void *pointer;
    } data[];
};

static const char *program = "test";
static const char *only;          /* the case or group of cases to run */
static int listing;               /* --list: print the names, run nothing */
static const char *case_name;     /* running case, NULL between cases */
/* This text lives in the running case's own blocks, so it dies with free_blocks() and test_run()
   sets it back to NULL. */
static char *case_dir;
static struct block *blocks;
/* Flags of the running case, cleared by test_run() before the body; the counters below them add up
   over the whole program. */
static int case_failed, case_skipped;
static int passed, failed, skipped;
/* The descriptor that keeps the real stderr during a capture. It is also the capture's state: -1
   means that none is active. */
static int saved_stderr = -1;
static char *capture_file;

/* Print a line about the running case on stdout (stderr may be captured). */
static void say(const char *format, va_list args)
{
    vfprintf(stdout, format, args);
    /* Flushed after each message, so that what was said is already out if the library crashes in
       the middle of a case. */
    fflush(stdout);
}

static void sayf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    say(format, args);
    va_end(args);
}

/* End the program for a failure of the harness itself. */
static void die(const char *what)
{
    sayf("test harness: %s: %s\n", what, strerror(errno));
    /* Status 2 tells a broken harness from failed cases, for which test_report() returns 1. */
    exit(2);
}

void test_init(int argc, char **argv)
{
    if (argc > 0 && argv[0]) {
        /* Only the last part of the path is kept, as the name goes into directory names:
           "build/syscall_test" becomes "syscall_test". */
        const char *slash = strrchr(argv[0], '/');
        program = slash ? slash + 1 : argv[0];
    }
    if (argc > 1 && strcmp(argv[1], "--list") == 0)
        listing = 1;
    else if (argc > 1)
        only = argv[1];
}

/* Whether the case called name is to run: every case, or the one named by
 * the argument, or those of the group it names (the text before a "."). */
static int selected(const char *name)
{
    if (!only)
        return 1;
    size_t length = strlen(only);
    /* The strncmp() match proves that name has at least length bytes, so name[length] can be read.
       With "FailedRead" as the argument, "FailedRead.CutsNoLineAtAnyRead" has a "." at index 10
       and runs; with "Failed" the byte at index 6 is "R" and it does not. */
    return strncmp(name, only, length) == 0 && (name[length] == '\0' || name[length] == '.');
}

/* The result is never null, as a failed allocation ends the program. It belongs to the list and is
   released at the end of the case, so callers must neither free() it nor keep it for a later case. */
void *test_alloc(size_t size)
{
    /* Without this check the sum in malloc() could wrap round to a small block that the caller
       would then overrun. */
    if (size > SIZE_MAX - sizeof(struct block))
        die("allocation too large");
    struct block *b = malloc(sizeof(struct block) + size);
    if (!b)
        die("out of memory");
    b->next = blocks;
    blocks = b;
    return b->data;
}

/* Release every allocation of the running case. */
static void free_blocks(void)
{
    while (blocks) {
        /* The link is read before its block is freed. The loop leaves blocks NULL, ready for the
           next case. */
        struct block *next = blocks->next;
        free(blocks);
        blocks = next;
    }
}

static char *vformat(const char *format, va_list args)
{
    va_list again;
    /* The measuring vsnprintf() uses up args, so the pass that writes the text needs a copy taken
       beforehand. */
    va_copy(again, args);
    int length = vsnprintf(NULL, 0, format, args);
    if (length < 0)
        die("vsnprintf");
    char *text = test_alloc((size_t)length + 1);
    vsnprintf(text, (size_t)length + 1, format, again);
    va_end(again);
    return text;
}

/* The result is a new block, so an earlier result may be among the arguments: text =
   test_printf("%s...", text) is how callers build up a text. */
char *test_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = vformat(format, args);
    va_end(args);
    return text;
}

char *test_repeat(char c, size_t size)
{
    char *text = test_alloc(size + 1);
    memset(text, c, size);
    text[size] = '\0';
    return text;
}

/* nftw callback: remove one name, the contents of a directory first. */
static int remove_one(const char *path, const struct stat *st, int type, struct FTW *ftw)
{
    (void)st;
    (void)type;
    (void)ftw;
    /* A value other than 0 stops nftw() and becomes its result, so the first name that cannot be
       removed makes test_remove_tree() return -1. */
    return remove(path) == 0 ? 0 : -1;
}

int test_remove_tree(const char *path)
{
    struct stat st;
    /* lstat() also finds a symbolic link whose target is gone. A path that does not exist counts
       as removed, which is the usual state on a first run. */
    if (lstat(path, &st) != 0)
        return errno == ENOENT ? 0 : -1;
    /* FTW_DEPTH visits a directory after its contents, since remove() only takes an empty one.
       FTW_PHYS keeps the walk from following links out of the tree: the link itself is removed. At
       most 16 directories are held open at once. */
    return nftw(path, remove_one, 16, FTW_DEPTH | FTW_PHYS);
}

/* Case names become directory names: no slashes. */
static char *dir_for(const char *name)
{
    char *dir = test_printf("%s/%s.%s", TARVEL_TEST_DIR, program, name);
    /* The scan starts behind TARVEL_TEST_DIR and its slash, whose own slashes must stay. Program
       "prog" and case "a/b" give "prog.a_b" below it. */
    for (char *p = dir + strlen(TARVEL_TEST_DIR) + 1; *p; p++)
        if (*p == '/')
            *p = '_';
    return dir;
}

/* Fresh directory for the case; 0 when it cannot be made. */
static int make_case_dir(void)
{
    /* An existing parent directory is normal, as all cases share it. */
    if (mkdir(TARVEL_TEST_DIR, 0755) != 0 && errno != EEXIST) {
        FAIL("cannot make %s: %s", TARVEL_TEST_DIR, strerror(errno));
        return 0;
    }
    case_dir = dir_for(case_name);
    /* What an earlier run left is removed here and not at the end of the case, so the files of a
       case can still be looked at after the run. */
    if (test_remove_tree(case_dir) != 0 || mkdir(case_dir, 0755) != 0) {
        FAIL("cannot make %s: %s", case_dir, strerror(errno));
        return 0;
    }
    return 1;
}

void test_run(const char *name, void (*body)(const void *arg), const void *arg)
{
    /* Listing returns before the library or the file system is touched. */
    if (listing) {
        sayf("%s\n", name);
        return;
    }
    if (!selected(name))
        return;
    case_name = name;
    case_failed = 0;
    case_skipped = 0;
    /* The reader is closed on both sides of the body, so a set left open by one case cannot reach
       the next. */
    tarvel_closecfg();
    if (make_case_dir())
        body(arg);
    /* This must come before free_blocks(): capture_stderr_end() still needs the path in
       capture_file, which is a block of this case. It also puts stderr back for the cases that
       follow. */
    if (saved_stderr >= 0) {
        FAIL("stderr still captured at the end of the case");
        capture_stderr_end();
    }
    tarvel_closecfg();
    /* A failure outweighs a skip: a case that did both is counted once, as failed. */
    if (case_failed) {
        failed++;
        sayf("FAIL %s\n", name);
    } else if (case_skipped) {
        skipped++;
        sayf("skip %s\n", name);
    } else {
        passed++;
        sayf("ok   %s\n", name);
    }
    free_blocks();
    case_name = NULL;
    case_dir = NULL;
}

void test_skip(const char *reason)
{
    /* Only a flag is set; the body goes on until it returns by itself. */
    case_skipped = 1;
    sayf("%s: skipped: %s\n", case_name ? case_name : program, reason);
}

int test_report(void)
{
    if (listing) {
        free_blocks();
        return 0;
    }
    /* A mistyped argument would otherwise run nothing and end with success. */
    if (only && passed + failed + skipped == 0) {
        sayf("no case or group of cases is called %s\n", only);
        failed++;
    }
    free_blocks();
    if (skipped)
        sayf("%d skipped\n", skipped);
    sayf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}

/* Count a failure of the running case (or of the program between cases). */
static void count_failure(void)
{
    /* Several failed checks in one case set the same flag, so the case adds one to failed in
       test_run(). Between cases there is no such step, and the total is raised directly. */
    if (case_name)
        case_failed = 1;
    else
        failed++;
}

void fail_at(const char *file, int line, const char *format, ...)
{
    va_list args;
    count_failure();
    sayf("%s:%d: %s: ", file, line, case_name ? case_name : program);
    va_start(args, format);
    say(format, args);
    va_end(args);
    sayf("\n");
}

int check_at(const char *file, int line, int ok, const char *what)
{
    if (!ok)
        fail_at(file, line, "check failed: %s", what);
    /* The result is handed back so that a body can stop where going on makes no sense, as in "if
       (!CHECK(...)) return;". */
    return ok;
}

int check_int_at(const char *file, int line, const char *what, long long got, long long want)
{
    if (got != want)
        fail_at(file, line, "%s is %lld, expected %lld", what, got, want);
    return got == want;
}

/* The open descriptors, each with what it names ("3 /path/app.conf"). */
static char *describe_fds(void)
{
    struct test_fd fds[64];
    /* The count may exceed 64, as test_list_fds() goes on counting when the array is full; the
       loop below stays within the array and the last line gives the total. */
    int count = test_list_fds(fds, 64);
    char *text = "";
    for (int i = 0; i < count && i < 64; i++) {
        char link[64], target[512];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fds[i].fd);
        /* readlink() writes no terminating null, so one byte of target is kept free for it. */
        ssize_t length = readlink(link, target, sizeof target - 1);
        target[length > 0 ? length : 0] = '\0';
        text = test_printf("%s%s%d %s", text, i ? ", " : "", fds[i].fd, length > 0 ? target : "?");
    }
    return count > 64 ? test_printf("%s, ... (%d in all)", text, count) : text;
}

/* The caller passes errno in a variable saved right after the open, because the checks here make
   calls that may change it. */
int check_failed_open_at(const char *file, int line, int opened, int error, int want, int fds_before)
{
    int ok = check_int_at(file, line, "the open's result", opened, 0);
    /* With &= each check runs even after an earlier one failed, so one run reports everything that
       is wrong with the open. */
    ok &= check_int_at(file, line, "errno after the open", error, want);
    int fds_after = test_count_fds();
    if (fds_after != fds_before) {
        fail_at(file, line, "%d descriptors after the open, expected %d; open now: %s", fds_after,
                fds_before, describe_fds());
        ok = 0;
    }
    ok &= check_at(file, line, tarvel_getcfg() == NULL, "tarvel_getcfg() == NULL after the open");
    return ok;
}

int check_open_at(const char *file, int line, int opened, int error, int want, int fds_before)
{
    if (want) {
        check_failed_open_at(file, line, opened, error, want, fds_before);
        /* An expected failure returns 0 even when all its checks hold: a result of 1 means that a
           set is open and the case can go on reading it. */
        return 0;
    }
    return check_int_at(file, line, "the open's result", opened, 1);
}

/* A text for a message: quoted, or null. */
static char *shown(const char *text)
{
    return text ? test_printf("\"%s\"", text) : test_printf("null");
}

/* Texts up to this length are shown whole in a failure; of longer ones,
 * the bytes around the first difference. */
enum { shown_whole = 300, shown_around = 60 };

/* The bytes text[from, to) quoted, with C escapes for the ones that are
 * not printable, and "..." where the text goes on before or after. */
static char *excerpt(const char *text, size_t from, size_t to)
{
    size_t length = strlen(text);
    if (to > length)
        to = length;
    /* Room for the worst case: 4 characters a byte ("\ooo"), and 9 more for two "...", two quotes
       and the terminating null. */
    char *out = test_alloc(4 * (to - from) + 16);
    char *p = out;
    p += sprintf(p, "%s\"", from > 0 ? "..." : "");
    for (size_t i = from; i < to; i++) {
        /* As a plain char, a byte from 0x80 up may be negative, and "%03o" would then print far
           more than three digits. */
        unsigned char byte = (unsigned char)text[i];
        if (byte == '\n')
            p += sprintf(p, "\\n");
        else if (byte == '"' || byte == '\\')
            p += sprintf(p, "\\%c", byte);
        else if (byte < 0x20 || byte >= 0x7f)
            p += sprintf(p, "\\%03o", byte);
        else
            *p++ = (char)byte;
    }
    sprintf(p, "\"%s", to < length ? "..." : "");
    return out;
}

int check_str_at(const char *file, int line, const char *what, const char *got,
                 const char *want)
{
    /* When either is null, the pointers are compared, so two nulls are equal and a null differs
       from "". */
    int same = got && want ? strcmp(got, want) == 0 : got == want;
    if (same)
        return 1;
    if (!got || !want) {
        fail_at(file, line, "%s differs\n--- got:\n%s\n--- expected:\n%s", what, shown(got), shown(want));
        return 0;
    }
    /* Where the first difference lies: byte, line and column. */
    size_t at = 0, lines = 1, column = 1;
    for (; got[at] == want[at]; at++) {
        if (got[at] == '\n') {
            lines++;
            column = 1;
        } else {
            column++;
        }
    }
    size_t got_length = strlen(got), want_length = strlen(want);
    size_t from = 0, to = got_length > want_length ? got_length : want_length;
    /* Both excerpts use the same range so that they line up. With a difference at byte 100 of a
       long text, bytes 40 to 159 are shown. */
    if (to > shown_whole) {
        from = at > shown_around ? at - shown_around : 0;
        to = at + shown_around;
    }
    fail_at(file, line, "%s differs at byte %zu (line %zu, column %zu); %zu bytes, expected %zu\n"
            "--- got:\n%s\n--- expected:\n%s", what, at, lines, column, got_length, want_length,
            excerpt(got, from, to), excerpt(want, from, to));
    return 0;
}

const char *test_dir(void)
{
    return case_dir;
}

char *test_path(const char *name)
{
    return test_printf("%s/%s", case_dir, name);
}

char *test_write(const char *name, const char *bytes, size_t size)
{
    char *path = test_path(name);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        FAIL("cannot create %s: %s", path, strerror(errno));
        return path;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        /* A result of 0 is treated as a failure too, or the loop could go round for ever. */
        if (n <= 0) {
            FAIL("cannot write %s: %s", path, strerror(errno));
            break;
        }
        done += (size_t)n;
    }
    if (close(fd) != 0)
        FAIL("cannot close %s: %s", path, strerror(errno));
    /* The path is returned after a failure as well, so callers need no null check. */
    return path;
}

char *test_write_text(const char *name, const char *text)
{
    return test_write(name, text, strlen(text));
}

char *test_mkdir(const char *name)
{
    char *path = test_path(name);
    if (mkdir(path, 0755) != 0)
        FAIL("cannot make %s: %s", path, strerror(errno));
    return path;
}

/* A growing text of the running case's memory. */
struct text {
    char *bytes;
    size_t length, capacity;
};

/* Append size bytes. */
static void append(struct text *t, const char *bytes, size_t size)
{
    /* The extra byte is for the terminating null. With 60 bytes held and 10 to add, 71 are needed
       and the capacity goes from 64 to 128. */
    if (t->length + size + 1 > t->capacity) {
        size_t capacity = t->capacity ? t->capacity : 64;
        while (capacity < t->length + size + 1)
            capacity *= 2;
        char *bigger = test_alloc(capacity);
        if (t->length)
            memcpy(bigger, t->bytes, t->length);
        t->bytes = bigger;  /* the old block goes with the case */
        t->capacity = capacity;
    }
    memcpy(t->bytes + t->length, bytes, size);
    t->length += size;
    t->bytes[t->length] = '\0';
}

static void append_str(struct text *t, const char *s)
{
    append(t, s, strlen(s));
}

/* One text in the dump tool's quoting, or null. */
static void append_quoted(struct text *t, const char *text)
{
    /* A missing text is written without quotes, so it cannot be confused with the text "null",
       which gets them. */
    if (!text) {
        append_str(t, "null");
        return;
    }
    append_str(t, "\"");
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        char escaped[8];
        switch (*p) {
        case '"': append_str(t, "\\\""); break;
        case '\\': append_str(t, "\\\\"); break;
        case '\t': append_str(t, "\\t"); break;
        case '\n': append_str(t, "\\n"); break;
        case '\r': append_str(t, "\\r"); break;
        default:
            if (*p < 0x20 || *p >= 0x7f) {
                /* Always three octal digits, so a digit that follows in the text is not taken for
                   part of the escape. */
                snprintf(escaped, sizeof escaped, "\\%03o", *p);
                append_str(t, escaped);
            } else {
                append(t, (const char *)p, 1);
            }
        }
    }
    append_str(t, "\"");
}

/* Line feeds inside the texts are escaped, so an entry is exactly one line; transcript_lines()
   counts entries on that basis. */
static void append_entry(struct text *t, const char *section, const char *key, const char *value)
{
    append_quoted(t, section);
    append_str(t, " ");
    append_quoted(t, key);
    append_str(t, " ");
    append_quoted(t, value);
    append_str(t, "\n");
}

/* The text so far, "" when nothing was appended. */
static char *finish(struct text *t)
{
    /* Appending no bytes still allocates the block and writes its terminating null. */
    if (!t->bytes)
        append(t, "", 0);
    return t->bytes;
}

char *transcript_record(const tarvel_entry *record)
{
    struct text t = {0};
    append_entry(&t, record->section, record->key, record->value);
    return finish(&t);
}

char *transcript_entries(const struct test_entry *entries)
{
    struct text t = {0};
    /* A null key ends the array; section and value may be null in any entry. */
    for (const struct test_entry *e = entries; e->key; e++)
        append_entry(&t, e->section, e->key, e->value);
    return finish(&t);
}

/* Append one pass; returns the number of entries it gave. */
static size_t append_pass(struct text *t)
{
    size_t count = 0;
    tarvel_entry *record;
    while ((record = tarvel_getcfg()) != NULL) {
        append_entry(t, record->section, record->key, record->value);
        count++;
    }
    return count;
}

char *transcript_pass(void)
{
    struct text t = {0};
    /* Callers such as eagain_case() read errno afterwards to learn how the pass ended, so nothing
       that changes it belongs behind this call. */
    append_pass(&t);
    return finish(&t);
}

char *transcript_all(void)
{
    struct text t = {0};
    for (;;) {
        errno = 0;
        /* An empty pass ends the loop unless it reported EBADMSG, after which reading goes on.
           errno is cleared before each pass so that an old value cannot be taken for this one's. */
        if (append_pass(&t) == 0 && errno != EBADMSG)
            break;
    }
    return finish(&t);
}

size_t transcript_lines(const char *transcript)
{
    size_t lines = 0;
    for (const char *p = transcript; *p; p++)
        if (*p == '\n')
            lines++;
    return lines;
}

void capture_stderr_begin(void)
{
    if (saved_stderr >= 0) {
        FAIL("stderr is captured already");
        return;
    }
    capture_file = test_path("stderr.captured");
    /* Bytes still buffered belong to the time before the capture and must go to the old stderr. */
    fflush(stderr);
    int fd = open(capture_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        die("cannot create the file for stderr");
    /* The saved copy is closed on exec, while the descriptor that dup2() makes stays open there,
       as a stderr should. */
    saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_stderr < 0 || dup2(fd, STDERR_FILENO) < 0)
        die("cannot redirect stderr");
    close(fd);
}

char *capture_stderr_end(void)
{
    struct text t = {0};
    if (saved_stderr < 0) {
        FAIL("stderr is not captured");
        return finish(&t);
    }
    /* Flushed while the file is still in place, so that buffered output ends up in the capture. */
    fflush(stderr);
    if (dup2(saved_stderr, STDERR_FILENO) < 0)
        die("cannot restore stderr");
    close(saved_stderr);
    saved_stderr = -1;
    int fd = open(capture_file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        die("cannot read the file for stderr");
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            die("cannot read the file for stderr");
        append(&t, buffer, (size_t)n);
    }
    close(fd);
    return finish(&t);
}

static int by_fd(const void *a, const void *b)
{
    const struct test_fd *x = a, *y = b;
    /* The difference of two comparisons gives -1, 0 or 1 and cannot overflow as a subtraction
       might. */
    return (x->fd > y->fd) - (x->fd < y->fd);
}

int test_list_fds(struct test_fd *fds, int max)
{
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) {
        FAIL("cannot list /proc/self/fd: %s", strerror(errno));
        return -1;
    }
    int listing_fd = dirfd(dir);
    int count = 0;
    struct dirent *item;
    while ((item = readdir(dir)) != NULL) {
        if (item->d_name[0] == '.')
            continue;
        int fd = atoi(item->d_name);
        /* The listing's own descriptor is left out, as it exists only during this call. */
        if (fd == listing_fd)
            continue;
        int flags = fcntl(fd, F_GETFD);
        if (flags < 0)
            continue;
        if (count < max) {
            fds[count].fd = fd;
            fds[count].cloexec = (flags & FD_CLOEXEC) != 0;
        }
        count++;
    }
    closedir(dir);
    qsort(fds, (size_t)(count < max ? count : max), sizeof *fds, by_fd);
    return count;
}

int test_count_fds(void)
{
    struct test_fd unused;
    return test_list_fds(&unused, 0);
}

/* Reads count elements, so a count above the array's size must not be passed on from
   test_list_fds(). */
int test_fd_listed(const struct test_fd *fds, int count, struct test_fd fd)
{
    for (int i = 0; i < count; i++)
        if (fds[i].fd == fd.fd && fds[i].cloexec == fd.cloexec)
            return 1;
    return 0;
}

int test_same_fds(const struct test_fd *a, int a_count, const struct test_fd *b, int b_count)
{
    if (a_count != b_count)
        return 0;
    /* A descriptor number occurs once in a listing, so equal counts and every element of a found
       in b make the two sets equal, whatever their order. */
    for (int i = 0; i < a_count; i++)
        if (!test_fd_listed(b, b_count, a[i]))
            return 0;
    return 1;
}

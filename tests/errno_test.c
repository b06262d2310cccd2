/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * What errno says after each kind of null and each kind of failed open,
 * that successful calls leave it alone, reading after fork(), and reads
 * interrupted by a signal (EINTR from the read() of syscall_fail.c).
 */
#define _XOPEN_SOURCE 700
#define _DEFAULT_SOURCE /* syscall() */

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "syscall_fail.h"
#include "testlib.h"

/* An errno value that no call of the library sets by itself. */
#define UNTOUCHED EDOM

/* The name of the errno values these cases expect. */
static const char *errno_name(int error)
{
    static const struct {
        int value;
        const char *name;
    } names[] = {
        {EBADMSG, "EBADMSG"}, {EISDIR, "EISDIR"}, {ENOENT, "ENOENT"}, {ENOTDIR, "ENOTDIR"},
        {EINVAL, "EINVAL"},   {EBUSY, "EBUSY"},   {EMFILE, "EMFILE"}, {EACCES, "EACCES"},
        {ENOMEM, "ENOMEM"},   {EINTR, "EINTR"},   {ENOSPC, "ENOSPC"}, {EBADF, "EBADF"},
    };
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++)
        if (names[i].value == error)
            return names[i].name;
    return test_printf("errno %d", error);
}

/* One call of tarvel_getcfg() as the host sees it, with errno set to
 * UNTOUCHED before: the key of the entry or "NULL", followed by the name of
 * errno when the call changed it. */
static const char *call_once(void)
{
    errno = UNTOUCHED;
    const tarvel_entry *record = tarvel_getcfg();
    int error = errno;
    const char *what = record ? test_printf("%s", record->key) : "NULL";
    return error == UNTOUCHED ? what : test_printf("%s %s", what, errno_name(error));
}

/* Calls until two nulls in a row that leave errno untouched: their results
 * one a line. */
static char *call_until_exhausted(void)
{
    char *calls = "";
    int plain_nulls = 0;
    for (int n = 0; plain_nulls < 2 && n < 100; n++) {
        const char *call = call_once();
        calls = test_printf("%s%s\n", calls, call);
        plain_nulls = strcmp(call, "NULL") == 0 ? plain_nulls + 1 : 0;
    }
    return calls;
}

/* A main file "set.conf" and drop-ins "set_1", "set_2", ... (one drop-in at
 * most where their order matters), and the calls they give. */
struct pass_case {
    const char *files[4];
    const char *calls;
};

/* A pass left at a header without "]" ends in EBADMSG, which the host loop
 * of the header reads on after; a plain end leaves errno as it was. */
static void null_at_the_end_of_a_pass(const void *arg)
{
    const struct pass_case *c = arg;
    char *main = test_write_text("set.conf", c->files[0]);
    for (int i = 1; i < 4 && c->files[i]; i++)
        test_write_text(test_printf("set_%d", i), c->files[i]);
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    capture_stderr_begin();
    char *calls = call_until_exhausted();
    capture_stderr_end();
    CHECK_STR(calls, c->calls);
}

static const struct {
    const char *name;
    struct pass_case c;
} pass_cases[] = {
    {"PlainEnd", {{"a\nb\n"}, "a\nb\nNULL\nNULL\n"}},
    {"EmptyFile", {{""}, "NULL\nNULL\n"}},
    {"EntryBehindABrokenHeader", {{"[a\nk=v\n"}, "NULL EBADMSG\nk\nNULL\nNULL\n"}},
    {"BrokenHeaderAsTheLastLine", {{"k=v\n[x"}, "k\nNULL EBADMSG\nNULL\nNULL\n"}},
    {"BrokenHeaderAsTheLastLineWithNewline", {{"k=v\n[x\n"}, "k\nNULL EBADMSG\nNULL\nNULL\n"}},
    {"TwoBrokenHeadersThenAGoodOne",
     {{"[a\n[b\nk=v\n[c]\nx=1\n"}, "NULL EBADMSG\nNULL EBADMSG\nk\nx\nNULL\nNULL\n"}},
    {"ManyBrokenHeadersInARow",
     {{"[1\n[2\n[3\n[4\n[5\nlast\n"},
      "NULL EBADMSG\nNULL EBADMSG\nNULL EBADMSG\nNULL EBADMSG\nNULL EBADMSG\nlast\nNULL\nNULL\n"}},
    {"DropInWithBrokenHeaders",
     {{"[a]\nx=1\n", "[b\n[c\ny=2\n"}, "x\nNULL EBADMSG\nNULL EBADMSG\ny\nNULL\nNULL\n"}},
    {"EveryFileStartsWithOne", {{"[m\nm=1\n", "[d\nd=1\n"}, "NULL EBADMSG\nm\nd\nNULL\nNULL\n"}},
    /* The flag covers the whole pass: the entry of the drop-in comes
     * between the broken header and the null that reports it. */
    {"FlagSpansTheCallsOfAPass", {{"[m\nm=1\n", "d=1\n"}, "d\nNULL EBADMSG\nm\nNULL\nNULL\n"}},
};

/* A set closed while its pass still holds a mark: a broken header met
 * before the entry just handed out, or a failed read still to report after
 * a pass that ended with EBADMSG.  The close forgets the marks: the next
 * set's first end leaves errno as it was. */
struct closed_marks_case {
    const char *name;
    int main_is_a_directory; /* the main file "set.conf" fails to be read */
    const char *main;        /* else its text */
    const char *drop_in;     /* text of "set_1" */
    const char *calls;       /* the one call made before the close */
};

static const struct closed_marks_case closed_marks_cases[] = {
    {"BrokenHeaderMetBeforeTheClose", 0, "[m\nm=1\n", "d=1\n", "d\n"},
    {"ReadErrorStillToReport", 1, NULL, "[x\nk\n", "NULL EBADMSG\n"},
};

static void close_forgets_the_marks(const void *arg)
{
    const struct closed_marks_case *c = arg;
    char *main = c->main_is_a_directory ? test_mkdir("set.conf") : test_write_text("set.conf", c->main);
    test_write_text("set_1", c->drop_in);
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    capture_stderr_begin();
    char *calls = test_printf("%s\n", call_once());
    capture_stderr_end();
    if (!CHECK_STR(calls, c->calls))
        return;
    tarvel_closecfg();
    if (!CHECK_INT(tarvel_opencfg(test_write_text("next.conf", "x\n")), 1))
        return;
    CHECK_STR(call_until_exhausted(), "x\nNULL\nNULL\n");
}

static void null_without_a_set(const void *arg)
{
    (void)arg;
    tarvel_closecfg();
    CHECK_STR(call_once(), "NULL");
    CHECK_STR(call_once(), "NULL");
}

/* A directory as the main file opens and yields nothing, as it always did;
 * the failed read is reported once, on the null of its pass, and the
 * entries of a drop-in behind it leave errno alone. */
struct directory_case {
    const char *name;
    const char *drop_in; /* text of "d_1", or NULL */
    const char *calls;
};

static const struct directory_case directory_cases[] = {
    {"Alone", NULL, "NULL EISDIR\nNULL\nNULL\n"},
    {"FollowedByAGoodDropIn", "x=1\ny=2\n", "x\ny\nNULL EISDIR\nNULL\nNULL\n"},
};

static void directory_reports_its_read_error(const void *arg)
{
    const struct directory_case *c = arg;
    char *main = test_mkdir("d.conf");
    if (c->drop_in)
        test_write_text("d_1", c->drop_in);
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    CHECK_STR(call_until_exhausted(), c->calls);
}

/* A broken header in the same pass wins, since the host must read on; the
 * failed read is then reported on the null of the next pass. */
static void broken_header_wins_over_a_failed_read(const void *arg)
{
    (void)arg;
    char *main = test_mkdir("d.conf");
    test_write_text("d_1", "[x\nk\n");
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    capture_stderr_begin();
    char *calls = call_until_exhausted();
    capture_stderr_end();
    CHECK_STR(calls, "NULL EBADMSG\nk\nNULL EISDIR\nNULL\nNULL\n");
}

/* The line number of the message counts pieces of at most 510 bytes. */
static void line_number_counts_pieces(const void *arg)
{
    (void)arg;
    char *text = test_printf("%s\n[broken\n", test_repeat('x', 600));
    if (!CHECK_INT(tarvel_opencfg(test_write_text("long.conf", text)), 1))
        return;
    capture_stderr_begin();
    char *calls = call_until_exhausted();
    char *message = capture_stderr_end();
    CHECK_STR(calls, test_printf("%s\n%s\nNULL EBADMSG\nNULL\nNULL\n", test_repeat('x', 510),
                                 test_repeat('x', 90)));
    CHECK_STR(message, "Syntax error: Line 3. No matching ] for section entry\n");
}

/* errno after an open call made with errno set to UNTOUCHED, or "opened"
 * when it succeeded (and closed again). */
static const char *open_result(int (*open_call)(const char *), const char *path)
{
    errno = UNTOUCHED;
    int opened = open_call(path);
    int error = errno;
    if (opened) {
        tarvel_closecfg();
        return error == UNTOUCHED ? "opened" : test_printf("opened, errno %s", errno_name(error));
    }
    return errno_name(error);
}

static void each_failure_says_why(const void *arg)
{
    (void)arg;
    char *plain = test_write_text("plain.txt", "k\n");
    char *main = test_write_text("app.conf", "k\n");
    const struct {
        const char *what;
        int (*open_call)(const char *);
        const char *path;
        const char *expected;
    } cases[] = {
        {"missing file", tarvel_opencfg, test_path("missing.conf"), "ENOENT"},
        {"missing file", tarvel_opendyncfg, test_path("missing.conf"), "ENOENT"},
        {"missing directory", tarvel_opencfg, test_path("nodir/a.conf"), "ENOENT"},
        {"file as directory", tarvel_opendyncfg, test_printf("%s/a.conf", plain), "ENOTDIR"},
        {"no .conf", tarvel_opendyncfg, plain, "EINVAL"},
        {"success", tarvel_opencfg, main, "opened"},
        {"success", tarvel_opendyncfg, main, "opened"},
        {"success without .conf", tarvel_opencfg, plain, "opened"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        if (!CHECK_STR(open_result(cases[i].open_call, cases[i].path), cases[i].expected))
            FAIL("%s: %s", cases[i].what, cases[i].path);
    int (*open_calls[])(const char *) = {tarvel_opencfg, tarvel_opendyncfg};
    for (int i = 0; i < 2; i++) {
        errno = UNTOUCHED;
        CHECK_INT(open_calls[i](NULL), 0);
        CHECK_STR(errno_name(errno), "EINVAL");
    }
}

static void open_while_open_is_busy(const void *arg)
{
    (void)arg;
    char *main = test_write_text("app.conf", "a\nb\n");
    if (!CHECK_INT(tarvel_opencfg(main), 1))
        return;
    CHECK_STR(call_once(), "a");
    int (*open_calls[])(const char *) = {tarvel_opencfg, tarvel_opendyncfg};
    for (int i = 0; i < 2; i++) {
        errno = UNTOUCHED;
        CHECK_INT(open_calls[i](main), 0);
        CHECK_STR(errno_name(errno), "EBUSY");
        errno = UNTOUCHED;
        CHECK_INT(open_calls[i](NULL), 0);
        CHECK_STR(errno_name(errno), "EBUSY");
    }
    CHECK_STR(call_until_exhausted(), "b\nNULL\nNULL\n");
}

/* The lowest descriptor number that is free. */
static int lowest_free_descriptor(void)
{
    int fd = dup(0);
    if (fd >= 0)
        close(fd);
    return fd;
}

/* A descriptor limit under which exactly room more descriptors can be
 * opened. */
static rlim_t limit_leaving(int room)
{
    int taken[8];
    int limit = lowest_free_descriptor();
    for (int i = 0; i < room; i++) {
        taken[i] = dup(0);
        limit = taken[i] + 1;
    }
    for (int i = 0; i < room; i++)
        close(taken[i]);
    return (rlim_t)limit;
}

/* The descriptor limit set so that the main file, the listing or the first
 * drop-in is the first open to fail: each gives EMFILE, and the clean-up
 * after it keeps that errno. */
static void descriptor_limit_at_each_open(const void *arg)
{
    (void)arg;
    char *main = test_write_text("app.conf", "k\n");
    test_write_text("app_1", "d\n");
    struct rlimit saved;
    if (!CHECK_INT(getrlimit(RLIMIT_NOFILE, &saved), 0))
        return;
    int lowest = lowest_free_descriptor();
    char *results = "";
    for (int room = 0; room <= 3; room++) {
        struct rlimit lowered = saved;
        lowered.rlim_cur = limit_leaving(room);
        if (!CHECK_INT(setrlimit(RLIMIT_NOFILE, &lowered), 0))
            return;
        const char *result = open_result(tarvel_opendyncfg, main);
        if (!CHECK_INT(setrlimit(RLIMIT_NOFILE, &saved), 0))
            return;
        results = test_printf("%s%s\n", results, result);
    }
    CHECK_STR(results, "EMFILE\nEMFILE\nEMFILE\nopened\n");
    CHECK_INT(lowest_free_descriptor(), lowest);
}

/* A directory and a FIFO named like drop-ins are passed over without being
 * opened: a set of the main file and them opens with room for two more
 * descriptors (the main file and the listing), and not with one. */
static void other_kinds_take_no_descriptor(const void *arg)
{
    (void)arg;
    char *main = test_write_text("h.conf", "k\n");
    test_mkdir("h_d");
    struct rlimit saved;
    if (!CHECK_INT(mkfifo(test_path("h_f"), 0644), 0) || !CHECK_INT(getrlimit(RLIMIT_NOFILE, &saved), 0))
        return;
    char *results = "";
    for (int room = 1; room <= 2; room++) {
        struct rlimit lowered = saved;
        lowered.rlim_cur = limit_leaving(room);
        if (!CHECK_INT(setrlimit(RLIMIT_NOFILE, &lowered), 0))
            return;
        alarm(20); /* a FIFO opened for reading would wait for a writer */
        const char *result = open_result(tarvel_opendyncfg, main);
        alarm(0);
        if (!CHECK_INT(setrlimit(RLIMIT_NOFILE, &saved), 0))
            return;
        results = test_printf("%s%s\n", results, result);
    }
    CHECK_STR(results, "EMFILE\nopened\n");
}

/* With descriptor 0 closed, as a daemon runs, and errno left set by an
 * earlier failure: the open takes descriptor 0 and succeeds with errno as
 * it was, the set reads, and the close frees descriptor 0 again. */
static void descriptor_zero_closed(const void *arg)
{
    int (*const *open_call)(const char *) = arg;
    char *main = test_write_text("zero.conf", "a=1\n");
    test_write_text("zero_1", "b=2\n");
    /* The case closes descriptor 0 for the open, and puts it back after;
     * one closed already (a run without standard input) stays closed. */
    int saved = -1;
    if (fcntl(0, F_GETFD) != -1) {
        saved = fcntl(0, F_DUPFD_CLOEXEC, 3);
        if (saved < 0) {
            FAIL("this case needs descriptor 0 closed, and cannot keep a copy to put it back: %s",
                 strerror(errno));
            return;
        }
        close(0);
    }
    errno = UNTOUCHED;
    int opened = (*open_call)(main);
    int error = errno;
    int zero_taken = fcntl(0, F_GETFD) != -1;
    char *calls = opened ? call_until_exhausted() : "";
    tarvel_closecfg();
    int zero_freed = fcntl(0, F_GETFD) == -1;
    if (saved >= 0) {
        dup2(saved, 0);
        close(saved);
    }
    if (!CHECK_INT(opened, 1))
        return;
    CHECK_STR(errno_name(error), errno_name(UNTOUCHED));
    if (!zero_taken)
        FAIL("descriptor 0 was closed for the open, and the open did not take it for the main file");
    CHECK_STR(calls, *open_call == tarvel_opencfg ? "a\nNULL\nNULL\n" : "a\nb\nNULL\nNULL\n");
    if (!zero_freed)
        FAIL("descriptor 0, the main file's, is still open after the close");
}

/* Standard error as the syntax-error line meets it. */
struct stderr_case {
    const char *name;
    int closed; /* else full: /dev/full */
};

static const struct stderr_case stderr_cases[] = {
    {"Full", 0},
    {"Closed", 1},
};

/* A syntax-error line that cannot be written is not the host's business:
 * the entry of the next file comes with errno as it was, and the pass ends
 * with EBADMSG. */
static void unwritable_syntax_error_line(const void *arg)
{
    const struct stderr_case *c = arg;
    char *main = test_write_text("set.conf", "[m\nm=1\n");
    test_write_text("set_1", "d=1\n");
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    fflush(stderr);
    int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    int full = c->closed ? -1 : open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (!CHECK(saved >= 0))
        return;
    if (!c->closed && full < 0) {
        test_skip("/dev/full cannot be opened");
        close(saved);
        return;
    }
    if (c->closed)
        close(2);
    else
        dup2(full, 2);
    char *calls = call_until_exhausted();
    dup2(saved, 2);
    close(saved);
    if (full >= 0)
        close(full);
    clearerr(stderr);
    CHECK_STR(calls, "d\nNULL EBADMSG\nm\nNULL\nNULL\n");
}

/* Make the permission bits of files count for this process: as root, drop
 * the capabilities that pass over them (root then stays root, so a build
 * tree under a home of mode 0700 can still be reached).  Returns 0 on
 * success. */
static int obey_permission_bits(void)
{
    if (geteuid() != 0)
        return 0;
    struct {
        uint32_t version;
        int pid;
    } header = {0x20080522, 0}; /* _LINUX_CAPABILITY_VERSION_3 */
    struct {
        uint32_t effective, permitted, inheritable;
    } data[2];
    memset(data, 0, sizeof data);
    if (syscall(SYS_capget, &header, data) != 0)
        return -1;
    data[0].effective &= ~((1u << 1) | (1u << 2)); /* CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH */
    return syscall(SYS_capset, &header, data) == 0 ? 0 : -1;
}

/* Permission cases need a reader that obeys permission bits: a child that
 * drops the privilege to pass over them when run as root. */
static void permission_denied(const void *arg)
{
    (void)arg;
    char *unreadable_main = test_write_text("locked.conf", "k\n");
    char *shut = test_mkdir("shut");
    char *main_in_shut = test_write_text("shut/app.conf", "");
    char *main = test_write_text("app.conf", "k\n");
    char *denied_drop_in = test_write_text("app_1", "d\n");
    if (!CHECK_INT(chmod(unreadable_main, 0), 0) || !CHECK_INT(chmod(denied_drop_in, 0), 0) ||
        !CHECK_INT(chmod(shut, 0111), 0)) /* may be passed, not listed */
        return;
    fflush(NULL);
    pid_t child = fork();
    if (child == 0) {
        if (obey_permission_bits() != 0)
            _exit(10);
        int status = 0;
        if (strcmp(open_result(tarvel_opencfg, unreadable_main), "EACCES") != 0)
            status |= 1;
        if (strcmp(open_result(tarvel_opencfg, main_in_shut), "opened") != 0)
            status |= 2;
        if (strcmp(open_result(tarvel_opendyncfg, main_in_shut), "EACCES") != 0)
            status |= 4;
        if (strcmp(open_result(tarvel_opendyncfg, main), "EACCES") != 0)
            status |= 8;
        _exit(status);
    }
    int status = 0;
    int waited = CHECK(child > 0) && CHECK_INT(waitpid(child, &status, 0), child);
    chmod(shut, 0755);
    if (waited && CHECK(WIFEXITED(status)) && !CHECK_INT(WEXITSTATUS(status), 0))
        FAIL("10: cannot drop privileges; bits: 1 unreadable main file, 2 main file in an "
             "unlistable directory (opencfg), 4 unlistable directory (opendyncfg), "
             "8 unreadable drop-in");
}

static void successful_calls_leave_errno_alone(const void *arg)
{
    (void)arg;
    char *main = test_write_text("app.conf", "a\n");
    test_write_text("app_1", "b\n");
    test_write_text("app_2", "c\n");
    test_mkdir("app_dir");
    errno = UNTOUCHED;
    if (!CHECK_INT(tarvel_opendyncfg(main), 1))
        return;
    CHECK_INT(errno, UNTOUCHED);
    for (int i = 0; i < 3; i++) {
        errno = UNTOUCHED;
        CHECK(tarvel_getcfg() != NULL);
        CHECK_INT(errno, UNTOUCHED);
    }
    errno = UNTOUCHED;
    CHECK(tarvel_getcfg() == NULL);
    CHECK_INT(errno, UNTOUCHED);
}

/* What a child with an inherited set may do. */
enum child_action { CHILD_EXIT, CHILD_UNDERSCORE_EXIT, CHILD_CLOSE_THEN_EXIT };

/* Fork a child that does its action with the open set; the parent waits
 * for it to end well. */
static void run_child(enum child_action action)
{
    fflush(NULL);
    pid_t child = fork();
    if (child == 0) {
        if (action == CHILD_UNDERSCORE_EXIT)
            _exit(0);
        if (action == CHILD_CLOSE_THEN_EXIT)
            tarvel_closecfg();
        exit(0);
    }
    int status = 0;
    if (CHECK(child > 0) && CHECK_INT(waitpid(child, &status, 0), child) && CHECK(WIFEXITED(status)))
        CHECK_INT(WEXITSTATUS(status), 0);
}

/* A child with an inherited set, one file or with drop-ins, and what it
 * does with it. */
struct child_case {
    const char *name;
    int drop_ins;
    enum child_action action;
};

static const struct child_case child_cases[] = {
    {"LeavesTheParentsOneFileSetAlone.CallsExit", 0, CHILD_EXIT},
    {"LeavesTheParentsDropInSetAlone.CallsExit", 1, CHILD_EXIT},
    {"LeavesTheParentsOneFileSetAlone.CallsUnderscoreExit", 0, CHILD_UNDERSCORE_EXIT},
    {"LeavesTheParentsDropInSetAlone.CallsUnderscoreExit", 1, CHILD_UNDERSCORE_EXIT},
    {"LeavesTheParentsOneFileSetAlone.ClosesItsCopyThenExits", 0, CHILD_CLOSE_THEN_EXIT},
    {"LeavesTheParentsDropInSetAlone.ClosesItsCopyThenExits", 1, CHILD_CLOSE_THEN_EXIT},
};

/* The parent must go on exactly where it stood. */
static void child_leaves_the_set_alone(const void *arg)
{
    const struct child_case *c = arg;
    char *main = test_write_text("fk.conf", "a=1\nb=2\nc=3\n");
    test_write_text("fk_1", "d=4\n");
    if (!CHECK_INT(c->drop_ins ? tarvel_opendyncfg(main) : tarvel_opencfg(main), 1))
        return;
    CHECK_STR(call_once(), "a");
    run_child(c->action);
    CHECK_STR(call_until_exhausted(), c->drop_ins ? "b\nc\nd\nNULL\nNULL\n" : "b\nc\nNULL\nNULL\n");
}

/* Where a read() fails with EINTR, as one does that a signal interrupts
 * when its handler does not restart calls: the pipe holds before at the
 * open and the entries of before are taken, then after is written and the
 * next read() fails. */
struct interrupted_case {
    const char *name;
    const char *before;
    const char *after;
    const char *entries; /* what the reads after the interruption give */
};

static const struct interrupted_case interrupted_cases[] = {
    {"AtTheFirstRead", "", "a=1\nb=22\n", "null \"a\" \"1\"\nnull \"b\" \"22\"\n"},
    /* The start of the line "b=22" is kept in the buffer across the read. */
    {"AtARefillThatKeepsBytes", "a=1\nb=", "22\n", "null \"b\" \"22\"\n"},
};

/* An interrupted read() is tried again: errno stays as it was, and
 * nothing of the file is lost or doubled.  The read() of syscall_fail.c
 * gives the EINTR, at the call chosen. */
static void interrupted_read_is_tried_again(const void *arg)
{
    const struct interrupted_case *c = arg;
    int ends[2];
    if (!CHECK_INT(pipe(ends), 0))
        return;
    size_t size = strlen(c->before);
    int opened = CHECK_INT(write(ends[1], c->before, size), (long long)size) &&
                 CHECK_INT(tarvel_opencfg(test_printf("/dev/fd/%d", ends[0])), 1);
    /* The entries of before, one a line; a read beyond them would wait. */
    for (const char *p = c->before; opened && (p = strchr(p, '\n')) != NULL; p++)
        opened = CHECK(tarvel_getcfg() != NULL);
    size = strlen(c->after);
    opened = opened && CHECK_INT(write(ends[1], c->after, size), (long long)size);
    close(ends[1]);
    if (opened) {
        fail_arm(FAIL_READ, 1, EINTR);
        errno = UNTOUCHED;
        const tarvel_entry *record = tarvel_getcfg();
        int error = errno;
        int given = fail_given(FAIL_READ), calls = fail_calls(FAIL_READ);
        fail_disarm();
        if (!CHECK(given))
            FAIL("the library made no read() after the open to interrupt");
        else if (calls < 2)
            FAIL("the interrupted read() was not tried again (%d call)", calls);
        CHECK_STR(errno_name(error), errno_name(UNTOUCHED));
        char *entries = record ? transcript_record(record) : "";
        CHECK_STR(test_printf("%s%s", entries, transcript_pass()), c->entries);
    }
    tarvel_closecfg();
    close(ends[0]);
}

int main(int argc, char **argv)
{
    test_init(argc, argv);
    for (size_t i = 0; i < sizeof pass_cases / sizeof pass_cases[0]; i++)
        test_run(test_printf("NullAtTheEndOfAPass.%s", pass_cases[i].name), null_at_the_end_of_a_pass,
                 &pass_cases[i].c);
    test_run("NullWithoutASet.LeavesErrnoAsItWas", null_without_a_set, NULL);
    for (size_t i = 0; i < sizeof closed_marks_cases / sizeof closed_marks_cases[0]; i++)
        test_run(test_printf("CloseForgetsTheMarksOfThePass.%s", closed_marks_cases[i].name),
                 close_forgets_the_marks, &closed_marks_cases[i]);
    for (size_t i = 0; i < sizeof directory_cases / sizeof directory_cases[0]; i++)
        test_run(test_printf("ErrnoOfReads.DirectoryAsTheMainFileReportsItsReadError.%s",
                             directory_cases[i].name),
                 directory_reports_its_read_error, &directory_cases[i]);
    test_run("ErrnoOfReads.FailedReadIsReportedAfterTheBrokenHeader", broken_header_wins_over_a_failed_read, NULL);
    test_run("ErrnoOfReads.LineNumberCountsPiecesOfALongLine", line_number_counts_pieces, NULL);
    for (size_t i = 0; i < sizeof interrupted_cases / sizeof interrupted_cases[0]; i++)
        test_run(test_printf("ErrnoOfReads.InterruptedReadIsTriedAgain.%s", interrupted_cases[i].name),
                 interrupted_read_is_tried_again, &interrupted_cases[i]);
    test_run("ErrnoOfOpens.EachFailureSaysWhy", each_failure_says_why, NULL);
    test_run("ErrnoOfOpens.OpenWhileOpenIsBusyAndTheSetReadsOn", open_while_open_is_busy, NULL);
    test_run("ErrnoOfOpens.DescriptorLimitAtEachOpen", descriptor_limit_at_each_open, NULL);
    test_run("ErrnoOfOpens.PermissionDenied", permission_denied, NULL);
    test_run("ErrnoOfOpens.OtherKindsNamedLikeDropInsTakeNoDescriptor", other_kinds_take_no_descriptor,
             NULL);
    static int (*const open_calls[])(const char *) = {tarvel_opencfg, tarvel_opendyncfg};
    static const char *const open_call_names[] = {"OneFile", "DropIns"};
    for (int i = 0; i < 2; i++)
        test_run(test_printf("ErrnoOfOpens.DescriptorZeroClosed.%s", open_call_names[i]),
                 descriptor_zero_closed, &open_calls[i]);
    for (size_t i = 0; i < sizeof stderr_cases / sizeof stderr_cases[0]; i++)
        test_run(test_printf("ErrnoOfReads.UnwritableSyntaxErrorLine.%s", stderr_cases[i].name),
                 unwritable_syntax_error_line, &stderr_cases[i]);
    test_run("ErrnoOfOpens.SuccessfulCallsLeaveErrnoAlone", successful_calls_leave_errno_alone, NULL);
    for (size_t i = 0; i < sizeof child_cases / sizeof child_cases[0]; i++)
        test_run(test_printf("ForkedChild.%s", child_cases[i].name), child_leaves_the_set_alone,
                 &child_cases[i]);
    return test_report();
}

/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Allocation-failure sweeps.  Every heap request made while the library
 * runs is counted, inside the library and inside the C library alike (the
 * program replaces malloc & co., see alloc_track_malloc.c).  For a set of
 * files, request N is made to fail, for every N until a run fails
 * nothing; then every request from N on is made to fail, likewise.  After
 * each run the reader must have done what it documents for that failure
 * (a failed open: 0, errno ENOMEM, the reader closed and holding nothing;
 * a failed read: NULL, errno ENOMEM, and the next call tries again with
 * nothing lost), hold nothing after the close (no block, no descriptor),
 * and read the set exactly when opened again.  The sweep follows whatever
 * requests the reader makes; it knows none of them in advance.
 */
#define _GNU_SOURCE 1
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "alloc_track.h"
#include "testlib.h"

enum { max_fds = 256 };

/* The run of the sweep under way, named in its failures. */
static char run_name[96] = "the clean run";

/* Report what unless ok; returns ok. */
static int expect(int ok, const char *what)
{
    if (!ok)
        FAIL("%s (%s)", what, run_name);
    return ok;
}

static int expect_int(long long got, long long want, const char *what)
{
    if (got != want)
        FAIL("%s: %lld, wanted %lld (%s)", what, got, want, run_name);
    return got == want;
}

static int expect_str(const char *got, const char *want, const char *what)
{
    int ok = strcmp(got, want) == 0;
    if (!ok)
        FAIL("%s (%s); got:\n%swanted:\n%s", what, run_name, got, want);
    return ok;
}

/* The four calls, each with its requests counted and failed per plan. */
static int open_set(int drop_ins, const char *path)
{
    alloc_track_begin();
    int result = drop_ins ? tarvel_opendyncfg(path) : tarvel_opencfg(path);
    alloc_track_end();
    return result;
}

static const tarvel_entry *next_entry(void)
{
    alloc_track_begin();
    const tarvel_entry *record = tarvel_getcfg();
    alloc_track_end();
    return record;
}

static void close_set(void)
{
    alloc_track_begin();
    tarvel_closecfg();
    alloc_track_end();
}

/* A request as "malloc(16) from libtarvel.so.1+0x1234 (near name)". */
static char *describe(const struct alloc_request *request)
{
    static const char *const names[] = {"malloc", "calloc", "realloc", "aligned"};
    char *text = test_printf("%s(%zu) from ", names[request->function], request->size);
    Dl_info info;
    if (!request->caller || !dladdr(request->caller, &info) || !info.dli_fname)
        return test_printf("%s%p", text, request->caller);
    const char *object = strrchr(info.dli_fname, '/');
    text = test_printf("%s%s+0x%lx", text, object ? object + 1 : info.dli_fname,
                       (unsigned long)((uintptr_t)request->caller - (uintptr_t)info.dli_fbase));
    if (info.dli_sname)
        text = test_printf("%s (near %s)", text, info.dli_sname);
    return text;
}

enum plan { fail_one, fail_onwards };

/* A set of files and every entry it holds over all passes. */
struct set {
    int drop_ins;
    const char *path;
    const char *expected; /* transcript */
};

/* What the sweep of one set saw. */
struct sweep {
    size_t runs;
    size_t runs_with_failed_open;
    size_t read_failures;     /* reads that gave NULL for a refused request */
    size_t failures_survived; /* opens that went on and read everything */
};

/* The descriptors now open. */
struct fds {
    int count;
    struct test_fd fd[max_fds];
};

static void list_fds(struct fds *fds)
{
    fds->count = test_list_fds(fds->fd, max_fds);
}

static int same_fds(const struct fds *a, const struct fds *b)
{
    return test_same_fds(a->fd, a->count, b->fd, b->count);
}

/* Read passes until one yields nothing, trying again after a NULL that
 * came with a refused request; the transcript of every entry.  Checks the
 * record's address and errno after a failed read. */
static char *read_everything(struct sweep *sweep)
{
    char *entries = test_printf("%s", "");
    const tarvel_entry *record = NULL;
    int retries = 0;
    int pass_gave_entries = 1;
    for (;;) {
        size_t failed_before = alloc_track_failures();
        errno = 0;
        const tarvel_entry *got = next_entry();
        int read_errno = errno;
        int refused = alloc_track_failures() > failed_before;
        if (got) {
            expect(!refused, "an entry came out though a request of the read was refused");
            if (!record)
                record = got;
            expect(got == record, "the record moved within a set");
            if (!expect(got->key != NULL, "an entry without a key"))
                return entries;
            entries = test_printf("%s%s", entries, transcript_record(got));
            pass_gave_entries = 1;
            continue;
        }
        if (refused) {
            /* The next call is to try again, and nothing is to be lost. */
            sweep->read_failures++;
            expect_int(read_errno, ENOMEM, "errno after a read failed for memory");
            alloc_track_fail_none();
            if (!expect(++retries <= 8, "NULL after NULL with nothing refused any more"))
                return entries;
            continue;
        }
        if (!pass_gave_entries)
            return entries;
        pass_gave_entries = 0;
    }
}

/* Open, read and close the set with nothing failed; returns the number of
 * requests and stores how many of them the reads made. */
static size_t read_cleanly(const struct set *set, const struct fds *fds, size_t *read_requests)
{
    struct sweep unused = {0};
    alloc_track_fail_none();
    alloc_track_reset_counters();
    expect_int(open_set(set->drop_ins, set->path), 1, "the open with nothing refused");
    size_t opening = alloc_track_requests();
    expect_str(read_everything(&unused), set->expected, "the entries read with nothing refused");
    size_t reading = alloc_track_requests() - opening;
    close_set();
    expect_int((long long)alloc_track_live_blocks(), 0, "blocks kept after the close");
    struct fds now;
    list_fds(&now);
    expect(same_fds(&now, fds), "descriptors kept after the close");
    alloc_track_forget_live_blocks();
    if (read_requests)
        *read_requests = reading;
    return alloc_track_requests();
}

/* Checks after an open that failed under the plan. */
static void check_failed_open(size_t failed_in_open, int open_errno, const struct fds *fds)
{
    alloc_track_fail_none();
    expect(failed_in_open > 0, "the open failed though nothing was refused");
    expect_int(open_errno, ENOMEM, "errno after an open failed for memory");
    expect_int((long long)alloc_track_live_blocks(), 0, "a failed open kept memory");
    struct fds now;
    list_fds(&now);
    expect(same_fds(&now, fds), "a failed open kept a descriptor");
    expect(next_entry() == NULL, "a failed open left a set to read");
    close_set();
}

/* One run under the plan; 0 when it failed no request. */
static int run(const struct set *set, enum plan how, size_t n, struct sweep *sweep)
{
    snprintf(run_name, sizeof run_name, "%s %zu",
             how == fail_one ? "failing only request" : "failing every request from", n);
    struct fds fds;
    list_fds(&fds);
    alloc_track_reset_counters();
    if (how == fail_one)
        alloc_track_fail_only(n);
    else
        alloc_track_fail_from(n);
    errno = 0;
    int opened = open_set(set->drop_ins, set->path);
    int open_errno = errno;
    size_t failed_in_open = alloc_track_failures();
    if (!opened) {
        sweep->runs_with_failed_open++;
        check_failed_open(failed_in_open, open_errno, &fds);
    } else {
        expect_int((long long)failed_in_open, 0, "the open succeeded though a request was refused");
        expect_str(read_everything(sweep), set->expected, "entries lost or changed");
        close_set();
        expect_int((long long)alloc_track_live_blocks(), 0, "blocks kept after the close");
        struct fds now;
        list_fds(&now);
        expect(same_fds(&now, &fds), "descriptors kept after the close");
        if (alloc_track_failures() > 0)
            sweep->failures_survived++;
    }
    int failed_any = alloc_track_failures() > 0;
    alloc_track_fail_none();
    expect(!alloc_track_overflowed(), "the block tracker overflowed");
    alloc_track_forget_live_blocks();
    if (failed_any) {
        sweep->runs++;
        /* The reader is usable again: a new open reads the set exactly. */
        snprintf(run_name, sizeof run_name, "the clean open after the run %s %zu",
                 how == fail_one ? "failing only request" : "failing every request from", n);
        read_cleanly(set, &fds, NULL);
    }
    return failed_any;
}

static void print_sweep(const char *name, const struct sweep *s)
{
    printf("  %s: %zu runs, %zu failed opens, %zu failed reads, %zu read through a failure\n",
           name, s->runs, s->runs_with_failed_open, s->read_failures, s->failures_survived);
}

static void sweep_set(const struct set *set)
{
    if (!CHECK(alloc_track_can_fail()))
        return;
    struct fds fds;
    list_fds(&fds);
    size_t read_requests;
    snprintf(run_name, sizeof run_name, "the clean run");
    size_t clean = read_cleanly(set, &fds, &read_requests);
    size_t logged;
    const struct alloc_request *log = alloc_track_log(&logged);
    char *points = test_printf("%s", "");
    for (size_t i = 0; i < logged; i++)
        points = test_printf("%s  %zu. %s\n", points, i + 1, describe(&log[i]));
    struct sweep only = {0};
    size_t n = 1;
    while (run(set, fail_one, n, &only))
        n++;
    if (!CHECK_INT(n, clean + 1))
        FAIL("the runs made a different number of requests");
    struct sweep onwards = {0};
    for (n = 1; run(set, fail_onwards, n, &onwards);)
        n++;
    CHECK_INT(only.runs, clean);
    /* Where reading makes requests, failing them one by one must reach a
     * read that fails. */
    if (read_requests > 0 && !CHECK(only.read_failures > 0))
        FAIL("no read was made to fail though reading makes %zu requests", read_requests);

    printf("%s%s: %zu allocation points (%zu of them in reads)\n%s", set->path,
           set->drop_ins ? " with drop-ins" : "", clean, read_requests, points);
    print_sweep("one at a time", &only);
    print_sweep("from N on", &onwards);
}

static void one_file(const void *arg)
{
    (void)arg;
    struct set set = {0,
                      test_write_text("one.conf", "# comment\ntop = 1\n[net]\nport = 80\n"
                                                  "name = \"quoted value\"\n[broken\n"
                                                  "after = 2\n[last]\nk v\n"),
                      NULL};
    static const struct test_entry expected[] = {{NULL, "top", "1"},
                                                 {"net", "port", "80"},
                                                 {"net", "name", "quoted value"},
                                                 {"net", "after", "2"},
                                                 {"last", "k", "v"},
                                                 {0}};
    set.expected = transcript_entries(expected);
    capture_stderr_begin();
    sweep_set(&set);
    capture_stderr_end();
}

/* Nine drop-ins make a file table grow that starts small; the names
 * beside them must be passed over on every run. */
static void drop_in_set(const void *arg)
{
    (void)arg;
    char *dir = test_mkdir("etc");
    struct set set = {1, test_write_text("etc/main.conf", "m = 0\n[main]\nmk = mv\n"), NULL};
    for (int i = 0; i < 9; i++)
        test_write_text(test_printf("etc/main_%d", i), test_printf("[d%d]\nk = %d\n", i, i));
    test_write_text("etc/main.conf.bak", "bak\n");
    test_write_text("etc/other_1", "other\n");
    test_mkdir("etc/main_dir");
    CHECK_INT(symlink("main.conf", test_printf("%s/main_link", dir)), 0);
    /* The drop-ins come in listing order. */
    static const struct test_entry main_entries[] = {{NULL, "m", "0"}, {"main", "mk", "mv"}, {0}};
    char *expected = transcript_entries(main_entries);
    size_t drop_ins = 0;
    DIR *listing = opendir(dir);
    if (!CHECK(listing != NULL))
        return;
    for (struct dirent *item; (item = readdir(listing)) != NULL;) {
        const char *name = item->d_name;
        if (strncmp(name, "main_", 5) != 0 || !strcmp(name, "main_dir") ||
            !strcmp(name, "main_link"))
            continue;
        struct test_entry entry[2] = {{test_printf("d%s", name + 5), "k", name + 5}, {0}};
        expected = test_printf("%s%s", expected, transcript_entries(entry));
        drop_ins++;
    }
    closedir(listing);
    CHECK_INT(drop_ins, 9);
    set.expected = expected;
    sweep_set(&set);
}

/* A path without "/" lists the current directory. */
static void drop_in_set_in_the_current_directory(const void *arg)
{
    (void)arg;
    test_write_text("app.conf", "[a]\nx = 1\n");
    test_write_text("app_local", "y = 2\n");
    static const struct test_entry expected[] = {{"a", "x", "1"}, {"a", "y", "2"}, {0}};
    int saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!CHECK(saved >= 0) || !CHECK_INT(chdir(test_dir()), 0))
        return;
    struct set set = {1, "app.conf", transcript_entries(expected)};
    sweep_set(&set);
    CHECK_INT(fchdir(saved), 0);
    close(saved);
}

struct measure {
    size_t requests, bytes, entries;
};

/* Write blocks copies of block to name and read it through, counting the
 * requests the reader makes. */
static struct measure measure(const char *name, const char *block, size_t size, size_t blocks)
{
    struct measure result = {0, 0, 0};
    char *file = test_path(name);
    int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (!CHECK(fd >= 0))
        return result;
    for (size_t i = 0; i < blocks; i++)
        CHECK(write(fd, block, size) == (ssize_t)size);
    CHECK_INT(close(fd), 0);
    alloc_track_reset_counters();
    CHECK_INT(open_set(0, file), 1);
    while (next_entry())
        result.entries++;
    close_set();
    CHECK_INT(alloc_track_live_blocks(), 0);
    unlink(file);
    result.requests = alloc_track_requests();
    result.bytes = alloc_track_bytes_requested();
    return result;
}

/* Reading allocates nothing per line: the requests are the same whatever
 * the size of the file and the length of its lines. */
static void allocations_do_not_grow_with_the_file(const void *arg)
{
    (void)arg;
    char *block = test_printf("%s", "");
    for (int i = 0; strlen(block) < 64 * 1024; i++)
        block = test_printf("%s[s%d]\nkey%d = \"value %d\"\nlong = %s\n", block, i, i, i,
                            test_repeat('x', (size_t)(i % 1500)));
    size_t size = strlen(block);
    struct measure small = measure("small.conf", block, size, 16);
    struct measure large = measure("large.conf", block, size, 256);
    CHECK_INT(large.entries, 16 * small.entries);
    CHECK_INT(large.requests, small.requests);
    CHECK_INT(large.bytes, small.bytes);
    printf("1 MiB: %zu requests, %zu bytes; 16 MiB: %zu requests, %zu bytes\n", small.requests,
           small.bytes, large.requests, large.bytes);
}

int main(int argc, char **argv)
{
    test_init(argc, argv);
    test_run("AllocSweep.OneFile", one_file, NULL);
    test_run("AllocSweep.DropInSet", drop_in_set, NULL);
    test_run("AllocSweep.DropInSetInTheCurrentDirectory", drop_in_set_in_the_current_directory,
             NULL);
    test_run("AllocSweep.AllocationsDoNotGrowWithTheFile", allocations_do_not_grow_with_the_file,
             NULL);
    return test_report();
}

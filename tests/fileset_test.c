/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/* Opening and closing sets, and the order in which calls may come. */
#define _XOPEN_SOURCE 700

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testlib.h"

static void missing_file_fails(const void *arg)
{
    (void)arg;
    CHECK_INT(tarvel_opencfg(test_path("missing.conf")), 0);
    CHECK(tarvel_getcfg() == NULL);
    CHECK_INT(tarvel_opencfg(NULL), 0);
    if (!CHECK_INT(tarvel_opencfg(test_write_text("a.conf", "k = v\n")), 1))
        return;
    CHECK_STR(transcript_pass(), "null \"k\" \"v\"\n");
}

static void open_while_open_fails(const void *arg)
{
    (void)arg;
    char *first = test_write_text("first.conf", "[one]\na\nb\n");
    char *second = test_write_text("second.conf", "c\n");
    if (!CHECK_INT(tarvel_opencfg(first), 1))
        return;
    tarvel_entry *record = tarvel_getcfg();
    if (!CHECK(record != NULL))
        return;
    CHECK_STR(transcript_record(record), "\"one\" \"a\" null\n");
    CHECK_INT(tarvel_opencfg(second), 0);
    CHECK_INT(tarvel_opencfg(test_path("missing")), 0);
    CHECK_STR(transcript_pass(), "\"one\" \"b\" null\n");
}

static void descriptor_is_cloexec(const void *arg)
{
    (void)arg;
    struct test_fd before[64], during[64], after[64];
    int before_count = test_list_fds(before, 64);
    if (!CHECK(before_count >= 0 && before_count < 63))
        return;
    if (!CHECK_INT(tarvel_opencfg(test_write_text("a.conf", "k\n")), 1))
        return;
    int during_count = test_list_fds(during, 64);
    if (!CHECK_INT(during_count, before_count + 1))
        return;
    for (int i = 0; i < during_count; i++)
        if (!test_fd_listed(before, before_count, during[i]) && !during[i].cloexec)
            FAIL("descriptor %d is not close-on-exec", during[i].fd);
    tarvel_closecfg();
    int after_count = test_list_fds(after, 64);
    CHECK(test_same_fds(after, after_count, before, before_count));
}

static void close_is_safe(const void *arg)
{
    (void)arg;
    tarvel_closecfg();
    tarvel_closecfg();
    CHECK_INT(tarvel_opencfg(test_path("missing")), 0);
    tarvel_closecfg();
    if (!CHECK_INT(tarvel_opencfg(test_write_text("a.conf", "k\n")), 1))
        return;
    tarvel_closecfg();
    tarvel_closecfg();
    CHECK(tarvel_getcfg() == NULL);
    if (!CHECK_INT(tarvel_opencfg(test_path("a.conf")), 1))
        return;
    CHECK_STR(transcript_pass(), "null \"k\" null\n");
}

static void new_set_starts_fresh(const void *arg)
{
    (void)arg;
    if (!CHECK_INT(tarvel_opencfg(test_write_text("a.conf", "[sa]\na1\na2\n")), 1))
        return;
    CHECK(tarvel_getcfg() != NULL);
    tarvel_closecfg();
    if (!CHECK_INT(tarvel_opencfg(test_write_text("b.conf", "b1\n[sb]\nb2\n")), 1))
        return;
    CHECK_STR(transcript_pass(), "null \"b1\" null\n\"sb\" \"b2\" null\n");
    tarvel_closecfg();
    if (!CHECK_INT(tarvel_opencfg(test_path("a.conf")), 1))
        return;
    CHECK_STR(transcript_pass(), "\"sa\" \"a1\" null\n\"sa\" \"a2\" null\n");
}

static void directory_as_the_file(const void *arg)
{
    (void)arg;
    if (!CHECK_INT(tarvel_opencfg(test_mkdir("d.conf")), 1))
        return;
    CHECK(tarvel_getcfg() == NULL);
    CHECK(tarvel_getcfg() == NULL);
}

/* A file whose size at the open says less than it holds when it is read:
 * one that grows after the open, or one of size 0 with content (as files
 * under /proc are).  The read buffer is sized from the size at the open,
 * but never below a line: every entry comes, whole.  The file grows before
 * the first read, which fills the buffer. */
struct growing_case {
    const char *name;
    const char *at_the_open;
    size_t value_size; /* of the entry i: i % value_size bytes (below 507) */
};

static const struct growing_case growing_cases[] = {
    {"EmptyAtTheOpen", "", 61},
    {"OneLineAtTheOpen", "a\n", 61},
    {"LinesOfUpTo510Bytes", "a\n", 507},
};

static void file_that_grows(const void *arg)
{
    const struct growing_case *c = arg;
    char *path = test_write_text("grows.conf", c->at_the_open);
    if (!CHECK_INT(tarvel_opencfg(path), 1))
        return;
    FILE *file = fopen(path, "a");
    if (!CHECK(file != NULL))
        return;
    char *expected = c->at_the_open[0] ? "null \"a\" null\n" : "";
    for (int i = 0; i < 600; i++) {
        size_t size = (size_t)i % c->value_size;
        fprintf(file, "k%d=%s\n", i % 10, test_repeat('v', size));
        expected = test_printf(size ? "%snull \"k%d\" \"%s\"\n" : "%snull \"k%d\" null\n", expected,
                               i % 10, test_repeat('v', size));
    }
    if (!CHECK_INT(fclose(file), 0))
        return;
    CHECK_STR(transcript_pass(), expected);
}

/* A main file that is not a regular file: a pipe (as /dev/fd/N names
 * standard input) or a FIFO, with lines of up to 510 bytes.  Its buffer is
 * of no size known at the open, but never below a line: every entry comes,
 * whole. */
struct stream_case {
    const char *name;
    int fifo; /* else a pipe, opened as /dev/fd/N */
};

static const struct stream_case stream_cases[] = {
    {"Pipe", 0},
    {"Fifo", 1},
};

/* The reader of a stream took longer than the case allows: say so and end
 * the program (a blocked read() or open() would otherwise wait for
 * CTest's timeout). */
static void stream_timed_out(int signal_number)
{
    (void)signal_number;
    static const char message[] = "MainFileThatIsAStream: the library took over 20 s to read the stream\n";
    if (write(STDOUT_FILENO, message, sizeof message - 1) < 0) {
        /* the program ends as it fails in either case */
    }
    _exit(1);
}

static void main_file_that_is_a_stream(const void *arg)
{
    const struct stream_case *c = arg;
    char *text = test_printf("a=1\nk=%s\nl=%s\nb=2\n", test_repeat('v', 300), test_repeat('w', 507));
    char *path = test_path("stream.conf");
    int ends[2] = {-1, -1};
    if (c->fifo ? !CHECK_INT(mkfifo(path, 0644), 0) : !CHECK_INT(pipe(ends), 0))
        return;
    if (!c->fifo)
        path = test_printf("/dev/fd/%d", ends[0]);
    fflush(stdout);
    pid_t writer = fork();
    if (writer == 0) {
        /* The open of a FIFO waits for a reader: not beyond the case's time. */
        alarm(20);
        int fd = c->fifo ? open(path, O_WRONLY) : ends[1];
        size_t size = strlen(text);
        _exit(fd >= 0 && write(fd, text, size) == (ssize_t)size ? 0 : 1);
    }
    if (!c->fifo)
        close(ends[1]);
    struct sigaction action, saved;
    memset(&action, 0, sizeof action);
    action.sa_handler = stream_timed_out;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &saved);
    alarm(20);
    int opened = tarvel_opencfg(path);
    int error = errno;
    char *entries = opened ? transcript_pass() : "";
    alarm(0);
    sigaction(SIGALRM, &saved, NULL);
    tarvel_closecfg();
    if (!c->fifo)
        close(ends[0]);
    /* A writer whose FIFO was never opened for reading waits in its open(). */
    if (!opened && writer > 0)
        kill(writer, SIGKILL);
    int status = 0;
    if (CHECK(writer > 0) && CHECK_INT(waitpid(writer, &status, 0), writer) && opened)
        CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (!opened) {
        FAIL("the open of the %s failed: %s", c->fifo ? "FIFO" : "pipe", strerror(error));
        return;
    }
    CHECK_STR(entries, test_printf("null \"a\" \"1\"\nnull \"k\" \"%s\"\nnull \"l\" \"%s\"\nnull \"b\" \"2\"\n",
                                   test_repeat('v', 300), test_repeat('w', 507)));
}

int main(int argc, char **argv)
{
    test_init(argc, argv);
    test_run("FileSet.MissingFileFailsAndLeavesTheReaderClosed", missing_file_fails, NULL);
    test_run("FileSet.OpenWhileOpenFailsAndTheFirstSetReadsOn", open_while_open_fails, NULL);
    test_run("FileSet.DescriptorIsCloseOnExecAndClosedByTheClose", descriptor_is_cloexec, NULL);
    test_run("FileSet.CloseIsSafeInAnyState", close_is_safe, NULL);
    test_run("FileSet.NewSetStartsFreshAfterACloseMidFile", new_set_starts_fresh, NULL);
    test_run("FileSet.DirectoryAsTheFileOpensAndYieldsNothing", directory_as_the_file, NULL);
    for (size_t i = 0; i < sizeof growing_cases / sizeof growing_cases[0]; i++)
        test_run(test_printf("FileThatGrowsAfterTheOpen.%s", growing_cases[i].name),
                 file_that_grows, &growing_cases[i]);
    for (size_t i = 0; i < sizeof stream_cases / sizeof stream_cases[0]; i++)
        test_run(test_printf("MainFileThatIsAStream.%s", stream_cases[i].name),
                 main_file_that_is_a_stream, &stream_cases[i]);
    return test_report();
}

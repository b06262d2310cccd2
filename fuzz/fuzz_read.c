/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Fuzz target: reads that come back short or interrupted.  The input is a
 * line of read steps followed by the contents of a main file and up to
 * three drop-ins, separated by lines of "%%":
 *
 *     <steps>\n<m.conf>\n%%\n<m_0>\n%%\n<m_1>\n%%\n<m_2>
 *
 * The main file is a pipe (m.conf, a link to the read end), the drop-ins
 * are regular files, and the set is opened with its drop-ins and read
 * through every pass.  Each read() the library makes takes the next step
 * (syscall_fail.c's read() stands in front of the C library's): a byte
 * whose low three bits are 0 fails the call with EINTR, one below 0x80
 * lets at most that many bytes through, a higher one (b - 0x7f) * 512;
 * once the steps run out, reads go through whole.  Every call is checked
 * against the reference reader, errno must stay as it was while entries
 * come, and the close must leave no block and no descriptor behind.
 */
#define _GNU_SOURCE 1
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "syscall_fail.h"

enum {
    max_drop_ins = 3,
    max_files = max_drop_ins + 1,
    /* Within the 64 KiB a pipe holds, so that it is written before the open. */
    max_pipe_bytes = 60000,
};

static const char separator[] = "\n%%\n";

static struct {
    char *set_dir;
    char *main_path;
    const unsigned char *steps;
    size_t step_count;
    size_t next_step;
    int planned; /* reads take the steps only within the library's calls */
} run;

/* syscall_fail.c's read() hands every call here. */
static ssize_t planned_read(int fd, void *buffer, size_t size, ssize_t (*real)(int, void *, size_t))
{
    if (!run.planned || run.next_step >= run.step_count)
        return real(fd, buffer, size);
    unsigned char step = run.steps[run.next_step++];
    if ((step & 7) == 0) {
        errno = EINTR;
        return -1;
    }
    size_t most = step < 0x80 ? step : (size_t)(step - 0x7f) * 512;
    return real(fd, buffer, size < most ? size : most);
}

static char *in_set(const char *name)
{
    return harness_join(run.set_dir, name);
}

static void remove_in_set(const char *name)
{
    char *path = in_set(name);
    if (unlink(path) != 0 && errno != ENOENT)
        harness_fail("cannot remove %s: %s", path, strerror(errno));
    free(path);
}

static void set_up(void)
{
    if (run.set_dir)
        return;
    run.set_dir = harness_join(harness_dir(), "set");
    harness_make_dir(run.set_dir);
    run.main_path = in_set("m.conf");
    fail_read_hook = planned_read;
}

/* The offset of the first separator in bytes[start, size), or size. */
static size_t find_separator(const char *bytes, size_t start, size_t size)
{
    const size_t length = sizeof separator - 1;
    for (size_t i = start; i + length <= size; i++)
        if (memcmp(bytes + i, separator, length) == 0)
            return i;
    return size;
}

/* The parts of files: the main file's bytes, then the drop-ins'. */
static size_t split_files(const char *files, size_t size, struct model_file *parts)
{
    size_t count = 0, start = 0;
    for (;;) {
        size_t end = find_separator(files, start, size);
        if (end == size || count + 1 == max_files) {
            parts[count++] = (struct model_file){files + start, size - start};
            return count;
        }
        parts[count++] = (struct model_file){files + start, end - start};
        start = end + sizeof separator - 1;
    }
}

/* The set as the library lists it: m.conf, then m_N in listing order. */
static size_t list_set(const struct model_file *parts, size_t count, struct model_file *set)
{
    size_t listed = 0;
    set[listed++] = parts[0];
    DIR *dir = opendir(run.set_dir);
    harness_check(dir != NULL, "cannot list the set's directory");
    for (struct dirent *item; (item = readdir(dir)) != NULL;) {
        if (strncmp(item->d_name, "m_", 2) != 0)
            continue;
        unsigned long slot = strtoul(item->d_name + 2, NULL, 10);
        harness_check(slot + 1 < count, "a drop-in that was not written");
        set[listed++] = parts[slot + 1];
    }
    closedir(dir);
    return listed;
}

/* The main file: a pipe holding its bytes, m.conf a link to its read end.
 * The write end stays open until the library has opened the pipe. */
static void make_main_pipe(const struct model_file *main, int ends[2])
{
    harness_check(pipe(ends) == 0, "cannot make a pipe");
    for (size_t done = 0; done < main->size;) {
        ssize_t n = write(ends[1], main->bytes + done, main->size - done);
        harness_check(n > 0, "cannot write the pipe");
        done += (size_t)n;
    }
    char target[32];
    snprintf(target, sizeof target, "/dev/fd/%d", ends[0]);
    remove_in_set("m.conf");
    if (symlink(target, run.main_path) != 0)
        harness_fail("cannot make %s: %s", run.main_path, strerror(errno));
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *input = (const char *)data;
    set_up();
    harness_begin_input();
    harness_close();

    const char *newline = size ? memchr(input, '\n', size) : NULL;
    size_t line = newline ? (size_t)(newline - input) : size;
    run.steps = data;
    run.step_count = line;
    run.next_step = 0;
    struct model_file parts[max_files];
    size_t count = newline ? split_files(newline + 1, size - line - 1, parts) : split_files("", 0, parts);
    if (parts[0].size > max_pipe_bytes)
        parts[0].size = max_pipe_bytes;
    for (size_t i = 0; i < max_drop_ins; i++) {
        char name[8];
        snprintf(name, sizeof name, "m_%zu", i);
        if (i + 1 < count) {
            char *path = in_set(name);
            harness_write_file(path, parts[i + 1].bytes, parts[i + 1].size);
            free(path);
        } else {
            remove_in_set(name);
        }
    }
    struct model_file set[max_files];
    size_t listed = list_set(parts, count, set);
    struct harness_fds descriptors;
    harness_list_fds(&descriptors);

    int ends[2];
    make_main_pipe(&parts[0], ends);
    run.planned = 1;
    int opened = harness_open(1, run.main_path);
    run.planned = 0;
    close(ends[1]);
    close(ends[0]);
    harness_check_silent("the open");
    harness_check(opened == 1, "the open of a pipe with drop-ins failed");

    struct model_reader *reference = model_new(set, listed);
    harness_read_to_the_end(reference, &descriptors, &run.planned);
    model_free(reference);
    harness_end_input();
    return 0;
}

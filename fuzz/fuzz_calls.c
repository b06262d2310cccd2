/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Fuzz target: sequences of calls over real files.  The input is a line
 * of operations followed by the contents of a main file and up to eight
 * drop-ins, separated by lines of "%%":
 *
 *     odgGgcm...\n<m.conf>\n%%\n<m_0>\n%%\n<m_1>...
 *
 * Operations (any other byte picks one by its value): o opens m.conf
 * alone, d opens it with its drop-ins, g reads once, G reads up to 16
 * times, c closes, m opens a missing file, x opens a file whose name holds
 * no ".conf" with drop-ins, D opens a directory (dir.conf) with its
 * drop-in.  They come in any order: reads with nothing open, opens while
 * a set is open, closes twice.  Every call is checked against the
 * reference reader; a failed open must leave an open set untouched (its
 * last record included) and a closed reader holding nothing; every close
 * must release every block and descriptor.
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

enum { max_drop_ins = 8, max_operations = 256, max_files = max_drop_ins + 1 };

static const char separator[] = "\n%%\n";
static const char dir_drop_in[] = "[dir]\nd = 1\n";

/* The state of the run of one input. */
static struct {
    char *set_dir;
    struct model_file contents[max_files]; /* m.conf, m_0 .. m_7 */
    size_t content_count;
    struct model_file listing[max_files];  /* m.conf and its drop-ins */
    size_t listing_count;
    struct model_file set_files[max_files];
    struct model_reader *set;              /* the reference of the open set */
    struct harness_fds descriptors;
    struct harness_snapshot last;
    const tarvel_entry *record;
    int missing_with_drop_ins;
} calls;

static char *in_set(const char *name)
{
    return harness_join(calls.set_dir, name);
}

/* Write a file of the set's directory. */
static void write_in_set(const char *name, const char *bytes, size_t size)
{
    char *path = in_set(name);
    harness_write_file(path, bytes, size);
    free(path);
}

/* The names that stay the same for every input. */
static void set_up(void)
{
    if (calls.set_dir)
        return;
    calls.set_dir = harness_join(harness_dir(), "set");
    harness_make_dir(calls.set_dir);
    write_in_set("m.conf.bak", "bak = 1\n", 8);
    write_in_set("other_1", "other = 1\n", 10);
    write_in_set("plain", "plain = 1\n", 10);
    write_in_set("dir_1", dir_drop_in, strlen(dir_drop_in));
    const char *dirs[] = {"m_dir", "dir.conf"};
    for (int i = 0; i < 2; i++) {
        char *path = in_set(dirs[i]);
        harness_make_dir(path);
        free(path);
    }
    char *link = in_set("m_link");
    if (symlink("m.conf", link) != 0 && errno != EEXIST)
        harness_fail("cannot make %s: %s", link, strerror(errno));
    free(link);
}

static char pick(char operation)
{
    static const char operations[] = "odgGcmxD";
    for (const char *known = operations; *known; known++)
        if (operation == *known)
            return operation;
    return operations[(unsigned char)operation % 8];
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

/* m.conf and m_0 .. m_7 from the input; drop-ins beyond its parts go. */
static void write_files(const char *files, size_t size)
{
    calls.content_count = 0;
    size_t start = 0;
    for (;;) {
        size_t end = find_separator(files, start, size);
        struct model_file *part = &calls.contents[calls.content_count++];
        if (end == size || calls.content_count == max_files) {
            *part = (struct model_file){files + start, size - start};
            break;
        }
        *part = (struct model_file){files + start, end - start};
        start = end + sizeof separator - 1;
    }
    write_in_set("m.conf", calls.contents[0].bytes, calls.contents[0].size);
    for (size_t i = 0; i < max_drop_ins; i++) {
        char name[16];
        snprintf(name, sizeof name, "m_%zu", i);
        if (i + 1 < calls.content_count) {
            write_in_set(name, calls.contents[i + 1].bytes, calls.contents[i + 1].size);
            continue;
        }
        char *path = in_set(name);
        if (unlink(path) != 0 && errno != ENOENT)
            harness_fail("cannot remove %s", path);
        free(path);
    }
    calls.listing_count = 0;
}

/* m.conf, then the regular files named m_... in listing order. */
static void list_drop_in_set(void)
{
    if (calls.listing_count)
        return;
    calls.listing[calls.listing_count++] = calls.contents[0];
    DIR *dir = opendir(calls.set_dir);
    harness_check(dir != NULL, "cannot list the set's directory");
    for (struct dirent *item; (item = readdir(dir)) != NULL;) {
        struct stat status;
        if (strncmp(item->d_name, "m_", 2) != 0 ||
            fstatat(dirfd(dir), item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        unsigned long slot = strtoul(item->d_name + 2, NULL, 10);
        harness_check(slot + 1 < calls.content_count, "a drop-in that was not written");
        calls.listing[calls.listing_count++] = calls.contents[slot + 1];
    }
    closedir(dir);
}

static void forget_set(void)
{
    model_free(calls.set);
    calls.set = NULL;
    harness_snapshot_clear(&calls.last);
    calls.record = NULL;
}

static void open_set(int drop_ins, const char *name, int opens, const struct model_file *files,
                     size_t count)
{
    if (calls.set)
        harness_check_messages(calls.set);
    char *path = in_set(name);
    int result = harness_open(drop_ins, path);
    harness_check_silent("an open");
    if (calls.set) {
        harness_check(result == 0, "an open succeeded while a set was open");
        harness_check_unchanged(&calls.last, "the next read: a failed open changed it");
    } else if (opens) {
        if (result != 1)
            harness_fail("the open of %s failed", path);
        memcpy(calls.set_files, files, count * sizeof files[0]);
        calls.set = model_new(calls.set_files, count);
    } else {
        if (result != 0)
            harness_fail("the open of %s succeeded", path);
        harness_check_nothing_held(&calls.descriptors, "a failed open");
    }
    free(path);
}

/* One read; 1 when it gave an entry. */
static int read_once(void)
{
    harness_check_unchanged(&calls.last, "the next read");
    const struct model_entry *want = calls.set ? model_next(calls.set) : NULL;
    const tarvel_entry *got = harness_next();
    harness_check_entry(got, want, "read");
    if (!got) {
        if (calls.set)
            harness_check_messages(calls.set);
        else
            harness_check_silent("a read with nothing open");
    }
    harness_snapshot(&calls.last, got);
    if (!calls.set) {
        harness_check_nothing_held(&calls.descriptors, "a read with nothing open");
        return 0;
    }
    if (got) {
        harness_check(!calls.record || got == calls.record, "the record moved within the set");
        calls.record = got;
    }
    return got != NULL;
}

static void close_set(void)
{
    harness_close();
    if (calls.set)
        harness_check_messages(calls.set);
    harness_check_silent("a close");
    forget_set();
    harness_check_nothing_held(&calls.descriptors, "the close");
}

static void run_operation(char operation)
{
    static const struct model_file dir_set[] = {{"", 0}, {dir_drop_in, sizeof dir_drop_in - 1}};
    switch (pick(operation)) {
    case 'o':
        open_set(0, "m.conf", 1, calls.contents, 1);
        break;
    case 'd':
        list_drop_in_set();
        open_set(1, "m.conf", 1, calls.listing, calls.listing_count);
        break;
    case 'm':
        calls.missing_with_drop_ins = !calls.missing_with_drop_ins;
        open_set(calls.missing_with_drop_ins, "missing.conf", 0, NULL, 0);
        break;
    case 'x':
        open_set(1, "plain", 0, NULL, 0);
        break;
    case 'D':
        open_set(1, "dir.conf", 1, dir_set, 2);
        break;
    case 'g':
        read_once();
        break;
    case 'G':
        for (int i = 0; i < 16 && read_once(); i++) {
        }
        break;
    default:
        close_set();
    }
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *input = (const char *)data;
    set_up();
    harness_begin_input();
    harness_close();
    forget_set();
    calls.missing_with_drop_ins = 0;

    const char *newline = size ? memchr(input, '\n', size) : NULL;
    size_t line = newline ? (size_t)(newline - input) : size;
    size_t operations = line < max_operations ? line : max_operations;
    if (newline)
        write_files(newline + 1, size - line - 1);
    else
        write_files("", 0);
    harness_list_fds(&calls.descriptors);

    for (size_t i = 0; i < operations; i++)
        run_operation(input[i]);
    close_set();
    harness_end_input();
    return 0;
}

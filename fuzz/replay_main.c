/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Feeds files to a fuzz target's LLVMFuzzerTestOneInput, for the seed
 * corpus and the kept crashes to run as ordinary tests on every
 * architecture, compiler and C library.  Arguments are files or
 * directories (their files are taken in name order, hidden ones left out).
 * A failed check in the target aborts the run.
 */
#define _GNU_SOURCE 1
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"

static size_t replayed;

static void *need(void *block)
{
    if (!block) {
        fputs("replay: out of memory\n", stderr);
        exit(2);
    }
    return block;
}

/* The whole file, or exit. */
static char *slurp(const char *path, size_t *size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        fprintf(stderr, "replay: cannot read %s\n", path);
        exit(2);
    }
    char *bytes = need(malloc((size_t)status.st_size + 1));
    size_t done = 0;
    for (ssize_t n; (n = read(fd, bytes + done, (size_t)status.st_size - done)) > 0;)
        done += (size_t)n;
    close(fd);
    if (done != (size_t)status.st_size) {
        fprintf(stderr, "replay: cannot read %s\n", path);
        exit(2);
    }
    *size = done;
    return bytes;
}

static void replay_file(const char *path)
{
    size_t size;
    char *bytes = slurp(path, &size);
    printf("%s\n", path);
    fflush(stdout);
    LLVMFuzzerTestOneInput((const uint8_t *)bytes, size);
    free(bytes);
    replayed++;
}

static int by_name(const void *a, const void *b)
{
    return strcmp(*(char *const *)a, *(char *const *)b);
}

static void replay_dir(const char *path)
{
    DIR *dir = opendir(path);
    if (!dir) {
        fprintf(stderr, "replay: cannot list %s\n", path);
        exit(2);
    }
    char **names = NULL;
    size_t count = 0;
    for (struct dirent *item; (item = readdir(dir)) != NULL;) {
        if (item->d_name[0] == '.')
            continue;
        names = need(realloc(names, (count + 1) * sizeof *names));
        size_t length = strlen(path) + strlen(item->d_name) + 2;
        names[count] = need(malloc(length));
        snprintf(names[count++], length, "%s/%s", path, item->d_name);
    }
    closedir(dir);
    if (count)
        qsort(names, count, sizeof *names, by_name);
    for (size_t i = 0; i < count; i++) {
        replay_file(names[i]);
        free(names[i]);
    }
    free(names);
}

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        struct stat status;
        if (stat(argv[i], &status) != 0) {
            fprintf(stderr, "replay: cannot find %s\n", argv[i]);
            return 2;
        }
        if (S_ISDIR(status.st_mode))
            replay_dir(argv[i]);
        else
            replay_file(argv[i]);
    }
    printf("replayed %zu inputs (heap blocks %s)\n", replayed,
           alloc_track_can_track() ? "tracked" : "not tracked in this build");
    return replayed > 0 ? 0 : 1;
}

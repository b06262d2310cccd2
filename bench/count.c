/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * tarvel-count - the readers of the benchmark, each on each input once,
 * for counting instructions under qemu-user with bench/qemu_count.c.  A C
 * program, so that it builds for every C library of a target (musl has no
 * C++ library here); its readers are those of bench/bench.cpp, loop for
 * loop, and read the inputs that tarvel-bench --manifest made.
 *
 *     tarvel-count DIR MANIFEST TSV
 *     tarvel-count --first READER FILE
 *
 * Enters DIR, runs every reader on the first and last input to warm up
 * (the first call of each function through the loader is no part of a
 * measurement), then each reader on each input between the two marks of
 * the plugin, and writes one row per measurement to TSV: input, kind,
 * reader, bytes, entries.  The plugin writes the counts in the same order.
 * Built without libinih (TARVEL_COUNT_INIH undefined), that reader is left
 * out.  GKeyFile is not built for the targets and is left out.
 *
 * With --first, READER reads FILE as the first file of the process: the
 * one measurement between the marks comes before the program has made a
 * call of its own into the C library (no allocation, no stream, no
 * warm-up), and its entries and checksum are printed after it.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifdef TARVEL_COUNT_INIH
#include <ini.h>
#endif

#include "tarvel.h"

/* The descriptors whose close() the plugin takes as its marks. */
#define MARK_ZERO 0x7a11ed00
#define MARK_DUMP 0x7a11ed01

struct input {
    char *name, *kind, *main, *dir, *prefix;
    unsigned long long bytes;
    long long expected;
    char **files;
    size_t file_count;
};

struct outcome {
    uint64_t entries;
    uint64_t checksum;
};

static void die(const char *what, const char *detail)
{
    fprintf(stderr, "tarvel-count: %s: %s\n", what, detail);
    exit(1);
}

static void take(uint64_t *sum, const char *text)
{
    if (!text) {
        *sum = *sum * 31 + 1;
        return;
    }
    size_t length = strlen(text);
    *sum = *sum * 31 + length + (unsigned char)text[0];
}

static void take_length(uint64_t *sum, const char *text, size_t length)
{
    *sum = *sum * 31 + length + (length ? (unsigned char)text[0] : 0);
}

static int is_drop_ins(const struct input *input)
{
    return strcmp(input->kind, "drop-ins") == 0;
}

static struct outcome run_tarvel(const struct input *input)
{
    struct outcome out = {0, 0};
    int opened = is_drop_ins(input) ? tarvel_opendyncfg(input->main) : tarvel_opencfg(input->main);
    if (!opened)
        die("libtarvel cannot open", input->main);
    const tarvel_entry *e;
    while ((e = tarvel_getcfg())) {
        take(&out.checksum, e->section);
        take(&out.checksum, e->key);
        take(&out.checksum, e->value);
        out.entries++;
    }
    tarvel_closecfg();
    return out;
}

static void fgets_file(const char *path, struct outcome *out)
{
    FILE *stream = fopen(path, "re");
    if (!stream)
        die("cannot open", path);
    char line[512];
    while (fgets_unlocked(line, 511, stream)) {
        take(&out->checksum, line);
        out->entries++;
    }
    fclose(stream);
}

/* The floor: for a drop-in set it lists the directory, keeps the names
 * with the prefix and opens each by its path. */
static struct outcome run_fgets(const struct input *input)
{
    struct outcome out = {0, 0};
    fgets_file(input->main, &out);
    if (!is_drop_ins(input))
        return out;
    DIR *listing = opendir(input->dir);
    if (!listing)
        die("cannot list", input->dir);
    size_t prefix_length = strlen(input->prefix);
    char path[4096];
    struct dirent *item;
    while ((item = readdir(listing))) {
        if (strncmp(item->d_name, input->prefix, prefix_length) != 0)
            continue;
        snprintf(path, sizeof path, "%s/%s", input->dir, item->d_name);
        fgets_file(path, &out);
    }
    closedir(listing);
    return out;
}

static struct outcome run_fgets_names(const struct input *input)
{
    struct outcome out = {0, 0};
    for (size_t i = 0; i < input->file_count; i++)
        fgets_file(input->files[i], &out);
    return out;
}

static struct outcome run_memchr(const struct input *input)
{
    static char buffer[1 << 16];
    struct outcome out = {0, 0};
    for (size_t i = 0; i < input->file_count; i++) {
        int fd = open(input->files[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            die("cannot open", input->files[i]);
        size_t carried = 0;
        for (;;) {
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0)
                die("cannot read", input->files[i]);
            if (got == 0)
                break;
            char *at = buffer;
            char *end = buffer + got;
            char *newline;
            while ((newline = memchr(at, '\n', (size_t)(end - at)))) {
                take_length(&out.checksum, at, carried + (size_t)(newline - at));
                out.entries++;
                carried = 0;
                at = newline + 1;
            }
            carried += (size_t)(end - at);
        }
        if (carried) {
            take_length(&out.checksum, buffer, carried);
            out.entries++;
        }
        close(fd);
    }
    return out;
}

#ifdef TARVEL_COUNT_INIH
static int inih_entry(void *user, const char *section, const char *name, const char *value)
{
    struct outcome *out = user;
    take(&out->checksum, section);
    take(&out->checksum, name);
    take(&out->checksum, value);
    out->entries++;
    return 1;
}

static struct outcome run_inih(const struct input *input)
{
    struct outcome out = {0, 0};
    for (size_t i = 0; i < input->file_count; i++)
        if (ini_parse(input->files[i], inih_entry, &out) < 0)
            die("libinih cannot open", input->files[i]);
    return out;
}
#endif

struct reader {
    const char *name;
    struct outcome (*run)(const struct input *);
    int drop_ins_only;
};

static const struct reader readers[] = {
    {"libtarvel", run_tarvel, 0},
    {"fgets-511", run_fgets, 0},
    {"fgets-511-names-given", run_fgets_names, 1},
    {"read+memchr", run_memchr, 0},
#ifdef TARVEL_COUNT_INIH
    {"libinih", run_inih, 0},
#endif
};
#define READER_COUNT (sizeof readers / sizeof readers[0])

static int runs_on(const struct reader *reader, const struct input *input)
{
    return !reader->drop_ins_only || is_drop_ins(input);
}

/* Split line at tabs into the fields of *input (the text is kept). */
static void parse_line(char *line, struct input *input)
{
    char *fields[7];
    line[strcspn(line, "\n")] = '\0';
    for (int i = 0; i < 7; i++) {
        fields[i] = strsep(&line, "\t");
        if (!fields[i])
            die("manifest line too short", fields[0] ? fields[0] : "");
    }
    input->name = fields[0];
    input->kind = fields[1];
    input->bytes = strtoull(fields[2], NULL, 10);
    input->expected = strtoll(fields[3], NULL, 10);
    input->main = fields[4];
    input->dir = fields[5];
    input->prefix = fields[6];
    input->files = NULL;
    input->file_count = 0;
    char *file;
    while ((file = strsep(&line, "\t"))) {
        char **grown = realloc(input->files, (input->file_count + 1) * sizeof *grown);
        if (!grown)
            die("out of memory", input->name);
        input->files = grown;
        input->files[input->file_count++] = file;
    }
}

static struct input *read_manifest(const char *path, size_t *count)
{
    FILE *manifest = fopen(path, "re");
    if (!manifest)
        die("cannot open", path);
    struct input *inputs = NULL;
    *count = 0;
    char *line = NULL;
    size_t size = 0;
    while (getline(&line, &size, manifest) > 0) {
        struct input *grown = realloc(inputs, (*count + 1) * sizeof *grown);
        if (!grown)
            die("out of memory", path);
        inputs = grown;
        parse_line(line, &inputs[(*count)++]);
        line = NULL;  /* the fields point into it */
        size = 0;
    }
    fclose(manifest);
    if (*count == 0)
        die("no inputs in", path);
    return inputs;
}

/* The same step before each measurement as in bench.cpp: give back what
 * earlier readers left scattered over the heap. */
static void settle_heap(void)
{
    void *volatile block = malloc(64 * 1024);
    free(block);
}

/* The measurement of --first: READER on the file at path, the first
 * thing the process does. */
static int first_file(const char *reader_name, char *path)
{
    struct input input = {path, "mixed", path, NULL, NULL, 0, -1, &path, 1};
    for (size_t r = 0; r < READER_COUNT; r++) {
        if (strcmp(readers[r].name, reader_name) != 0 || readers[r].drop_ins_only)
            continue;
        close(MARK_ZERO);
        struct outcome got = readers[r].run(&input);
        close(MARK_DUMP);
        printf("%llu\t%llu\n", (unsigned long long)got.entries, (unsigned long long)got.checksum);
        return 0;
    }
    die("no such reader", reader_name);
    return 2;
}

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "--first") == 0)
        return first_file(argv[2], argv[3]);
    if (argc != 4) {
        fprintf(stderr, "usage: tarvel-count DIR MANIFEST TSV\n");
        return 2;
    }
    FILE *tsv = fopen(argv[3], "we");
    if (!tsv)
        die("cannot create", argv[3]);
    size_t count;
    struct input *inputs = read_manifest(argv[2], &count);
    if (chdir(argv[1]) != 0)
        die("cannot enter", argv[1]);
    const struct input *warm[2] = {&inputs[0], &inputs[count - 1]};
    for (int w = 0; w < 2; w++)
        for (size_t r = 0; r < READER_COUNT; r++)
            if (runs_on(&readers[r], warm[w]))
                readers[r].run(warm[w]);
    for (size_t i = 0; i < count; i++) {
        for (size_t r = 0; r < READER_COUNT; r++) {
            if (!runs_on(&readers[r], &inputs[i]))
                continue;
            settle_heap();
            close(MARK_ZERO);
            struct outcome got = readers[r].run(&inputs[i]);
            close(MARK_DUMP);
            if (readers[r].run == run_tarvel && inputs[i].expected >= 0 &&
                got.entries != (uint64_t)inputs[i].expected)
                die("libtarvel gave a wrong number of entries", inputs[i].name);
            fprintf(tsv, "%s\t%s\t%s\t%llu\t%llu\t%llu\n", inputs[i].name, inputs[i].kind, readers[r].name,
                    inputs[i].bytes, (unsigned long long)got.entries, (unsigned long long)got.checksum);
        }
    }
    if (fclose(tsv) != 0)
        die("cannot write", argv[3]);
    return 0;
}

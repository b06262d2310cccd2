/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * A C program built against an installed libtarvel.  It writes a main file
 * and a drop-in file into the directory given as its argument, reads them
 * back as a one-file set and as a drop-in set, and checks every entry.
 * Built with -DEXPECTED_VERSION="x.y.z", the version that pkg-config or
 * the CMake package reports, it also checks the header's version macros.
 * Exits 0 when everything matches, 1 otherwise.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tarvel.h>

struct expected {
    const char *section;
    const char *key;
    const char *value;
};

static const char main_text[] =
    "# the main file\n"
    "verbose\n"
    "name = \"  two spaces  \"\n"
    "[net]\n"
    "port=80\n"
    "empty =\n"
    "say = \"\\\"hi\\\" C:\\dir\\\"\n";

static const char drop_in_text[] =
    "host example.org\r\n"
    "[log]\n"
    "level = debug\n";

static const struct expected main_entries[] = {
    {NULL, "verbose", NULL},
    {NULL, "name", "  two spaces  "},
    {"net", "port", "80"},
    {"net", "empty", NULL},
    {"net", "say", "\"hi\" C:\\dir\\"},
};

/* The drop-in's first entry falls under the main file's last section. */
static const struct expected drop_in_entries[] = {
    {"net", "host", "example.org"},
    {"log", "level", "debug"},
};

static int failures;

static void fail(const char *what, const char *detail)
{
    fprintf(stderr, "consumer-c: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    failures++;
}

static int same_text(const char *got, const char *want)
{
    if (!got || !want)
        return got == want;
    return strcmp(got, want) == 0;
}

static void write_file(const char *path, const char *text)
{
    FILE *file = fopen(path, "w");
    if (!file || fputs(text, file) == EOF || fclose(file) != 0) {
        fprintf(stderr, "consumer-c: cannot write %s\n", path);
        exit(1);
    }
}

/* Read one pass of the open set and compare it with want[0..count). */
static void check_pass(const char *set, const struct expected *want, size_t count)
{
    size_t n = 0;
    const tarvel_entry *first = NULL;
    const tarvel_entry *e;
    while ((e = tarvel_getcfg()) != NULL) {
        if (!first)
            first = e;
        else if (e != first)
            fail(set, "entries come through different records");
        if (n >= count) {
            fail(set, "more entries than expected");
            continue;
        }
        if (!same_text(e->section, want[n].section) || !same_text(e->key, want[n].key) ||
            !same_text(e->value, want[n].value)) {
            fprintf(stderr, "consumer-c: %s entry %zu: got [%s] %s = %s\n", set, n,
                    e->section ? e->section : "(null)", e->key, e->value ? e->value : "(null)");
            failures++;
        }
        n++;
    }
    if (n != count)
        fail(set, "fewer entries than expected");
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fputs("usage: consumer-c DIRECTORY\n", stderr);
        return 2;
    }
    char main_path[4096], drop_in_path[4096], other_path[4096];
    snprintf(main_path, sizeof main_path, "%s/consumer.conf", argv[1]);
    snprintf(drop_in_path, sizeof drop_in_path, "%s/consumer_local.conf", argv[1]);
    snprintf(other_path, sizeof other_path, "%s/consumer.conf.bak", argv[1]);
    write_file(main_path, main_text);
    write_file(drop_in_path, drop_in_text);
    write_file(other_path, "not = read\n");

    size_t main_count = sizeof main_entries / sizeof main_entries[0];
    size_t drop_in_count = sizeof drop_in_entries / sizeof drop_in_entries[0];

    if (!tarvel_opencfg(main_path)) {
        fail("tarvel_opencfg failed", main_path);
    } else {
        if (tarvel_opencfg(main_path))
            fail("a second tarvel_opencfg succeeded", NULL);
        check_pass("one-file set", main_entries, main_count);
        tarvel_closecfg();
    }

    if (!tarvel_opendyncfg(main_path)) {
        fail("tarvel_opendyncfg failed", main_path);
    } else {
        struct expected all[sizeof main_entries / sizeof main_entries[0] +
                            sizeof drop_in_entries / sizeof drop_in_entries[0]];
        memcpy(all, main_entries, sizeof main_entries);
        memcpy(all + main_count, drop_in_entries, sizeof drop_in_entries);
        check_pass("drop-in set", all, main_count + drop_in_count);
        tarvel_closecfg();
    }

    char version[64];
    snprintf(version, sizeof version, "%d.%d.%d", TARVEL_VERSION_MAJOR, TARVEL_VERSION_MINOR,
             TARVEL_VERSION_PATCH);
    if (strcmp(version, TARVEL_VERSION) != 0)
        fail("TARVEL_VERSION differs from MAJOR.MINOR.PATCH", TARVEL_VERSION);
    if (strcmp(TARVEL_VERSION, EXPECTED_VERSION) != 0)
        fail("TARVEL_VERSION differs from the installed package's version", EXPECTED_VERSION);

    if (failures)
        return 1;
    printf("consumer-c: %zu + %zu entries as expected, version %s\n", main_count, drop_in_count,
           TARVEL_VERSION);
    return 0;
}

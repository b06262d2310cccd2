/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * A host written to the record's plain types: a tarvel_entry pointer and
 * char pointers taken from it without casts, as existing hosts do.  Compiled
 * as C99 and, through plain_host.cpp, as C++, both with warnings as errors.
 */
#include "host.h"
#include "layout.h"

int main(int argc, char **argv)
{
    char path[4096];
    tarvel_entry *e;
    size_t count = 0;
    int failures = 0;

    if (argc != 2 || host_write_config(argv[1], "plain.conf", path, sizeof path) != 0) {
        fprintf(stderr, "usage: plain_host DIR (DIR writable)\n");
        return 2;
    }
    if (tarvel_opencfg(path) != 1) {
        fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    while ((e = tarvel_getcfg()) != NULL) {
        char *section = e->section;
        char *key = e->key;
        char *value = e->value;
        failures += host_check(count, section, key, value);
        count++;
    }
    tarvel_closecfg();
    return host_status(count, failures);
}

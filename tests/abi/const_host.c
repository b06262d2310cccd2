/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * A host that only reads through const: a const tarvel_entry pointer and
 * const char pointers, which the plain types must keep allowing.  Compiled
 * as C99 and, through const_host.cpp, as C++, both with warnings as errors.
 */
#include "host.h"
#include "layout.h"

/* Compare one entry, read through const, with the expected one; the number
 * of mismatches. */
static int check_entry(const tarvel_entry *e, size_t index)
{
    const char *section = e->section;
    const char *key = e->key;
    const char *value = e->value;
    return host_check(index, section, key, value);
}

int main(int argc, char **argv)
{
    char path[4096];
    const tarvel_entry *e;
    size_t count = 0;
    int failures = 0;

    if (argc != 2 || host_write_config(argv[1], "const.conf", path, sizeof path) != 0) {
        fprintf(stderr, "usage: const_host DIR (DIR writable)\n");
        return 2;
    }
    if (tarvel_opencfg(path) != 1) {
        fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    while ((e = tarvel_getcfg()) != NULL) {
        failures += check_entry(e, count);
        count++;
    }
    tarvel_closecfg();
    return host_status(count, failures);
}

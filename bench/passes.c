/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * tarvel-passes - what a host sees of a set, for comparing two builds of
 * the library (bench/differential.py): the result and errno of the open,
 * then three passes, each every entry (section, key and value, escaped as
 * bytes) up to the null that ends it with its errno, then the close.  The
 * library's own lines go to standard error as they come.
 *
 *     tarvel-passes file|set PATH
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "tarvel.h"

static void print_text(const char *text)
{
    if (!text) {
        fputs(" null", stdout);
        return;
    }
    fputs(" \"", stdout);
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        if (*p < 0x20 || *p >= 0x7f || *p == '"' || *p == '\\')
            printf("\\x%02x", *p);
        else
            putchar(*p);
    }
    putchar('"');
}

int main(int argc, char **argv)
{
    if (argc != 3 || (strcmp(argv[1], "file") != 0 && strcmp(argv[1], "set") != 0)) {
        fputs("usage: tarvel-passes file|set PATH\n", stderr);
        return 2;
    }
    errno = 0;
    int opened = strcmp(argv[1], "set") == 0 ? tarvel_opendyncfg(argv[2]) : tarvel_opencfg(argv[2]);
    printf("open %d errno %d\n", opened, errno);
    for (int pass = 0; pass < 3; pass++) {
        /* stdout and stderr in the order they came. */
        fflush(stdout);
        const tarvel_entry *e;
        errno = 0;
        while ((e = tarvel_getcfg())) {
            fputs("entry", stdout);
            print_text(e->section);
            print_text(e->key);
            print_text(e->value);
            putchar('\n');
            fflush(stdout);
            errno = 0;
        }
        printf("end of pass %d errno %d\n", pass, errno);
    }
    tarvel_closecfg();
    return fflush(stdout) != 0;
}

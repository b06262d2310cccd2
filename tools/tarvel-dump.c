/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * tarvel-dump: print every entry of a configuration file, one line each:
 *
 *     section key value
 *
 * Each text is printed in double quotes with C-style escapes (\" \\ \t \n
 * \r and \xHH for other control bytes and bytes of 0x80 and above); a
 * missing section or value is printed as null, so that it is told apart
 * from an empty text.  After a broken section header the reader goes on
 * with the next file; the lines behind the broken header come in the next
 * pass, so the tool reads passes until one yields nothing.
 */
#include <stdio.h>
#include <string.h>

#include "tarvel.h"

static void print_text(const char *text)
{
    if (!text) {
        fputs("null", stdout);
        return;
    }
    putchar('"');
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        switch (*p) {
        case '"': fputs("\\\"", stdout); break;
        case '\\': fputs("\\\\", stdout); break;
        case '\t': fputs("\\t", stdout); break;
        case '\n': fputs("\\n", stdout); break;
        case '\r': fputs("\\r", stdout); break;
        default:
            if (*p < 0x20 || *p >= 0x7f)
                printf("\\x%02x", *p);
            else
                putchar(*p);
        }
    }
    putchar('"');
}

static void usage(FILE *out)
{
    fputs("usage: tarvel-dump [-d|--drop-ins] FILE\n"
          "Print every entry of FILE as: section key value.\n"
          "  -d, --drop-ins  read FILE followed by its drop-in files\n", out);
}

int main(int argc, char **argv)
{
    int drop_ins = 0;
    const char *path = NULL;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-d") == 0 || strcmp(argv[i], "--drop-ins") == 0) {
            drop_ins = 1;
        } else if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            usage(stdout);
            return 0;
        } else if (strcmp(argv[i], "--") == 0 && i + 2 == argc) {
            path = argv[++i];
        } else if (argv[i][0] == '-' || path) {
            usage(stderr);
            return 2;
        } else {
            path = argv[i];
        }
    }
    if (!path) {
        usage(stderr);
        return 2;
    }
    int opened = drop_ins ? tarvel_opendyncfg(path) : tarvel_opencfg(path);
    if (!opened) {
        fprintf(stderr, "tarvel-dump: cannot open %s%s\n", path,
                drop_ins ? " with its drop-in files" : "");
        return 1;
    }
    for (int got = 1; got;) {
        tarvel_entry *e;
        got = 0;
        while ((e = tarvel_getcfg()) != NULL) {
            got = 1;
            print_text(e->section);
            putchar(' ');
            print_text(e->key);
            putchar(' ');
            print_text(e->value);
            putchar('\n');
        }
    }
    tarvel_closecfg();
    return fflush(stdout) == 0 ? 0 : 1;
}

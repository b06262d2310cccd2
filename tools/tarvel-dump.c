/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * tarvel-dump: print every entry of a configuration file, one line each:
 *
 *     section key value
 *
 * Each text is printed in double quotes with C escapes (\" \\ \t \n \r,
 * and three octal digits such as \001 for other control bytes and bytes of
 * 0x80 and above), so that it reads back as the same bytes in C (a \x
 * escape would take every hex digit behind it); a missing section or value
 * is printed as null, so that it is told apart from an empty text.  The
 * file "-" is standard input.  After a broken section header the reader goes on
 * with the next file; the lines behind the broken header come in the next
 * pass, and the null that ends such a pass sets errno to EBADMSG.  So the
 * tool reads on until a null comes with errno still 0: only then has every
 * entry of every file been printed.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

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
                printf("\\%03o", *p);
            else
                putchar(*p);
        }
    }
    putchar('"');
}

/* errno of the first failed write of the output, or 0: kept at once, as
 * the reading clears errno before each call. */
static int output_error;

/* Note the error of a failed write of the output, the first one only. */
static void note_output_error(void)
{
    if (output_error == 0)
        output_error = errno != 0 ? errno : EIO;
}

static void print_entry(const tarvel_entry *e)
{
    print_text(e->section);
    putchar(' ');
    print_text(e->key);
    putchar(' ');
    print_text(e->value);
    putchar('\n');
    if (ferror(stdout))
        note_output_error();
}

static void usage(FILE *out)
{
    fputs("usage: tarvel-dump [-d|--drop-ins] [--] FILE\n"
          "Print every entry of FILE (\"-\": standard input) as: section key value.\n"
          "  -d, --drop-ins  read FILE followed by its drop-in files\n", out);
}

/* Print every entry of the open set, stopping at a failed write of the
 * output.  Returns 0 when the reading ended as it should, or the errno of
 * the null that ended it early. */
static int dump_set(void)
{
    for (;;) {
        errno = 0;
        tarvel_entry *e = tarvel_getcfg();
        if (e) {
            print_entry(e);
            if (output_error != 0)
                return 0;
            continue;
        }
        if (errno != EBADMSG)
            return errno;
    }
}

int main(int argc, char **argv)
{
    int drop_ins = 0;
    int files = 0;
    const char *path = NULL;
    int options_done = 0;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!options_done && strcmp(arg, "--") == 0) {
            options_done = 1;
        } else if (!options_done && (strcmp(arg, "-d") == 0 || strcmp(arg, "--drop-ins") == 0)) {
            drop_ins = 1;
        } else if (!options_done && (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0)) {
            usage(stdout);
            return 0;
        } else if (!options_done && arg[0] == '-' && arg[1] != '\0') {
            usage(stderr);
            return 2;
        } else {
            path = arg;
            files++;
        }
    }
    if (files != 1) {
        usage(stderr);
        return 2;
    }
    const char *with = drop_ins ? " with its drop-in files" : "";
    /* "-" is standard input, opened by its name in /dev (its base name
     * holds no ".conf", so it has no drop-ins). */
    const char *name = path;
    if (strcmp(path, "-") == 0) {
        path = "/dev/stdin";
        name = "standard input";
    }
    /* The library opens a main file of any type; a directory has no
     * entries to show, so say what it is. */
    struct stat file_status;
    if (stat(path, &file_status) == 0 && S_ISDIR(file_status.st_mode)) {
        fprintf(stderr, "tarvel-dump: %s: %s\n", name, strerror(EISDIR));
        return 1;
    }
    int opened = drop_ins ? tarvel_opendyncfg(path) : tarvel_opencfg(path);
    if (!opened) {
        fprintf(stderr, "tarvel-dump: cannot open %s%s: %s\n", name, with, strerror(errno));
        return 1;
    }
    int error = dump_set();
    tarvel_closecfg();
    int status_code = 0;
    if (error != 0) {
        fprintf(stderr, "tarvel-dump: cannot read %s%s: %s\n", name, with, strerror(error));
        status_code = 1;
    }
    if (fflush(stdout) != 0)
        note_output_error();
    if (output_error != 0) {
        fprintf(stderr, "tarvel-dump: cannot write the output: %s\n", strerror(output_error));
        status_code = 1;
    }
    return status_code;
}

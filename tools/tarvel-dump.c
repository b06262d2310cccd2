/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * tarvel-dump: print what the reader makes of a configuration file (with
 * -d, of the file and its drop-in files), in one of these forms:
 *
 *   (default)  every entry, one line each:  section key value
 *              Each text is printed in double quotes with C escapes (\" \\
 *              \t \n \r, and three octal digits such as \001 for other
 *              control bytes and bytes of 0x80 and above), so that it reads
 *              back as the same bytes in C (a \x escape would take every hex
 *              digit behind it); a missing section or value is printed as
 *              null, so that it is told apart from an empty text.
 *   --shell    every entry as shell commands for eval: each text quoted in
 *              single quotes (a quote as '\''), which keep every other byte
 *              as it is; a missing text unsets its variable.  Printed only
 *              when the whole set was read cleanly: nothing at all for a
 *              set with a broken header or a failure.
 *   --get      the value of the last entry with the section and key given,
 *              as its bytes and a newline; nothing for a set with a broken
 *              header or a failure, as no value of such a set is sure to
 *              be the one the file means.
 *   --has-value  nothing: the exit status tells whether that entry has a
 *              value.
 *   --check    each file read on its own (see dump_files.c), every syntax
 *              error and every line not read as written named as FILE:N,
 *              no entries printed.
 *
 * The file "-" is standard input.  After a broken section header the
 * reader goes on with the next file; the lines behind the broken header
 * come in the next pass, and the null that ends such a pass sets errno to
 * EBADMSG.  So the tool reads on until a null comes with errno not
 * EBADMSG: only then has every entry of every file been handed out.  The
 * exit status is one of enum dump_status in every mode.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "dump_files.h"
#include "tarvel.h"

#ifndef TARVEL_DUMP_VERSION
#error "TARVEL_DUMP_VERSION, the project's version, comes from the build"
#endif

/* Print text in double quotes with C escapes, or null. */
static void print_text(const char *text)
{
    if (!text) {
        fputs("null", stdout);
        return;
    }
    putchar('"');
    write_escaped(stdout, text);
    putchar('"');
}

/* Write to out the shell command that sets the variable name to text (in
 * single quotes, inside which only a quote needs care), or unsets it for
 * null. */
static void print_shell_text(FILE *out, const char *name, const char *text)
{
    if (!text) {
        fprintf(out, "unset %s; ", name);
        return;
    }
    fprintf(out, "%s='", name);
    for (const char *p = text; *p; p++) {
        if (*p == '\'')
            fputs("'\\''", out);
        else
            putc(*p, out);
    }
    fputs("'; ", out);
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

/* Print the entry as: section key value. */
static void print_entry(const tarvel_entry *e)
{
    print_text(e->section);
    putchar(' ');
    print_text(e->key);
    putchar(' ');
    print_text(e->value);
    putchar('\n');
}

/* Write the entry in the shell form to out: its three variables set or
 * unset, then the call of tarvel_entry.  The call ends in ";" too, so
 * that the form read without quotes (eval $(...), its lines joined into
 * one) still calls it before the next entry's assignments, not with them
 * as its arguments. */
static void print_shell_entry(FILE *out, const tarvel_entry *e)
{
    print_shell_text(out, "tarvel_section", e->section);
    print_shell_text(out, "tarvel_key", e->key);
    print_shell_text(out, "tarvel_value", e->value);
    fputs("tarvel_entry;\n", out);
}

/* Keep the entry in the shell form in out, the memory that holds the
 * form until the whole set is read.  Returns 0, or ENOMEM. */
static int keep_shell_entry(FILE *out, const tarvel_entry *e)
{
    print_shell_entry(out, e);
    return ferror(out) ? ENOMEM : 0;
}

static void usage(FILE *out)
{
    fputs("usage: tarvel-dump [-d] [-s | -c | -g SECTION KEY | --has-value SECTION KEY]\n"
          "                   [--] FILE\n"
          "       tarvel-dump -h | -V\n"
          "Print every entry of FILE (\"-\": standard input) as: section key value.\n"
          "  -d, --drop-ins         read FILE followed by its drop-in files\n"
          "  -g, --get SECTION KEY  print the value of the last entry with SECTION and KEY\n"
          "      --has-value SECTION KEY\n"
          "                         print nothing; exit 0 when that entry has a value\n"
          "  -s, --shell            print the entries as shell commands for eval\n"
          "  -c, --check            name each file and line not read as written\n"
          "  -h, --help             print this text\n"
          "  -V, --version          print the version\n"
          "Exit status: 0 done, 1 no such entry, 2 wrong arguments, 3 syntax error,\n"
          "4 a file not opened or read, 5 the entry has no value.\n", out);
}

/* What the tool does with the set. */
enum mode { MODE_DUMP, MODE_SHELL, MODE_GET, MODE_HAS_VALUE, MODE_CHECK };

/* The command line. */
struct options {
    enum mode mode;
    const char *mode_option;   /* the option that chose the mode, or null */
    int drop_ins;
    const char *section;       /* --get, --has-value */
    const char *key;
    const char *path;
};

/* The last entry with the section and key looked for. */
struct lookup {
    int found;
    int has_value;
    char *value;       /* a copy of its value, valid while has_value */
    size_t capacity;   /* bytes allocated at value */
};

/* True when the entry has the section and key of the options: an empty
 * section stands for no section and for the empty one of "[]". */
static int matches(const struct options *o, const tarvel_entry *e)
{
    if (strcmp(e->key, o->key) != 0)
        return 0;
    if (o->section[0] == '\0')
        return !e->section || e->section[0] == '\0';
    return e->section && strcmp(e->section, o->section) == 0;
}

/* Keep the entry as the last one found.  Returns 0, or ENOMEM. */
static int keep_entry(struct lookup *l, const tarvel_entry *e)
{
    l->found = 1;
    l->has_value = e->value != NULL;
    if (!e->value)
        return 0;
    size_t size = strlen(e->value) + 1;
    if (size > l->capacity) {
        char *grown = realloc(l->value, size);
        if (!grown)
            return ENOMEM;
        l->value = grown;
        l->capacity = size;
    }
    memcpy(l->value, e->value, size);
    return 0;
}

/* Read every entry of the open set and print it (to shell_out in the
 * shell form) or look it up as the mode says, stopping at a failed write
 * of the output.  Sets *broken when a pass ended at a header without "]".
 * Returns 0 when the reading ended as it should, or the errno of the null
 * that ended it early (ENOMEM when shell_out cannot take more). */
static int read_set(const struct options *o, struct lookup *l, FILE *shell_out, int *broken)
{
    for (;;) {
        errno = 0;
        tarvel_entry *e = tarvel_getcfg();
        if (!e) {
            if (errno != EBADMSG)
                return errno;
            *broken = 1;
            continue;
        }
        int error = 0;
        if (o->mode == MODE_DUMP)
            print_entry(e);
        else if (o->mode == MODE_SHELL)
            error = keep_shell_entry(shell_out, e);
        else if (matches(o, e))
            error = keep_entry(l, e);
        if (error != 0)
            return error;
        if (ferror(stdout)) {
            note_output_error();
            return 0;
        }
    }
}

/* Take the mode chosen by option; false (with the message said) when
 * another one was chosen before. */
static int choose_mode(struct options *o, enum mode mode, const char *option)
{
    if (o->mode_option) {
        complain("%s after %s: one mode at a time", option, o->mode_option);
        return 0;
    }
    o->mode = mode;
    o->mode_option = option;
    return 1;
}

/* True when arg is the option given by its short and long form. */
static int is_option(const char *arg, const char *short_form, const char *long_form)
{
    return (short_form && strcmp(arg, short_form) == 0) || strcmp(arg, long_form) == 0;
}

/* Flush the output and say when it could not be written: returns
 * STATUS_FAILED then, else STATUS_DONE. */
static int output_status(void)
{
    if (fflush(stdout) != 0 || ferror(stdout))
        note_output_error();
    if (output_error == 0)
        return STATUS_DONE;
    complain("cannot write the output: %s", strerror(output_error));
    return STATUS_FAILED;
}

/* Read the command line into *o.  Returns -1 to go on, or the exit status
 * when the tool is done: after --help or --version, or wrong arguments
 * (said, with the usage on standard error). */
static int parse_options(int argc, char **argv, struct options *o)
{
    memset(o, 0, sizeof *o);
    int files = 0;
    int options_done = 0;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (options_done || arg[0] != '-' || arg[1] == '\0') {
            if (++files == 2) {
                complain("more than one FILE given: %s and %s", shown(o->path), shown(arg));
                usage(stderr);
                return STATUS_USAGE;
            }
            o->path = arg;
        } else if (strcmp(arg, "--") == 0) {
            options_done = 1;
        } else if (is_option(arg, "-d", "--drop-ins")) {
            o->drop_ins = 1;
        } else if (is_option(arg, "-h", "--help")) {
            usage(stdout);
            return output_status();
        } else if (is_option(arg, "-V", "--version")) {
            puts("tarvel-dump " TARVEL_DUMP_VERSION);
            return output_status();
        } else if (is_option(arg, "-g", "--get") || is_option(arg, NULL, "--has-value")) {
            if (!choose_mode(o, strcmp(arg, "--has-value") == 0 ? MODE_HAS_VALUE : MODE_GET, arg)) {
                usage(stderr);
                return STATUS_USAGE;
            }
            /* The two words behind it are the section and key as given,
             * also when they begin with "-". */
            if (argc - i < 3) {
                complain("%s needs SECTION and KEY", arg);
                usage(stderr);
                return STATUS_USAGE;
            }
            o->section = argv[++i];
            o->key = argv[++i];
        } else if (is_option(arg, "-s", "--shell") || is_option(arg, "-c", "--check")) {
            if (!choose_mode(o, is_option(arg, "-s", "--shell") ? MODE_SHELL : MODE_CHECK, arg)) {
                usage(stderr);
                return STATUS_USAGE;
            }
        } else {
            complain("unknown option %s", shown(arg));
            usage(stderr);
            return STATUS_USAGE;
        }
    }
    if (files == 0 && o->section) {
        /* As "--get lan.ipaddr FILE" takes FILE for the key. */
        complain("no FILE given: %s takes SECTION KEY FILE", o->mode_option);
        usage(stderr);
        return STATUS_USAGE;
    }
    if (files == 0) {
        complain("no FILE given");
        usage(stderr);
        return STATUS_USAGE;
    }
    return -1;
}

/* Say why the set of the file could not be opened, naming the file that
 * failed: for a drop-in set, found by opening each file on its own. */
static void complain_open(const struct options *o, const char *path, const char *name)
{
    int error = errno;
    if (!o->drop_ins)
        complain("cannot open %s: %s", shown(name), strerror(error));
    else if (name_open_failures(path) == 0)
        complain("cannot open %s with its drop-in files: %s", shown(name), strerror(error));
}

/* Say why the reading of the set failed, naming the file: for a drop-in
 * set, found by reading each file on its own. */
static void complain_read(const struct options *o, const char *path, const char *name, int error)
{
    if (!o->drop_ins)
        complain("cannot read %s: %s", shown(name), strerror(error));
    else if (name_read_failures(path) == 0)
        complain("cannot read %s with its drop-in files: %s", shown(name), strerror(error));
}

/* The exit status of --get or --has-value for what was found. */
static int lookup_status(const struct options *o, const struct lookup *l)
{
    if (!l->found)
        return STATUS_ABSENT;
    if (o->mode == MODE_HAS_VALUE && !l->has_value)
        return STATUS_NO_VALUE;
    return STATUS_DONE;
}

/* Say why the set of the main file at path cannot be read, if it cannot:
 * returns the exit status, or -1 to go on. */
static int refuse_set(const struct options *o, const char *path, const char *name)
{
    /* Drop-ins are listed in the main file's directory and named after
     * its base name up to ".conf": the library refuses (EINVAL) a file
     * that has neither, and the tool says which it is. */
    const char *base;
    if (o->drop_ins && strcmp(o->path, "-") == 0) {
        complain("cannot open %s with its drop-in files: it has no directory to list", shown(name));
        return STATUS_USAGE;
    }
    if (o->drop_ins && drop_in_prefix(path, &base) < 0) {
        complain("cannot open %s with its drop-in files: its name holds no \".conf\"", shown(name));
        return STATUS_USAGE;
    }
    /* The library opens a main file of any type; a directory has no
     * entries to show, so say what it is (--check looks at the file it
     * opens). */
    struct stat file_status;
    if (o->mode != MODE_CHECK && stat(path, &file_status) == 0 && S_ISDIR(file_status.st_mode)) {
        complain("%s: %s", shown(name), strerror(EISDIR));
        return STATUS_FAILED;
    }
    return -1;
}

/* Read the set of the main file at path, named name, and print what the
 * mode asks for.  The plain dump prints each entry as it comes, for a
 * person to see what the library hands out, a broken set's too; the forms
 * for scripts print only once the whole set has been read cleanly, the
 * shell form kept in memory until then.  Returns the exit status. */
static int read_and_print(const struct options *o, const char *path, const char *name)
{
    char *shell_text = NULL;
    size_t shell_length = 0;
    FILE *shell_out = NULL;
    if (o->mode == MODE_SHELL && !(shell_out = open_memstream(&shell_text, &shell_length))) {
        complain("cannot read %s: %s", shown(name), strerror(errno));
        return STATUS_FAILED;
    }
    int opened = o->drop_ins ? tarvel_opendyncfg(path) : tarvel_opencfg(path);
    if (!opened) {
        complain_open(o, path, name);
        if (shell_out)
            fclose(shell_out);
        free(shell_text);
        return STATUS_FAILED;
    }
    struct lookup found = {0, 0, NULL, 0};
    int broken = 0;
    int error = read_set(o, &found, shell_out, &broken);
    tarvel_closecfg();
    if (shell_out && fclose(shell_out) != 0 && error == 0)
        error = ENOMEM;
    int clean = error == 0 && !broken && output_error == 0;
    int status = STATUS_DONE;
    if (o->mode == MODE_GET || o->mode == MODE_HAS_VALUE)
        status = lookup_status(o, &found);
    if (o->mode == MODE_GET && found.found && clean) {
        if (found.has_value)
            fputs(found.value, stdout);
        putchar('\n');
    }
    if (o->mode == MODE_SHELL && clean)
        fwrite(shell_text, 1, shell_length, stdout);
    free(found.value);
    free(shell_text);
    if (broken)
        status = STATUS_SYNTAX;
    if (error != 0) {
        complain_read(o, path, name, error);
        status = STATUS_FAILED;
    }
    if (output_status() != STATUS_DONE)
        status = STATUS_FAILED;
    return status;
}

int main(int argc, char **argv)
{
    struct options o;
    int status = parse_options(argc, argv, &o);
    if (status >= 0)
        return status;
    /* "-" is standard input, opened by its name in /dev. */
    const char *path = o.path;
    const char *name = path;
    if (strcmp(path, "-") == 0) {
        path = "/dev/stdin";
        name = "standard input";
    }
    status = refuse_set(&o, path, name);
    if (status >= 0)
        return status;
    if (o.mode == MODE_CHECK)
        return check_set(path, name, o.drop_ins);
    return read_and_print(&o, path, name);
}

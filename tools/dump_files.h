/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * The files of a set as tarvel-dump finds them itself, each read on its
 * own: for --check, and to name the file that made the open or the reading
 * of a whole set fail (the library's errno does not say which file it was).
 */
#ifndef TARVEL_DUMP_FILES_H
#define TARVEL_DUMP_FILES_H

#include <stdio.h>

/* Exit statuses of tarvel-dump, the same in every mode. */
enum dump_status {
    STATUS_DONE = 0,      /* every entry printed, the value found, the set clean */
    STATUS_ABSENT = 1,    /* --get, --has-value: no entry with the section and key */
    STATUS_USAGE = 2,     /* wrong arguments */
    STATUS_SYNTAX = 3,    /* a section header without "]" was read (--check: or a
                           * line is not read as it is written) */
    STATUS_FAILED = 4,    /* a file not opened or read, or the output not written */
    STATUS_NO_VALUE = 5   /* --has-value: the entry found has no value */
};

/* Write "tarvel-dump: " and the formatted message to standard error. */
void complain(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Write text to out with the escapes of the dump's texts (\" \\ \t \n \r,
 * and \NNN for other bytes below 0x20 and from 0x7f up), no quotes. */
void write_escaped(FILE *out, const char *text);

/* The text as messages show it: escaped as write_escaped() does, so that
 * a file name cannot end a line early or drive the terminal.  The copy
 * lives until the second call after this one. */
const char *shown(const char *text);

/* The length of the drop-in prefix of path, the bytes of its base name
 * before its first ".conf", which *base is set to; -1 when the base name
 * holds no ".conf". */
long drop_in_prefix(const char *path, const char **base);

/* Check the set of the main file at path (a drop-in set with drop_ins),
 * named name in messages: read each file on its own, report each section
 * header without "]", each line longer than a piece and each NUL byte as
 * NAME:N:, each leftover name passed over, and each file that cannot be
 * opened or read.  Returns STATUS_DONE, STATUS_SYNTAX or STATUS_FAILED. */
int check_set(const char *path, const char *name, int drop_ins);

/* After tarvel_opendyncfg(path) failed: open each file of the set on its
 * own and name each one that cannot be opened, and a directory that cannot
 * be listed.  Returns the number of failures named. */
int name_open_failures(const char *path);

/* After reading the drop-in set of path failed: read each regular file of
 * the set on its own (a FIFO or a device given as the main file cannot be
 * read again), its syntax errors unreported, and name each one whose
 * reading fails.  Returns the number of failures named. */
int name_read_failures(const char *path);

#endif

/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * The lines of a file that the reader does not read as they are written,
 * found in its bytes for tarvel-dump --check: a line longer than a piece,
 * whose rest is read as a line of its own, and a NUL byte, which ends the
 * text of its piece.
 */
#ifndef TARVEL_DUMP_LINES_H
#define TARVEL_DUMP_LINES_H

#include <stddef.h>

/* The most bytes the reader takes as one piece of a line, its newline
 * included (tarvel.conf(5), "Long lines and NUL bytes"). */
#define PIECE_LIMIT 510

/* What is wrong with a line. */
enum line_problem_kind {
    LONG_LINE,   /* longer than PIECE_LIMIT, and more than whitespace behind */
    NUL_BYTE     /* holds a NUL byte */
};

/* One problem: the number the reader gives the piece where it begins (the
 * number of its syntax-error line, counting pieces), and its kind. */
struct line_problem {
    unsigned long line;
    enum line_problem_kind kind;
};

/* The problems of a file, in the order of their numbers. */
struct line_problems {
    struct line_problem *items;   /* malloc()ed, count of capacity used */
    size_t count;
    size_t capacity;
};

/* What a problem of kind means, for the message FILE:N: TEXT. */
const char *line_problem_text(enum line_problem_kind kind);

/* Add the problems of the regular file open at fd to *problems, reading it
 * from its start with pread() (its offset is left as it is).  Returns 0,
 * or the errno of a failed read (EIO...) or of memory run out (ENOMEM). */
int scan_lines(int fd, struct line_problems *problems);

#endif

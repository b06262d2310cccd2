/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * The line scan of tarvel-dump --check: one walk over the bytes of a file,
 * cutting them into pieces as the reader does (at a newline, or after
 * PIECE_LIMIT bytes) and counting the pieces as the reader's syntax-error
 * line does, so that the numbers of both kinds of report agree.
 */
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

#include <unistd.h>

#include "dump_lines.h"

const char *line_problem_text(enum line_problem_kind kind)
{
    if (kind == LONG_LINE)
        return "line longer than 510 bytes: its rest is read as a line of its own";
    return "NUL byte: the rest of the line is not read";
}

/* Add the problem kind at number line.  Returns 0, or ENOMEM. */
static int add_problem(struct line_problems *problems, unsigned long line, enum line_problem_kind kind)
{
    if (problems->count == problems->capacity) {
        size_t capacity = problems->capacity ? problems->capacity * 2 : 16;
        if (capacity < problems->capacity || capacity > SIZE_MAX / sizeof *problems->items)
            return ENOMEM;
        struct line_problem *grown = realloc(problems->items, capacity * sizeof *grown);
        if (!grown)
            return ENOMEM;
        problems->items = grown;
        problems->capacity = capacity;
    }
    problems->items[problems->count].line = line;
    problems->items[problems->count].kind = kind;
    problems->count++;
    return 0;
}

/* True for the bytes the reader skips as whitespace (isspace() in the C
 * locale): a rest made of them alone reads as a blank line. */
static int is_blank(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/* Where the walk is in the file. */
struct scan {
    unsigned long piece;        /* number of the piece being read, from 1 */
    unsigned long line_start;   /* number of the first piece of the line */
    size_t in_piece;            /* bytes of the piece read so far */
    int cut;                    /* the line was cut at PIECE_LIMIT bytes */
    int long_found;             /* the line was reported as long */
    int nul_found;              /* the line was reported for a NUL byte */
};

/* Take the next byte of the file.  Returns 0, or ENOMEM. */
static int take_byte(struct scan *s, unsigned char c, struct line_problems *problems)
{
    int error = 0;
    if (s->cut && !s->long_found && !is_blank(c)) {
        s->long_found = 1;
        error = add_problem(problems, s->line_start, LONG_LINE);
    }
    if (c == '\0' && !s->nul_found && error == 0) {
        s->nul_found = 1;
        error = add_problem(problems, s->piece, NUL_BYTE);
    }
    s->in_piece++;
    if (c == '\n') {
        s->piece++;
        s->line_start = s->piece;
        s->in_piece = 0;
        s->cut = s->long_found = s->nul_found = 0;
    } else if (s->in_piece == PIECE_LIMIT) {
        s->piece++;
        s->in_piece = 0;
        s->cut = 1;
    }
    return error;
}

int scan_lines(int fd, struct line_problems *problems)
{
    struct scan s = {1, 1, 0, 0, 0, 0};
    unsigned char buffer[4096];
    off_t offset = 0;
    for (;;) {
        ssize_t got = pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        offset += got;
        for (ssize_t i = 0; i < got; i++) {
            int error = take_byte(&s, buffer[i], problems);
            if (error != 0)
                return error;
        }
    }
}

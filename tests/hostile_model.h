/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * A reference reader for checking the library against arbitrary input: it
 * follows the documented format and reading rules step by step, on bytes
 * held in memory, and says what each tarvel_getcfg() call over a set of
 * files must return and what the reader must write to standard error.
 * Used by the hostile-input suite, the fuzz targets and their replay.
 *
 * The reader keeps pointers to the caller's bytes, which must stay in
 * place until model_free().  It ends the program when memory runs out.
 */
#ifndef TARVEL_TESTS_HOSTILE_MODEL_H
#define TARVEL_TESTS_HOSTILE_MODEL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One file's bytes. */
struct model_file {
    const char *bytes;
    size_t size;
};

/* An entry as the library must hand it out; a missing section or value
 * is NULL.  Valid until the next call on its reader. */
struct model_entry {
    const char *section;
    const char *key;
    const char *value;
};

struct model_reader;

/* Whitespace as isspace() has it in the POSIX locale. */
int model_is_space(unsigned char byte);

/* A reader over count files in slot order (main file first). */
struct model_reader *model_new(const struct model_file *files, size_t count);
void model_free(struct model_reader *reader);

/* What the next tarvel_getcfg() returns: an entry, or NULL. */
const struct model_entry *model_next(struct model_reader *reader);

/* Messages written to standard error since the last model_clear_messages(). */
const char *model_messages(const struct model_reader *reader);
void model_clear_messages(struct model_reader *reader);

/* 1 when every file is read to its end. */
int model_exhausted(const struct model_reader *reader);

/* 1 when two entries hold the same texts (NULL equal only to NULL). */
int model_same_text(const char *a, const char *b);
int model_same_entry(const struct model_entry *a, const struct model_entry *b);

#ifdef __cplusplus
}
#endif

#endif

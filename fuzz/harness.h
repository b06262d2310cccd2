/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Shared by the fuzz targets: a directory of real files for this process
 * (under the build tree), the library's calls with their heap blocks
 * tracked and their standard error captured, and the checks that every
 * call must pass.  A failed check is reported on the original standard
 * error and aborts, so that the fuzzer keeps the input.
 */
#ifndef TARVEL_FUZZ_HARNESS_H
#define TARVEL_FUZZ_HARNESS_H

#include <stddef.h>
#include <stdint.h>

#include "alloc_track.h"
#include "hostile_model.h"
#include "tarvel.h"

enum { harness_max_fds = 256 };

/* The open descriptors of the process, ascending. */
struct harness_fds {
    int count;
    int fd[harness_max_fds];
};

/* A handed-out record's addresses and its texts, copied. */
struct harness_snapshot {
    const tarvel_entry *record;
    const char *section;
    const char *key;
    const char *value;
    char *texts[3];
};

/* The process's directory for the targets' files (made on first use). */
const char *harness_dir(void);

/* While an input runs, standard error goes to the capture file; the
 * harness reports on a descriptor of its own. */
void harness_begin_input(void);
void harness_end_input(void);

/* Report a failed check and abort. */
__attribute__((noreturn, format(printf, 1, 2))) void harness_fail(const char *format, ...);
/* harness_fail(what) unless ok. */
void harness_check(int ok, const char *what);

/* A new file at path holding size bytes. */
void harness_write_file(const char *path, const char *bytes, size_t size);
/* Make the directory unless it exists. */
void harness_make_dir(const char *path);
/* dir "/" name in memory that lives until the program ends. */
char *harness_join(const char *dir, const char *name);

/* The library's calls, with their blocks tracked. */
int harness_open(int drop_ins, const char *path);
const tarvel_entry *harness_next(void);
void harness_close(void);

void harness_list_fds(struct harness_fds *fds);

/* What the library wrote to standard error since the last look is what
 * the reference says (and that is then cleared). */
void harness_check_messages(struct model_reader *reference);
/* The library wrote nothing to standard error since the last look. */
void harness_check_silent(const char *during);

/* After a close or a failed open on a closed reader: nothing held, and
 * the open descriptors are those given. */
void harness_check_nothing_held(const struct harness_fds *descriptors, const char *after);

/* A handed-out record (or NULL) against what the reference says: keys
 * never NULL and never holding whitespace or "=", the section the last
 * valid header, every text the reference's. */
void harness_check_entry(const tarvel_entry *got, const struct model_entry *want, const char *call);

/* Take a snapshot of the record (NULL gives an empty one), and drop one. */
void harness_snapshot(struct harness_snapshot *snapshot, const tarvel_entry *record);
void harness_snapshot_clear(struct harness_snapshot *snapshot);
/* The last handed-out record still holds the same texts at the same
 * addresses (they stay valid until the next read or close). */
void harness_check_unchanged(const struct harness_snapshot *last, const char *before);

/* Read the open set until the reference has nothing more and a pass has
 * given nothing, every entry checked against the reference's (the record
 * at one address, its texts kept until the next read, errno untouched by a
 * read that gives an entry), the messages of each pass; then close it and
 * check that nothing is held beyond descriptors.  *in_library, when given,
 * is 1 during each read and 0 between them. */
void harness_read_to_the_end(struct model_reader *reference, const struct harness_fds *descriptors,
                             int *in_library);

/* The fuzz target's entry, called by libFuzzer or the replay program. */
int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

#endif

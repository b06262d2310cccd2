// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Reader state shared by the sources of the library: the open file set,
// the record handed to the host, the line buffer and the current section.
// One reader per process; nothing here is guarded, one thread at a time.
#ifndef TARVEL_READER_H
#define TARVEL_READER_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <sys/stat.h>

#include "tarvel.h"

#define TARVEL_EXPORT extern "C" __attribute__((visibility("default")))

// Everything internal is hidden where it is declared, too, so that the
// sources reach the shared state directly, not through the global offset
// table.
#pragma GCC visibility push(hidden)

namespace tarvel_internal {

// Size of the line buffer; one read takes at most line_size - 2 bytes.
constexpr int line_size = 512;

// One file of the set: its stream, the buffer given to the stream (null
// while the stream has its own), and the count of lines read from it.
struct open_file {
    FILE *stream;
    char *buffer;
    unsigned long long line_number;
};

// Slots 0 .. file_count - 1 hold open streams; slot 0 is the main file.
extern open_file *file_table;
// Number of open streams; non-zero exactly while a set is open.
extern uint32_t file_count;
// Number of slots allocated in file_table (at least file_count).
extern uint32_t file_capacity;
// Index of the stream being read; below file_count while a set is open.
extern uint32_t current_file;
// The one record handed to the host; null until the first read of a set.
extern tarvel_entry *entry;
// The text being parsed; key and value are cut out of it in place.
extern char line_buffer[line_size];
// Name given by the last valid section header, or null; points into
// section_text while set.
extern char *current_section;
// Storage of the current section name (a name is shorter than a line).
extern char section_text[line_size];
// Since the start of the current pass: some file was left at a header
// without "]".
extern bool pass_left_broken;
// Since the start of the current pass: errno of the last failed read, or 0.
extern int pass_read_error;

// Empty the record: all three texts null.  Nothing is released: the texts
// live in the line buffer and section_text.
inline void clear_entry(tarvel_entry *record)
{
    record->section = nullptr;
    record->key = nullptr;
    record->value = nullptr;
}

// Make room for one more slot in file_table; false when memory runs out.
bool reserve_slot();

// Bounds of the buffer given to the stream of a regular file.
constexpr size_t smallest_buffer = 512;
constexpr size_t largest_buffer = size_t{16} * 1024;

// Give the stream of a file whose status is given a buffer of the file's
// size within the bounds, kept in file.buffer: a small file then takes one
// read() and little memory, a large one a few reads of largest_buffer (the
// C library would take its block size, often 4096, for either).  Files
// other than regular ones keep the stream's own buffering.  False when
// memory runs out.
bool give_buffer(open_file &file, const struct stat &status);

}  // namespace tarvel_internal

#pragma GCC visibility pop

#endif

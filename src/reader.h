// Reader state shared by the sources of the library: the open file set,
// the record handed to the host, the line buffer and the current section.
// One reader per process; nothing here is guarded, one thread at a time.
#ifndef TARVEL_READER_H
#define TARVEL_READER_H

#include <cstdint>
#include <cstdio>

#include "tarvel.h"

#define TARVEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace tarvel_internal {

// Size of the line buffer; one read takes at most line_size - 2 bytes.
constexpr int line_size = 512;

// One file of the set and the count of lines read from it so far.
struct open_file {
    FILE *stream;
    unsigned long long line_number;
};

// Slots 0 .. file_count - 1 hold open streams; slot 0 is the main file.
extern open_file *file_table;
// Number of open streams; non-zero exactly while a set is open.
extern std::uint32_t file_count;
// Number of slots allocated in file_table (at least file_count).
extern std::uint32_t file_capacity;
// Index of the stream being read; below file_count while a set is open.
extern std::uint32_t current_file;
// The one record handed to the host; null until the first read of a set.
extern tarvel_entry *entry;
// The text being parsed; key and value are cut out of it in place.
extern char line_buffer[line_size];
// Name given by the last valid section header, or null; points into
// section_text while set.
extern char *current_section;
// Storage of the current section name (a name is shorter than a line).
extern char section_text[line_size];

// Empty the record: all three texts null.
void clear_entry(tarvel_entry *record);

// Make room for one more slot in file_table; false when memory runs out.
bool reserve_slot();

}  // namespace tarvel_internal

#endif

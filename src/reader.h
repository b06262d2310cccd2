// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Reader state shared by the sources of the library: the open file set,
// the record handed to the host, the line buffer and the current section.
// One reader per process; nothing here is guarded, one thread at a time.
#ifndef TARVEL_READER_H
#define TARVEL_READER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <sys/stat.h>

#include "tarvel.h"

#define TARVEL_EXPORT extern "C" __attribute__((visibility("default")))

// Everything internal is hidden where it is declared, too, so that the
// sources reach the shared state directly, not through the global offset
// table.
#pragma GCC visibility push(hidden)

namespace tarvel_internal {

// One piece holds at most piece_limit bytes: what a read into a line
// buffer of line_size bytes would take, given line_size - 1.
constexpr int line_size = 512;
constexpr size_t piece_limit = line_size - 2;

// One machine word of a read buffer, loaded from an aligned address.  It
// may alias the buffer's chars.
typedef uintptr_t buffer_word __attribute__((may_alias));

// Room behind the spare byte of a read buffer: every aligned word that
// holds a byte of buffer[0 .. size] lies within the storage of
// size + word_room bytes, whose start is aligned for any word (malloc()
// aligns it, and main_storage is made of words).
constexpr size_t word_room = sizeof(buffer_word);

// Bounds of the read buffer of a drop-in (a regular file: no other kind
// joins a set); the main file's is main_storage, of largest_buffer bytes.
constexpr size_t smallest_buffer = 512;
constexpr size_t largest_buffer = size_t{16} * 1024;

// One file of the set: its descriptor and read buffer.  The bytes not yet
// handed out as pieces lie at buffer[position .. fill); buffer has room
// for size bytes and a terminator behind them, and word_room bytes behind
// size; the main file's is main_storage, a drop-in's is allocated.
struct open_file {
    int fd;
    char *buffer;
    uint32_t size;
    uint32_t position;
    uint32_t fill;
    // Offset of the first NUL byte in buffer[position .. fill), or fill;
    // the position itself while a byte is held.  With scan_by_words, the
    // NUL bytes are found in the search for the newline as it goes, not by
    // a pass over the data read: fill, or the first NUL byte from the
    // position that a search met (none lies before it).
    uint32_t nul_at;
    // While holding: nul_at as it is with the held byte in place.
    uint32_t nul_after_held;
    // The byte at the position, overwritten by the terminator of the piece
    // before it, while holding.
    char held_byte;
    bool holding;
    // Set once read() gave 0 or failed: the file gives nothing more.
    bool at_end;
    // Count of pieces read from the file.
    unsigned long line_number;
};

// The state of the one reader, in one object: the sources reach all of it
// from one address.
struct reader_state {
    // Slots 0 .. file_count - 1 hold open files; slot 0 is the main file.
    // The table is main_slot until a set grows past one file, then
    // allocated.
    open_file *file_table;
    // Number of open files; non-zero exactly while a set is open.
    uint32_t file_count;
    // Number of slots in file_table (at least file_count; 1 for
    // main_slot).
    uint32_t file_capacity;
    // Index of the file being read; below file_count while a set is open.
    uint32_t current_file;
    // The one record handed to the host.  It, the first slot and the main
    // file's buffer live here, so that a set of one file allocates nothing.
    tarvel_entry entry;
    // The table of a set of one file.
    open_file main_slot;
    // Name given by the last valid section header, or null; points into
    // section_text while set.
    char *current_section;
    // The terminator of the text that next_piece() returned last: its
    // first NUL byte.
    char *piece_end;
    // errno of the last failed read not yet reported at the end of a
    // pass, or 0.
    int pass_read_error;
    // Since the start of the current pass: some file was left at a header
    // without "]".
    bool pass_left_broken;
    // Storage of the current section name (a name is shorter than a line).
    char section_text[line_size];
    // The read buffer of the main file: largest_buffer bytes and the
    // word_room behind them, so that a set of one file takes no memory
    // from the heap and its open no fstat() to size a buffer.  Only the
    // pages the file's bytes reach are ever touched.
    buffer_word main_storage[(largest_buffer + word_room) / sizeof(buffer_word)];
};

extern reader_state reader;

// Empty the record: all three texts null.  Nothing is released: the texts
// live in a read buffer and section_text.
inline void clear_entry(tarvel_entry *record)
{
    record->section = nullptr;
    record->key = nullptr;
    record->value = nullptr;
}

// The search for one byte in a read buffer, chosen here for the target.
//
// glibc's memchr() on x86_64 (SSE2, AVX2) is faster than any loop in C:
// it is kept (a word scan made x86_64 slower when it was tried), and so
// are the C libraries' own on the other targets.  On MIPS, glibc's and
// musl's memchr() are generic C: a byte loop up to an aligned word, the
// words, a byte loop again, behind a call, and one pass for each byte
// looked for.  The word scan below masks the head of the first word
// instead, and looks for the newline and the NUL byte in one pass, so
// that the data read is no longer searched for NUL bytes as a whole.  On
// mixed-100K (bench/qemu.sh --functions), the searches took 8.91 of
// libtarvel's 25.78 instructions per byte at OpenWrt's flags (musl, -Os
// -mips16) with memchr(), 8.25 with the word scan; 8.71 and 8.10 with
// glibc at -O2.  TARVEL_PORTABLE_SCAN forces the word scan on every
// target, so that its tests run on x86_64 too (under the sanitizers and
// valgrind).
// The word scan is MIPS32 code in a MIPS16e build (-mips16, as OpenWrt's
// and the MinSizeRel ones): with the 8 registers of MIPS16e, its loop
// spills to the stack and takes twice the instructions.
#if defined(__mips__) || defined(TARVEL_PORTABLE_SCAN)
constexpr bool scan_by_words = true;
#else
constexpr bool scan_by_words = false;
#endif
// The common line is read in one pass where it lies (read_common_line()
// in src/entry.cpp) where the word scan finds a value's end, its quotes and
// a NUL byte together: on mixed-100K (bench/qemu.sh) 8 % fewer
// instructions with glibc, 4 % at OpenWrt's flags.  With memchr() the
// general path reads every line: there the pass took 14.5 % more
// instructions on mixed-100K and 25 % on short-entries-1M (callgrind on
// x86_64), as the search of the newline by glibc's vector memchr() costs
// less than anything the pass saves.
constexpr bool read_in_one_pass = scan_by_words;
#if defined(__mips__)
#define TARVEL_WORD_SCAN __attribute__((noinline, nomips16))
#else
#define TARVEL_WORD_SCAN __attribute__((noinline))
#endif

// The first byte in start .. start + length that equals byte, or, with
// ends, is a newline or a NUL byte; null for none.  By aligned words: the
// range lies in a read buffer that ends at its fill, and the bytes from
// the fill to the next aligned address are defined (refill() clears
// them): the words read are the aligned ones that hold a byte of the
// range, all within the buffer's storage (an empty range reads the word
// that holds start: a buffer's first word is defined before its first
// read).  The bytes of the first word before start are made to match
// nothing; a byte found at or past the end is no match.
inline TARVEL_WORD_SCAN char *find_by_words(const char *start, unsigned char byte, bool ends, size_t length)
{
    const char *end = start + length;
    size_t offset = reinterpret_cast<uintptr_t>(start) % sizeof(buffer_word);
    const char *word_start = start - offset;
    // The first bytes in memory are the low ones of a little-endian word.
    uintptr_t before = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ~(~uintptr_t{0} << (8 * offset))
                                                                 : ~(~uintptr_t{0} >> (8 * offset));
    // (x - ones * n) & ~x & highs is non-zero when some byte of x is below
    // n (n at most 128: the highest bit of each byte that is, and maybe of
    // bytes above it): with n 1 a zero byte, the byte looked for in
    // x = word ^ pattern; with n 11 a newline or NUL byte, and the bytes 1
    // to 10 as well, which the bytes' own test turns away.  Written out
    // here: a function of its own would be MIPS16e code, which MIPS32 code
    // cannot inline.
    constexpr uintptr_t ones = ~uintptr_t{0} / 0xff;
    constexpr uintptr_t highs = ones << 7;
    uintptr_t low = ends ? ones * ('\n' + 1) : 0;
    uintptr_t pattern = ones * byte;
    const char *at = start;
    uintptr_t word = *reinterpret_cast<const buffer_word *>(word_start) | before;
    for (;;) {
        uintptr_t to_byte = word ^ pattern;
        if ((((word - low) & ~word) | ((to_byte - ones) & ~to_byte)) & highs) {
            // Some byte of the word may be one: at is in the word.
            const char *next = word_start + sizeof(buffer_word);
            for (; at < next; at++) {
                unsigned char got = static_cast<unsigned char>(*at);
                if (got == byte || (ends && (got == '\n' || got == '\0')))
                    return at < end ? const_cast<char *>(at) : nullptr;
            }
        }
        word_start += sizeof(buffer_word);
        if (word_start >= end)
            return nullptr;
        at = word_start;
        word = *reinterpret_cast<const buffer_word *>(word_start);
    }
}

// The first byte equal to byte in start .. start + length, or null: as
// memchr(), over the bytes of a read buffer.
inline void *find_byte(char *start, unsigned char byte, size_t length)
{
    return scan_by_words ? find_by_words(start, byte, false, length) : memchr(start, byte, length);
}

// The first newline in start .. start + length of a read buffer, or null.
// A word scan finds the NUL byte too in the same pass, and stops at
// whichever comes first; memchr() looks for the newline alone (the caller
// has kept NUL bytes out of the range).
inline char *find_line_end(char *start, size_t length)
{
    void *end = scan_by_words ? find_by_words(start, '\n', true, length) : memchr(start, '\n', length);
    return static_cast<char *>(end);
}

// The first newline, NUL byte or double quote in start .. start + length
// of a read buffer, or null: the end of a value, or a quote in it, in the
// one pass over the value that read_in_one_pass makes.
inline char *find_value_end(char *start, size_t length)
{
    return find_by_words(start, '"', true, length);
}

// Make room for one more slot in file_table; false when memory runs out.
// The table of a set starts as main_slot, with room for the main file.
bool reserve_slot();

// Make *file read the open descriptor fd through buffer, which holds size
// bytes and word_room more.
inline void start_reading(open_file *file, int fd, char *buffer, size_t size)
{
    *file = {fd, buffer, static_cast<uint32_t>(size), 0, 0, 0, 0, 0, false, false, 0};
}

// Make *file read the open drop-in fd, a regular file whose status is
// given: a buffer of the file's size and one byte more within the bounds
// (a small file then takes one read() for its bytes and one that gives 0,
// and little memory; a large one a few reads of largest_buffer).  False
// when memory runs out; fd is then left open.
bool start_input(open_file *file, int fd, const struct stat *status);

// The rest of next_piece(): a piece that is not a whole line in the
// buffer, holds a NUL byte, or ends the data in the buffer.  newline is
// the first newline within piece_limit bytes of the position, or null;
// while a NUL byte lies in the data, or a byte is held, it is looked for
// again.
char *next_piece_slow(open_file *file, const char *newline);

// Return the text of the file's next piece, terminated at its end (which
// piece_end then points to), or null once the file is at its end.  A piece
// is a line with its newline when the two take at most piece_limit bytes,
// else the next piece_limit bytes of the line, or the last bytes before the
// end of the file; its text ends at its first NUL byte.  The text lies in
// the file's buffer and stays there until the next call for that file.  A
// failed read ends the file, its errno kept in pass_read_error.
inline char *next_piece(open_file *file)
{
    // Most pieces are lines without a NUL byte that lie whole in the
    // buffer: the newline, which is whitespace to the parser, becomes
    // their terminator.  It is looked for only before the first NUL byte
    // (or the held byte), so one found ends such a line.
    char *start = file->buffer + file->position;
    size_t before_nul = file->nul_at - file->position;
    size_t window = before_nul < piece_limit ? before_nul : piece_limit;
    char *newline = find_line_end(start, window);
    if (scan_by_words && newline && *newline == '\0') {
        file->nul_at = static_cast<uint32_t>(newline - file->buffer);
        newline = nullptr;
    }
    if (!newline)
        return next_piece_slow(file, newline);
    *newline = '\0';
    reader.piece_end = newline;
    file->position += static_cast<uint32_t>(newline - start) + 1;
    return start;
}

}  // namespace tarvel_internal

#pragma GCC visibility pop

#endif

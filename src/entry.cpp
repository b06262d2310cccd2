// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// The entry reader: turns the lines of the open set into entries.
//
// Where the word scan finds the newline (read_in_one_pass, src/reader.h),
// most lines are read in one pass where they lie in the read buffer, by
// read_common_line(): the key and the separator byte by byte from the
// line's first byte, then the value by find_value_end(), which with a word
// scan stops at the first newline, NUL byte or quote together, so that a
// plain or simply quoted value ends at its newline with no second search.
// Every other line (a header, an escape, a NUL byte, a line cut or not
// whole in the buffer) goes the general way: the line reader cuts the next
// piece, and parse_entry() walks the text once, the key up to its end and
// the separator byte by byte, then the value, whose end the line reader
// knows, trimmed, for its first escaped quote with find_byte().  Only a
// value with one is looked at again, for its escapes.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "reader.h"

namespace {

using namespace tarvel_internal;

// True for the bytes that isspace() accepts in the POSIX locale.  Inlined
// at every level: at -Os, GCC would call it for every byte of a line.
inline __attribute__((always_inline)) bool is_space(unsigned char byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// The byte at at, loaded as unsigned char (MIPS16e code then needs no
// instruction to clear the sign of a char).
inline __attribute__((always_inline)) unsigned char byte_at(const char *at)
{
    return *reinterpret_cast<const unsigned char *>(at);
}

// The end of the key that runs from key: its first "=", whitespace or
// terminator.  All of these lie at or below "=", most key bytes (letters,
// "_") above it: they take one test each.
char *find_key_end(char *key)
{
    // Walked as unsigned char: one load per byte, with no sign to clear.
    const unsigned char *at = reinterpret_cast<const unsigned char *>(key);
    for (;; at++) {
        while (*at > '=')
            at++;
        if (*at == '=' || *at == '\0' || is_space(*at))
            return key + (at - reinterpret_cast<const unsigned char *>(key));
    }
}

// Store the header name that starts at name and runs to close as the
// current section.  The name is shorter than a line, so it always fits.
void set_section(const char *name, const char *close)
{
    size_t length = static_cast<size_t>(close - name);
    memmove(reader.section_text, name, length);
    reader.section_text[length] = '\0';
    reader.current_section = reader.section_text;
}

// Resolve \" to " in place from the first escape up to end, and terminate
// the result.  An escape needs its quote before end: the closing quote,
// already cut off, is not one.
void unescape(char *escape, const char *end)
{
    char *out = escape;
    for (const char *in = escape; in < end;) {
        char byte = *in++;
        if (byte == '\\' && in < end && *in == '"')
            byte = *in++;
        *out++ = byte;
    }
    *out = '\0';
}

// The first backslash followed by a double quote in value .. end, or
// null.  Quotes are rarer than backslashes (paths), so they are looked for.
char *find_escape(char *value, const char *end)
{
    for (char *from = value + 1; from < end;) {
        char *quote = static_cast<char *>(find_byte(from, '"', static_cast<size_t>(end - from)));
        if (!quote)
            return nullptr;
        if (quote[-1] == '\\')
            return quote - 1;
        from = quote + 1;
    }
    return nullptr;
}

// Cut out the value that runs from value to end, the end of its line:
// trimmed, its closing quote dropped, its escapes resolved, and
// terminated; escape is the first backslash followed by a quote in
// value .. end, or null.  Returns the value, or null when nothing is left
// of it.  The byte before value is a quote, or value's first byte is no
// whitespace.
char *cut_value(char *value, char *end, char *escape)
{
    // The byte before value, a quote, or value's first byte is no
    // whitespace: the loop stops there at the latest.
    while (is_space(byte_at(end - 1)))
        end--;
    if (end[-1] == '"')
        end--;
    // An opening quote followed only by whitespace leaves nothing: no value.
    if (end < value)
        return nullptr;
    // Only an escape whose quote lies before end counts: the closing quote
    // is not looked at.
    if (escape && escape + 1 < end)
        unescape(escape, end);
    else
        *end = '\0';
    return value;
}

// Fill the section and key of the record from the entry text at start and
// return its value, or null for none; the key and value are cut out of the
// text in place.
char *parse_entry(char *start)
{
    reader.entry.section = reader.current_section;
    reader.entry.key = start;
    char *cursor = start;
    bool equals_seen = *cursor == '=';
    if (!equals_seen) {
        // The key's first byte is neither whitespace nor "=".
        cursor = find_key_end(cursor + 1);
        // A key that runs to the end of the text has no value.
        if (*cursor == '\0')
            return nullptr;
        equals_seen = *cursor == '=';
    }
    *cursor++ = '\0';
    // The separator: whitespace holding at most one "=".
    while (is_space(static_cast<unsigned char>(*cursor)))
        cursor++;
    if (*cursor == '=' && !equals_seen) {
        cursor++;
        while (is_space(static_cast<unsigned char>(*cursor)))
            cursor++;
    }
    // Nothing behind the separator, or a lone opening quote: no value.
    char *value = *cursor == '"' ? cursor + 1 : cursor;
    if (*value == '\0')
        return nullptr;
    char *end = reader.piece_end;
    // The byte before value, a quote, or value's first byte is no
    // whitespace: the loop stops there at the latest.
    while (is_space(static_cast<unsigned char>(end[-1])))
        end--;
    if (end[-1] == '"')
        end--;
    // An opening quote followed only by whitespace leaves nothing: no value.
    if (end < value)
        return nullptr;
    // Only an escape whose quote lies before end counts: the closing quote
    // is not looked at.
    if (char *escape = find_escape(value, end))
        unescape(escape, end);
    else
        *end = '\0';
    return value;
}

// True for the blanks that read_common_line() passes over within a line;
// the other whitespace but the newline sends a line the general way.
inline __attribute__((always_inline)) bool is_blank(unsigned char byte)
{
    return byte == ' ' || byte == '\t';
}

// What read_common_line() made of the line at a file's position.
enum class line_read {
    entry,    // an entry: the record is filled, the line consumed
    skipped,  // a blank line or a comment, consumed
    other,    // nothing done: the line goes the general way
    unended,  // nothing done, and no newline lies in the window: the
              // general way, without a search for the newline
};

// Read the line at the file's position in one pass where it lies, when it
// is common: whole in the buffer (its newline within piece_limit bytes of
// the position and before the first NUL byte or held byte: the window),
// its leading blanks passed over, and then blank, a comment, or an entry
// whose key ends at "=", a blank or the newline, and whose separator is
// blanks with at most one "=" (a header, a line that starts with "=", and
// other whitespace go the general way).  The record, and what is cut out of
// the line in place, are as the general path makes them of the same line.
// The buffer is written only once the line is taken.  Called only with the
// word scan (read_in_one_pass): the search for the value's end meets its
// quotes and NUL bytes.
line_read read_common_line(open_file *file)
{
    char *start = file->buffer + file->position;
    size_t before_nul = file->nul_at - file->position;
    // An empty window: nothing read yet (the bytes of a new buffer are not
    // defined), all of it handed out, or a NUL byte or the held byte at
    // the position.
    if (before_nul == 0)
        return line_read::other;
    // No byte at or past limit is the line's: there lies a NUL byte, the
    // held byte, or the byte that would cut the line into pieces.
    const char *limit = start + (before_nul < piece_limit ? before_nul : piece_limit);
    // Every walk below stops at a NUL byte at the latest (the fill is
    // followed by some), and at a newline: one that ends at or past limit
    // has met no newline in the window.
    while (is_blank(byte_at(start)))
        start++;
    if (start >= limit)
        return line_read::unended;
    unsigned char first = byte_at(start);
    // The key's end, or null for a blank line or a comment; the scan for
    // the newline starts at cursor (a comment is scanned from its "#").
    char *key_end = nullptr;
    char *cursor = start;
    if (first != '#' && first != '\n') {
        if (first == '[' || first == '=' || first == '\0' || is_space(first))
            return line_read::other;
        // The key: from its first byte to "=", whitespace or a terminator.
        key_end = find_key_end(start);
        if (key_end >= limit)
            return line_read::unended;
        unsigned char byte = byte_at(key_end);
        bool equals_seen = byte == '=';
        cursor = key_end;
        if (byte != '\n') {
            if (!equals_seen && !is_blank(byte))
                return line_read::other;
            // The separator: blanks holding at most one "=".
            cursor++;
            while (is_blank(byte_at(cursor)))
                cursor++;
            if (*cursor == '=' && !equals_seen) {
                cursor++;
                while (is_blank(byte_at(cursor)))
                    cursor++;
            }
            if (cursor >= limit)
                return line_read::unended;
            // Other whitespace than blanks goes the general way.
            if (is_space(byte_at(cursor)) && *cursor != '\n')
                return line_read::other;
        }
    }
    // The value's first byte; the newline itself where there is none.
    char *newline = cursor;
    char *value = cursor;
    char *escape = nullptr;
    if (*cursor != '\n') {
        // A value, maybe quoted, or a comment, up to its newline.  The word
        // scan stops at each quote on the way, and keeps the first escaped
        // one; a quote just before the newline ends the search there.
        value = *cursor == '"' ? cursor + 1 : cursor;
        for (char *from = value;;) {
            newline = find_value_end(from, static_cast<size_t>(limit - from));
            if (!newline)
                return line_read::unended;
            if (*newline != '"')
                break;
            // The byte before a quote lies at or after the opening quote.
            if (newline[-1] == '\\' && !escape)
                escape = newline - 1;
            from = newline + 1;
            if (*from == '\n' && from < limit) {
                newline = from;
                break;
            }
        }
        if (*newline == '\0')
            return line_read::other;
    }
    file->position = static_cast<uint32_t>(newline + 1 - file->buffer);
    file->line_number++;
    if (!key_end)
        return line_read::skipped;
    *key_end = '\0';
    reader.entry.section = reader.current_section;
    reader.entry.key = start;
    reader.entry.value = newline == value ? nullptr : cut_value(value, newline, escape);
    return line_read::entry;
}

// Write the syntax-error line for a header without "]".  errno is left as
// it was: a line that cannot be written (standard error full or closed)
// must not show through a later call that succeeds.
void report_broken_header(unsigned long line_number)
{
    int saved_errno = errno;
    fprintf(stderr, "Syntax error: Line %lu. No matching ] for section entry\n", line_number);
    errno = saved_errno;
}

// Parse lines and pieces of the current file until one yields an entry
// (true), or the file is to be left (false): its end, a failed read, or a
// header without "]".  Each line is tried by read_common_line() first
// (read_in_one_pass), and else cut as a piece by the line reader.  A NUL byte read from the file
// ends the text there.
bool read_entry()
{
    open_file &file = reader.file_table[reader.current_file];
    for (;;) {
        line_read common = read_in_one_pass ? read_common_line(&file) : line_read::other;
        if (common == line_read::entry)
            return true;
        if (common == line_read::skipped)
            continue;
        char *start = common == line_read::unended ? next_piece_slow(&file, nullptr) : next_piece(&file);
        if (!start)
            return false;
        file.line_number++;
        // Most entries begin with a lower-case letter, above every byte
        // looked for here.
        if (static_cast<unsigned char>(*start) <= '[') {
            while (is_space(static_cast<unsigned char>(*start)))
                start++;
            if (*start == '\0' || *start == '#')
                continue;
            if (*start == '[') {
                size_t length = static_cast<size_t>(reader.piece_end - start - 1);
                char *close = static_cast<char *>(find_byte(start + 1, ']', length));
                if (!close) {
                    report_broken_header(file.line_number);
                    reader.pass_left_broken = true;
                    return false;
                }
                set_section(start + 1, close);
                continue;
            }
        }
        reader.entry.value = parse_entry(start);
        return true;
    }
}

// End the current pass: errno tells a pass left at a broken header
// (EBADMSG) or a failed read not yet reported (that read's errno) from a
// plain end, which leaves errno as it was.  A read error met in a pass that
// ends with EBADMSG is reported at the end of a later pass, so that a host
// reading on after EBADMSG still learns of it.
tarvel_entry *end_pass()
{
    int error = reader.pass_read_error;
    if (reader.pass_left_broken)
        error = EBADMSG;
    else
        reader.pass_read_error = 0;
    reader.pass_left_broken = false;
    if (error != 0)
        errno = error;
    return nullptr;
}

}  // namespace

TARVEL_EXPORT tarvel_entry *tarvel_getcfg(void)
{
    if (reader.file_count == 0)
        return nullptr;
    do {
        if (read_entry())
            return &reader.entry;
        reader.current_file = (reader.current_file + 1) % reader.file_count;
    } while (reader.current_file != 0);
    clear_entry(&reader.entry);
    return end_pass();
}

// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// The entry reader: turns the lines of the open set into entries.
//
// A text is walked once: the key up to its end and the separator byte by
// byte, then the value, whose end the line reader knows, trimmed, for its
// first escaped quote with find_byte().  Only a value with one is looked at
// again, for its escapes.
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

// The end of the key that runs from key: its first "=", whitespace or
// terminator.  All of these lie at or below "=", most key bytes (letters,
// "_") above it: they take one test each.
char *find_key_end(char *key)
{
    for (;; key++) {
        while (static_cast<unsigned char>(*key) > '=')
            key++;
        unsigned char byte = static_cast<unsigned char>(*key);
        if (byte == '=' || byte == '\0' || is_space(byte))
            return key;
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

// Write the syntax-error line for a header without "]".  errno is left as
// it was: a line that cannot be written (standard error full or closed)
// must not show through a later call that succeeds.
void report_broken_header(unsigned long line_number)
{
    int saved_errno = errno;
    fprintf(stderr, "Syntax error: Line %lu. No matching ] for section entry\n", line_number);
    errno = saved_errno;
}

// Parse pieces of the current file until one yields an entry (true), or
// the file is to be left (false): its end, a failed read, or a header
// without "]".  A NUL byte read from the file ends the text there.
bool read_entry()
{
    open_file &file = reader.file_table[reader.current_file];
    while (char *start = next_piece(&file)) {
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
    return false;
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

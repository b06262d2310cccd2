// The entry reader: turns the lines of the open set into entries.
#include <cstdlib>
#include <cstring>

#include "reader.h"

namespace {

using namespace tarvel_internal;

// True for the bytes that isspace() accepts in the POSIX locale.
bool is_space(unsigned char byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// Store the header name that starts at name and runs to end as the current
// section.  The name is shorter than a line, so it always fits.
void set_section(const char *name, const char *end)
{
    std::size_t length = static_cast<std::size_t>(end - name);
    memcpy(section_text, name, length);
    section_text[length] = '\0';
    current_section = section_text;
}

// Resolve \" to " in place over [value, end) and terminate the result.
void unescape(char *value, char *end)
{
    char *backslash = static_cast<char *>(memchr(value, '\\', static_cast<std::size_t>(end - value)));
    if (!backslash) {
        *end = '\0';
        return;
    }
    char *out = backslash;
    for (char *in = backslash; in < end;) {
        if (in[0] == '\\' && in + 1 < end && in[1] == '"') {
            *out++ = '"';
            in += 2;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

// Fill the record from the entry text at start, ending at end (the text's
// terminator).  The key and value are cut out of the line buffer in place.
void parse_entry(char *start, char *end)
{
    entry->section = current_section;
    bool equals_seen = false;
    char *cursor = start;
    if (*cursor == '=') {
        equals_seen = true;
    } else {
        cursor++;
        while (cursor < end && *cursor != '=' && !is_space(static_cast<unsigned char>(*cursor)))
            cursor++;
        if (cursor < end && *cursor == '=')
            equals_seen = true;
    }
    entry->key = start;
    if (cursor == end)
        return;
    *cursor++ = '\0';
    for (; cursor < end; cursor++) {
        unsigned char byte = static_cast<unsigned char>(*cursor);
        if (byte == '=' && !equals_seen)
            equals_seen = true;
        else if (!is_space(byte))
            break;
    }
    if (cursor == end || (*cursor == '"' && cursor + 1 == end))
        return;
    char *value = *cursor == '"' ? cursor + 1 : cursor;
    char *value_end = end;
    while (value_end > value && is_space(static_cast<unsigned char>(value_end[-1])))
        value_end--;
    if (value_end[-1] == '"')
        value_end--;
    // An opening quote followed only by whitespace leaves nothing: no value.
    if (value_end < value)
        return;
    unescape(value, value_end);
    entry->value = value;
}

// Read the next text of the current stream into the line buffer and return
// its end, or null at the end of the stream or on a failed read.
char *read_text()
{
    open_file &file = file_table[current_file];
    if (!fgets_unlocked(line_buffer, line_size - 1, file.stream))
        return nullptr;
    file.line_number++;
    return line_buffer + strlen(line_buffer);
}

// Parse texts of the current stream until one yields an entry (true), or
// the stream is to be left (false): its end, or a header without "]".
bool read_entry()
{
    for (char *end; (end = read_text()) != nullptr;) {
        char *start = line_buffer;
        while (start < end && is_space(static_cast<unsigned char>(*start)))
            start++;
        if (start == end || *start == '#')
            continue;
        if (*start != '[') {
            parse_entry(start, end);
            return true;
        }
        char *name = start + 1;
        char *close = static_cast<char *>(memchr(name, ']', static_cast<std::size_t>(end - name)));
        if (!close) {
            fprintf(stderr, "Syntax error: Line %llu. No matching ] for section entry\n",
                    file_table[current_file].line_number);
            return false;
        }
        set_section(name, close);
    }
    return false;
}

}  // namespace

TARVEL_EXPORT const tarvel_entry *tarvel_getcfg(void)
{
    if (file_count == 0)
        return nullptr;
    if (!entry) {
        entry = static_cast<tarvel_entry *>(malloc(sizeof *entry));
        if (!entry)
            return nullptr;
    }
    clear_entry(entry);
    do {
        if (read_entry())
            return entry;
        current_file = (current_file + 1) % file_count;
    } while (current_file != 0);
    return nullptr;
}

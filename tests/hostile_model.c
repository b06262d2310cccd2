/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
#include "hostile_model.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The reading unit: one read takes at most this many bytes. */
enum { unit = 510 };

struct stream {
    size_t offset;
    unsigned long long lines;
};

struct model_reader {
    const struct model_file *files;
    struct stream *streams;
    size_t count;
    size_t current;
    char *section;               /* last valid header, NULL before one */
    char text[unit + 1];         /* the text of the last read */
    size_t length;
    char key[unit + 1];
    char value[unit + 1];
    struct model_entry entry;
    char *messages;
    size_t messages_length;
};

/* Memory for the model, or the end of the program. */
static void *need(void *block)
{
    if (!block) {
        fputs("reference reader: out of memory\n", stderr);
        abort();
    }
    return block;
}

int model_is_space(unsigned char byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

struct model_reader *model_new(const struct model_file *files, size_t count)
{
    struct model_reader *reader = need(calloc(1, sizeof *reader));
    reader->files = files;
    reader->count = count;
    reader->streams = need(calloc(count ? count : 1, sizeof *reader->streams));
    reader->messages = need(calloc(1, 1));
    return reader;
}

void model_free(struct model_reader *reader)
{
    if (!reader)
        return;
    free(reader->streams);
    free(reader->section);
    free(reader->messages);
    free(reader);
}

const char *model_messages(const struct model_reader *reader)
{
    return reader->messages;
}

void model_clear_messages(struct model_reader *reader)
{
    reader->messages[0] = '\0';
    reader->messages_length = 0;
}

int model_exhausted(const struct model_reader *reader)
{
    for (size_t i = 0; i < reader->count; i++)
        if (reader->streams[i].offset < reader->files[i].size)
            return 0;
    return 1;
}

/* Append the syntax message for line of the current file. */
static void add_message(struct model_reader *reader, unsigned long long line)
{
    char message[96];
    int length = snprintf(message, sizeof message,
                          "Syntax error: Line %llu. No matching ] for section entry\n", line);
    size_t total = reader->messages_length + (size_t)length;
    reader->messages = need(realloc(reader->messages, total + 1));
    memcpy(reader->messages + reader->messages_length, message, (size_t)length + 1);
    reader->messages_length = total;
}

/* One read of at most 510 bytes, up to and with the newline, into text;
 * the text ends at its first NUL.  0 at the end of the file. */
static int read_text(struct model_reader *reader)
{
    const struct model_file *file = &reader->files[reader->current];
    struct stream *stream = &reader->streams[reader->current];
    if (stream->offset >= file->size)
        return 0;
    size_t length = 0;
    while (length < unit && stream->offset + length < file->size) {
        length++;
        if (file->bytes[stream->offset + length - 1] == '\n')
            break;
    }
    memcpy(reader->text, file->bytes + stream->offset, length);
    reader->text[length] = '\0';
    stream->offset += length;
    stream->lines++;
    reader->length = strlen(reader->text);
    return 1;
}

/* The resolved value of text[value, value_end): \" becomes ". */
static void resolve(struct model_reader *reader, size_t value, size_t value_end)
{
    const char *text = reader->text;
    size_t out = 0;
    for (size_t i = value; i < value_end; i++) {
        if (text[i] == '\\' && i + 1 < value_end && text[i + 1] == '"') {
            reader->value[out++] = '"';
            i++;
        } else {
            reader->value[out++] = text[i];
        }
    }
    reader->value[out] = '\0';
    reader->entry.value = reader->value;
}

/* The entry of the text, whose first non-space byte is at start. */
static const struct model_entry *parse_entry(struct model_reader *reader, size_t start)
{
    const char *text = reader->text;
    const size_t end = reader->length;
    size_t cursor = start;
    int equals_seen;
    if (text[cursor] == '=') {
        equals_seen = 1;
    } else {
        cursor++;
        while (cursor < end && text[cursor] != '=' && !model_is_space((unsigned char)text[cursor]))
            cursor++;
        equals_seen = cursor < end && text[cursor] == '=';
    }
    memcpy(reader->key, text + start, cursor - start);
    reader->key[cursor - start] = '\0';
    reader->entry.section = reader->section;
    reader->entry.key = reader->key;
    reader->entry.value = NULL;
    if (cursor == end)
        return &reader->entry;
    for (cursor++; cursor < end; cursor++) {
        unsigned char byte = (unsigned char)text[cursor];
        if (byte == '=' && !equals_seen)
            equals_seen = 1;
        else if (!model_is_space(byte))
            break;
    }
    if (cursor == end || (text[cursor] == '"' && cursor + 1 == end))
        return &reader->entry;
    size_t value = text[cursor] == '"' ? cursor + 1 : cursor;
    size_t value_end = end;
    while (value_end > value && model_is_space((unsigned char)text[value_end - 1]))
        value_end--;
    /* The closing quote goes; an opening quote followed by whitespace
     * alone leaves no value. */
    if (text[value_end - 1] == '"')
        value_end--;
    if (value_end < value)
        return &reader->entry;
    resolve(reader, value, value_end);
    return &reader->entry;
}

/* Keep the header's name text[start, close) as the section. */
static void set_section(struct model_reader *reader, size_t start, size_t close)
{
    free(reader->section);
    reader->section = need(malloc(close - start + 1));
    memcpy(reader->section, reader->text + start, close - start);
    reader->section[close - start] = '\0';
}

/* The next entry of the current file, or NULL at its end or at a broken
 * header. */
static const struct model_entry *read_entry(struct model_reader *reader)
{
    while (read_text(reader)) {
        const char *text = reader->text;
        size_t start = 0;
        while (start < reader->length && model_is_space((unsigned char)text[start]))
            start++;
        if (start == reader->length || text[start] == '#')
            continue;
        if (text[start] == '[') {
            const char *close = strchr(text + start + 1, ']');
            if (!close) {
                add_message(reader, reader->streams[reader->current].lines);
                return NULL;
            }
            set_section(reader, start + 1, (size_t)(close - text));
            continue;
        }
        return parse_entry(reader, start);
    }
    return NULL;
}

const struct model_entry *model_next(struct model_reader *reader)
{
    if (reader->count == 0)
        return NULL;
    do {
        const struct model_entry *found = read_entry(reader);
        if (found)
            return found;
        reader->current = (reader->current + 1) % reader->count;
    } while (reader->current != 0);
    return NULL;
}

int model_same_text(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return strcmp(a, b) == 0;
}

int model_same_entry(const struct model_entry *a, const struct model_entry *b)
{
    return model_same_text(a->section, b->section) && model_same_text(a->key, b->key) &&
           model_same_text(a->value, b->value);
}

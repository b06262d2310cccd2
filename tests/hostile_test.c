/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Hostile input: files that no one writes by hand (NUL and control bytes,
 * every byte value, lone carriage returns, lines around the 510-byte
 * reading unit and megabytes long, binary junk, a directory as the main
 * file, a file of 100 MB).  Each is read alone, as a drop-in between two
 * ordinary files and as the main file of a set, and every call is checked
 * against the reference reader of hostile_model.h, and what the reader
 * writes to standard error with it; then the set must be closed with no
 * descriptor left behind.
 */
#define _GNU_SOURCE 1
#include <dirent.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "hostile_model.h"
#include "testlib.h"

enum { max_fds = 256, megabyte = 1 << 20 };

/* Bytes being put together. */
struct bytes {
    char *data;
    size_t size;
    size_t capacity;
};

static void add(struct bytes *b, const char *data, size_t size)
{
    if (size > SIZE_MAX - b->size - 1) {
        fputs("hostile_test: input too large\n", stdout);
        exit(2);
    }
    if (b->size + size + 1 > b->capacity) {
        size_t capacity = b->capacity ? b->capacity : 256;
        while (capacity < b->size + size + 1)
            capacity *= 2;
        b->data = realloc(b->data, capacity);
        if (!b->data) {
            fputs("hostile_test: out of memory\n", stdout);
            exit(2);
        }
        b->capacity = capacity;
    }
    memcpy(b->data + b->size, data, size);
    b->size += size;
    b->data[b->size] = '\0';
}

static void add_text(struct bytes *b, const char *text)
{
    add(b, text, strlen(text));
}

static void add_byte(struct bytes *b, char c)
{
    add(b, &c, 1);
}

/* Append a formatted text; a %c of NUL is kept as a byte. */
__attribute__((format(printf, 2, 3))) static void add_format(struct bytes *b, const char *format,
                                                             ...)
{
    char text[128];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0 || (size_t)length >= sizeof text) {
        fputs("hostile_test: text too long\n", stdout);
        exit(2);
    }
    add(b, text, (size_t)length);
}

static void add_run(struct bytes *b, char c, size_t count)
{
    for (size_t i = 0; i < count; i++)
        add_byte(b, c);
}

/* Append prefix, count copies of c, and suffix. */
static void add_line(struct bytes *b, const char *prefix, char c, size_t count, const char *suffix)
{
    add_text(b, prefix);
    add_run(b, c, count);
    add_text(b, suffix);
}

/* Deterministic bytes: an LCG over the alphabet of the given size, or
 * over every byte value when it is empty. */
static void add_junk(struct bytes *b, size_t size, uint32_t seed, const char *alphabet,
                     size_t alphabet_size)
{
    uint32_t state = seed;
    for (size_t i = 0; i < size; i++) {
        state = state * 1664525u + 1013904223u;
        unsigned pick = state >> 24;
        add_byte(b, alphabet_size ? alphabet[pick % alphabet_size] : (char)pick);
    }
}

/* What no handed-out record may ever be, whatever the input; 1 when the
 * record passes. */
static int well_formed(const tarvel_entry *record, const char *where)
{
    if (!CHECK(record->key != NULL))
        return 0;
    size_t key_length = strlen(record->key);
    for (size_t i = 0; i < key_length; i++) {
        unsigned char byte = (unsigned char)record->key[i];
        if (byte == '=' || model_is_space(byte)) {
            FAIL("%s: key holds byte %d at %zu", where, byte, i);
            return 0;
        }
    }
    size_t value_length = record->value ? strlen(record->value) : 0;
    size_t section_length = record->section ? strlen(record->section) : 0;
    if (key_length > 510 || value_length > 509 || section_length > 508) {
        FAIL("%s: key of %zu bytes, value of %zu, section of %zu: longer than a reading unit holds",
             where, key_length, value_length, section_length);
        return 0;
    }
    return 1;
}

static char *shown(const struct model_entry *entry)
{
    struct test_entry list[2] = {{entry->section, entry->key, entry->value}, {0}};
    return transcript_entries(list);
}

/* Read the open set call by call as the reference says, until both have
 * given a pass of nothing with every file at its end.  1 when it did. */
static int reads_like(struct model_reader *reference, const char *where)
{
    const tarvel_entry *record = NULL;
    int quiet_pass = 0;
    for (size_t call = 1;; call++) {
        const struct model_entry *want = model_next(reference);
        const tarvel_entry *got = tarvel_getcfg();
        if (!want) {
            if (got) {
                FAIL("%s: call %zu: got the entry %s, wanted the end of a pass", where, call,
                     transcript_record(got));
                return 0;
            }
            if (model_exhausted(reference) && quiet_pass)
                return 1;
            quiet_pass = model_exhausted(reference);
            continue;
        }
        if (!got) {
            FAIL("%s: call %zu: null, wanted %s", where, call, shown(want));
            return 0;
        }
        if (record && got != record) {
            FAIL("%s: call %zu: the record moved", where, call);
            return 0;
        }
        record = got;
        if (!well_formed(got, where))
            return 0;
        struct model_entry entry = {got->section, got->key, got->value};
        if (!model_same_entry(&entry, want)) {
            FAIL("%s: call %zu: got %s, wanted %s", where, call, transcript_record(got), shown(want));
            return 0;
        }
    }
}

/* The whole file at path, in the case's memory. */
static struct model_file read_back(const char *path)
{
    struct model_file file = {NULL, 0};
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (!CHECK(fd >= 0))
        return file;
    off_t size = lseek(fd, 0, SEEK_END);
    char *bytes = test_alloc((size_t)size + 1);
    size_t done = 0;
    for (ssize_t n; done < (size_t)size && (n = pread(fd, bytes + done, (size_t)size - done,
                                                       (off_t)done)) > 0;)
        done += (size_t)n;
    close(fd);
    CHECK_INT(done, size);
    file.bytes = bytes;
    file.size = done;
    return file;
}

/* Open the set, check every call against the reference, close, and check
 * what went to standard error and that no descriptor stayed open. */
static void check_set(const char *where, int drop_ins, const char *main_file, char **paths,
                      size_t count)
{
    struct test_fd before[max_fds], after[max_fds];
    int before_count = test_list_fds(before, max_fds);
    struct model_file *files = test_alloc(count * sizeof *files);
    for (size_t i = 0; i < count; i++)
        files[i] = read_back(paths[i]);
    struct model_reader *reference = model_new(files, count);
    capture_stderr_begin();
    int opened = drop_ins ? tarvel_opendyncfg(main_file) : tarvel_opencfg(main_file);
    if (opened == 1)
        reads_like(reference, where);
    tarvel_closecfg();
    char *messages = capture_stderr_end();
    if (!CHECK_INT(opened, 1))
        FAIL("%s: the open failed", where);
    else if (!CHECK_STR(messages, model_messages(reference)))
        FAIL("%s: standard error differs from the reference", where);
    int after_count = test_list_fds(after, max_fds);
    if (!CHECK(test_same_fds(before, before_count, after, after_count)))
        FAIL("%s: descriptors left open after the close", where);
    model_free(reference);
}

/* The paths of the files in dir, in listing order, whose names begin with
 * prefix, after first; returns their number (with first). */
static size_t listed(const char *dir, const char *prefix, char *first, char **paths, size_t max)
{
    size_t count = 0;
    paths[count++] = first;
    DIR *listing = opendir(dir);
    if (!CHECK(listing != NULL))
        return count;
    for (struct dirent *item; (item = readdir(listing)) != NULL;)
        if (strncmp(item->d_name, prefix, strlen(prefix)) == 0 && count < max)
            paths[count++] = test_printf("%s/%s", dir, item->d_name);
    closedir(listing);
    return count;
}

/* The bytes of a case, made by its function. */
struct hostile_case {
    const char *name;
    void (*make)(struct bytes *b);
    const char *text; /* the bytes, when there is no function */
};

static void read_alone_in_a_set_and_as_the_main_file(const void *arg)
{
    const struct hostile_case *c = arg;
    struct bytes b = {0};
    add(&b, "", 0);
    if (c->make)
        c->make(&b);
    else
        add_text(&b, c->text);

    char *alone = test_write("alone.conf", b.data, b.size);
    check_set("alone", 0, alone, &alone, 1);

    test_mkdir("mid");
    char *main_file = test_write_text("mid/m.conf", "[main]\nm = 1\n");
    test_write("mid/m_hostile", b.data, b.size);
    test_write_text("mid/m_plain", "[plain]\nz = \"2\"\n");
    char *paths[4];
    size_t count = listed(test_path("mid"), "m_", main_file, paths, 4);
    if (CHECK_INT(count, 3))
        check_set("as a drop-in between ordinary files", 1, main_file, paths, count);

    test_mkdir("top");
    char *top[2] = {test_write("top/h.conf", b.data, b.size),
                    test_write_text("top/h_after", "after = 1\n[s]\nk v\n")};
    check_set("as the main file of a set", 1, top[0], top, 2);
    free(b.data);
}

static void nul_bytes(struct bytes *b)
{
    static const char parts[] = "\0\n" "k\0= v\n" "[s\0]\nk = a\n" "k = v\0\n" "\0\0\0\n"
                                "=\0v\n" "[t]\0junk\nq\n" "  \0[u]\n";
    add(b, parts, sizeof parts - 1);
    /* NULs next to the end of the reading unit and at the start of the rest. */
    add_line(b, "k=", 'x', 507, "");
    add(b, "\0y = z\n", 7);
    add_line(b, "a=", 'x', 508, "");
    add(b, "\0b = c\n", 7);
    add_run(b, '\0', 2000);
    add_text(b, "last\n");
}

static void every_byte_value(struct bytes *b)
{
    for (int value = 0; value < 256; value++) {
        char c = (char)value;
        add_format(b, "k%c=%cv%c\n", c, c, c);
        add_format(b, "[%c]\n", c);
        add_format(b, "%cx = \"%c\"\n", c, c);
    }
}

static void high_bytes(struct bytes *b)
{
    for (int value = 0x80; value < 0x100; value++) {
        char c = (char)value;
        add_format(b, "%c = %c%c\n", c, c, c); /* never whitespace */
        add_format(b, "k%c\t=\t\"%c\\\"%c\"\n", c, c, c);
        add_format(b, "[%c %c]%c\n", c, c, c);
        add_format(b, "%c\n", c);
    }
}

static void carriage_returns_only(struct bytes *b)
{
    while (b->size < 3000)
        add_text(b, "a = 1\r[s]\rb=\"q\"\r#c\r\r");
}

/* Lines of 509 to 513 bytes with their newline, of each kind, and with
 * the reading unit's cut falling next to a quote, "=", "]" and "\". */
static void lines_around_the_reading_unit(struct bytes *b)
{
    for (size_t length = 509; length <= 513; length++) {
        size_t body = length - 1; /* without the newline */
        add_line(b, "k=", 'v', body - 2, "\n");
        add_line(b, "k = \"", 'q', body - 6, "\"\n");
        add_line(b, "[", 's', body - 2, "]\n");
        add_line(b, "#", 'c', body - 1, "\n");
        add_line(b, "", 'w', body, "\n");
        add_line(b, "", ' ', body - 1, "k\n");
        add_line(b, "e=", 'x', body - 3, "=\n");
        add_line(b, "b=", 'x', body - 3, "\\\n");
        add_line(b, "s=", 'x', body - 4, "\\\"\n");
        add_line(b, "[", 'n', body - 1, "\n");
    }
}

/* A file of 512 bytes, the smallest read buffer, whose last piece has no
 * newline and ends at the buffer's end: its terminator takes the spare
 * byte behind the buffer, which only a sanitizer sees written. */
static void last_piece_fills_the_buffer(struct bytes *b)
{
    add_text(b, "a\n");
    add_line(b, "k=", 'x', 508, "");
}

static void megabyte_entry_line(struct bytes *b)
{
    add_line(b, "k=", 'x', 3 << 20, "");
}

static void megabyte_of_brackets(struct bytes *b)
{
    add_line(b, "", '[', megabyte, "\nk\n");
}

static void megabyte_of_closed_headers(struct bytes *b)
{
    add_junk(b, megabyte, 7, "[]", 2);
}

static void megabyte_of_equals(struct bytes *b)
{
    add_line(b, "", '=', megabyte, "\n");
}

static void megabyte_of_quotes(struct bytes *b)
{
    add_line(b, "k = ", '"', megabyte, "\n");
}

static void megabyte_of_escapes(struct bytes *b)
{
    add_text(b, "k=\"");
    add_junk(b, megabyte, 3, "\\\"", 2);
    add_text(b, "\"\n");
}

static void megabyte_of_whitespace_then_a_key(struct bytes *b)
{
    add_junk(b, megabyte, 5, " \t\v\f\r", 5);
    add_text(b, "k\n");
}

static void megabyte_comment(struct bytes *b)
{
    add_line(b, "#", 'c', megabyte, "\n");
}

static void binary_junk(struct bytes *b)
{
    add_junk(b, megabyte, 1, "", 0);
}

static void junk_of_format_bytes(struct bytes *b)
{
    /* The terminating NUL is part of the alphabet: NUL is picked twice
     * as often as the other bytes. */
    static const char alphabet[] = "[]=\"\\# \t\r\n\0kv";
    add_junk(b, megabyte, 2, alphabet, sizeof alphabet);
}

static const struct hostile_case hostile_cases[] = {
    {"Empty", NULL, ""},
    {"EntryWithoutFinalNewline", NULL, "[s]\nk = v"},
    {"QuoteWithoutFinalNewline", NULL, "k = \"v"},
    {"BrokenHeaderWithoutFinalNewline", NULL, "k\n[unclosed"},
    {"BracketAloneWithoutFinalNewline", NULL, "["},
    {"EqualsAloneWithoutFinalNewline", NULL, "="},
    {"NulBytes", nul_bytes, NULL},
    {"EveryByteValue", every_byte_value, NULL},
    {"HighBytes", high_bytes, NULL},
    {"CarriageReturnsOnly", carriage_returns_only, NULL},
    {"CarriageReturnsMixed", NULL,
     "a = 1\r\nb\r\r\n\n\r[s]\r\nc\r=\rv\r\n\"q\"\r\nd = \"x\"\r\r\n"
     "e = in\rside\r\n\r\n[t\r]\r\nf\n\rg = h\r"},
    {"LinesAroundTheReadingUnit", lines_around_the_reading_unit, NULL},
    {"LastPieceFillsTheBuffer", last_piece_fills_the_buffer, NULL},
    {"MegabyteEntryLine", megabyte_entry_line, NULL},
    {"MegabyteOfBrackets", megabyte_of_brackets, NULL},
    {"MegabyteOfClosedHeaders", megabyte_of_closed_headers, NULL},
    {"MegabyteOfEquals", megabyte_of_equals, NULL},
    {"MegabyteOfQuotes", megabyte_of_quotes, NULL},
    {"MegabyteOfEscapes", megabyte_of_escapes, NULL},
    {"MegabyteOfWhitespaceThenAKey", megabyte_of_whitespace_then_a_key, NULL},
    {"MegabyteComment", megabyte_comment, NULL},
    {"BinaryJunk", binary_junk, NULL},
    {"JunkOfFormatBytes", junk_of_format_bytes, NULL},
};

/* The main file is opened without a test of its type: a directory opens,
 * yields nothing, and its drop-ins are read behind it. */
static void directory_as_the_main_file(const void *arg)
{
    (void)arg;
    struct test_fd before[max_fds], after[max_fds];
    int before_count = test_list_fds(before, max_fds);
    char *dir = test_mkdir("d.conf");
    CHECK_INT(tarvel_opencfg(dir), 1);
    CHECK(tarvel_getcfg() == NULL);
    CHECK(tarvel_getcfg() == NULL);
    tarvel_closecfg();
    test_write_text("d_1", "[x]\nk = v\n");
    if (CHECK_INT(tarvel_opendyncfg(dir), 1)) {
        static const struct test_entry expected[] = {{"x", "k", "v"}, {0}};
        CHECK_STR(transcript_all(), transcript_entries(expected));
    }
    tarvel_closecfg();
    int after_count = test_list_fds(after, max_fds);
    CHECK(test_same_fds(before, before_count, after, after_count));
}

/* Start the process's peak resident memory again from what it holds now. */
static int reset_peak(void)
{
    int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int written = write(fd, "5", 1) == 1;
    return close(fd) == 0 && written;
}

/* Peak resident memory of the process in KiB; -1 when unknown. */
static long peak_kib(void)
{
    FILE *status = fopen("/proc/self/status", "re");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0)
            kib = strtol(line + 6, NULL, 10);
    fclose(status);
    return kib;
}

struct reading {
    long growth_kib;
    size_t entries;
};

/* Write megabytes copies of the chunk to name, and read it through once,
 * measuring how far the peak memory grows. */
static struct reading read_copies(const char *name, const struct bytes *chunk, int megabytes)
{
    struct reading result = {0, 0};
    char *file = test_path(name);
    int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (!CHECK(fd >= 0))
        return result;
    for (int i = 0; i < megabytes; i++)
        CHECK(write(fd, chunk->data, chunk->size) == (ssize_t)chunk->size);
    CHECK_INT(close(fd), 0);
    if (!CHECK(reset_peak()))
        FAIL("cannot reset the peak memory figure");
    long before = peak_kib();
    CHECK(before > 0);
    CHECK_INT(tarvel_opencfg(file), 1);
    for (const tarvel_entry *record; (record = tarvel_getcfg()) != NULL;) {
        result.entries++;
        if (!well_formed(record, name))
            break;
    }
    tarvel_closecfg();
    result.growth_kib = peak_kib() - before;
    unlink(file);
    return result;
}

/* A large file is read through one buffer: the peak memory of the process
 * does not grow with the size of the file. */
static void hundred_megabytes_in_constant_memory(const void *arg)
{
    (void)arg;
    struct bytes chunk = {0};
    while (chunk.size < megabyte - 1100) {
        size_t n = chunk.size / 97;
        char text[128];
        snprintf(text, sizeof text, "[section %zu]\nkey%zu = \"v %zu\"\nlong = ", n, n, n);
        add_text(&chunk, text);
        add_run(&chunk, 'x', n % 1100);
        add_text(&chunk, "\n# comment\n");
    }
    add_run(&chunk, 'y', megabyte - chunk.size - 1);
    add_text(&chunk, "\n");
    CHECK_INT(chunk.size, megabyte);
    size_t entries_per_chunk = 0;
    struct model_file file = {chunk.data, chunk.size};
    struct model_reader *reference = model_new(&file, 1);
    while (model_next(reference))
        entries_per_chunk++;
    model_free(reference);

    struct reading small = read_copies("small.conf", &chunk, 1);
    struct reading large = read_copies("large.conf", &chunk, 100);
    CHECK_INT(small.entries, entries_per_chunk);
    CHECK_INT(large.entries, 100 * entries_per_chunk);
    if (!CHECK(large.growth_kib <= small.growth_kib + 256))
        FAIL("peak memory grew with the file");
    printf("peak memory growth: 1 MB file %ld KiB, 100 MB file %ld KiB; %zu entries\n",
           small.growth_kib, large.growth_kib, large.entries);
    free(chunk.data);
}

int main(int argc, char **argv)
{
    test_init(argc, argv);
    for (size_t i = 0; i < sizeof hostile_cases / sizeof hostile_cases[0]; i++) {
        char name[96];
        snprintf(name, sizeof name, "Hostile.%s", hostile_cases[i].name);
        test_run(name, read_alone_in_a_set_and_as_the_main_file, &hostile_cases[i]);
    }
    test_run("HostileFile.DirectoryAsTheMainFile", directory_as_the_main_file, NULL);
    test_run("HostileFile.HundredMegabytesInConstantMemory", hundred_megabytes_in_constant_memory,
             NULL);
    return test_report();
}

/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
#define _GNU_SOURCE 1
#include "harness.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TARVEL_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEL_FUZZ_SANITIZED 1
#endif
#endif

#ifdef TARVEL_FUZZ_SANITIZED
void __sanitizer_set_report_fd(void *fd);
#endif

/* Duplicate of the original standard error. It stays -1 until set_up runs, and harness_fail then
   writes to STDERR_FILENO instead. */
static int report_fd = -1;
/* While an input runs, standard error is a dup2 copy of this descriptor, so both share one file
   offset. */
static int capture_fd = -1;
static char *dir;

void harness_fail(const char *format, ...)
{
    /* The fuzzer's own report goes to the real standard error too. */
    if (report_fd >= 0)
        dup2(report_fd, STDERR_FILENO);
    /* vsnprintf cuts a longer message to 1023 bytes, so texts quoted from a large input can't
       overrun the buffer. */
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    dprintf(report_fd >= 0 ? report_fd : STDERR_FILENO, "fuzz harness: %s\n", line);
    abort();
}

void harness_check(int ok, const char *what)
{
    if (!ok)
        harness_fail("%s", what);
}

char *harness_join(const char *base, const char *name)
{
    /* The two extra bytes hold the slash and the terminator: "ab" and "c" need 2 + 1 + 1 + 1 = 5.
       The caller frees the result. */
    size_t length = strlen(base) + 1 + strlen(name) + 1;
    char *path = malloc(length);
    if (!path)
        harness_fail("out of memory");
    snprintf(path, length, "%s/%s", base, name);
    return path;
}

void harness_make_dir(const char *path)
{
    if (mkdir(path, 0755) != 0 && errno != EEXIST)
        harness_fail("cannot make %s: %s", path, strerror(errno));
}

/* At the end of the program: no descriptor of the harness left open. */
static void tear_down(void)
{
    close(capture_fd);
    if (report_fd >= 0 && dup2(report_fd, STDERR_FILENO) == STDERR_FILENO)
        close(report_fd);
}

/* The report descriptor, the directory and the capture file, once. */
static void set_up(void)
{
    if (dir)
        return;
    /* Must come before the first dup2 onto standard error, which would lose the original. The 3
       asks for the lowest free descriptor from 3 up, so the copy can't take the place of a closed
       standard stream. */
    report_fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
#ifdef TARVEL_FUZZ_SANITIZED
    /* Without this, sanitizer reports would follow descriptor 2 into the capture file. */
    __sanitizer_set_report_fd((void *)(intptr_t)report_fd);
#endif
    harness_make_dir(TARVEL_FUZZ_DIR);
    char pid[32];
    /* A directory for each process keeps fuzzers running side by side from overwriting each
       other's files. */
    snprintf(pid, sizeof pid, "%ld", (long)getpid());
    dir = harness_join(TARVEL_FUZZ_DIR, pid);
    harness_make_dir(dir);
    char *capture = harness_join(dir, "stderr");
    capture_fd = open(capture, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (capture_fd < 0)
        harness_fail("cannot make %s: %s", capture, strerror(errno));
    free(capture);
    atexit(tear_down);
}

const char *harness_dir(void)
{
    set_up();
    return dir;
}

/* Everything in the capture file, emptied; the caller frees it. */
static char *take_messages(void)
{
    /* Writes to standard error move the shared offset, so the offset is also the length of the
       captured text: after 20 bytes it is 20, and after none it is 0. */
    off_t end = lseek(capture_fd, 0, SEEK_CUR);
    harness_check(end >= 0, "cannot find the end of the capture file");
    char *text = malloc((size_t)end + 1);
    harness_check(text != NULL, "out of memory");
    size_t done = 0;
    while (done < (size_t)end) {
        /* pread leaves the shared offset alone, and the loop carries on after a short read. */
        ssize_t n = pread(capture_fd, text + done, (size_t)end - done, (off_t)done);
        harness_check(n > 0, "cannot read the capture file");
        done += (size_t)n;
    }
    text[done] = '\0';
    /* The seek matters as much as the truncation: with the old offset kept, the next message would
       land behind a hole of zero bytes and the text would read as empty. */
    if (end > 0)
        harness_check(ftruncate(capture_fd, 0) == 0 && lseek(capture_fd, 0, SEEK_SET) == 0,
                      "cannot empty the capture file");
    return text;
}

void harness_begin_input(void)
{
    set_up();
    harness_check(dup2(capture_fd, STDERR_FILENO) == STDERR_FILENO, "cannot capture standard error");
    free(take_messages());
}

void harness_end_input(void)
{
    dup2(report_fd, STDERR_FILENO);
}

void harness_write_file(const char *path, const char *bytes, size_t size)
{
    /* A new file each time: truncating one makes the file system write it
     * back at its close. */
    if (unlink(path) != 0 && errno != ENOENT)
        harness_fail("cannot remove %s: %s", path, strerror(errno));
    /* With the old name unlinked first, O_EXCL makes sure the bytes go into a new file and not
       through a link left at that path. */
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        harness_fail("cannot create %s: %s", path, strerror(errno));
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n <= 0)
            harness_fail("cannot write %s", path);
        done += (size_t)n;
    }
    harness_check(close(fd) == 0, "cannot close a written file");
}

int harness_open(int drop_ins, const char *path)
{
    /* Tracking is on just around the library's call here, in harness_next and in harness_close,
       which keeps the harness's own allocations, such as snapshot copies, outside it. */
    alloc_track_begin();
    int result = drop_ins ? tarvel_opendyncfg(path) : tarvel_opencfg(path);
    alloc_track_end();
    return result;
}

const tarvel_entry *harness_next(void)
{
    alloc_track_begin();
    const tarvel_entry *record = tarvel_getcfg();
    alloc_track_end();
    return record;
}

void harness_close(void)
{
    alloc_track_begin();
    tarvel_closecfg();
    alloc_track_end();
}

static int ascending(const void *a, const void *b)
{
    int x = *(const int *)a, y = *(const int *)b;
    /* Gives -1, 0 or 1 without subtracting the values, which could overflow: 3 and 7 give 0 - 1 =
       -1. */
    return (x > y) - (x < y);
}

/* Lists the open descriptors in ascending order, so that two lists can be compared byte by byte. */
void harness_list_fds(struct harness_fds *fds)
{
    DIR *listing = opendir("/proc/self/fd");
    harness_check(listing != NULL, "cannot list /proc/self/fd");
    /* The listing needs a descriptor of its own, which is closed again below and must not count. */
    int own = dirfd(listing);
    fds->count = 0;
    for (struct dirent *item; (item = readdir(listing)) != NULL;) {
        if (item->d_name[0] == '.')
            continue;
        int fd = atoi(item->d_name);
        if (fd == own)
            continue;
        harness_check(fds->count < harness_max_fds, "too many descriptors to list");
        fds->fd[fds->count++] = fd;
    }
    closedir(listing);
    qsort(fds->fd, (size_t)fds->count, sizeof fds->fd[0], ascending);
}

void harness_check_messages(struct model_reader *reference)
{
    char *got = take_messages();
    if (strcmp(got, model_messages(reference)) != 0)
        harness_fail("standard error holds \"%s\", wanted \"%s\"", got, model_messages(reference));
    free(got);
    /* Each check thus covers only the messages since the one before it. */
    model_clear_messages(reference);
}

void harness_check_silent(const char *during)
{
    char *got = take_messages();
    if (got[0])
        harness_fail("%s wrote \"%s\" to standard error", during, got);
    free(got);
}

void harness_check_nothing_held(const struct harness_fds *descriptors, const char *after)
{
    if (alloc_track_can_track()) {
        /* Checked first, since a count from an overflowed tracker proves nothing. */
        harness_check(!alloc_track_overflowed(), "the block tracker overflowed");
        size_t live = alloc_track_live_blocks();
        if (live != 0) {
            alloc_track_forget_live_blocks();
            harness_fail("%zu blocks still allocated after %s", live, after);
        }
    }
    struct harness_fds now;
    harness_list_fds(&now);
    /* The counts are compared first, so memcmp runs over lists of equal length. A descriptor that
       was closed by mistake fails here as well as a leaked one. */
    if (now.count != descriptors->count ||
        memcmp(now.fd, descriptors->fd, (size_t)now.count * sizeof now.fd[0]) != 0)
        harness_fail("descriptors left open after %s", after);
}

static const char *shown(const char *text)
{
    return text ? text : "(null)";
}

/* The order of the checks matters: a null record is settled first, then a null key, because the
   later messages print the key. */
void harness_check_entry(const tarvel_entry *got, const struct model_entry *want, const char *call)
{
    if (!got) {
        if (want)
            harness_fail("%s: null, wanted the entry with key \"%s\"", call, want->key);
        return;
    }
    if (!got->key)
        harness_fail("%s: null key", call);
    if (!want)
        harness_fail("%s: an entry (key \"%s\"), wanted null", call, got->key);
    for (const char *p = got->key; *p; p++)
        if (*p == '=' || model_is_space((unsigned char)*p))
            harness_fail("%s: key \"%s\" holds whitespace or =", call, got->key);
    if (!model_same_text(got->section, want->section))
        harness_fail("%s: section \"%s\", wanted the last valid header \"%s\"", call,
                     shown(got->section), shown(want->section));
    struct model_entry entry = {got->section, got->key, got->value};
    if (!model_same_entry(&entry, want))
        harness_fail("%s: entry with key \"%s\" differs from the reference (wanted key \"%s\")",
                     call, got->key, want->key);
}

/* Null stays null, so a missing text remains distinct from an empty one. */
static char *copy_text(const char *text)
{
    if (!text)
        return NULL;
    char *copy = strdup(text);
    harness_check(copy != NULL, "out of memory");
    return copy;
}

/* Keeps both the record's pointers and copies of its texts, so a later check notices a text that
   moved and one overwritten in place. A null record leaves an empty snapshot, for which
   harness_check_unchanged has nothing to compare. */
void harness_snapshot(struct harness_snapshot *snapshot, const tarvel_entry *record)
{
    /* Frees the copies of the previous record, so a snapshot must be zeroed before its first use. */
    harness_snapshot_clear(snapshot);
    if (!record)
        return;
    *snapshot = (struct harness_snapshot){record, record->section, record->key, record->value,
                                          {copy_text(record->section), copy_text(record->key),
                                           copy_text(record->value)}};
}

void harness_snapshot_clear(struct harness_snapshot *snapshot)
{
    for (int i = 0; i < 3; i++)
        free(snapshot->texts[i]);
    *snapshot = (struct harness_snapshot){0};
}

void harness_check_unchanged(const struct harness_snapshot *last, const char *before)
{
    const tarvel_entry *record = last->record;
    if (!record)
        return;
    if (record->section != last->section || record->key != last->key ||
        record->value != last->value || !model_same_text(record->section, last->texts[0]) ||
        !model_same_text(record->key, last->texts[1]) ||
        !model_same_text(record->value, last->texts[2]))
        harness_fail("the record changed before %s", before);
}

/* Reads in step with the reference, then closes and checks what is left. in_library may be null;
   otherwise it is 1 only during harness_next, which lets fuzz_read.c shorten or interrupt the
   library's reads and leave the harness's own alone. */
void harness_read_to_the_end(struct model_reader *reference, const struct harness_fds *descriptors,
                             int *in_library)
{
    /* A value no call of the library sets errno to. */
    const int untouched = 12345;
    struct harness_snapshot last = {0};
    const tarvel_entry *record = NULL;
    /* Stops at the second null in a row with the reference exhausted: the first sets quiet_pass,
       the next one breaks. The end of the set is therefore read once more, and must again give
       null. */
    for (int quiet_pass = 0;;) {
        /* Must precede harness_next, which may reuse the record. */
        harness_check_unchanged(&last, "the next read");
        const struct model_entry *want = model_next(reference);
        errno = untouched;
        if (in_library)
            *in_library = 1;
        const tarvel_entry *got = harness_next();
        if (in_library)
            *in_library = 0;
        /* Saved at once, before the checks and copies below can change errno. */
        int error = errno;
        harness_check_entry(got, want, "read");
        harness_snapshot(&last, got);
        if (got) {
            if (error != untouched)
                harness_fail("a read that gave an entry changed errno to %d (%s)", error, strerror(error));
            harness_check(!record || got == record, "the record moved within the set");
            record = got;
            continue;
        }
        /* Messages are compared only when a read gives null, so those written while entries came
           are checked together here. */
        harness_check_messages(reference);
        if (model_exhausted(reference) && quiet_pass)
            break;
        quiet_pass = model_exhausted(reference);
    }
    harness_close();
    /* The messages were compared and cleared just before the loop ended, with no reference read
       since, so this covers what the close itself writes. */
    harness_check_messages(reference);
    harness_check_nothing_held(descriptors, "the close");
}

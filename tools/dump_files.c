/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * The files of a set, each read on its own.  The drop-ins are listed and
 * opened here as the library lists and opens them (dropin_name.h, which
 * the library compiles too, says which names join): relative to the
 * descriptor of the directory listed, no symbolic link followed, no wait
 * on a FIFO swapped in, regular files only.  The file opened is the one
 * read: the library is handed it as /dev/fd/N (see read_open()), never
 * its path again, so that a name swapped in between the check and the
 * read cannot make the two see different files, and a drop-in whose path
 * is longer than PATH_MAX is read as the library reads it.
 *
 * The library's one message, "Syntax error: Line N. TEXT", goes to the
 * standard error stream and names no file.  While a file is read on its
 * own, descriptor 2 is a pipe that this file reads, and each such line
 * comes out as "FILE:N: TEXT"; anything else read from the pipe is passed
 * on unchanged, so nothing the library writes is lost.  The library's
 * line is the one source of N for a broken header.  A file read alone
 * ends its pass at each broken header, so one call of tarvel_getcfg()
 * writes at most one line; the pipe is emptied after every call, long
 * before it could fill and hold the library's write up.
 */
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dropin_name.h"
#include "dump_files.h"
#include "dump_lines.h"
#include "tarvel.h"

/* Where messages go: standard error, or its saved copy while descriptor 2
 * is the capture's pipe. */
static FILE *messages;

void complain(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FILE *out = messages ? messages : stderr;
    fputs("tarvel-dump: ", out);
    vfprintf(out, format, arguments);
    putc('\n', out);
    va_end(arguments);
}

/* Write the escape of byte c to out (at least 5 bytes); returns its length. */
static size_t escape_byte(unsigned char c, char *out)
{
    const char *named = NULL;
    switch (c) {
    case '"': named = "\\\""; break;
    case '\\': named = "\\\\"; break;
    case '\t': named = "\\t"; break;
    case '\n': named = "\\n"; break;
    case '\r': named = "\\r"; break;
    default:
        if (c >= 0x20 && c < 0x7f) {
            out[0] = (char)c;
            return 1;
        }
        out[0] = '\\';
        out[1] = (char)('0' + (c >> 6));
        out[2] = (char)('0' + ((c >> 3) & 7));
        out[3] = (char)('0' + (c & 7));
        return 4;
    }
    memcpy(out, named, 2);
    return 2;
}

void write_escaped(FILE *out, const char *text)
{
    char escape[5];
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        size_t length = escape_byte(*p, escape);
        fwrite(escape, 1, length, out);
    }
}

const char *shown(const char *text)
{
    static char *copies[2];
    static int next;
    size_t length = strlen(text);
    if (length > (SIZE_MAX - 1) / 4)
        return "(a name too long to show)";
    char *copy = realloc(copies[next], 4 * length + 1);
    if (!copy)
        return "(a name not shown: out of memory)";
    copies[next] = copy;
    next = !next;
    size_t at = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        at += escape_byte(*p, copy + at);
    copy[at] = '\0';
    return copy;
}

long drop_in_prefix(const char *path, const char **base)
{
    const char *slash = strrchr(path, '/');
    *base = slash ? slash + 1 : path;
    return tarvel_drop_in_prefix_length(*base);
}

/* True when the status or the open of a listed name failed because it is
 * no longer a regular file (removed, or swapped for a link, a socket or a
 * device): the library passes such a name over. */
static int is_gone(int error)
{
    return error == ENOENT || error == ELOOP || error == ENXIO || error == ENODEV;
}

/* What open_drop_in() gives for a name that does not join the set. */
enum { SKIPPED = -1, FAILED = -2 };

/* Open the listed name in the directory at directory_fd as the library
 * opens a drop-in: the name's status not following a link, a regular file
 * opened without following one and without waiting on a FIFO swapped in
 * (under another process's lease, which makes that open fail with EAGAIN,
 * checked anew and opened as a main file is, once), and the opened file's
 * own status.  Returns the descriptor (its status flags cleared, as the
 * library reads it), SKIPPED for a name the library passes over, or
 * FAILED with *error set for one that makes the library fail the set. */
static int open_drop_in(int directory_fd, const char *name, int *error)
{
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
    int fd;
    for (int no_wait = 1;; no_wait = 0) {
        struct stat listed;
        if (fstatat(directory_fd, name, &listed, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(listed.st_mode))
                return SKIPPED;
            fd = no_wait ? openat(directory_fd, name, flags | O_NONBLOCK) : openat(directory_fd, name, flags);
            if (fd >= 0)
                break;
        }
        if (errno != EAGAIN || !no_wait) {
            *error = errno;
            return is_gone(errno) ? SKIPPED : FAILED;
        }
    }
    struct stat opened;
    int result = SKIPPED;
    if (fstat(fd, &opened) != 0 || fcntl(fd, F_SETFL, 0) != 0) {
        *error = errno;
        result = FAILED;
    } else if (S_ISREG(opened.st_mode)) {
        return fd;
    }
    close(fd);
    return result;
}

/* Called for each name of the listing with the drop-in prefix: its path
 * (the main file's directory as given, then the name), and either the
 * leftover ending that passes it over (fd -1), or the descriptor of the
 * drop-in opened, or -1 and the errno that fails the set.  The walk
 * closes the descriptor. */
typedef void visit_drop_in(void *context, const char *path, const char *leftover, int fd, int error);

/* The path of the listed name: the first directory_length bytes of path
 * (its directory as given), then the name; null when memory runs out. */
static char *drop_in_path(const char *path, size_t directory_length, const char *name)
{
    size_t name_length = strlen(name);
    char *drop_in = malloc(directory_length + name_length + 1);
    if (drop_in) {
        memcpy(drop_in, path, directory_length);
        memcpy(drop_in + directory_length, name, name_length + 1);
    }
    return drop_in;
}

/* Call visit for each name with the drop-in prefix of the main file at
 * path, in listing order, but the names the library passes over for
 * their type or as gone.  Returns 0, or the errno of listing the
 * directory (EINVAL when the base name holds no ".conf"). */
static int list_drop_ins(const char *path, visit_drop_in *visit, void *context)
{
    const char *base;
    long prefix = drop_in_prefix(path, &base);
    if (prefix < 0)
        return EINVAL;
    size_t directory_length = (size_t)(base - path);
    /* The directory as the library opens it: the path up to its last "/"
     * kept, "." without one. */
    char *directory = directory_length ? strndup(path, directory_length) : strdup(".");
    if (!directory)
        return ENOMEM;
    DIR *listing = opendir(directory);
    free(directory);
    if (!listing)
        return errno;
    int error = 0;
    for (;;) {
        errno = 0;
        struct dirent *item = readdir(listing);
        if (!item) {
            error = errno;
            break;
        }
        const char *name = item->d_name;
        if (!tarvel_has_drop_in_prefix(name, base, (size_t)prefix))
            continue;
        const char *leftover = tarvel_leftover_ending(name, strlen(name));
        int open_error = 0;
        int fd = leftover ? SKIPPED : open_drop_in(dirfd(listing), name, &open_error);
        if (fd == SKIPPED && !leftover)
            continue;
        char *drop_in = drop_in_path(path, directory_length, name);
        if (!drop_in) {
            if (fd >= 0)
                close(fd);
            error = ENOMEM;
            break;
        }
        visit(context, drop_in, leftover, fd >= 0 ? fd : -1, open_error);
        free(drop_in);
        if (fd >= 0)
            close(fd);
    }
    closedir(listing);
    return error;
}

/* Say that the directory of the main file at path cannot be listed: the
 * directory as given, without the "/" behind it, "/" for the root, "."
 * for none. */
static void complain_listing(const char *path, int error)
{
    const char *base;
    drop_in_prefix(path, &base);
    size_t length = (size_t)(base - path);
    while (length > 1 && path[length - 1] == '/')
        length--;
    char *directory = length ? strndup(path, length) : strdup(".");
    complain("cannot list %s: %s", directory ? shown(directory) : "its directory", strerror(error));
    free(directory);
}

/* The library's messages while files are read on their own. */
struct capture {
    int pipe_fd[2];       /* read and write end; -1 when not capturing */
    const char *name;     /* the file being read, as messages show it */
    int report;           /* syntax errors come out as NAME:N: (else dropped) */
    struct line_problems *problems;  /* the file's other problems, or null */
    size_t next_problem;  /* the first of them not yet reported */
    char line[256];       /* bytes read from the pipe, no newline among them */
    size_t fill;
};

/* A descriptor of the pipe pipe_fd, moved above the standard ones when it
 * is one of them (when they were closed): the capture must not take
 * descriptor 0, 1 or 2 for its own, or the messages it passes on would be
 * read back from it.  Returns the descriptor, or -1 (pipe_fd closed). */
static int above_standard(int pipe_fd)
{
    if (pipe_fd > 2)
        return pipe_fd;
    int moved = fcntl(pipe_fd, F_DUPFD_CLOEXEC, 3);
    close(pipe_fd);
    return moved;
}

/* Make descriptor 2 a pipe for the library's messages, and messages the
 * way out for the tool's own.  Without a descriptor to spare, or without
 * a standard error to pass messages on to, nothing is captured and the
 * library's lines go out as it writes them. */
static void begin_capture(struct capture *c, int report)
{
    memset(c, 0, sizeof *c);
    c->report = report;
    c->pipe_fd[0] = c->pipe_fd[1] = -1;
    fflush(stderr);
    if (fcntl(2, F_GETFD) < 0)
        return;
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0)
        return;
    pipe_fd[0] = above_standard(pipe_fd[0]);
    pipe_fd[1] = above_standard(pipe_fd[1]);
    int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    FILE *out = saved >= 0 ? fdopen(saved, "w") : NULL;
    if (!out || pipe_fd[0] < 0 || pipe_fd[1] < 0 || fcntl(pipe_fd[0], F_SETFL, O_NONBLOCK) != 0
        || fcntl(pipe_fd[0], F_SETFD, FD_CLOEXEC) != 0 || fcntl(pipe_fd[1], F_SETFD, FD_CLOEXEC) != 0
        || dup2(pipe_fd[1], 2) < 0) {
        if (out)
            fclose(out);
        else if (saved >= 0)
            close(saved);
        if (pipe_fd[0] >= 0)
            close(pipe_fd[0]);
        if (pipe_fd[1] >= 0)
            close(pipe_fd[1]);
        return;
    }
    setvbuf(out, NULL, _IONBF, 0);
    messages = out;
    c->pipe_fd[0] = pipe_fd[0];
    c->pipe_fd[1] = pipe_fd[1];
}

/* Report the file's problems found by the line scan up to and including
 * number last (all of them for ULONG_MAX), when reporting. */
static void report_problems(struct capture *c, unsigned long last)
{
    if (!c->problems || !c->report)
        return;
    for (; c->next_problem < c->problems->count; c->next_problem++) {
        const struct line_problem *p = &c->problems->items[c->next_problem];
        if (p->line > last)
            break;
        fprintf(messages ? messages : stderr, "%s:%lu: %s\n", c->name, p->line, line_problem_text(p->kind));
    }
}

/* Pass on one line of length bytes read from the pipe, its newline last
 * (or none when it filled the buffer): the syntax-error line as NAME:N:
 * TEXT, behind the other problems up to N, or dropped when not reported;
 * anything else unchanged. */
static void pass_line(struct capture *c, const char *text, size_t length)
{
    static const char lead[] = "Syntax error: Line ";
    size_t at = sizeof lead - 1;
    if (length > at && memcmp(text, lead, at) == 0) {
        size_t digits = at;
        unsigned long number = 0;
        while (digits < length && text[digits] >= '0' && text[digits] <= '9' && number < ULONG_MAX / 10)
            number = number * 10 + (unsigned long)(text[digits++] - '0');
        if (digits > at && length - digits > 2 && text[digits] == '.' && text[digits + 1] == ' ') {
            report_problems(c, number);
            if (c->report)
                fprintf(messages, "%s:%.*s: %.*s", c->name, (int)(digits - at), text + at,
                        (int)(length - digits - 2), text + digits + 2);
            return;
        }
    }
    fwrite(text, 1, length, messages);
}

/* Pass on every whole line the pipe holds, and a line that fills the
 * buffer without a newline. */
static void drain(struct capture *c)
{
    if (c->pipe_fd[0] < 0)
        return;
    for (;;) {
        ssize_t got = read(c->pipe_fd[0], c->line + c->fill, sizeof c->line - c->fill);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;  /* EAGAIN: the pipe is empty */
        c->fill += (size_t)got;
        char *newline;
        while ((newline = memchr(c->line, '\n', c->fill)) != NULL) {
            size_t length = (size_t)(newline - c->line) + 1;
            pass_line(c, c->line, length);
            c->fill -= length;
            memmove(c->line, c->line + length, c->fill);
        }
        if (c->fill == sizeof c->line) {
            pass_line(c, c->line, c->fill);
            c->fill = 0;
        }
    }
}

/* Pass on what is left of the file's messages, an unfinished line too,
 * and the file's problems not yet reported. */
static void finish_file(struct capture *c)
{
    drain(c);
    if (c->fill > 0)
        fwrite(c->line, 1, c->fill, messages);
    c->fill = 0;
    report_problems(c, ULONG_MAX);
}

/* Give descriptor 2 back.  Should that fail, messages stays the way out
 * for the tool's own messages. */
static void end_capture(struct capture *c)
{
    if (c->pipe_fd[0] < 0)
        return;
    finish_file(c);
    if (dup2(fileno(messages), 2) < 0)
        return;
    fclose(messages);
    messages = NULL;
    close(c->pipe_fd[0]);
    close(c->pipe_fd[1]);
}

/* What reading one file on its own found. */
struct file_result {
    int open_error;          /* errno of the failed open, or 0 */
    int read_error;          /* errno of the failed read, or 0 */
    unsigned long broken;    /* passes that ended at a header without "]" */
};

/* Read the set that tarvel_opencfg(path) opens to its end: a file alone. */
static void read_path(struct capture *c, const char *path, struct file_result *result)
{
    memset(result, 0, sizeof *result);
    if (!tarvel_opencfg(path)) {
        result->open_error = errno;
        finish_file(c);
        return;
    }
    for (;;) {
        errno = 0;
        tarvel_entry *e = tarvel_getcfg();
        int error = errno;
        drain(c);
        if (e)
            continue;
        if (error != EBADMSG) {
            result->read_error = error;
            break;
        }
        result->broken++;
    }
    tarvel_closecfg();
    finish_file(c);
}

/* Read the file open at fd on its own to its end.  The library opens
 * files by name only; /dev/fd/N names the file open at N, and opening it
 * opens that very file (on Linux a new open of the same file, from its
 * start, whatever name it has now), where its path could name another one
 * by then, or be too long to open. */
static void read_open(struct capture *c, int fd, struct file_result *result)
{
    char name[sizeof "/dev/fd/" + 3 * sizeof fd];
    snprintf(name, sizeof name, "/dev/fd/%d", fd);
    read_path(c, name, result);
}

/* Open the main file at path as the library does (following links, and
 * waiting on a FIFO unless no_wait); returns the descriptor, or -1 with
 * errno set. */
static int open_main(const char *path, int no_wait)
{
    if (no_wait)
        return open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    return open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

/* The state of a check of a set. */
struct checker {
    struct capture capture;
    int status;
};

/* Note a failure of the check: said, exit status 4. */
static void check_failed(struct checker *k, const char *what, const char *name, int error)
{
    complain("%s %s: %s", what, name, strerror(error));
    k->status = STATUS_FAILED;
}

/* Check the file open at fd, named name: its lines as the line scan finds
 * them (with scan: a regular file, which can be read twice), then its
 * syntax errors as the library reads it. */
static void check_open_file(struct checker *k, int fd, const char *name, int scan)
{
    struct line_problems problems = {NULL, 0, 0};
    int error = scan ? scan_lines(fd, &problems) : 0;
    if (error != 0) {
        free(problems.items);
        check_failed(k, "cannot read", name, error);
        return;
    }
    struct capture *c = &k->capture;
    c->name = name;
    c->problems = &problems;
    c->next_problem = 0;
    struct file_result result;
    read_open(c, fd, &result);
    c->problems = NULL;
    free(problems.items);
    if (result.open_error != 0)
        check_failed(k, "cannot open", name, result.open_error);
    else if (result.read_error != 0)
        check_failed(k, "cannot read", name, result.read_error);
    if ((result.broken > 0 || problems.count > 0) && k->status == STATUS_DONE)
        k->status = STATUS_SYNTAX;
}

/* Check the main file at path, named name.  A regular file or a
 * directory is opened once, as the library opens a main file, and read
 * as it is opened.  Any other kind (a FIFO, standard input as a pipe, a
 * device) is handed to the library by its path, to be opened and read the
 * one time it can be: opened here first, a FIFO would let its writer go
 * on, and close on it.  Its lines are not scanned, which needs a file
 * that can be read twice. */
static void check_main_file(struct checker *k, const char *path, const char *name)
{
    struct stat status;
    if (stat(path, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        struct file_result result;
        k->capture.name = name;
        read_path(&k->capture, path, &result);
        if (result.open_error != 0)
            check_failed(k, "cannot open", name, result.open_error);
        else if (result.read_error != 0)
            check_failed(k, "cannot read", name, result.read_error);
        if (result.broken > 0 && k->status == STATUS_DONE)
            k->status = STATUS_SYNTAX;
        return;
    }
    int fd = open_main(path, 0);
    if (fd < 0) {
        check_failed(k, "cannot open", name, errno);
        return;
    }
    if (fstat(fd, &status) != 0) {
        check_failed(k, "cannot open", name, errno);
    } else if (S_ISDIR(status.st_mode)) {
        complain("%s: %s", name, strerror(EISDIR));
        k->status = STATUS_FAILED;
    } else {
        /* Another kind of file renamed over the name since its status
         * was taken is read as it was opened, unscanned. */
        check_open_file(k, fd, name, S_ISREG(status.st_mode));
    }
    close(fd);
}

/* visit_drop_in of check_set(): a leftover is named as passed over, a
 * drop-in that the library cannot open fails the check. */
static void check_drop_in(void *context, const char *path, const char *leftover, int fd, int error)
{
    struct checker *k = context;
    char *name = strdup(shown(path));
    if (!name) {
        check_failed(k, "cannot check", "a drop-in", ENOMEM);
        return;
    }
    if (leftover)
        complain("passing over %s: %s (its name ends in \"%s\")", name,
                 strcmp(leftover, "~") == 0 ? "an editor's backup" : "a package manager's copy", leftover);
    else if (fd < 0)
        check_failed(k, "cannot open", name, error);
    else
        check_open_file(k, fd, name, 1);
    free(name);
}

int check_set(const char *path, const char *name, int drop_ins)
{
    struct checker k;
    k.status = STATUS_DONE;
    begin_capture(&k.capture, 1);
    char *main_name = strdup(shown(name));
    if (!main_name) {
        end_capture(&k.capture);
        complain("cannot check %s: %s", shown(name), strerror(ENOMEM));
        return STATUS_FAILED;
    }
    check_main_file(&k, path, main_name);
    free(main_name);
    if (drop_ins) {
        int error = list_drop_ins(path, check_drop_in, &k);
        if (error != 0) {
            complain_listing(path, error);
            k.status = STATUS_FAILED;
        }
    }
    end_capture(&k.capture);
    return k.status;
}

/* visit_drop_in of name_open_failures(): the drop-in's status or open
 * failed as it did for the library (a name gone meanwhile and a file under
 * a lease, which the library waits for, are not failures). */
static void probe_drop_in(void *context, const char *path, const char *leftover, int fd, int error)
{
    int *failures = context;
    if (leftover || fd >= 0)
        return;
    complain("cannot open %s: %s", shown(path), strerror(error));
    ++*failures;
}

int name_open_failures(const char *path)
{
    int fd = open_main(path, 1);
    if (fd < 0) {
        /* The library stops at the main file. */
        complain("cannot open %s: %s", shown(path), strerror(errno));
        return 1;
    }
    close(fd);
    int failures = 0;
    int error = list_drop_ins(path, probe_drop_in, &failures);
    if (error != 0) {
        complain_listing(path, error);
        failures++;
    }
    return failures;
}

/* The state of name_read_failures(). */
struct reread {
    struct capture capture;
    int failures;
};

/* Read the file open at fd on its own and name it (path) when its
 * reading fails. */
static void reread_file(struct reread *r, int fd, const char *path)
{
    struct file_result result;
    read_open(&r->capture, fd, &result);
    if (result.open_error != 0)
        complain("cannot open %s: %s", shown(path), strerror(result.open_error));
    else if (result.read_error != 0)
        complain("cannot read %s: %s", shown(path), strerror(result.read_error));
    else
        return;
    r->failures++;
}

/* visit_drop_in of name_read_failures(). */
static void reread_drop_in(void *context, const char *path, const char *leftover, int fd, int error)
{
    (void)leftover;
    (void)error;
    if (fd >= 0)
        reread_file(context, fd, path);
}

int name_read_failures(const char *path)
{
    struct reread r;
    r.failures = 0;
    begin_capture(&r.capture, 0);
    /* A FIFO or a device is not opened again (see check_main_file()). */
    struct stat status;
    int fd = stat(path, &status) == 0 && S_ISREG(status.st_mode) ? open_main(path, 0) : -1;
    if (fd >= 0) {
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
            reread_file(&r, fd, path);
        close(fd);
    }
    /* A listing that fails now did not fail the reading. */
    list_drop_ins(path, reread_drop_in, &r);
    end_capture(&r.capture);
    return r.failures;
}

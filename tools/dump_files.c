/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * The files of a set, each read on its own with tarvel_opencfg().  The
 * drop-ins are listed here as the library lists them: the regular files of
 * the main file's directory whose names begin with its base name up to the
 * first ".conf", then "_", in the order of the listing.
 *
 * The library's one message, "Syntax error: Line N. TEXT", goes to the
 * standard error stream and names no file.  While a file is read on its
 * own, descriptor 2 is a pipe that this file reads, and each such line
 * comes out as "FILE:N: TEXT"; anything else read from the pipe is passed
 * on unchanged, so nothing the library writes is lost.  The library's
 * line is the one source of N: working it out again from the file would
 * mean counting what the reader counts (reads of at most 510 bytes, not
 * lines) up to a place in the file that the interface does not tell, and
 * a reader changed later would disagree in silence.  A file read alone
 * ends its pass at each broken header, so one call of tarvel_getcfg()
 * writes at most one line; the pipe is emptied after every call, long
 * before it could fill and hold the library's write up.
 */
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dropin_name.h"
#include "dump_files.h"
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

/* Called for each drop-in: its path (the main file's directory as given,
 * then the name), and 0 or the errno of its status. */
typedef void visit_drop_in(void *context, const char *path, int error);

/* Call visit for each drop-in of the main file at path, in listing order.
 * Returns 0, or the errno of listing the directory (EINVAL when the base
 * name holds no ".conf"). */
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
        if (!tarvel_is_drop_in_name(name, base, (size_t)prefix))
            continue;
        struct stat status;
        int status_error = 0;
        if (fstatat(dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            status_error = errno;
        if (is_gone(status_error) || (status_error == 0 && !S_ISREG(status.st_mode)))
            continue;
        size_t name_length = strlen(name);
        char *drop_in = malloc(directory_length + name_length + 1);
        if (!drop_in) {
            error = ENOMEM;
            break;
        }
        memcpy(drop_in, path, directory_length);
        memcpy(drop_in + directory_length, name, name_length + 1);
        visit(context, drop_in, status_error);
        free(drop_in);
    }
    closedir(listing);
    return error;
}

/* Say that the directory of the main file at path cannot be listed. */
static void complain_listing(const char *path, int error)
{
    const char *base;
    drop_in_prefix(path, &base);
    int length = (int)(base - path);
    while (length > 1 && path[length - 1] == '/')
        length--;
    if (length == 0)
        complain("cannot list .: %s", strerror(error));
    else
        complain("cannot list %.*s: %s", length, path, strerror(error));
}

/* The library's messages while files are read on their own. */
struct capture {
    int pipe_fd[2];       /* read and write end; -1 when not capturing */
    const char *name;     /* the file being read, as messages name it */
    int report;           /* syntax errors come out as NAME:N: (else dropped) */
    char line[256];       /* bytes read from the pipe, no newline among them */
    size_t fill;
};

/* Make descriptor 2 a pipe for the library's messages, and messages the
 * way out for the tool's own.  Without a descriptor to spare, nothing is
 * captured and the library's lines go out as it writes them. */
static void begin_capture(struct capture *c, int report)
{
    c->report = report;
    c->fill = 0;
    c->pipe_fd[0] = c->pipe_fd[1] = -1;
    fflush(stderr);
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0)
        return;
    int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    FILE *out = saved >= 0 ? fdopen(saved, "w") : NULL;
    if (!out || fcntl(pipe_fd[0], F_SETFL, O_NONBLOCK) != 0 || fcntl(pipe_fd[0], F_SETFD, FD_CLOEXEC) != 0
        || fcntl(pipe_fd[1], F_SETFD, FD_CLOEXEC) != 0 || dup2(pipe_fd[1], 2) < 0) {
        if (out)
            fclose(out);
        else if (saved >= 0)
            close(saved);
        close(pipe_fd[0]);
        close(pipe_fd[1]);
        return;
    }
    setvbuf(out, NULL, _IONBF, 0);
    messages = out;
    c->pipe_fd[0] = pipe_fd[0];
    c->pipe_fd[1] = pipe_fd[1];
}

/* Pass on one line of length bytes read from the pipe, its newline last
 * (or none when it filled the buffer): the syntax-error line as NAME:N:
 * TEXT, or dropped when not reported; anything else unchanged. */
static void pass_line(const struct capture *c, const char *text, size_t length)
{
    static const char lead[] = "Syntax error: Line ";
    size_t at = sizeof lead - 1;
    if (length > at && memcmp(text, lead, at) == 0) {
        size_t digits = at;
        while (digits < length && text[digits] >= '0' && text[digits] <= '9')
            digits++;
        if (digits > at && length - digits > 2 && text[digits] == '.' && text[digits + 1] == ' ') {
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

/* Pass on what is left of the file's messages, an unfinished line too. */
static void finish_file(struct capture *c)
{
    drain(c);
    if (c->fill > 0)
        fwrite(c->line, 1, c->fill, messages);
    c->fill = 0;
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

/* Read the file at path, named name, on its own to its end. */
static void read_alone(struct capture *c, const char *path, const char *name, struct file_result *result)
{
    memset(result, 0, sizeof *result);
    c->name = name;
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

/* The state of a check of a set. */
struct checker {
    struct capture capture;
    int status;
};

/* Check one file of the set: its syntax errors reported by the capture,
 * a failed open or read here. */
static void check_file(struct checker *k, const char *path, const char *name)
{
    struct file_result result;
    read_alone(&k->capture, path, name, &result);
    if (result.open_error != 0) {
        complain("cannot open %s: %s", name, strerror(result.open_error));
        k->status = STATUS_FAILED;
    } else if (result.read_error != 0) {
        complain("cannot read %s: %s", name, strerror(result.read_error));
        k->status = STATUS_FAILED;
    }
    if (result.broken > 0 && k->status == STATUS_DONE)
        k->status = STATUS_SYNTAX;
}

/* visit_drop_in of check_set(): a drop-in whose status fails is one the
 * library cannot open. */
static void check_drop_in(void *context, const char *path, int error)
{
    struct checker *k = context;
    if (error != 0) {
        complain("cannot open %s: %s", path, strerror(error));
        k->status = STATUS_FAILED;
        return;
    }
    check_file(k, path, path);
}

int check_set(const char *path, const char *name, int drop_ins)
{
    struct checker k;
    k.status = STATUS_DONE;
    begin_capture(&k.capture, 1);
    check_file(&k, path, name);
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

/* The errno of opening the file at path for reading, as the library would
 * open it (without waiting on a FIFO), or 0. */
static int try_open(const char *path, int flags)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
    if (fd < 0)
        return errno;
    close(fd);
    return 0;
}

/* visit_drop_in of name_open_failures(): the drop-in's status or open
 * fails as it did for the library (a name gone meanwhile and a file under
 * a lease, which the library waits for, are not failures). */
static void probe_drop_in(void *context, const char *path, int error)
{
    int *failures = context;
    if (error == 0)
        error = try_open(path, O_NOFOLLOW);
    if (error == 0 || is_gone(error) || error == EAGAIN)
        return;
    complain("cannot open %s: %s", path, strerror(error));
    ++*failures;
}

int name_open_failures(const char *path)
{
    int error = try_open(path, 0);
    if (error != 0) {
        /* The library stops at the main file. */
        complain("cannot open %s: %s", path, strerror(error));
        return 1;
    }
    int failures = 0;
    error = list_drop_ins(path, probe_drop_in, &failures);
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

/* Read the file at path on its own and name it when its reading fails. */
static void reread_file(struct reread *r, const char *path)
{
    struct file_result result;
    read_alone(&r->capture, path, path, &result);
    if (result.open_error != 0)
        complain("cannot open %s: %s", path, strerror(result.open_error));
    else if (result.read_error != 0)
        complain("cannot read %s: %s", path, strerror(result.read_error));
    else
        return;
    r->failures++;
}

/* visit_drop_in of name_read_failures(). */
static void reread_drop_in(void *context, const char *path, int error)
{
    if (error == 0)
        reread_file(context, path);
}

int name_read_failures(const char *path)
{
    struct reread r;
    r.failures = 0;
    begin_capture(&r.capture, 0);
    struct stat status;
    if (stat(path, &status) == 0 && S_ISREG(status.st_mode))
        reread_file(&r, path);
    /* A listing that fails now did not fail the reading. */
    list_drop_ins(path, reread_drop_in, &r);
    end_capture(&r.capture);
    return r.failures;
}

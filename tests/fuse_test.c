/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Sets on a FUSE file system of the test's own, mounted in the case's
 * directory by a child process: a back end that honours O_NONBLOCK on
 * read() (a read that would wait fails with EAGAIN), one whose open of a
 * file answers EAGAIN (a back end that is away), and files whose status
 * gives a size below their content and whose reads give a page at most
 * (with direct_io, as a network or virtual file system may answer).
 * Needs /dev/fuse and the right to mount; skipped with the reason where
 * either is missing.
 */
#define _GNU_SOURCE /* umount2(), PR_SET_PDEATHSIG */
#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testlib.h"

/* 1000 entries of 20 bytes: "key0000 = value0000\n" and on; made in main(). */
enum { MANY_ENTRIES = 1000 };
static char many_entries[MANY_ENTRIES * 20 + 1];

/* The files of the file system, in the order its listing gives them. */
static const struct {
    const char *name;
    const char *text;
    int open_error; /* the errno its open answers with, or 0 */
    off_t size;     /* the size its status gives, when not 0 */
    size_t page;    /* the most bytes a read gives, when not 0 */
    int read_error; /* the errno every read answers with, or 0 */
} files[] = {
    {"a.conf", "a = 1\n"},
    {"a_x", "x = 1\n"},
    {"a_y", "y = 1\n"},
    {"b.conf", "b = 1\n"},
    {"b_away", "never = read\n", EAGAIN},
    {"size4096.conf", many_entries, 0, 4096, 4096},
    {"size8192.conf", many_entries, 0, 8192, 4096},
    {"size16384.conf", many_entries, 0, 16384, 4096},
    {"size5000.conf", many_entries, 0, 5000, 1000},
    {"c.conf", "c = 1\n"},
    {"c_many", many_entries, 0, 4096, 4096},
    {"d.conf", "d = 1\n"},
    {"d_stuck", "never = read\n", 0, 0, 0, EAGAIN},
};
enum { FILE_COUNT = sizeof files / sizeof files[0] };

/* The file at path ("/name"), or -1. */
static int find_file(const char *path)
{
    for (int i = 0; i < FILE_COUNT; i++)
        if (path[0] == '/' && strcmp(path + 1, files[i].name) == 0)
            return i;
    return -1;
}

static int fs_getattr(const char *path, struct stat *status, struct fuse_file_info *info)
{
    (void)info;
    memset(status, 0, sizeof *status);
    if (strcmp(path, "/") == 0) {
        status->st_mode = S_IFDIR | 0755;
        status->st_nlink = 2;
        return 0;
    }
    int i = find_file(path);
    if (i < 0)
        return -ENOENT;
    status->st_mode = S_IFREG | 0444;
    status->st_nlink = 1;
    status->st_size = files[i].size ? files[i].size : (off_t)strlen(files[i].text);
    return 0;
}

static int fs_readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info *info, enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)info;
    (void)flags;
    if (strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buffer, ".", NULL, 0, 0);
    fill(buffer, "..", NULL, 0, 0);
    for (int i = 0; i < FILE_COUNT; i++)
        fill(buffer, files[i].name, NULL, 0, 0);
    return 0;
}

static int fs_open(const char *path, struct fuse_file_info *info)
{
    int i = find_file(path);
    if (i < 0)
        return -ENOENT;
    if (files[i].open_error)
        return -files[i].open_error;
    /* Every read comes here, with the descriptor's flags of the moment. */
    info->direct_io = 1;
    return 0;
}

/* The back end has nothing at hand at once: a read that may not wait
 * fails.  A read gives at most a page of the file's. */
static int fs_read(const char *path, char *buffer, size_t size, off_t offset,
                   struct fuse_file_info *info)
{
    if (info->flags & O_NONBLOCK)
        return -EAGAIN;
    int i = find_file(path);
    if (i < 0)
        return -ENOENT;
    if (files[i].read_error)
        return -files[i].read_error;
    if (files[i].page && size > files[i].page)
        size = files[i].page;
    size_t length = strlen(files[i].text);
    if ((size_t)offset >= length)
        return 0;
    if (size > length - (size_t)offset)
        size = length - (size_t)offset;
    memcpy(buffer, files[i].text + offset, size);
    return (int)size;
}

static const struct fuse_operations operations = {
    .getattr = fs_getattr,
    .readdir = fs_readdir,
    .open = fs_open,
    .read = fs_read,
};

/* The child serving the file system at mountpoint, in the foreground and
 * single-threaded, until SIGTERM (its parent's end sends it too). */
static void serve(const char *mountpoint)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0)
        dup2(null_fd, 2); /* libfuse's messages: the parent gives the reason */
    char *argv[] = {"fuse_test", "-f", "-s", (char *)mountpoint, NULL};
    _exit(fuse_main(4, argv, &operations, NULL) == 0 ? 0 : 1);
}

/* Whether the file system is mounted at mountpoint: another device than
 * the directory it lies in. */
static int mounted(const char *mountpoint)
{
    struct stat inside, outside;
    return stat(mountpoint, &inside) == 0 && stat(test_dir(), &outside) == 0 &&
           inside.st_dev != outside.st_dev;
}

/* Mount the file system at the subdirectory "fs" of the case's directory;
 * returns the server's process, or 0 when the case is skipped. */
static pid_t mount_fs(const char *mountpoint)
{
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        test_skip("/dev/fuse is missing");
        return 0;
    }
    fflush(stdout);
    pid_t server = fork();
    if (server == 0)
        serve(mountpoint);
    if (!CHECK(server > 0))
        return 0;
    for (int tries = 0; tries < 500 && !mounted(mountpoint); tries++) {
        int status;
        if (waitpid(server, &status, WNOHANG) == server) {
            test_skip("a FUSE file system cannot be mounted here (no right to mount?)");
            return 0;
        }
        poll(NULL, 0, 10);
    }
    if (!mounted(mountpoint)) {
        FAIL("the FUSE file system was not mounted within 5 s");
        kill(server, SIGKILL);
        waitpid(server, NULL, 0);
        return 0;
    }
    return server;
}

/* Unmount: the server unmounts on SIGTERM; one that does not within 5 s is
 * killed and the mount detached. */
static void unmount_fs(pid_t server, const char *mountpoint)
{
    kill(server, SIGTERM);
    int status = 0;
    for (int tries = 0; tries < 500; tries++) {
        if (waitpid(server, &status, WNOHANG) == server) {
            if (mounted(mountpoint))
                umount2(mountpoint, MNT_DETACH);
            return;
        }
        poll(NULL, 0, 10);
    }
    FAIL("the FUSE server did not end within 5 s");
    kill(server, SIGKILL);
    waitpid(server, NULL, 0);
    umount2(mountpoint, MNT_DETACH);
}

struct fuse_case {
    const char *name;
    const char *path;  /* in the file system */
    int drop_ins;      /* opened with tarvel_opendyncfg() */
    int error;         /* the open fails with this errno, or 0 */
    const char *entries;  /* of one pass; after them, when many, the MANY_ENTRIES */
    int many;
    int pass_error;    /* errno at the end of the pass */
};

static const struct fuse_case fuse_cases[] = {
    /* Drop-ins are read as the main file is: the O_NONBLOCK of their open
     * is cleared when a read answers EAGAIN for it, and the read tried
     * again. */
    {"ReadThatHonoursNonblock.DropIns", "a.conf", 1, 0,
     "null \"a\" \"1\"\nnull \"x\" \"1\"\nnull \"y\" \"1\"\n"},
    {"ReadThatHonoursNonblock.MainFile", "a_y", 0, 0, "null \"y\" \"1\"\n"},
    /* A read that answers EAGAIN without O_NONBLOCK too ends that file as
     * a failed read, once tried again: nothing waits or spins. */
    {"ReadThatAnswersEagainAlways.DropIn", "d.conf", 1, 0, "null \"d\" \"1\"\n", 0, EAGAIN},
    /* An open that answers EAGAIN fails the set at once, a drop-in's as a
     * main file's: it is no lease to wait for. */
    {"OpenThatAnswersEagain.DropIn", "b.conf", 1, EAGAIN},
    {"OpenThatAnswersEagain.MainFile", "b_away", 0, EAGAIN},
    /* A size below the content, a page a read: every entry comes whole,
     * and the pass ends plainly (the file ends at the read that gives 0). */
    {"SizeBelowTheContent.OnePageOfTheSize", "size4096.conf", 0, 0, "", 1},
    {"SizeBelowTheContent.TwoPagesOfTheSize", "size8192.conf", 0, 0, "", 1},
    {"SizeBelowTheContent.LargestBufferOfTheSize", "size16384.conf", 0, 0, "", 1},
    {"SizeBelowTheContent.ShortReadsBelowTheSize", "size5000.conf", 0, 0, "", 1},
    {"SizeBelowTheContent.DropIn", "c.conf", 1, 0, "null \"c\" \"1\"\n", 1},
};

/* The transcript of the MANY_ENTRIES entries. */
static char *many_entries_transcript(void)
{
    size_t size = 0;
    for (int i = 0; i < MANY_ENTRIES; i++)
        size += (size_t)snprintf(NULL, 0, "null \"key%04d\" \"value%04d\"\n", i, i);
    char *text = test_alloc(size + 1), *at = text;
    for (int i = 0; i < MANY_ENTRIES; i++)
        at += sprintf(at, "null \"key%04d\" \"value%04d\"\n", i, i);
    return text;
}

static void fuse_case(const void *arg)
{
    const struct fuse_case *c = arg;
    char *mountpoint = test_mkdir("fs");
    pid_t server = mount_fs(mountpoint);
    if (server == 0)
        return;
    char *path = test_printf("%s/%s", mountpoint, c->path);
    int before = test_count_fds();
    alarm(10); /* an open that spins, or a read that waits, fails the case */
    errno = 0;
    int opened = c->drop_ins ? tarvel_opendyncfg(path) : tarvel_opencfg(path);
    int error = errno;
    errno = 0;
    char *entries = opened ? transcript_pass() : NULL;
    int pass_error = errno;
    alarm(0);
    tarvel_closecfg();
    unmount_fs(server, mountpoint);
    if (c->error) {
        CHECK_FAILED_OPEN(opened, error, c->error, before);
        return;
    }
    if (!CHECK_INT(opened, 1))
        return;
    CHECK_STR(entries, c->many ? test_printf("%s%s", c->entries, many_entries_transcript())
                               : c->entries);
    CHECK_INT(pass_error, c->pass_error);
}

int main(int argc, char **argv)
{
    test_init(argc, argv);
    for (int i = 0; i < MANY_ENTRIES; i++)
        sprintf(many_entries + i * 20, "key%04d = value%04d\n", i, i);
    for (size_t i = 0; i < sizeof fuse_cases / sizeof fuse_cases[0]; i++)
        test_run(test_printf("FuseFile.%s", fuse_cases[i].name), fuse_case, &fuse_cases[i]);
    return test_report();
}

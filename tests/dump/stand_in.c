/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * A stand-in for a file system that changes under tarvel-dump, loaded in
 * front of the C library with LD_PRELOAD (under qemu-user in the target's
 * environment).  It stands for what no file made beforehand shows: another
 * process that renames a file over a name between the tool's check and its
 * open, a status that fails, a root directory that cannot be listed.  Each
 * is set by a variable of the environment; unset, the call is passed on:
 *   TARVEL_STAND_IN_SWAP=NAME:OTHER  before the first open of a path whose
 *                                    last part is NAME, rename OTHER over
 *                                    NAME (both in the current directory)
 *   TARVEL_STAND_IN_FAIL_STATUS=NAME the listing gives NAME no type
 *                                    (DT_UNKNOWN, as a file system that
 *                                    keeps none does), and the status
 *                                    (fstatat) of a path whose last part
 *                                    is NAME fails with EIO
 *   TARVEL_STAND_IN_MAP=PATH:OTHER   an open of PATH opens OTHER
 *   TARVEL_STAND_IN_FAIL_LIST=PATH   opendir(PATH) fails with EACCES
 *   TARVEL_STAND_IN_MARK=FILE        FILE is made when a stand-in acts, so
 *                                    that the case knows it was loaded
 * The open, status and listing calls are taken under every name the C
 * libraries give them (glibc's 64-bit and fortified ones, musl's).
 */
/* The calls are defined under their own names: not redirected to their
 * 64-bit ones (glibc's _FILE_OFFSET_BITS=64, which the build sets), nor
 * given glibc's fortified inline forms. */
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Note that a stand-in acted. */
static void mark(void)
{
    const char *file = getenv("TARVEL_STAND_IN_MARK");
    if (file) {
        int fd = open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
    }
}

/* The last part of path. */
static const char *last_part(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

/* True when the variable is "FIRST:SECOND" with FIRST equal to text; sets
 * *second to SECOND. */
static int pair_matches(const char *variable, const char *text, const char **second)
{
    const char *value = getenv(variable);
    if (!value)
        return 0;
    const char *colon = strchr(value, ':');
    if (!colon || strlen(text) != (size_t)(colon - value) || memcmp(value, text, (size_t)(colon - value)) != 0)
        return 0;
    *second = colon + 1;
    return 1;
}

/* What an open of path does first: the swap, once; returns the path to
 * open (the mapped one). */
static const char *before_open(const char *path)
{
    static int swapped;
    const char *other;
    if (!swapped && pair_matches("TARVEL_STAND_IN_SWAP", last_part(path), &other)) {
        swapped = 1;
        char name[256];
        snprintf(name, sizeof name, "%s", last_part(path));
        if (rename(other, name) == 0)
            mark();
    }
    if (pair_matches("TARVEL_STAND_IN_MAP", path, &other)) {
        mark();
        return other;
    }
    return path;
}

/* The C library's function name, or null. */
static void *next(const char *name)
{
    return dlsym(RTLD_NEXT, name);
}

typedef int open_call(const char *, int, ...);
typedef int openat_call(int, const char *, int, ...);
typedef int fstatat_call(int, const char *, struct stat *, int);
typedef DIR *opendir_call(const char *);
typedef struct dirent *readdir_call(DIR *);

/* Pass an openat() on to the C library's function name. */
static int pass_openat(const char *name, int dir_fd, const char *path, int flags, mode_t mode)
{
    openat_call *call = (openat_call *)next(name);
    if (!call)
        call = (openat_call *)next("openat");
    path = before_open(path);
    return call(dir_fd, path, flags, mode);
}

/* Pass an open() on to the C library's function name. */
static int pass_open(const char *name, const char *path, int flags, mode_t mode)
{
    open_call *call = (open_call *)next(name);
    if (!call)
        call = (open_call *)next("open");
    path = before_open(path);
    return call(path, flags, mode);
}

int openat(int dir_fd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    /* The mode comes only with an open that may create. */
    mode_t mode = flags & O_CREAT ? (mode_t)va_arg(arguments, int) : 0;
    va_end(arguments);
    return pass_openat("openat", dir_fd, path, flags, mode);
}

#ifdef __GLIBC__
/* glibc's 64-bit names (musl's headers make them macros for the others). */
int openat64(int dir_fd, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    /* The mode comes only with an open that may create. */
    mode_t mode = flags & O_CREAT ? (mode_t)va_arg(arguments, int) : 0;
    va_end(arguments);
    return pass_openat("openat64", dir_fd, path, flags, mode);
}

int __openat_2(int dir_fd, const char *path, int flags)
{
    return pass_openat("openat", dir_fd, path, flags, 0);
}

int __openat64_2(int dir_fd, const char *path, int flags)
{
    return pass_openat("openat64", dir_fd, path, flags, 0);
}
#endif

int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    /* The mode comes only with an open that may create. */
    mode_t mode = flags & O_CREAT ? (mode_t)va_arg(arguments, int) : 0;
    va_end(arguments);
    return pass_open("open", path, flags, mode);
}

#ifdef __GLIBC__
int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    /* The mode comes only with an open that may create. */
    mode_t mode = flags & O_CREAT ? (mode_t)va_arg(arguments, int) : 0;
    va_end(arguments);
    return pass_open("open64", path, flags, mode);
}

int __open_2(const char *path, int flags)
{
    return pass_open("open", path, flags, 0);
}

int __open64_2(const char *path, int flags)
{
    return pass_open("open64", path, flags, 0);
}
#endif

/* Pass an fstatat() on to the C library's function name, or fail it. */
static int pass_fstatat(const char *name, int dir_fd, const char *path, struct stat *status, int flags)
{
    const char *failing = getenv("TARVEL_STAND_IN_FAIL_STATUS");
    if (failing && strcmp(last_part(path), failing) == 0) {
        mark();
        errno = EIO;
        return -1;
    }
    fstatat_call *call = (fstatat_call *)next(name);
    if (!call)
        call = (fstatat_call *)next("fstatat");
    return call(dir_fd, path, status, flags);
}

int fstatat(int dir_fd, const char *path, struct stat *status, int flags)
{
    return pass_fstatat("fstatat", dir_fd, path, status, flags);
}

#ifdef __GLIBC__
int fstatat64(int dir_fd, const char *path, struct stat64 *status, int flags)
{
    return pass_fstatat("fstatat64", dir_fd, path, (struct stat *)status, flags);
}

/* glibc's name of it in a 32-bit build with 64-bit time (_TIME_BITS=64);
 * the status is passed on as it comes, never read here. */
int __fstatat64_time64(int dir_fd, const char *path, struct stat *status, int flags);
int __fstatat64_time64(int dir_fd, const char *path, struct stat *status, int flags)
{
    return pass_fstatat("__fstatat64_time64", dir_fd, path, status, flags);
}
#endif

DIR *opendir(const char *path)
{
    const char *failing = getenv("TARVEL_STAND_IN_FAIL_LIST");
    if (failing && strcmp(path, failing) == 0) {
        mark();
        errno = EACCES;
        return NULL;
    }
    return ((opendir_call *)next("opendir"))(path);
}

/* True when a listed name is the one whose status fails: its entry then
 * says no type, so that the reader asks for the status. */
static int hides_type(const char *listed)
{
    const char *failing = getenv("TARVEL_STAND_IN_FAIL_STATUS");
    return failing && strcmp(listed, failing) == 0;
}

struct dirent *readdir(DIR *dir)
{
    struct dirent *item = ((readdir_call *)next("readdir"))(dir);
    if (item && hides_type(item->d_name))
        item->d_type = DT_UNKNOWN;
    return item;
}

#ifdef __GLIBC__
typedef struct dirent64 *readdir64_call(DIR *);

struct dirent64 *readdir64(DIR *dir)
{
    struct dirent64 *item = ((readdir64_call *)next("readdir64"))(dir);
    if (item && hides_type(item->d_name))
        item->d_type = DT_UNKNOWN;
    return item;
}
#endif

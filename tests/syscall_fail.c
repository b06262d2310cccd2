/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * The stand-ins of syscall_fail.h.  The library calls these functions
 * through the dynamic linker, so the definitions of the program take the
 * calls.  Each is defined under the name the C library's header gives it,
 * which is the name the library calls too: with 64-bit file offsets
 * glibc's headers name fstat64, openat64, readdir64 (with 64-bit time
 * too, on 32-bit targets, __fstat64_time64 and __fstatat64_time64), and
 * musl's on 32-bit targets __fstat_time64 and __fstatat_time64.  The C library's own
 * function is found by that name, which dladdr() reads off the stand-in.
 */
#define _GNU_SOURCE /* dladdr(), RTLD_NEXT */

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "syscall_fail.h"

int (*fail_openat_hook)(int dir_fd, const char *name);
int fail_readdir_type = FAIL_LISTED_TYPE;

static struct {
    int armed;
    int nth;
    int error;
    int calls;
    int given;
    int other_device;
} plan[FAIL_CALL_KINDS];

void fail_arm(enum fail_call call, int nth, int error)
{
    plan[call].armed = 1;
    plan[call].nth = nth;
    plan[call].error = error;
    plan[call].calls = 0;
    plan[call].given = 0;
    plan[call].other_device = 0;
}

void fail_arm_other_device(enum fail_call call, int nth)
{
    fail_arm(call, nth, 0);
    plan[call].other_device = 1;
}

int fail_calls(enum fail_call call)
{
    return plan[call].calls;
}

int fail_given(enum fail_call call)
{
    return plan[call].given;
}

void fail_disarm(void)
{
    for (int i = 0; i < FAIL_CALL_KINDS; i++)
        plan[i].armed = 0;
}

const char *fail_call_name(enum fail_call call)
{
    static const char *const names[] = {"read",    "fstat",   "fstatat", "openat",
                                        "readdir", "opendir", "fcntl"};
    return names[call];
}

/* Count a call; 1 when it is the one to be disturbed. */
static int disturbed_now(enum fail_call call)
{
    if (!plan[call].armed)
        return 0;
    plan[call].calls++;
    if (plan[call].calls != plan[call].nth)
        return 0;
    plan[call].given = 1;
    return 1;
}

/* 1 when this call is the one to fail, with errno set. */
static int fails_now(enum fail_call call)
{
    if (!disturbed_now(call) || plan[call].other_device)
        return 0;
    errno = plan[call].error;
    return 1;
}

/* The result of a status call that succeeded, moved to another device
 * when that was asked for this call (plan[call].given tells). */
static int status_result(enum fail_call call, int result, struct stat *status)
{
    if (result == 0 && plan[call].other_device && plan[call].given &&
        plan[call].calls == plan[call].nth)
        status->st_dev ^= 1;
    return result;
}

/* The C library's definition of the stand-in at self. */
static void *real_function(void *self)
{
    Dl_info info;
    void *found = NULL;
    if (dladdr(self, &info) != 0 && info.dli_sname)
        found = dlsym(RTLD_NEXT, info.dli_sname);
    if (!found) {
        fprintf(stdout, "syscall_fail: cannot find the C library's function\n");
        abort();
    }
    return found;
}

ssize_t read(int fd, void *buffer, size_t size)
{
    static ssize_t (*real)(int, void *, size_t);
    if (!real)
        *(void **)&real = real_function((void *)read);
    if (fails_now(FAIL_READ))
        return -1;
    return real(fd, buffer, size);
}

int fstat(int fd, struct stat *status)
{
    static int (*real)(int, struct stat *);
    if (!real)
        *(void **)&real = real_function((void *)fstat);
    if (fails_now(FAIL_FSTAT))
        return -1;
    return status_result(FAIL_FSTAT, real(fd, status), status);
}

int fstatat(int dir_fd, const char *name, struct stat *status, int flags)
{
    static int (*real)(int, const char *, struct stat *, int);
    if (!real)
        *(void **)&real = real_function((void *)fstatat);
    if (fails_now(FAIL_FSTATAT))
        return -1;
    return status_result(FAIL_FSTATAT, real(dir_fd, name, status, flags), status);
}

int openat(int dir_fd, const char *name, int flags, ...)
{
    static int (*real)(int, const char *, int, ...);
    if (!real)
        *(void **)&real = real_function((void *)openat);
    mode_t mode = 0;
    int creates = (flags & O_CREAT) != 0;
#ifdef O_TMPFILE
    creates = creates || (flags & O_TMPFILE) == O_TMPFILE;
#endif
    if (creates) {
        va_list args;
        va_start(args, flags);
        mode = (mode_t)va_arg(args, int);
        va_end(args);
    }
    if (fails_now(FAIL_OPENAT))
        return -1;
    if (fail_openat_hook && fail_openat_hook(dir_fd, name) != 0)
        return -1;
    return real(dir_fd, name, flags, mode);
}

struct dirent *readdir(DIR *dir)
{
    static struct dirent *(*real)(DIR *);
    if (!real)
        *(void **)&real = real_function((void *)readdir);
    if (fails_now(FAIL_READDIR))
        return NULL;
    struct dirent *item = real(dir);
    if (item && fail_readdir_type != FAIL_LISTED_TYPE)
        item->d_type = (unsigned char)fail_readdir_type;
    return item;
}

DIR *opendir(const char *name)
{
    static DIR *(*real)(const char *);
    if (!real)
        *(void **)&real = real_function((void *)opendir);
    if (fails_now(FAIL_OPENDIR))
        return NULL;
    return real(name);
}

int fcntl(int fd, int command, ...)
{
    static int (*real)(int, int, ...);
    if (!real)
        *(void **)&real = real_function((void *)fcntl);
    /* The commands that take no argument; the others take an int or a
     * pointer, passed on as a pointer (of at least an int's size). */
    int takes_none = command == F_GETFD || command == F_GETFL;
#ifdef F_GETLEASE
    takes_none = takes_none || command == F_GETLEASE;
#endif
    void *argument = NULL;
    if (!takes_none) {
        va_list args;
        va_start(args, command);
        argument = va_arg(args, void *);
        va_end(args);
    }
    if (fails_now(FAIL_FCNTL))
        return -1;
    return takes_none ? real(fd, command) : real(fd, command, argument);
}

/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Failures of the system calls under the library, on purpose: a program
 * linked with syscall_fail.c has its own read(), fstat(), fstatat(),
 * openat(), readdir(), opendir() and fcntl() in front of the C library's,
 * and the library's calls go through them.  Unarmed they pass every call
 * on; armed, the nth call of one of them from then on fails with the given
 * errno (or reports another device).  readdir() may also give another type
 * for each name (fail_readdir_type).
 */
#ifndef TARVEL_TESTS_SYSCALL_FAIL_H
#define TARVEL_TESTS_SYSCALL_FAIL_H

enum fail_call {
    FAIL_READ,
    FAIL_FSTAT,
    FAIL_FSTATAT,
    FAIL_OPENAT,
    FAIL_READDIR,
    FAIL_OPENDIR,
    FAIL_FCNTL,
    FAIL_CALL_KINDS
};

/* Count the calls of call from now on and make the nth (1: the next one)
 * fail with error; nth 0 only counts. */
void fail_arm(enum fail_call call, int nth, int error);
/* The same, but the nth call succeeds and reports a status whose device
 * differs from the file's (call FAIL_FSTAT or FAIL_FSTATAT): what a file
 * of another file system mounted over the name would give. */
void fail_arm_other_device(enum fail_call call, int nth);
/* Calls of call since it was armed. */
int fail_calls(enum fail_call call);
/* Whether the armed failure of call was given. */
int fail_given(enum fail_call call);
/* Pass every call on again. */
void fail_disarm(void);
/* The name of a call, for messages. */
const char *fail_call_name(enum fail_call call);

/* When set, called by openat() before it passes a call on that it does not
 * fail: returns 0 to go on, or -1 with errno set to make the call fail.
 * It may change the directory (stand for another process that swaps or
 * removes the name between the reader's check and its open). */
extern int (*fail_openat_hook)(int dir_fd, const char *name);

/* The type that readdir() gives for every name, in place of the file
 * system's: FAIL_LISTED_TYPE (the default) passes it on, DT_UNKNOWN
 * stands for a file system that does not tell the type in its listing,
 * DT_REG for every name for one that tells it wrongly. */
enum { FAIL_LISTED_TYPE = -1 };
extern int fail_readdir_type;

#endif

// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Drop-in sets: a main file followed by the regular files of its directory
// whose names begin with the main file's base name up to ".conf", plus "_".
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dropin_name.h"
#include "reader.h"

namespace {

using namespace tarvel_internal;

// The directory to list and the drop-in prefix of a main file's path.
struct drop_in_rule {
    char *directory;      // owned copy of the directory text
    const char *prefix;   // base name bytes before ".conf", not terminated
    size_t prefix_length;
};

// Split path into its directory and drop-in prefix.  Returns 0, EINVAL
// when the base name holds no ".conf", or ENOMEM.
int make_rule(const char *path, drop_in_rule *rule)
{
    const char *base = path;
    for (const char *at = path; *at != '\0'; at++)
        if (*at == '/')
            base = at + 1;
    long prefix_length = tarvel_drop_in_prefix_length(base);
    if (prefix_length < 0)
        return EINVAL;
    rule->prefix = base;
    rule->prefix_length = static_cast<size_t>(prefix_length);
    // The directory text keeps its last "/" ("/" for "/foo.conf"); without
    // a "/" the current directory is listed.
    const char *directory = ".";
    size_t length = 1;
    if (base != path) {
        directory = path;
        length = static_cast<size_t>(base - path);
    }
    rule->directory = strndup(directory, length);
    return rule->directory ? 0 : ENOMEM;
}

// True when the status or the open of a name listed as a regular file
// failed because it no longer is one: removed (ENOENT), a symbolic link
// (ELOOP), a socket (ENXIO) or a device without a driver (ENODEV, ENXIO).
// Such a name is skipped like any name that is not a regular file.
bool is_gone(int error)
{
    return error == ENOENT || error == ELOOP || error == ENXIO || error == ENODEV;
}

// What open_drop_in() gives for a name that does not join the set: the
// errno of a name that is gone, which the caller passes over.
constexpr int skipped = ENOENT;

static_assert(EWOULDBLOCK == EAGAIN, "an open under a lease fails with EAGAIN");

// The flags of every open of a drop-in.  They are constants at each call:
// with _FORTIFY_SOURCE, glibc's header makes an openat() of other flags a
// call of __openat_2().
constexpr int drop_in_flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;

// What the listing says of a name's type.
enum listed_type { listed_regular, listed_other, listed_unknown };

// The type of item by the listing's d_type, where the C library gives one
// (glibc and musl do; POSIX.1-2008 does not ask for it): a file system
// that does not know it answers DT_UNKNOWN, and that, like any value not
// known here, is unknown, for fstatat() to tell.
listed_type type_in_listing(const struct dirent *item)
{
#if defined(DT_UNKNOWN) && defined(DT_REG) && defined(DT_DIR) && defined(DT_LNK) && \
    defined(DT_FIFO) && defined(DT_SOCK) && defined(DT_CHR) && defined(DT_BLK)
    switch (item->d_type) {
    case DT_REG:
        return listed_regular;
    case DT_DIR:
    case DT_LNK:
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
        return listed_other;
    default:
        return listed_unknown;
    }
#else
    (void)item;
    return listed_unknown;
#endif
}

// Check name with fstatat() and open it when it is a regular file: with
// O_NONBLOCK when no_wait, else waiting as the open of a main file does.
// Returns the descriptor, or -1 with errno (skipped for another kind).
int check_and_open(int directory_fd, const char *name, bool no_wait)
{
    struct stat status;
    if (fstatat(directory_fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISREG(status.st_mode)) {
        errno = skipped;
        return -1;
    }
    if (no_wait)
        return openat(directory_fd, name, drop_in_flags | O_NONBLOCK);
    return openat(directory_fd, name, drop_in_flags);
}

// Open the listed item in the directory as *file when it is a regular
// file, on the opened descriptor too: the regular file that the name holds
// when it is opened joins, whichever it is (a file renamed over the name
// since the listing, too).  Links, FIFOs, sockets, devices and directories
// are skipped, and so is a name removed since it was listed; any other
// failure of the check or the open fails.  Returns 0 when the file joins,
// skipped, or the errno of a failure.
int open_drop_in(int directory_fd, const struct dirent *item, open_file *file)
{
    // The listing's type stands for the check where it is known; the type
    // of the opened descriptor is looked at in any case.  O_NONBLOCK keeps
    // the open from waiting on a FIFO swapped in after the check.  Another
    // process's lease on the file (F_SETLEASE: a file server handing out
    // oplocks or delegations) makes such an open fail with EWOULDBLOCK,
    // where the open of a main file waits until the holder gives the lease
    // up.  The name is then checked anew and opened as a main file is,
    // once: it waits as that open does, and fails as it does (EINTR for a
    // signal, EAGAIN for a file system that is away).
    const char *name = item->d_name;
    int fd;
    switch (type_in_listing(item)) {
    case listed_other:
        return skipped;
    case listed_regular:
        fd = openat(directory_fd, name, drop_in_flags | O_NONBLOCK);
        break;
    default:
        fd = check_and_open(directory_fd, name, true);
        break;
    }
    if (fd < 0 && errno == EAGAIN)
        fd = check_and_open(directory_fd, name, false);
    if (fd < 0)
        return is_gone(errno) ? skipped : errno;
    // The descriptor keeps O_NONBLOCK: a read of a regular file ignores it
    // on most file systems, and the line reader clears it where a read
    // answers EAGAIN for it (FUSE passes the flag on to its back end).
    struct stat opened;
    int result = skipped;
    if (fstat(fd, &opened) != 0)
        result = errno;
    else if (!S_ISREG(opened.st_mode))
        result = skipped;  // swapped for another kind of file
    else if (!start_input(file, fd, &opened))
        result = ENOMEM;
    else
        return 0;
    close(fd);
    return result;
}

// Add every drop-in of the listing of the directory at directory_fd to
// the open set.  Returns 0, or the errno of the first failure.
int add_drop_ins(DIR *listing, int directory_fd, const drop_in_rule &rule)
{
    for (;;) {
        errno = 0;
        struct dirent *item = readdir(listing);
        if (!item)
            return errno;
        if (!tarvel_is_drop_in_name(item->d_name, rule.prefix, rule.prefix_length))
            continue;
        if (!reserve_slot())
            return ENOMEM;
        int result = open_drop_in(directory_fd, item, &reader.file_table[reader.file_count]);
        if (result == 0)
            reader.file_count++;
        else if (result != skipped)
            return result;
    }
}

// Add the drop-ins of the main file at path to the open set.  Returns 0,
// or the errno of the first failure.
int add_directory(const char *path)
{
    drop_in_rule rule;
    if (int error = make_rule(path, &rule))
        return error;
    // opendir() opens the directory close-on-exec (O_CLOEXEC, in glibc and
    // musl alike), in one system call where openat() and fdopendir() take
    // two more (fdopendir() checks the descriptor with fstat() and fcntl());
    // the drop-ins are checked and opened relative to its descriptor.
    DIR *listing = opendir(rule.directory);
    int error = errno;  // opendir()'s, when it failed
    free(rule.directory);
    if (!listing)
        return error;
    error = add_drop_ins(listing, dirfd(listing), rule);
    closedir(listing);
    return error;
}

}  // namespace

TARVEL_EXPORT int tarvel_opendyncfg(const char *path)
{
    int saved_errno = errno;
    if (!tarvel_opencfg(path))
        return 0;
    int error = add_directory(path);
    if (error != 0) {
        tarvel_closecfg();
        saved_errno = error;
    }
    errno = saved_errno;
    return error == 0;
}

// Drop-in sets: a main file followed by the regular files of its directory
// whose names begin with the main file's base name up to ".conf", plus "_".
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "reader.h"

namespace {

using namespace tarvel_internal;

// The directory to list and the drop-in prefix of a main file's path.
struct drop_in_rule {
    char *directory;      // owned copy of the directory text
    const char *prefix;   // base name bytes before ".conf", not terminated
    std::size_t prefix_length;
};

// Split path into its directory and drop-in prefix; false when the base
// name holds no ".conf" or memory runs out.
bool make_rule(const char *path, drop_in_rule *rule)
{
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    const char *suffix = strstr(base, ".conf");
    if (!suffix)
        return false;
    rule->prefix = base;
    rule->prefix_length = static_cast<std::size_t>(suffix - base);
    if (!slash)
        rule->directory = strdup(".");
    else if (slash == path)
        rule->directory = strdup("/");
    else
        rule->directory = strndup(path, static_cast<std::size_t>(slash - path));
    return rule->directory != nullptr;
}

// True when a listed name is a drop-in under the rule.
bool is_drop_in(const char *name, const drop_in_rule &rule)
{
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return false;
    return strncmp(name, rule.prefix, rule.prefix_length) == 0 && name[rule.prefix_length] == '_';
}

enum class open_result { joined, skipped, failed };

// Open the listed name in the directory as a stream when it is a regular
// file, checked again on the opened descriptor so that the file read is
// the file checked.  Links, FIFOs, devices and directories are skipped.
open_result open_drop_in(int directory_fd, const char *name, FILE **stream)
{
    struct stat listed;
    if (fstatat(directory_fd, name, &listed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(listed.st_mode))
        return open_result::skipped;
    int fd = openat(directory_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ELOOP ? open_result::skipped : open_result::failed;
    struct stat opened;
    if (fstat(fd, &opened) != 0) {
        close(fd);
        return open_result::failed;
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != listed.st_dev || opened.st_ino != listed.st_ino) {
        close(fd);
        return open_result::skipped;
    }
    // O_NONBLOCK only kept the open from waiting on a FIFO swapped in after
    // the check; it has no effect on reading a regular file.
    *stream = fdopen(fd, "r");
    if (!*stream) {
        close(fd);
        return open_result::failed;
    }
    return open_result::joined;
}

// Add every drop-in of the listing to the open set; false on any failure.
bool add_drop_ins(DIR *listing, const drop_in_rule &rule)
{
    int directory_fd = dirfd(listing);
    for (;;) {
        errno = 0;
        struct dirent *item = readdir(listing);
        if (!item)
            return errno == 0;
        if (!is_drop_in(item->d_name, rule))
            continue;
        if (!reserve_slot())
            return false;
        FILE *stream;
        open_result result = open_drop_in(directory_fd, item->d_name, &stream);
        if (result == open_result::failed)
            return false;
        if (result == open_result::joined)
            file_table[file_count++] = {stream, 0};
    }
}

}  // namespace

TARVEL_EXPORT int tarvel_opendyncfg(const char *path)
{
    if (!tarvel_opencfg(path))
        return 0;
    drop_in_rule rule;
    if (!make_rule(path, &rule)) {
        tarvel_closecfg();
        return 0;
    }
    DIR *listing = opendir(rule.directory);
    free(rule.directory);
    if (!listing) {
        tarvel_closecfg();
        return 0;
    }
    bool complete = add_drop_ins(listing, rule);
    closedir(listing);
    if (!complete) {
        tarvel_closecfg();
        return 0;
    }
    return 1;
}

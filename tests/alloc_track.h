// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Accounting of what the library takes from the process: heap blocks
// (counted, tracked until released, and failed on request) and open
// descriptors.  Used by the allocation-failure sweeps, the hostile-input
// suite and the fuzz harnesses.
//
// Two builds of the heap side exist: alloc_track_malloc.cpp replaces
// malloc & co. for the whole executable (glibc lets a program do that, so
// the blocks that fopen, fdopen, opendir and strdup take inside libc are
// seen too) and can fail requests; fuzz/alloc_track_sanitizer.cpp listens
// to the sanitizer allocator's hooks and can only count; under valgrind,
// which replaces the allocator of the whole process, fuzz/alloc_track_none.cpp
// tracks nothing.
#ifndef TARVEL_TESTS_ALLOC_TRACK_H
#define TARVEL_TESTS_ALLOC_TRACK_H

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>

namespace alloc_track {

// True when blocks are counted and tracked in this build.
bool can_track();
// True when requests can be made to fail in this build.
bool can_fail();

// While a Scope lives, requests are counted and the blocks they return are
// tracked until released (whoever releases them); outside, nothing is
// counted or failed.  Scopes do not nest.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

// What one counted request asked for.
enum class kind { malloc, calloc, realloc, aligned };

struct request {
    kind function;
    std::size_t size;
    const void *caller;  // return address of the allocating call
    bool failed;
};

// Start counting from zero: requests, failures and the request log.  The
// tracked blocks stay tracked.
void reset_counters();
// Requests counted since reset_counters().
std::size_t requests();
// Requests failed since reset_counters().
std::size_t failures();
// Bytes asked for by the counted requests since reset_counters().
std::size_t bytes_requested();
// The first requests since reset_counters() (the log has a fixed size).
std::vector<request> request_log();

// Blocks taken inside a Scope and not released yet.
std::size_t live_blocks();
// More blocks were live at once than the tracker can hold; its figures are
// then not to be trusted.
bool overflowed();
// Stop tracking the live blocks (after a leak has been reported).
void forget_live_blocks();

// Failure plan over counted requests, numbered from 1 since the last
// reset_counters(): fail only request n, or every request from n on.
void fail_only(std::size_t n);
void fail_from(std::size_t n);
void fail_none();

// Descriptors open in this process, without the one used to list them.
inline std::vector<int> open_descriptors()
{
    std::vector<int> fds;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return {-1};
    int own = dirfd(dir);
    while (struct dirent *item = readdir(dir)) {
        if (item->d_name[0] == '.')
            continue;
        int fd = std::atoi(item->d_name);
        if (fd != own)
            fds.push_back(fd);
    }
    closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
}

}  // namespace alloc_track

#endif

// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Heap accounting by replacing malloc, calloc, realloc, free and the
// aligned allocators for the whole executable.  Each replacement forwards
// to glibc's own allocator (__libc_malloc & co.), so blocks taken before,
// outside or inside a Scope can be released by any of them.  Nothing here
// allocates: the tracker and the log are fixed arrays.
//
// Not for builds under a sanitizer or valgrind, which bring their own
// allocator.
#include "alloc_track.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

extern "C" {
// glibc's own entry points. Calling malloc() or free() from the replacements below would only call
// those replacements again, without end.
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *block);
}

namespace {

constexpr std::size_t tracked_capacity = 4096;
constexpr std::size_t log_capacity = 1024;

// Plain zero-initialised globals, so a malloc() that runs before main() finds valid state. Nothing
// locks them: the counts hold only while one thread allocates at a time.
bool in_scope;
std::size_t request_count;
std::size_t failure_count;
std::size_t byte_count;
std::size_t fail_first;   // 0: fail nothing
bool fail_onwards;

void *tracked[tracked_capacity];
std::size_t tracked_count;
bool tracked_overflow;

alloc_track::request log_entries[log_capacity];

// Count a request; true when it is to fail.
bool count_request(alloc_track::kind function, std::size_t size, const void *caller)
{
    if (!in_scope)
        return false;
    // Counted before the comparison, so requests are numbered from 1. With fail_first at 3,
    // request 3 fails, and 4, 5 and so on fail too if fail_onwards is set.
    request_count++;
    byte_count += size;
    bool fail = fail_first != 0 &&
                (request_count == fail_first || (fail_onwards && request_count > fail_first));
    if (fail)
        failure_count++;
    // Later requests still count and can still fail, but leave no log entry.
    if (request_count <= log_capacity)
        log_entries[request_count - 1] = {function, size, caller, fail};
    return fail;
}

void track(void *block)
{
    if (!in_scope || !block)
        return;
    if (tracked_count == tracked_capacity) {
        // The block goes unrecorded, so live_blocks() may come out too low from here on. The flag
        // stays set until forget_live_blocks().
        tracked_overflow = true;
        return;
    }
    tracked[tracked_count++] = block;
}

// Works outside a Scope too, so a block taken inside one and freed after it leaves the table. A
// block that was never recorded changes nothing.
void untrack(void *block)
{
    if (!block)
        return;
    for (std::size_t i = tracked_count; i-- > 0;) {
        if (tracked[i] == block) {
            // The last entry fills the gap: removing a from {a, b, c} leaves {c, b}.
            tracked[i] = tracked[--tracked_count];
            return;
        }
    }
}

void *refuse()
{
    errno = ENOMEM;
    return nullptr;
}

}  // namespace

extern "C" {

void *malloc(std::size_t size) noexcept
{
    // The return address is taken here because inside count_request() it would point into this
    // function, not at its caller.
    if (count_request(alloc_track::kind::malloc, size, __builtin_return_address(0)))
        return refuse();
    void *block = __libc_malloc(size);
    track(block);
    return block;
}

void *calloc(std::size_t count, std::size_t size) noexcept
{
    // A product that would overflow is counted as SIZE_MAX; testing count first avoids a division
    // by zero.
    std::size_t total = count != 0 && size > SIZE_MAX / count ? SIZE_MAX : count * size;
    if (count_request(alloc_track::kind::calloc, total, __builtin_return_address(0)))
        return refuse();
    void *block = __libc_calloc(count, size);
    track(block);
    return block;
}

void *realloc(void *block, std::size_t size) noexcept
{
    if (count_request(alloc_track::kind::realloc, size, __builtin_return_address(0)))
        return refuse();
    void *moved = __libc_realloc(block, size);
    // A failed realloc() leaves the old block allocated, so it stays tracked. With size 0, glibc
    // frees the block and returns null, so its entry must go.
    if (moved || size == 0)
        untrack(block);
    track(moved);
    return moved;
}

void free(void *block) noexcept
{
    untrack(block);
    __libc_free(block);
}

void *memalign(std::size_t alignment, std::size_t size) noexcept
{
    if (count_request(alloc_track::kind::aligned, size, __builtin_return_address(0)))
        return refuse();
    void *block = __libc_memalign(alignment, size);
    track(block);
    return block;
}

void *aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    if (count_request(alloc_track::kind::aligned, size, __builtin_return_address(0)))
        return refuse();
    void *block = __libc_memalign(alignment, size);
    track(block);
    return block;
}

int posix_memalign(void **result, std::size_t alignment, std::size_t size) noexcept
{
    // Rejected before counting, so a bad alignment uses up no request number. With 8-byte
    // pointers, 24 passes the first test but fails the second (24 & 23 is 16).
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    if (count_request(alloc_track::kind::aligned, size, __builtin_return_address(0)))
        return ENOMEM;
    void *block = __libc_memalign(alignment, size);
    if (!block)
        return ENOMEM;
    track(block);
    *result = block;
    return 0;
}

}  // extern "C"

namespace alloc_track {

bool can_track()
{
    return true;
}

bool can_fail()
{
    return true;
}

Scope::Scope()
{
    in_scope = true;
}

Scope::~Scope()
{
    in_scope = false;
}

void reset_counters()
{
    // Request numbering and the log start over, while an armed failure stays armed and applies to
    // the new numbers.
    request_count = 0;
    failure_count = 0;
    byte_count = 0;
}

std::size_t requests()
{
    return request_count;
}

std::size_t failures()
{
    return failure_count;
}

std::size_t bytes_requested()
{
    return byte_count;
}

std::vector<request> request_log()
{
    // Fixed before the vector allocates, since inside a Scope that allocation may itself be
    // counted and logged.
    std::size_t count = request_count < log_capacity ? request_count : log_capacity;
    return std::vector<request>(log_entries, log_entries + count);
}

std::size_t live_blocks()
{
    return tracked_count;
}

bool overflowed()
{
    return tracked_overflow;
}

void forget_live_blocks()
{
    // Only the records go; the blocks stay allocated and can still be freed.
    tracked_count = 0;
    tracked_overflow = false;
}

void fail_only(std::size_t n)
{
    // n counts from the last reset_counters(): after five requests, 2 matches nothing until a
    // reset, whereas fail_from(2) fails the very next request.
    fail_first = n;
    fail_onwards = false;
}

void fail_from(std::size_t n)
{
    fail_first = n;
    fail_onwards = true;
}

void fail_none()
{
    fail_first = 0;
    fail_onwards = false;
}

}  // namespace alloc_track

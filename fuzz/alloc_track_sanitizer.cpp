// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Heap accounting through the sanitizer allocator's malloc and free hooks:
// blocks are counted and tracked, but no request can be made to fail.
// For builds under AddressSanitizer (the libFuzzer targets, the asan preset).
#include "alloc_track.h"

// Declared here: not every compiler ships the sanitizer header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void *, std::size_t), void (*free_hook)(const volatile void *));

namespace {

constexpr std::size_t tracked_capacity = 4096;
constexpr std::size_t log_capacity = 1024;

bool in_scope;
std::size_t request_count;
std::size_t byte_count;

const volatile void *tracked[tracked_capacity];
std::size_t tracked_count;
bool tracked_overflow;

alloc_track::request log_entries[log_capacity];

void on_malloc(const volatile void *block, std::size_t size)
{
    if (!in_scope)
        return;
    request_count++;
    byte_count += size;
    if (request_count <= log_capacity)
        log_entries[request_count - 1] = {alloc_track::kind::malloc, size, nullptr, false};
    if (tracked_count == tracked_capacity) {
        tracked_overflow = true;
        return;
    }
    tracked[tracked_count++] = block;
}

void on_free(const volatile void *block)
{
    for (std::size_t i = tracked_count; i-- > 0;) {
        if (tracked[i] == block) {
            tracked[i] = tracked[--tracked_count];
            return;
        }
    }
}

const int installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);

}  // namespace

namespace alloc_track {

bool can_track()
{
    return installed != 0;
}

bool can_fail()
{
    return false;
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
    request_count = 0;
    byte_count = 0;
}

std::size_t requests()
{
    return request_count;
}

std::size_t failures()
{
    return 0;
}

std::size_t bytes_requested()
{
    return byte_count;
}

std::vector<request> request_log()
{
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
    tracked_count = 0;
    tracked_overflow = false;
}

void fail_only(std::size_t) {}
void fail_from(std::size_t) {}
void fail_none() {}

}  // namespace alloc_track

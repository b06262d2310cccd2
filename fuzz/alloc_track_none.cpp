// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// No heap accounting: for runs under valgrind, which replaces the allocator
// of the whole process and checks the heap itself.
#include "alloc_track.h"

namespace alloc_track {

bool can_track()
{
    return false;
}

bool can_fail()
{
    return false;
}

Scope::Scope() {}
Scope::~Scope() {}
void reset_counters() {}

std::size_t requests()
{
    return 0;
}

std::size_t failures()
{
    return 0;
}

std::size_t bytes_requested()
{
    return 0;
}

std::vector<request> request_log()
{
    return {};
}

std::size_t live_blocks()
{
    return 0;
}

bool overflowed()
{
    return false;
}

void forget_live_blocks() {}
void fail_only(std::size_t) {}
void fail_from(std::size_t) {}
void fail_none() {}

}  // namespace alloc_track

// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Fuzz target: the input is the content of a configuration file, written
// to a real file and read through the public interface until every call
// returns null.  Every call is checked against the reference reader (the
// entry, the section of the last valid header, the syntax messages), the
// record must keep its address within the set and its texts until the
// next call, and the close must leave no block and no descriptor behind.
#include <cstddef>
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    harness::Harness &h = harness::Harness::get();
    harness::Harness::Input input(h);
    h.close_set();
    std::string bytes(reinterpret_cast<const char *>(data), size);
    std::string file = h.dir() + "/input.conf";
    h.write_file(file, bytes);
    std::vector<int> descriptors = alloc_track::open_descriptors();

    model::Reader reference({bytes});
    h.check(h.open_set(false, file) == 1, "the open of a regular file failed");
    harness::Snapshot last;
    const tarvel_entry *record = nullptr;
    for (bool quiet_pass = false;;) {
        h.check_unchanged(last, "the next read");
        std::optional<model::Entry> want = reference.next();
        const tarvel_entry *got = h.next();
        h.check_entry(got, want, "read");
        if (got) {
            h.check(!record || got == record, "the record moved within the set");
            record = got;
            last = harness::Harness::snapshot(got);
            continue;
        }
        last = {};
        h.check_messages(reference);
        if (reference.exhausted() && quiet_pass)
            break;
        quiet_pass = reference.exhausted();
    }
    h.close_set();
    h.check_messages(reference);
    h.check_nothing_held(descriptors, "the close");
    return 0;
}

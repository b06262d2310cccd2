// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// errno when memory runs out: every allocation of an open, one at a time,
// and the record's allocation in tarvel_getcfg().
#include <cerrno>
#include <cstring>
#include <string>

#include "alloc_track.h"
#include "support.h"

namespace {

using std::string;

using ErrnoOfAllocations = FileTest;

// Fail allocation n (1, 2, ...) of each open call until one succeeds:
// every failed open says ENOMEM, and at least one did fail.
TEST_F(ErrnoOfAllocations, EveryFailedAllocationOfAnOpenSaysEnomem)
{
    ASSERT_TRUE(alloc_track::can_fail());
    string main = write("app.conf", "k\n");
    for (int i = 0; i < 9; i++)  // the file table grows twice
        write("app_" + std::to_string(i), "d\n");
    for (auto open_call : {tarvel_opencfg, tarvel_opendyncfg}) {
        std::size_t failed_opens = 0;
        for (std::size_t n = 1;; n++) {
            int opened;
            int error;
            {
                alloc_track::Scope scope;
                alloc_track::reset_counters();
                alloc_track::fail_only(n);
                errno = EDOM;
                opened = open_call(main.c_str());
                error = errno;
                alloc_track::fail_none();
            }
            if (opened) {
                EXPECT_EQ(error, EDOM) << "allocation " << n << " not failed, errno changed";
                tarvel_closecfg();
                break;
            }
            EXPECT_EQ(error, ENOMEM) << "allocation " << n << " failed: " << strerror(error);
            failed_opens++;
            ASSERT_LT(n, 1000u);
        }
        EXPECT_GT(failed_opens, 0u);
    }
}

TEST_F(ErrnoOfAllocations, RecordThatCannotBeAllocatedSaysEnomemAndIsTriedAgain)
{
    ASSERT_TRUE(alloc_track::can_fail());
    ASSERT_EQ(tarvel_opencfg(write("app.conf", "a\nb\n").c_str()), 1);
    const tarvel_entry *record;
    int error;
    {
        alloc_track::Scope scope;
        alloc_track::reset_counters();
        alloc_track::fail_only(1);
        errno = EDOM;
        record = tarvel_getcfg();
        error = errno;
        alloc_track::fail_none();
        EXPECT_EQ(alloc_track::failures(), 1u);
    }
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(error, ENOMEM);
    record = tarvel_getcfg();
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->key, "a");
}

}  // namespace

// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Opening and closing sets, and the order in which calls may come.
#include <string>
#include <vector>

#include <algorithm>

#include "support.h"

namespace {

using std::nullopt;

using FileSet = FileTest;

// A failed open, for a missing path or for null, must leave no set behind. The open of a.conf in
// this test proves it, since it would be refused if a set were still open.
TEST_F(FileSet, MissingFileFailsAndLeavesTheReaderClosed)
{
    EXPECT_EQ(tarvel_opencfg(path("missing.conf").c_str()), 0);
    EXPECT_EQ(tarvel_getcfg(), nullptr);
    EXPECT_EQ(tarvel_opencfg(nullptr), 0);
    ASSERT_EQ(tarvel_opencfg(write("a.conf", "k = v\n").c_str()), 1);
    EXPECT_EQ(read_pass(), (std::vector<Entry>{{nullopt, "k", "v"}}));
}

TEST_F(FileSet, OpenWhileOpenFailsAndTheFirstSetReadsOn)
{
    std::string first = write("first.conf", "[one]\na\nb\n");
    std::string second = write("second.conf", "c\n");
    ASSERT_EQ(tarvel_opencfg(first.c_str()), 1);
    const tarvel_entry *record = tarvel_getcfg();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(copy_entry(record), (Entry{"one", "a", nullopt}));
    // second.conf exists, so this refusal can come only from the set already open. The missing
    // path after it is refused as well, and neither attempt may move the first set on from "b".
    EXPECT_EQ(tarvel_opencfg(second.c_str()), 0);
    EXPECT_EQ(tarvel_opencfg(path("missing").c_str()), 0);
    EXPECT_EQ(read_pass(), (std::vector<Entry>{{"one", "b", nullopt}}));
}

TEST_F(FileSet, DescriptorIsCloseOnExecAndClosedByTheClose)
{
    auto before = open_descriptors();
    ASSERT_EQ(tarvel_opencfg(write("a.conf", "k\n").c_str()), 1);
    auto during = open_descriptors();
    ASSERT_EQ(during.size(), before.size() + 1);
    // Descriptors the test process already had may lack the flag, so the loop skips pairs found in
    // before and checks the new one.
    for (auto [fd, cloexec] : during) {
        if (std::find(before.begin(), before.end(), std::pair{fd, cloexec}) == before.end()) {
            EXPECT_TRUE(cloexec) << "descriptor " << fd;
        }
    }
    tarvel_closecfg();
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(FileSet, CloseIsSafeInAnyState)
{
    tarvel_closecfg();
    tarvel_closecfg();
    EXPECT_EQ(tarvel_opencfg(path("missing").c_str()), 0);
    tarvel_closecfg();
    ASSERT_EQ(tarvel_opencfg(write("a.conf", "k\n").c_str()), 1);
    tarvel_closecfg();
    // Closes come in four states here: nothing opened yet, already closed, after a failed open and
    // after a good one.
    tarvel_closecfg();
    EXPECT_EQ(tarvel_getcfg(), nullptr);
    ASSERT_EQ(tarvel_opencfg(path("a.conf").c_str()), 1);
    EXPECT_EQ(read_pass(), (std::vector<Entry>{{nullopt, "k", nullopt}}));
}

TEST_F(FileSet, NewSetStartsFreshAfterACloseMidFile)
{
    // Reading a1 alone leaves a2 unread and "sa" as the current section. Either one leaking into
    // the next set would show at b1, which must have no section.
    ASSERT_EQ(tarvel_opencfg(write("a.conf", "[sa]\na1\na2\n").c_str()), 1);
    ASSERT_NE(tarvel_getcfg(), nullptr);
    tarvel_closecfg();
    ASSERT_EQ(tarvel_opencfg(write("b.conf", "b1\n[sb]\nb2\n").c_str()), 1);
    EXPECT_EQ(read_pass(), (std::vector<Entry>{{nullopt, "b1", nullopt}, {"sb", "b2", nullopt}}));
    tarvel_closecfg();
    ASSERT_EQ(tarvel_opencfg(path("a.conf").c_str()), 1);
    EXPECT_EQ(read_pass(), (std::vector<Entry>{{"sa", "a1", nullopt}, {"sa", "a2", nullopt}}));
}

TEST_F(FileSet, DirectoryAsTheFileOpensAndYieldsNothing)
{
    ASSERT_EQ(tarvel_opencfg(make_dir("d.conf").c_str()), 1);
    // The second call checks that the end holds once it has been reached.
    EXPECT_EQ(tarvel_getcfg(), nullptr);
    EXPECT_EQ(tarvel_getcfg(), nullptr);
}

}  // namespace

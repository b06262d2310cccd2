// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Allocation-failure sweeps.  Every heap request made while the library
// runs is counted, inside the library and inside the C library's fopen,
// fdopen, opendir, strdup and stdio buffers alike.  For a set of files,
// request N is made to fail, for every N until a run fails nothing; then
// every request from N on is made to fail, likewise.  After each run the
// reader must have done what it documents for that failure, hold nothing
// after the close (no block, no descriptor), and read the set exactly
// when opened again.
//
// Key, value and section name are cut out of the line in place or copied
// into fixed storage, so reading an entry allocates nothing but the record.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alloc_track.h"
#include "support.h"

namespace {

using std::nullopt;
using std::string;
using std::vector;

// The four calls, each with its allocations counted and failed per plan.
int open_set(bool drop_ins, const string &path)
{
    alloc_track::Scope scope;
    return drop_ins ? tarvel_opendyncfg(path.c_str()) : tarvel_opencfg(path.c_str());
}

const tarvel_entry *next_entry()
{
    alloc_track::Scope scope;
    return tarvel_getcfg();
}

void close_set()
{
    alloc_track::Scope scope;
    tarvel_closecfg();
}

string describe(const alloc_track::request &request)
{
    static const char *const names[] = {"malloc", "calloc", "realloc", "aligned"};
    std::ostringstream out;
    out << names[static_cast<int>(request.function)] << "(" << request.size << ") from ";
    Dl_info info;
    if (dladdr(request.caller, &info) && info.dli_fname) {
        const char *object = strrchr(info.dli_fname, '/');
        out << (object ? object + 1 : info.dli_fname) << "+0x" << std::hex
            << (reinterpret_cast<std::uintptr_t>(request.caller) -
                reinterpret_cast<std::uintptr_t>(info.dli_fbase));
        if (info.dli_sname)
            out << " (near " << info.dli_sname << ")";
    } else {
        out << request.caller;
    }
    return out.str();
}

enum class plan { only, onwards };

// A set of files and every entry it holds over all passes.
struct Set {
    bool drop_ins;
    string path;
    vector<Entry> expected;
};

// What the sweep of one set saw.
struct Sweep {
    std::size_t runs = 0;
    std::size_t runs_with_failed_open = 0;
    std::size_t record_failures = 0;
    std::size_t failures_survived = 0;  // an open that went on and read everything
};

// Read passes until one yields nothing, retrying after a null that came
// with a failed request.  Checks the record address and the record rule.
vector<Entry> read_everything(Sweep &sweep)
{
    vector<Entry> entries;
    const tarvel_entry *record = nullptr;
    int retries = 0;
    bool pass_gave_entries = true;
    for (;;) {
        std::size_t failed_before = alloc_track::failures();
        std::size_t requests_before = alloc_track::requests();
        const tarvel_entry *got = next_entry();
        bool record_failed = false;
        vector<alloc_track::request> log = alloc_track::request_log();
        for (std::size_t i = requests_before; i < log.size(); i++)
            if (log[i].failed && log[i].function == alloc_track::kind::malloc &&
                log[i].size == sizeof(tarvel_entry))
                record_failed = true;
        if (got) {
            EXPECT_FALSE(record_failed) << "an entry came out though the record could not be had";
            if (!record)
                record = got;
            EXPECT_EQ(got, record) << "the record moved within a set";
            if (!got->key) {
                ADD_FAILURE() << "an entry without a key";
                return entries;
            }
            entries.push_back(copy_entry(got));
            pass_gave_entries = true;
            continue;
        }
        if (record_failed)
            sweep.record_failures++;
        if (alloc_track::failures() > failed_before) {
            // The next call is to try again, and nothing is to be lost.
            alloc_track::fail_none();
            if (++retries > 8) {
                ADD_FAILURE() << "null after null with nothing failed any more";
                return entries;
            }
            continue;
        }
        if (!pass_gave_entries)
            return entries;
        pass_gave_entries = false;
    }
}

class AllocSweep : public FileTest {
protected:
    // Open, read and close the set with nothing failed; returns the log.
    vector<alloc_track::request> read_cleanly(const Set &set, const vector<int> &fds)
    {
        Sweep unused;
        alloc_track::fail_none();
        alloc_track::reset_counters();
        EXPECT_EQ(open_set(set.drop_ins, set.path), 1) << "open with nothing failed";
        EXPECT_EQ(read_everything(unused), set.expected);
        close_set();
        EXPECT_EQ(alloc_track::live_blocks(), 0u) << "blocks kept after the close";
        EXPECT_EQ(alloc_track::open_descriptors(), fds) << "descriptors kept after the close";
        alloc_track::forget_live_blocks();
        return alloc_track::request_log();
    }

    // One run under the plan; false when it failed no request.
    bool run(const Set &set, plan how, std::size_t n, Sweep &sweep)
    {
        SCOPED_TRACE((how == plan::only ? "failing only request " : "failing every request from ") +
                     std::to_string(n));
        vector<int> fds = alloc_track::open_descriptors();
        alloc_track::reset_counters();
        if (how == plan::only)
            alloc_track::fail_only(n);
        else
            alloc_track::fail_from(n);
        int opened = open_set(set.drop_ins, set.path);
        std::size_t failed_in_open = alloc_track::failures();
        if (!opened) {
            alloc_track::fail_none();
            sweep.runs_with_failed_open++;
            EXPECT_GT(failed_in_open, 0u) << "the open failed though nothing was refused";
            EXPECT_EQ(alloc_track::live_blocks(), 0u) << "a failed open kept memory";
            EXPECT_EQ(alloc_track::open_descriptors(), fds) << "a failed open kept a descriptor";
            EXPECT_EQ(next_entry(), nullptr) << "a failed open left a set to read";
            close_set();
        } else {
            EXPECT_EQ(failed_in_open, 0u) << "the open succeeded though a request was refused";
            EXPECT_EQ(read_everything(sweep), set.expected) << "entries lost or changed";
            close_set();
            EXPECT_EQ(alloc_track::live_blocks(), 0u) << "blocks kept after the close";
            EXPECT_EQ(alloc_track::open_descriptors(), fds) << "descriptors kept after the close";
            if (alloc_track::failures() > 0)
                sweep.failures_survived++;
        }
        bool failed_any = alloc_track::failures() > 0;
        alloc_track::fail_none();
        EXPECT_FALSE(alloc_track::overflowed());
        alloc_track::forget_live_blocks();
        if (failed_any) {
            sweep.runs++;
            // The reader is usable again: a new open reads the set exactly.
            read_cleanly(set, fds);
        }
        return failed_any;
    }

    void sweep(const Set &set)
    {
        ASSERT_TRUE(alloc_track::can_fail());
        vector<int> fds = alloc_track::open_descriptors();
        vector<alloc_track::request> clean = read_cleanly(set, fds);
        ASSERT_FALSE(HasFailure()) << "the set does not read cleanly";
        Sweep only;
        std::size_t n = 1;
        while (run(set, plan::only, n, only))
            n++;
        EXPECT_EQ(n, clean.size() + 1) << "the runs made a different number of requests";
        Sweep onwards;
        for (n = 1; run(set, plan::onwards, n, onwards);)
            n++;
        EXPECT_EQ(only.runs, clean.size());
        EXPECT_GT(only.record_failures, 0u) << "the record allocation was never failed";

        std::ostringstream report;
        report << set.path << (set.drop_ins ? " with drop-ins" : "") << ": " << clean.size()
               << " allocation points\n";
        for (std::size_t i = 0; i < clean.size(); i++)
            report << "  " << i + 1 << ". " << describe(clean[i]) << "\n";
        for (const auto &[name, s] : {std::pair{"one at a time", only}, std::pair{"from N on", onwards}})
            report << "  " << name << ": " << s.runs << " runs, " << s.runs_with_failed_open
                   << " failed opens, " << s.record_failures << " record failures, "
                   << s.failures_survived << " read through a failure\n";
        fputs(report.str().c_str(), stdout);
    }
};

TEST_F(AllocSweep, OneFile)
{
    Set set{false,
            write("one.conf",
                  "# comment\ntop = 1\n[net]\nport = 80\nname = \"quoted value\"\n[broken\n"
                  "after = 2\n[last]\nk v\n"),
            {{nullopt, "top", "1"}, {"net", "port", "80"}, {"net", "name", "quoted value"},
             {"net", "after", "2"}, {"last", "k", "v"}}};
    StderrCapture capture(path("stderr"));
    sweep(set);
}

// Nine drop-ins make the file table grow twice (from 4 slots to 8 and 16);
// the names beside them must be passed over on every run.
TEST_F(AllocSweep, DropInSet)
{
    string dir = make_dir("etc");
    Set set{true, write("etc/main.conf", "m = 0\n[main]\nmk = mv\n"),
            {{nullopt, "m", "0"}, {"main", "mk", "mv"}}};
    for (int i = 0; i < 9; i++)
        write("etc/main_" + std::to_string(i), "[d" + std::to_string(i) + "]\nk = " +
                                                  std::to_string(i) + "\n");
    write("etc/main.conf.bak", "bak\n");
    write("etc/other_1", "other\n");
    make_dir("etc/main_dir");
    ASSERT_EQ(symlink("main.conf", (dir + "/main_link").c_str()), 0);
    // The drop-ins come in listing order.
    DIR *listing = opendir(dir.c_str());
    ASSERT_NE(listing, nullptr);
    while (struct dirent *item = readdir(listing)) {
        string name = item->d_name;
        if (name.rfind("main_", 0) == 0 && name != "main_dir" && name != "main_link") {
            string number = name.substr(5);
            set.expected.push_back({"d" + number, "k", number});
        }
    }
    closedir(listing);
    ASSERT_EQ(set.expected.size(), 11u);
    sweep(set);
}

// A path without "/" lists the current directory (its own copy of ".").
TEST_F(AllocSweep, DropInSetInTheCurrentDirectory)
{
    write("app.conf", "[a]\nx = 1\n");
    write("app_local", "y = 2\n");
    int saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    sweep({true, "app.conf", {{"a", "x", "1"}, {"a", "y", "2"}}});
    EXPECT_EQ(fchdir(saved), 0);
    close(saved);
}

// Reading allocates the record and the streams' buffers, whatever the size
// of the file and the length of its lines.
TEST_F(AllocSweep, AllocationsDoNotGrowWithTheFile)
{
    string block;
    for (int i = 0; block.size() < 64 * 1024; i++)
        block += "[s" + std::to_string(i) + "]\nkey" + std::to_string(i) + " = \"value " +
                 std::to_string(i) + "\"\nlong = " + string(static_cast<std::size_t>(i % 1500), 'x') +
                 "\n";
    struct Measure {
        std::size_t requests, bytes, entries;
    };
    auto measure = [&](const string &name, std::size_t blocks) {
        string file = path(name);
        FILE *out = fopen(file.c_str(), "we");
        for (std::size_t i = 0; i < blocks; i++)
            fwrite(block.data(), 1, block.size(), out);
        fclose(out);
        alloc_track::reset_counters();
        EXPECT_EQ(open_set(false, file), 1);
        std::size_t entries = 0;
        while (next_entry())
            entries++;
        close_set();
        EXPECT_EQ(alloc_track::live_blocks(), 0u);
        unlink(file.c_str());
        return Measure{alloc_track::requests(), alloc_track::bytes_requested(), entries};
    };
    Measure small = measure("small.conf", 16);
    Measure large = measure("large.conf", 256);
    EXPECT_EQ(large.entries, 16 * small.entries);
    EXPECT_EQ(large.requests, small.requests);
    EXPECT_EQ(large.bytes, small.bytes);
    printf("1 MiB: %zu requests, %zu bytes; 16 MiB: %zu requests, %zu bytes\n", small.requests,
           small.bytes, large.requests, large.bytes);
}

}  // namespace

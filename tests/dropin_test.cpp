// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Drop-in sets: which files join a main file, in which order, and what
// happens when one of them cannot be had.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.h"

namespace {

using std::nullopt;
using std::string;
using Entries = std::vector<Entry>;

// How the next openat() of a named file is disturbed, to stand for another
// process that changes the directory between the check and the open.
struct Disturbance {
    string name;      // listed name whose open is disturbed
    string swap_in;   // path renamed over it just before it is opened
    int fail_errno;   // when non-zero, the open fails with this instead
};
Disturbance disturbance;
// Listed names after which readdir() reports an error (0: never).
int readdir_error_after;
int readdir_calls;

// Names of the directory in listing order.
std::vector<string> listing(const string &dir)
{
    std::vector<string> names;
    DIR *d = opendir(dir.c_str());
    EXPECT_NE(d, nullptr) << dir;
    if (!d)
        return names;
    while (struct dirent *item = readdir(d))
        names.push_back(item->d_name);
    closedir(d);
    return names;
}

// Number of descriptors open in this process.
int descriptor_count()
{
    return static_cast<int>(open_descriptors().size());
}

class DropIns : public FileTest {
protected:
    void TearDown() override
    {
        disturbance = {};
        readdir_error_after = 0;
        FileTest::TearDown();
    }

    // A file that gives the single entry "from = name".
    string drop(const string &name) { return write(name, "from = " + name + "\n"); }

    // The entries expected from the main file's entry followed by the
    // listed names that are joined, in listing order.
    Entries expected_from_listing(const std::vector<string> &joined)
    {
        Entries entries{{nullopt, "main", nullopt}};
        for (const string &name : listing(dir_))
            if (std::find(joined.begin(), joined.end(), name) != joined.end())
                entries.push_back({nullopt, "from", name});
        return entries;
    }
};

TEST_F(DropIns, RegularFilesWithThePrefixJoinInListingOrder)
{
    string main = write("foo.conf", "main\n");
    drop("foo_b.conf");
    drop("bar.conf");
    make_dir("foo_dir");
    drop("foo.conf.bak");
    drop("foo_a");
    drop("foo_");
    drop("foo.conf_x");
    drop("xfoo_y");
    ASSERT_EQ(symlink("foo_b.conf", path("foo_link").c_str()), 0);
    ASSERT_EQ(mkfifo(path("foo_fifo").c_str(), 0644), 0);
    alarm(20);  // a FIFO opened for reading must not block the reader
    ASSERT_EQ(tarvel_opendyncfg(main.c_str()), 1);
    alarm(0);
    EXPECT_EQ(read_pass(), expected_from_listing({"foo_b.conf", "foo_a", "foo_"}));
    EXPECT_EQ(tarvel_getcfg(), nullptr);
}

struct RuleCase {
    const char *name;
    string main;
    std::vector<string> joined;
    std::vector<string> left_out;
};

void PrintTo(const RuleCase &c, std::ostream *out)
{
    *out << c.name;
}

class DropInRule : public DropIns, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(DropInRule, TakesTheNamesThatBeginWithThePrefix)
{
    const RuleCase &c = GetParam();
    string main = write(c.main, "main\n");
    for (const string &name : c.joined)
        drop(name);
    for (const string &name : c.left_out)
        drop(name);
    ASSERT_EQ(tarvel_opendyncfg(main.c_str()), 1);
    EXPECT_EQ(read_pass(), expected_from_listing(c.joined));
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, DropInRule,
    ::testing::Values(
        RuleCase{"DotfilePrefix", ".h.conf", {".h_1"}, {"..h_x", "h_1"}},
        RuleCase{"ConfInTheMiddle", "m.config", {"m_a"}, {"m.config_a", "ma"}},
        RuleCase{"TextBehindConfIsDropped", "foo.conf.d", {"foo_1"}, {"foo.conf.d_1"}},
        RuleCase{"FirstConfCounts", "a.conf.conf", {"a_z"}, {"a.conf_z"}},
        RuleCase{"BaseNameIsConfAlone", ".conf", {"_x", "_"}, {"x_"}},
        RuleCase{"NoMatchGivesTheMainFileAlone", "solo.conf", {}, {"solo", "solo.conf2", "other_1"}}));

TEST_F(DropIns, PathWithoutDirectoryListsTheCurrentDirectory)
{
    write("foo.conf", "main\n");
    drop("foo_1");
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    int opened = tarvel_opendyncfg("foo.conf");
    Entries entries = read_pass();
    ASSERT_EQ(chdir(saved), 0);
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(entries, expected_from_listing({"foo_1"}));
}

TEST_F(DropIns, FailuresLeaveTheReaderClosedWithNothingOpen)
{
    string main = write("plain.txt", "main\n");
    int before = descriptor_count();
    EXPECT_EQ(tarvel_opendyncfg(path("missing.conf").c_str()), 0);
    EXPECT_EQ(tarvel_opendyncfg(main.c_str()), 0);  // no ".conf" in the base name
    EXPECT_EQ(tarvel_opendyncfg(nullptr), 0);
    EXPECT_EQ(descriptor_count(), before);
    EXPECT_EQ(tarvel_getcfg(), nullptr);
    ASSERT_EQ(tarvel_opencfg(main.c_str()), 1);
    EXPECT_EQ(read_pass(), (Entries{{nullopt, "main", nullopt}}));
}

TEST_F(DropIns, OpenWhileOpenLeavesTheOpenSetAlone)
{
    string first = write("one.conf", "a\nb\n");
    string second = write("two.conf", "c\n");
    write("two_x", "d\n");
    ASSERT_EQ(tarvel_opencfg(first.c_str()), 1);
    ASSERT_NE(tarvel_getcfg(), nullptr);
    EXPECT_EQ(tarvel_opendyncfg(second.c_str()), 0);
    EXPECT_EQ(read_pass(), (Entries{{nullopt, "b", nullopt}}));
}

TEST_F(DropIns, EveryDescriptorIsCloseOnExec)
{
    string main = write("foo.conf", "main\n");
    drop("foo_1");
    drop("foo_2");
    auto before = open_descriptors();
    ASSERT_EQ(tarvel_opendyncfg(main.c_str()), 1);
    int added = 0;
    for (auto [fd, cloexec] : open_descriptors()) {
        if (std::find(before.begin(), before.end(), std::pair{fd, cloexec}) != before.end())
            continue;
        added++;
        EXPECT_TRUE(cloexec) << "descriptor " << fd;
    }
    EXPECT_EQ(added, 3);
    tarvel_closecfg();
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(DropIns, EntryAtTheTopOfADropInFallsUnderTheSectionBefore)
{
    string main = write("srv.conf", "[net]\nhost = a\n");
    write("srv_port", "port = 80\n[disk]\nsize = 1\n");
    ASSERT_EQ(tarvel_opendyncfg(main.c_str()), 1);
    EXPECT_EQ(read_pass(), (Entries{{"net", "host", "a"}, {"net", "port", "80"},
                                    {"disk", "size", "1"}}));
}

// A broken header ends the pass in its own file; the rest comes later, and
// the line number counts the lines of that file alone.
TEST_F(DropIns, BrokenHeaderInADropInResumesInTheNextPass)
{
    string main = write("app.conf", "# main\n[m]\nfirst\n");
    write("app_broken", "p\n[oops\nq\n");
    write("app_tail", "[t]\nr\n");
    ASSERT_EQ(tarvel_opendyncfg(main.c_str()), 1);
    StderrCapture capture(path("stderr"));
    Entries first_pass = read_pass();
    Entries second_pass = read_pass();
    EXPECT_EQ(read_pass(), Entries{});
    EXPECT_EQ(capture.finish(), "Syntax error: Line 2. No matching ] for section entry\n");

    std::vector<string> names = listing(dir_);
    bool broken_first = std::find(names.begin(), names.end(), "app_broken") <
                        std::find(names.begin(), names.end(), "app_tail");
    Entries expected{{"m", "first", nullopt}, {"m", "p", nullopt}, {"t", "r", nullopt}};
    if (!broken_first)
        expected = {{"m", "first", nullopt}, {"t", "r", nullopt}, {"t", "p", nullopt}};
    EXPECT_EQ(first_pass, expected);
    EXPECT_EQ(second_pass, (Entries{{"t", "q", nullopt}}));
}

TEST_F(DropIns, ListingThatFailsPartWayFailsTheCall)
{
    string main = write("foo.conf", "main\n");
    drop("foo_1");
    drop("foo_2");
    int before = descriptor_count();
    readdir_error_after = 2;
    readdir_calls = 0;
    EXPECT_EQ(tarvel_opendyncfg(main.c_str()), 0);
    EXPECT_GT(readdir_calls, 2);
    readdir_error_after = 0;
    EXPECT_EQ(descriptor_count(), before);
    ASSERT_EQ(tarvel_opendyncfg(main.c_str()), 1);
    EXPECT_EQ(read_pass(), expected_from_listing({"foo_1", "foo_2"}));
}

struct SwapCase {
    const char *name;
    // Makes, under the given path, what is renamed over the drop-in.
    void (*make)(const string &path);
};

void PrintTo(const SwapCase &c, std::ostream *out)
{
    *out << c.name;
}

class SwappedDropIn : public DropIns, public ::testing::WithParamInterface<SwapCase> {};

// The drop-in is replaced after its check and before its open: what is
// read must be the regular file that was checked, or nothing.
TEST_P(SwappedDropIn, IsPassedOverAndNeverBlocks)
{
    string main = write("foo.conf", "main\n");
    drop("foo_swapped");
    drop("foo_kept");
    write("secret", "leaked = yes\n");
    GetParam().make(path("intruder"));
    disturbance = {"foo_swapped", path("intruder"), 0};
    alarm(20);
    ASSERT_EQ(tarvel_opendyncfg(main.c_str()), 1);
    alarm(0);
    EXPECT_EQ(read_pass(), expected_from_listing({"foo_kept"}));
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SwappedDropIn,
    ::testing::Values(
        SwapCase{"SymbolicLink", [](const string &p) { ASSERT_EQ(symlink("secret", p.c_str()), 0); }},
        SwapCase{"Fifo", [](const string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        SwapCase{"OtherRegularFile", [](const string &p) {
            FILE *f = fopen(p.c_str(), "w");
            ASSERT_NE(f, nullptr);
            fputs("leaked = yes\n", f);
            fclose(f);
        }}));

TEST_F(DropIns, DropInThatCannotBeOpenedFailsTheWholeCall)
{
    string main = write("foo.conf", "main\n");
    drop("foo_1");
    drop("foo_denied");
    int before = descriptor_count();
    disturbance = {"foo_denied", "", EACCES};
    EXPECT_EQ(tarvel_opendyncfg(main.c_str()), 0);
    EXPECT_EQ(descriptor_count(), before);
    EXPECT_EQ(tarvel_getcfg(), nullptr);
}

// The same, made real: a reader without privileges and a file it may not read.
TEST_F(DropIns, UnreadableDropInFailsTheWholeCall)
{
    string main = write("foo.conf", "main\n");
    string denied = drop("foo_denied");
    ASSERT_EQ(chmod(denied.c_str(), 0), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        prctl(PR_SET_DUMPABLE, 1);  // keep /proc/self/fd readable
        int before = descriptor_count();
        if (tarvel_opendyncfg(main.c_str()) != 0)
            _exit(11);
        if (descriptor_count() != before)
            _exit(12);
        if (tarvel_opencfg(main.c_str()) != 1)
            _exit(13);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot drop privileges, 11: open succeeded, "
                                         "12: descriptor leaked, 13: reader not usable";
}

// More drop-ins than the process may open descriptors: a clean failure.
TEST_F(DropIns, MoreDropInsThanDescriptorsFailsCleanly)
{
    const int count = 200;
    string main = write("many.conf", "main\n");
    for (int i = 0; i < count; i++)
        write("many_" + std::to_string(i), "k = " + std::to_string(i) + "\n");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int before = descriptor_count();
    struct rlimit lowered = saved;
    lowered.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    int opened = tarvel_opendyncfg(main.c_str());
    int after = descriptor_count();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(after, before);
    ASSERT_EQ(tarvel_opendyncfg(main.c_str()), 1);
    EXPECT_EQ(read_pass().size(), static_cast<std::size_t>(count + 1));
}

TEST_F(DropIns, ThousandDropInsAreReadInListingOrder)
{
    string main = write("big.conf", "main\n");
    std::vector<string> names;
    for (int i = 0; i < 1000; i++) {
        names.push_back("big_" + std::to_string(i));
        drop(names.back());
    }
    ASSERT_EQ(tarvel_opendyncfg(main.c_str()), 1);
    EXPECT_EQ(read_pass(), expected_from_listing(names));
}

}  // namespace

// The test binary's own readdir and openat stand in front of the C
// library's (the reader calls them through the dynamic linker), so that its
// calls can be disturbed on purpose; undisturbed, they pass straight on.
namespace {

template <typename Function>
Function next_definition(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" struct dirent *readdir(DIR *dir)
{
    static auto real = next_definition<struct dirent *(*)(DIR *)>("readdir64");
    readdir_calls++;
    if (readdir_error_after && readdir_calls > readdir_error_after) {
        errno = EIO;
        return nullptr;
    }
    return real(dir);
}

extern "C" int openat(int dir_fd, const char *name, int flags, ...)
{
    static auto real = next_definition<int (*)(int, const char *, int, ...)>("openat64");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (!disturbance.name.empty() && disturbance.name == name) {
        Disturbance now = disturbance;
        disturbance = {};
        if (now.fail_errno) {
            errno = now.fail_errno;
            return -1;
        }
        if (renameat(AT_FDCWD, now.swap_in.c_str(), dir_fd, name) != 0)
            ADD_FAILURE() << "cannot swap " << name << ": " << strerror(errno);
    }
    return real(dir_fd, name, flags, mode);
}

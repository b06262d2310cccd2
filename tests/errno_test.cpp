// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// What errno says after each kind of null and each kind of failed open,
// that successful calls leave it alone, reading after fork(), and reads
// interrupted by a signal.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.h"

namespace {

using std::string;
using std::vector;

// An errno value that no call of the library sets by itself.
constexpr int untouched = EDOM;

// One call of tarvel_getcfg() as the host sees it: the key of the entry,
// or "NULL" and errno after a null (with errno set to untouched before).
string call_once()
{
    errno = untouched;
    const tarvel_entry *record = tarvel_getcfg();
    if (record)
        return record->key;
    int error = errno;
    if (error == untouched)
        return "NULL";
    return string("NULL ") + strerror(error);
}

// Calls until two nulls in a row that leave errno untouched.
vector<string> call_until_exhausted()
{
    vector<string> calls;
    int plain_nulls = 0;
    while (plain_nulls < 2 && calls.size() < 100) {
        calls.push_back(call_once());
        plain_nulls = calls.back() == "NULL" ? plain_nulls + 1 : 0;
    }
    return calls;
}

const string bad = string("NULL ") + strerror(EBADMSG);

struct PassCase {
    const char *name;
    // Main file "set.conf", then drop-ins "set_1", "set_2", ... in the
    // order listed (the tests list them in creation order, so one drop-in
    // at most where the order matters).
    vector<string> files;
    vector<string> calls;
};

void PrintTo(const PassCase &c, std::ostream *out)
{
    *out << c.name;
}

class NullAtTheEndOfAPass : public FileTest, public ::testing::WithParamInterface<PassCase> {};

// A pass left at a header without "]" ends in EBADMSG, which the host loop
// of the header reads on after; a plain end leaves errno as it was.
TEST_P(NullAtTheEndOfAPass, TellsABrokenHeaderFromTheEnd)
{
    const PassCase &c = GetParam();
    string main = write("set.conf", c.files[0]);
    for (std::size_t i = 1; i < c.files.size(); i++)
        write("set_" + std::to_string(i), c.files[i]);
    ASSERT_EQ(tarvel_opendyncfg(main.c_str()), 1);
    StderrCapture capture(path("stderr"));
    vector<string> calls = call_until_exhausted();
    capture.finish();
    EXPECT_EQ(calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NullAtTheEndOfAPass,
    ::testing::Values(
        PassCase{"PlainEnd", {"a\nb\n"}, {"a", "b", "NULL", "NULL"}},
        PassCase{"EmptyFile", {""}, {"NULL", "NULL"}},
        PassCase{"EntryBehindABrokenHeader", {"[a\nk=v\n"}, {bad, "k", "NULL", "NULL"}},
        PassCase{"BrokenHeaderAsTheLastLine", {"k=v\n[x"}, {"k", bad, "NULL", "NULL"}},
        PassCase{"BrokenHeaderAsTheLastLineWithNewline", {"k=v\n[x\n"}, {"k", bad, "NULL", "NULL"}},
        PassCase{"TwoBrokenHeadersThenAGoodOne",
                 {"[a\n[b\nk=v\n[c]\nx=1\n"}, {bad, bad, "k", "x", "NULL", "NULL"}},
        PassCase{"ManyBrokenHeadersInARow",
                 {"[1\n[2\n[3\n[4\n[5\nlast\n"}, {bad, bad, bad, bad, bad, "last", "NULL", "NULL"}},
        PassCase{"DropInWithBrokenHeaders",
                 {"[a]\nx=1\n", "[b\n[c\ny=2\n"}, {"x", bad, bad, "y", "NULL", "NULL"}},
        PassCase{"EveryFileStartsWithOne",
                 {"[m\nm=1\n", "[d\nd=1\n"}, {bad, "m", "d", "NULL", "NULL"}},
        // The flag covers the whole pass: the entry of the drop-in comes
        // between the broken header and the null that reports it.
        PassCase{"FlagSpansTheCallsOfAPass",
                 {"[m\nm=1\n", "d=1\n"}, {"d", bad, "m", "NULL", "NULL"}}));

TEST(NullWithoutASet, LeavesErrnoAsItWas)
{
    tarvel_closecfg();
    EXPECT_EQ(call_once(), "NULL");
    EXPECT_EQ(call_once(), "NULL");
}

using ErrnoOfReads = FileTest;

// A directory as the main file opens and yields nothing, as it always
// did; the failed read is reported once, on the null of its pass.
TEST_F(ErrnoOfReads, DirectoryAsTheMainFileReportsItsReadError)
{
    ASSERT_EQ(tarvel_opencfg(make_dir("d.conf").c_str()), 1);
    EXPECT_EQ(call_until_exhausted(), (vector<string>{string("NULL ") + strerror(EISDIR), "NULL", "NULL"}));
}

// A broken header in the same pass wins: the host must read on.
TEST_F(ErrnoOfReads, BrokenHeaderWinsOverAFailedRead)
{
    string main = make_dir("d.conf");
    write("d_1", "[x\nk\n");
    ASSERT_EQ(tarvel_opendyncfg(main.c_str()), 1);
    StderrCapture capture(path("stderr"));
    EXPECT_EQ(call_until_exhausted(), (vector<string>{bad, "k", "NULL", "NULL"}));
}

// The line number of the message counts pieces of at most 510 bytes.
TEST_F(ErrnoOfReads, LineNumberCountsPiecesOfALongLine)
{
    ASSERT_EQ(tarvel_opencfg(write("long.conf", string(600, 'x') + "\n[broken\n").c_str()), 1);
    StderrCapture capture(path("stderr"));
    EXPECT_EQ(call_until_exhausted(), (vector<string>{string(510, 'x'), string(90, 'x'), bad, "NULL", "NULL"}));
    EXPECT_EQ(capture.finish(), "Syntax error: Line 3. No matching ] for section entry\n");
}

class ErrnoOfOpens : public FileTest {
protected:
    // errno after an open call made with errno set to untouched, or
    // "opened" when it succeeded.
    static string open_result(int (*open_call)(const char *), const char *path_text)
    {
        errno = untouched;
        int opened = open_call(path_text);
        int error = errno;
        if (opened) {
            tarvel_closecfg();
            return error == untouched ? "opened" : string("opened, errno ") + strerror(error);
        }
        return strerror(error);
    }

    // The lowest descriptor number that is free.
    static int lowest_free_descriptor()
    {
        int fd = dup(0);
        EXPECT_GE(fd, 0);
        close(fd);
        return fd;
    }

    // A descriptor limit under which exactly room more descriptors can be
    // opened.
    static rlim_t limit_leaving(int room)
    {
        int limit = lowest_free_descriptor();
        vector<int> taken;
        for (int i = 0; i < room; i++) {
            taken.push_back(dup(0));
            limit = taken.back() + 1;
        }
        for (int fd : taken)
            close(fd);
        return static_cast<rlim_t>(limit);
    }
};

// Make the permission bits of files count for this process: as root, drop
// the capabilities that pass over them (root then stays root, so a build
// tree under a home of mode 0700 can still be reached).
bool obey_permission_bits()
{
    if (geteuid() != 0)
        return true;
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[capability / 32].effective &= ~(1u << (capability % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

TEST_F(ErrnoOfOpens, EachFailureSaysWhy)
{
    string plain = write("plain.txt", "k\n");
    string main = write("app.conf", "k\n");
    struct Case {
        const char *what;
        int (*open_call)(const char *);
        string path_text;
        string expected;
    } cases[] = {
        {"missing file", tarvel_opencfg, path("missing.conf"), strerror(ENOENT)},
        {"missing file", tarvel_opendyncfg, path("missing.conf"), strerror(ENOENT)},
        {"missing directory", tarvel_opencfg, path("nodir/a.conf"), strerror(ENOENT)},
        {"file as directory", tarvel_opendyncfg, plain + "/a.conf", strerror(ENOTDIR)},
        {"no .conf", tarvel_opendyncfg, plain, strerror(EINVAL)},
        {"success", tarvel_opencfg, main, "opened"},
        {"success", tarvel_opendyncfg, main, "opened"},
        {"success without .conf", tarvel_opencfg, plain, "opened"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(open_result(c.open_call, c.path_text.c_str()), c.expected)
            << c.what << ": " << c.path_text;
    for (auto open_call : {tarvel_opencfg, tarvel_opendyncfg}) {
        errno = untouched;
        EXPECT_EQ(open_call(nullptr), 0);
        EXPECT_EQ(errno, EINVAL);
    }
}

TEST_F(ErrnoOfOpens, OpenWhileOpenIsBusyAndTheSetReadsOn)
{
    string main = write("app.conf", "a\nb\n");
    ASSERT_EQ(tarvel_opencfg(main.c_str()), 1);
    EXPECT_EQ(call_once(), "a");
    for (auto open_call : {tarvel_opencfg, tarvel_opendyncfg}) {
        errno = untouched;
        EXPECT_EQ(open_call(main.c_str()), 0);
        EXPECT_EQ(errno, EBUSY);
        errno = untouched;
        EXPECT_EQ(open_call(nullptr), 0);
        EXPECT_EQ(errno, EBUSY);
    }
    EXPECT_EQ(call_until_exhausted(), (vector<string>{"b", "NULL", "NULL"}));
}

// The descriptor limit set so that the main file, the listing or the
// first drop-in is the first open to fail: each gives EMFILE, and the
// clean-up after it keeps that errno.
TEST_F(ErrnoOfOpens, DescriptorLimitAtEachOpen)
{
    string main = write("app.conf", "k\n");
    write("app_1", "d\n");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int lowest = lowest_free_descriptor();
    vector<string> results;
    for (int room = 0; room <= 3; room++) {
        struct rlimit lowered = saved;
        lowered.rlim_cur = limit_leaving(room);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
        results.push_back(open_result(tarvel_opendyncfg, main.c_str()));
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    }
    EXPECT_EQ(results, (vector<string>{strerror(EMFILE), strerror(EMFILE), strerror(EMFILE), "opened"}));
    EXPECT_EQ(lowest_free_descriptor(), lowest);
}

// Permission cases need a reader that obeys permission bits: a child that
// drops the privilege to pass over them when run as root.
TEST_F(ErrnoOfOpens, PermissionDenied)
{
    string unreadable_main = write("locked.conf", "k\n");
    ASSERT_EQ(chmod(unreadable_main.c_str(), 0), 0);
    string denied_dir = make_dir("shut");
    string main_in_shut = denied_dir + "/app.conf";
    {
        FILE *f = fopen(main_in_shut.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    ASSERT_EQ(chmod(denied_dir.c_str(), 0111), 0);  // may be passed, not listed
    string main = write("app.conf", "k\n");
    string denied_drop_in = write("app_1", "d\n");
    ASSERT_EQ(chmod(denied_drop_in.c_str(), 0), 0);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!obey_permission_bits())
            _exit(10);
        int status = 0;
        if (open_result(tarvel_opencfg, unreadable_main.c_str()) != strerror(EACCES))
            status |= 1;
        if (open_result(tarvel_opencfg, main_in_shut.c_str()) != "opened")
            status |= 2;
        if (open_result(tarvel_opendyncfg, main_in_shut.c_str()) != strerror(EACCES))
            status |= 4;
        if (open_result(tarvel_opendyncfg, main.c_str()) != strerror(EACCES))
            status |= 8;
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(denied_dir.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot drop privileges; bits: 1 unreadable main file, "
                                         "2 main file in an unlistable directory (opencfg), "
                                         "4 unlistable directory (opendyncfg), 8 unreadable drop-in";
}

TEST_F(ErrnoOfOpens, SuccessfulCallsLeaveErrnoAlone)
{
    string main = write("app.conf", "a\n");
    write("app_1", "b\n");
    write("app_2", "c\n");
    make_dir("app_dir");
    errno = untouched;
    ASSERT_EQ(tarvel_opendyncfg(main.c_str()), 1);
    EXPECT_EQ(errno, untouched);
    for (int i = 0; i < 3; i++) {
        errno = untouched;
        EXPECT_NE(tarvel_getcfg(), nullptr);
        EXPECT_EQ(errno, untouched);
    }
    errno = untouched;
    tarvel_closecfg();
    EXPECT_EQ(errno, untouched);
    tarvel_closecfg();
    EXPECT_EQ(errno, untouched);
}

// A child with an inherited set: what it may do, and what the parent then
// reads.  The parent must go on exactly where it stood.
struct ChildCase {
    const char *name;
    void (*child)();
};

void PrintTo(const ChildCase &c, std::ostream *out)
{
    *out << c.name;
}

class ForkedChild : public FileTest, public ::testing::WithParamInterface<ChildCase> {
protected:
    void run_child()
    {
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            GetParam().child();
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
};

TEST_P(ForkedChild, LeavesTheParentsOneFileSetAlone)
{
    ASSERT_EQ(tarvel_opencfg(write("fk.conf", "a=1\nb=2\nc=3\n").c_str()), 1);
    EXPECT_EQ(call_once(), "a");
    run_child();
    EXPECT_EQ(call_until_exhausted(), (vector<string>{"b", "c", "NULL", "NULL"}));
}

TEST_P(ForkedChild, LeavesTheParentsDropInSetAlone)
{
    string main = write("fk.conf", "a=1\nb=2\nc=3\n");
    write("fk_1", "d=4\n");
    ASSERT_EQ(tarvel_opendyncfg(main.c_str()), 1);
    EXPECT_EQ(call_once(), "a");
    run_child();
    EXPECT_EQ(call_until_exhausted(), (vector<string>{"b", "c", "d", "NULL", "NULL"}));
}

INSTANTIATE_TEST_SUITE_P(
    Children, ForkedChild,
    ::testing::Values(ChildCase{"CallsExit", [] { exit(0); }},
                      ChildCase{"CallsUnderscoreExit", [] { _exit(0); }},
                      ChildCase{"ClosesItsCopyThenExits", [] {
                          tarvel_closecfg();
                          exit(0);
                      }}));

volatile sig_atomic_t alarms;

void count_alarm(int)
{
    alarms = alarms + 1;
}

// A read of a FIFO interrupted by a signal whose handler does not restart
// calls is tried again: the entry written after the signal still comes.
TEST_F(ErrnoOfReads, InterruptedReadIsTriedAgain)
{
    string fifo = path("slow.conf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(go[1]);
        FILE *out = fopen(fifo.c_str(), "w");
        if (!out)
            _exit(10);
        fputs("a=1\n", out);
        fflush(out);
        char byte;
        if (read(go[0], &byte, 1) != 1)
            _exit(11);
        usleep(300 * 1000);  // well after the parent's alarm
        fputs("b=2\n", out);
        fclose(out);
        _exit(0);
    }
    close(go[0]);
    struct sigaction action = {}, saved = {};
    action.sa_handler = count_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read() fails with EINTR
    ASSERT_EQ(sigaction(SIGALRM, &action, &saved), 0);
    alarms = 0;
    ASSERT_EQ(tarvel_opencfg(fifo.c_str()), 1);
    EXPECT_EQ(call_once(), "a");
    struct itimerval timer = {};
    timer.it_value.tv_usec = 50 * 1000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    vector<string> rest = call_until_exhausted();
    sigaction(SIGALRM, &saved, nullptr);
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(alarms, 1);
    EXPECT_EQ(rest, (vector<string>{"b", "NULL", "NULL"}));
}

}  // namespace

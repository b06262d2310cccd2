// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
#include "support.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void remove_tree(const std::string &path)
{
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << path;
}

// A missing text prints as bare null and a present one in quotes, so the text "null" and no text
// at all stay apart in a failure message.
std::string show(const std::optional<std::string> &text)
{
    return text ? "\"" + *text + "\"" : "null";
}

}  // namespace

void PrintTo(const Entry &entry, std::ostream *out)
{
    *out << "{" << show(entry.section) << ", \"" << entry.key << "\", " << show(entry.value) << "}";
}

// Null section and value pointers leave their optionals empty, so a missing text stays different
// from an empty one. The key is read without a check, so the record must have one.
Entry copy_entry(const tarvel_entry *record)
{
    Entry entry;
    if (record->section)
        entry.section = record->section;
    entry.key = record->key;
    if (record->value)
        entry.value = record->value;
    return entry;
}

std::vector<Entry> read_pass()
{
    std::vector<Entry> entries;
    // A null ends the loop whatever its cause: errno is not looked at, so a pass cut short by an
    // error returns the entries read before it.
    while (const tarvel_entry *record = tarvel_getcfg())
        entries.push_back(copy_entry(record));
    return entries;
}

std::vector<Entry> read_all_passes()
{
    std::vector<Entry> entries;
    for (std::vector<Entry> pass = read_pass(); !pass.empty(); pass = read_pass())
        entries.insert(entries.end(), pass.begin(), pass.end());
    return entries;
}

std::vector<std::pair<int, bool>> open_descriptors()
{
    // The numbers are gathered first and the directory is closed before the flags are read, so
    // fcntl() fails on the listing's own number and drops it.
    std::vector<int> listed;
    DIR *dir = opendir("/proc/self/fd");
    EXPECT_NE(dir, nullptr) << "cannot list /proc/self/fd";
    if (!dir)
        return {};
    while (struct dirent *item = readdir(dir))
        if (item->d_name[0] != '.')
            listed.push_back(std::stoi(item->d_name));
    closedir(dir);
    std::vector<std::pair<int, bool>> fds;
    for (int fd : listed) {
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0)  // the listing's own descriptor is closed by now
            fds.emplace_back(fd, (flags & FD_CLOEXEC) != 0);
    }
    return fds;
}

void FileTest::SetUp()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have slashes in their names: "A/B.C/0" becomes "A_B.C_0", a single
    // directory level.
    for (char &c : name)
        if (c == '/')
            c = '_';
    dir_ = std::string(TARVEL_TEST_DIR) + "/" + name;
    // TearDown() leaves the files in place, and the mkdir() of dir_ below fails on an existing
    // directory, so an earlier run's files go first.
    remove_tree(dir_);
    ASSERT_EQ(mkdir(TARVEL_TEST_DIR, 0755) == 0 || errno == EEXIST, true) << strerror(errno);
    ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0) << dir_ << ": " << strerror(errno);
    tarvel_closecfg();
}

void FileTest::TearDown()
{
    tarvel_closecfg();
}

std::string FileTest::path(const std::string &name) const
{
    return dir_ + "/" + name;
}

std::string FileTest::write(const std::string &name, const std::string &bytes) const
{
    std::string file = path(name);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes, so an error that shows up only then still reaches the check below.
    out.close();
    EXPECT_TRUE(out) << "cannot write " << file;
    return file;
}

std::string FileTest::make_dir(const std::string &name) const
{
    std::string dir = path(name);
    EXPECT_EQ(mkdir(dir.c_str(), 0755), 0) << dir << ": " << strerror(errno);
    return dir;
}

StderrCapture::StderrCapture(const std::string &file) : file_(file)
{
    // Text buffered before the capture has to reach the old stderr, not the file.
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << file << ": " << strerror(errno);
    dup2(fd, STDERR_FILENO);
    close(fd);
}

StderrCapture::~StderrCapture()
{
    if (saved_ >= 0)
        finish();
}

std::string StderrCapture::finish()
{
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    // Tells the destructor that stderr is restored already.
    saved_ = -1;
    std::ifstream in(file_, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// A C++ program built against an installed libtarvel.  It writes a main
// file with a broken section header and a drop-in file into the directory
// given as its argument, reads the drop-in set pass by pass, and checks the
// entries, the passes and the syntax-error line.  Built with
// -DEXPECTED_VERSION="x.y.z" from pkg-config or the CMake package, it also
// checks the header's version.  Exits 0 when everything matches.
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <tarvel.h>

// The record is three pointers in this order; C++ sees the C layout.
static_assert(sizeof(tarvel_entry) == 3 * sizeof(const char *));
static_assert(offsetof(tarvel_entry, section) == 0);
static_assert(offsetof(tarvel_entry, key) == sizeof(const char *));
static_assert(offsetof(tarvel_entry, value) == 2 * sizeof(const char *));
static_assert(std::string_view(TARVEL_VERSION) == EXPECTED_VERSION,
              "the header's version differs from the installed package's");

namespace {

struct Entry {
    std::optional<std::string> section;
    std::string key;
    std::optional<std::string> value;
    bool operator==(const Entry &) const = default;
};

std::optional<std::string> text(const char *p)
{
    return p ? std::optional<std::string>(p) : std::nullopt;
}

std::string show(const Entry &e)
{
    return "[" + e.section.value_or("(null)") + "] " + e.key + " = " + e.value.value_or("(null)");
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One pass: entries until the reader returns null.
std::vector<Entry> read_pass()
{
    std::vector<Entry> entries;
    while (const tarvel_entry *e = tarvel_getcfg())
        entries.push_back({text(e->section), e->key, text(e->value)});
    return entries;
}

int failures = 0;

void expect(bool ok, const std::string &what)
{
    if (!ok) {
        std::cerr << "consumer-cpp: " << what << "\n";
        failures++;
    }
}

void expect_entries(const std::vector<Entry> &got, const std::vector<Entry> &want,
                    const std::string &what)
{
    expect(got == want, what + " differs");
    if (got != want) {
        for (const Entry &e : got)
            std::cerr << "  got  " << show(e) << "\n";
        for (const Entry &e : want)
            std::cerr << "  want " << show(e) << "\n";
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: consumer-cpp DIRECTORY\n";
        return 2;
    }
    const std::string dir = argv[1];
    const std::string main_path = dir + "/app.conf";
    write_file(main_path,
               "[net]\n"
               "port = 80\n"
               "\n"
               "[broken\n"
               "after = broken header\n");
    write_file(dir + "/app_extra", "timeout\t=\t30\n[t]\nx = \"\"\n");
    write_file(dir + "/app.conf.orig", "not = read\n");

    // The library writes its one message to the standard error stream;
    // send it to a file to check it.
    const std::string messages = dir + "/stderr.txt";
    std::fflush(stderr);
    int saved = dup(2);
    int sink = open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (saved < 0 || sink < 0 || dup2(sink, 2) < 0) {
        std::cerr << "consumer-cpp: cannot redirect stderr\n";
        return 1;
    }
    close(sink);

    std::vector<Entry> first, second, third;
    bool opened = tarvel_opendyncfg(main_path.c_str()) == 1;
    if (opened) {
        first = read_pass();
        second = read_pass();
        third = read_pass();
        tarvel_closecfg();
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);

    expect(opened, "tarvel_opendyncfg(" + main_path + ") failed");
    // Main file up to the broken header, then the drop-in under the last
    // valid section; the line behind the broken header comes in the next
    // pass, under the section current by then.
    expect_entries(first,
                   {{"net", "port", "80"}, {"net", "timeout", "30"}, {"t", "x", ""}},
                   "first pass");
    expect_entries(second, {{"t", "after", "broken header"}}, "second pass");
    expect_entries(third, {}, "third pass");
    expect(read_file(messages) == "Syntax error: Line 4. No matching ] for section entry\n",
           "syntax message: " + read_file(messages));

    if (failures)
        return 1;
    std::cout << "consumer-cpp: passes and message as expected, version " << TARVEL_VERSION
              << "\n";
    return 0;
}

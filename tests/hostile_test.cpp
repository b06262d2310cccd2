// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Hostile input: files that no one writes by hand (NUL and control bytes,
// every byte value, lone carriage returns, lines around the 510-byte
// reading unit and megabytes long, binary junk, a directory as the main
// file, a file of 100 MB).  Each is read alone, as a drop-in between two
// ordinary files and as the main file of a set, and every call is checked
// against the reference reader of hostile_model.h; then the set must be
// closed with no descriptor left behind.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include "alloc_track.h"
#include "hostile_model.h"
#include "support.h"

namespace {

using std::string;
using std::vector;

// What no handed-out record may ever be, whatever the input.
::testing::AssertionResult well_formed(const tarvel_entry *record)
{
    if (!record->key)
        return ::testing::AssertionFailure() << "null key";
    std::size_t key_length = strlen(record->key);
    for (std::size_t i = 0; i < key_length; i++) {
        unsigned char byte = static_cast<unsigned char>(record->key[i]);
        if (byte == '=' || model::is_space(byte))
            return ::testing::AssertionFailure() << "key holds byte " << int(byte) << " at " << i;
    }
    if (key_length > 510)
        return ::testing::AssertionFailure() << "key of " << key_length << " bytes";
    if (record->value && strlen(record->value) > 509)
        return ::testing::AssertionFailure() << "value of " << strlen(record->value) << " bytes";
    if (record->section && strlen(record->section) > 508)
        return ::testing::AssertionFailure() << "section of " << strlen(record->section) << " bytes";
    return ::testing::AssertionSuccess();
}

Entry as_entry(const model::Entry &e)
{
    return {e.section, e.key, e.value};
}

// Read the open set call by call as the reference says, until both have
// given a pass of nothing with every file at its end.
::testing::AssertionResult reads_like(model::Reader &reference)
{
    const tarvel_entry *record = nullptr;
    bool quiet_pass = false;
    for (std::size_t call = 1;; call++) {
        std::optional<model::Entry> want = reference.next();
        const tarvel_entry *got = tarvel_getcfg();
        if (!want) {
            if (got)
                return ::testing::AssertionFailure()
                       << "call " << call << ": got an entry " << ::testing::PrintToString(copy_entry(got))
                       << ", wanted the end of a pass";
            if (reference.exhausted() && quiet_pass)
                return ::testing::AssertionSuccess();
            quiet_pass = reference.exhausted();
            continue;
        }
        if (!got)
            return ::testing::AssertionFailure() << "call " << call << ": null, wanted "
                                                 << ::testing::PrintToString(as_entry(*want));
        if (record && got != record)
            return ::testing::AssertionFailure() << "call " << call << ": the record moved";
        record = got;
        if (::testing::AssertionResult ok = well_formed(got); !ok)
            return ok << " at call " << call;
        Entry entry = copy_entry(got);
        if (entry != as_entry(*want))
            return ::testing::AssertionFailure()
                   << "call " << call << ": got " << ::testing::PrintToString(entry) << ", wanted "
                   << ::testing::PrintToString(as_entry(*want));
    }
}

// The files of the directory, in listing order, whose names begin with
// the prefix.
vector<string> listed(const string &dir, const string &prefix)
{
    vector<string> names;
    DIR *listing = opendir(dir.c_str());
    if (!listing)
        return names;
    while (struct dirent *item = readdir(listing))
        if (string(item->d_name).rfind(prefix, 0) == 0)
            names.push_back(item->d_name);
    closedir(listing);
    return names;
}

string read_file(const string &file)
{
    std::ifstream in(file, std::ios::binary);
    return string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct HostileCase {
    const char *name;
    string bytes;
};

void PrintTo(const HostileCase &c, std::ostream *out)
{
    *out << c.name;
}

class Hostile : public FileTest, public ::testing::WithParamInterface<HostileCase> {
protected:
    // Open the set, check every call against the reference, close, and
    // check that no descriptor stayed open.
    void check_set(bool drop_ins, const string &main, const vector<string> &files)
    {
        vector<int> fds = alloc_track::open_descriptors();
        vector<string> contents;
        for (const string &file : files)
            contents.push_back(read_file(file));
        model::Reader reference(contents);
        StderrCapture capture(path("stderr"));
        ASSERT_EQ(drop_ins ? tarvel_opendyncfg(main.c_str()) : tarvel_opencfg(main.c_str()), 1);
        EXPECT_TRUE(reads_like(reference));
        tarvel_closecfg();
        EXPECT_EQ(capture.finish(), reference.take_messages());
        EXPECT_EQ(alloc_track::open_descriptors(), fds);
    }
};

TEST_P(Hostile, ReadAloneInASetAndAsTheMainFile)
{
    const string &bytes = GetParam().bytes;
    {
        SCOPED_TRACE("alone");
        string file = write("alone.conf", bytes);
        check_set(false, file, {file});
    }
    {
        SCOPED_TRACE("as a drop-in between ordinary files");
        make_dir("mid");
        string main = write("mid/m.conf", "[main]\nm = 1\n");
        write("mid/m_hostile", bytes);
        write("mid/m_plain", "[plain]\nz = \"2\"\n");
        vector<string> files{main};
        for (const string &name : listed(path("mid"), "m_"))
            files.push_back(path("mid/" + name));
        ASSERT_EQ(files.size(), 3u);
        check_set(true, main, files);
    }
    {
        SCOPED_TRACE("as the main file of a set");
        make_dir("top");
        string main = write("top/h.conf", bytes);
        string after = write("top/h_after", "after = 1\n[s]\nk v\n");
        check_set(true, main, {main, after});
    }
}

// Deterministic bytes: an LCG over the given alphabet, or over every byte
// value when it is empty.
string junk(std::size_t size, unsigned seed, const string &alphabet)
{
    string bytes(size, '\0');
    std::uint32_t state = seed;
    for (char &byte : bytes) {
        state = state * 1664525u + 1013904223u;
        unsigned pick = state >> 24;
        byte = alphabet.empty() ? static_cast<char>(pick) : alphabet[pick % alphabet.size()];
    }
    return bytes;
}

string every_byte_value()
{
    string bytes;
    for (int b = 0; b < 256; b++) {
        char c = static_cast<char>(b);
        bytes += string("k") + c + "=" + c + "v" + c + "\n";
        bytes += string("[") + c + "]\n";
        bytes += string(1, c) + "x = \"" + c + "\"\n";
    }
    return bytes;
}

string high_bytes()
{
    string bytes;
    for (int b = 0x80; b < 0x100; b++) {
        char c = static_cast<char>(b);
        bytes += string(1, c) + " = " + c + c + "\n";             // never whitespace
        bytes += string("k") + c + "\t=\t\"" + c + "\\\"" + c + "\"\n";
        bytes += string("[") + c + " " + c + "]" + c + "\n";
        bytes += string(1, c) + "\n";
    }
    return bytes;
}

string nul_bytes()
{
    string bytes = string("\0\n", 2) + string("k\0= v\n", 6) + string("[s\0]\nk = a\n", 11) +
                   string("k = v\0\n", 7) + string("\0\0\0\n", 4) + string("=\0v\n", 4) +
                   string("[t]\0junk\nq\n", 11) + string("  \0[u]\n", 7);
    // NULs next to the end of the reading unit and at the start of the rest.
    bytes += "k=" + string(507, 'x') + string("\0", 1) + string("y = z\n");
    bytes += "a=" + string(508, 'x') + string("\0b = c\n", 7);
    return bytes + string(2000, '\0') + "last\n";
}

string carriage_returns_only()
{
    string bytes;
    while (bytes.size() < 3000)
        bytes += "a = 1\r[s]\rb=\"q\"\r#c\r\r";
    return bytes;
}

string carriage_returns_mixed()
{
    return "a = 1\r\nb\r\r\n\n\r[s]\r\nc\r=\rv\r\n\"q\"\r\nd = \"x\"\r\r\n"
           "e = in\rside\r\n\r\n[t\r]\r\nf\n\rg = h\r";
}

// Lines of 509 to 513 bytes with their newline, of each kind, and with
// the reading unit's cut falling next to a quote, "=", "]" and "\".
string lines_around_the_reading_unit()
{
    string bytes;
    for (std::size_t length = 509; length <= 513; length++) {
        std::size_t body = length - 1;  // without the newline
        bytes += "k=" + string(body - 2, 'v') + "\n";
        bytes += "k = \"" + string(body - 6, 'q') + "\"\n";
        bytes += "[" + string(body - 2, 's') + "]\n";
        bytes += "#" + string(body - 1, 'c') + "\n";
        bytes += string(body, 'w') + "\n";
        bytes += string(body - 1, ' ') + "k\n";
        bytes += "e=" + string(body - 3, 'x') + "=\n";
        bytes += "b=" + string(body - 3, 'x') + "\\\n";
        bytes += "s=" + string(body - 4, 'x') + "\\\"\n";
        bytes += "[" + string(body - 1, 'n') + "\n";
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Hostile,
    ::testing::Values(
        HostileCase{"Empty", ""},
        HostileCase{"EntryWithoutFinalNewline", "[s]\nk = v"},
        HostileCase{"QuoteWithoutFinalNewline", "k = \"v"},
        HostileCase{"BrokenHeaderWithoutFinalNewline", "k\n[unclosed"},
        HostileCase{"BracketAloneWithoutFinalNewline", "["},
        HostileCase{"EqualsAloneWithoutFinalNewline", "="},
        HostileCase{"NulBytes", nul_bytes()},
        HostileCase{"EveryByteValue", every_byte_value()},
        HostileCase{"HighBytes", high_bytes()},
        HostileCase{"CarriageReturnsOnly", carriage_returns_only()},
        HostileCase{"CarriageReturnsMixed", carriage_returns_mixed()},
        HostileCase{"LinesAroundTheReadingUnit", lines_around_the_reading_unit()},
        HostileCase{"MegabyteEntryLine", "k=" + string(3 << 20, 'x')},
        HostileCase{"MegabyteOfBrackets", string(1 << 20, '[') + "\nk\n"},
        HostileCase{"MegabyteOfClosedHeaders", junk(1 << 20, 7, "[]")},
        HostileCase{"MegabyteOfEquals", string(1 << 20, '=') + "\n"},
        HostileCase{"MegabyteOfQuotes", "k = " + string(1 << 20, '"') + "\n"},
        HostileCase{"MegabyteOfEscapes", "k=\"" + junk(1 << 20, 3, "\\\"") + "\"\n"},
        HostileCase{"MegabyteOfWhitespaceThenAKey", junk(1 << 20, 5, " \t\v\f\r") + "k\n"},
        HostileCase{"MegabyteComment", "#" + string(1 << 20, 'c') + "\n"},
        HostileCase{"BinaryJunk", junk(1 << 20, 1, "")},
        HostileCase{"JunkOfFormatBytes", junk(1 << 20, 2, string("[]=\"\\# \t\r\n\0kv", 14))}),
    [](const ::testing::TestParamInfo<HostileCase> &info) { return string(info.param.name); });

// The main file is opened without a test of its type: a directory opens,
// yields nothing, and its drop-ins are read behind it.
using HostileFile = FileTest;

TEST_F(HostileFile, DirectoryAsTheMainFile)
{
    vector<int> fds = alloc_track::open_descriptors();
    string dir = make_dir("d.conf");
    ASSERT_EQ(tarvel_opencfg(dir.c_str()), 1);
    EXPECT_EQ(tarvel_getcfg(), nullptr);
    EXPECT_EQ(tarvel_getcfg(), nullptr);
    tarvel_closecfg();
    write("d_1", "[x]\nk = v\n");
    ASSERT_EQ(tarvel_opendyncfg(dir.c_str()), 1);
    EXPECT_EQ(read_all_passes(), (vector<Entry>{{"x", "k", "v"}}));
    tarvel_closecfg();
    EXPECT_EQ(alloc_track::open_descriptors(), fds);
}

// Start the process's peak resident memory again from what it holds now.
bool reset_peak()
{
    FILE *refs = fopen("/proc/self/clear_refs", "we");
    if (!refs)
        return false;
    bool written = fputs("5", refs) >= 0;
    return fclose(refs) == 0 && written;
}

// Peak resident memory of the process in KiB; -1 when unknown.
long peak_kib()
{
    std::ifstream status("/proc/self/status");
    for (string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A large file is read through the stream's one buffer: the peak memory
// of the process does not grow with the size of the file.
TEST_F(HostileFile, HundredMegabytesInConstantMemory)
{
    string chunk;
    while (chunk.size() < (1 << 20) - 1100) {
        std::size_t n = chunk.size() / 97;
        chunk += "[section " + std::to_string(n) + "]\nkey" + std::to_string(n) + " = \"v " +
                 std::to_string(n) + "\"\nlong = " + string(n % 1100, 'x') + "\n# comment\n";
    }
    chunk += string((1 << 20) - chunk.size() - 1, 'y') + "\n";
    ASSERT_EQ(chunk.size(), std::size_t(1) << 20);
    std::size_t entries_per_chunk = 0;
    model::Reader reference({chunk});
    while (reference.next())
        entries_per_chunk++;

    struct Reading {
        long growth_kib;
        std::size_t entries;
    };
    auto read = [&](const string &name, int megabytes) {
        string file = path(name);
        FILE *out = fopen(file.c_str(), "we");
        for (int i = 0; i < megabytes; i++)
            fwrite(chunk.data(), 1, chunk.size(), out);
        EXPECT_EQ(fclose(out), 0);
        std::size_t entries = 0;
        EXPECT_TRUE(reset_peak()) << "cannot reset the peak memory figure";
        long before = peak_kib();
        EXPECT_GT(before, 0);
        EXPECT_EQ(tarvel_opencfg(file.c_str()), 1);
        while (const tarvel_entry *record = tarvel_getcfg()) {
            entries++;
            if (!well_formed(record)) {
                ADD_FAILURE() << well_formed(record).message();
                break;
            }
        }
        tarvel_closecfg();
        long after = peak_kib();
        unlink(file.c_str());
        return Reading{after - before, entries};
    };
    Reading small = read("small.conf", 1);
    Reading large = read("large.conf", 100);
    EXPECT_EQ(small.entries, entries_per_chunk);
    EXPECT_EQ(large.entries, 100 * entries_per_chunk);
    EXPECT_LE(large.growth_kib, small.growth_kib + 256) << "peak memory grew with the file";
    printf("peak memory growth: 1 MB file %ld KiB, 100 MB file %ld KiB; %zu entries\n",
           small.growth_kib, large.growth_kib, large.entries);
}

}  // namespace

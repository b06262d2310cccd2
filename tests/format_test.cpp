// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// The configuration format: what each kind of line gives.
#include <string>
#include <vector>

#include "support.h"

namespace {

using std::nullopt;
using std::string;

// One row of the format table: the file's bytes and the entries that one pass over it must give,
// in order.
struct FormatCase {
    const char *name;
    // Held as a string, not a C text, so that a case can carry NUL bytes; such a case must pass
    // its length, as NulEndsTheText does with 19.
    string bytes;
    // Each Entry is section, key, value. nullopt stands for a null pointer and differs from "": `b
    // = ""` has an empty value, `k =` has none.
    std::vector<Entry> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. It shows the name alone, which keeps control and high bytes out of the test output.
void PrintTo(const FormatCase &c, std::ostream *out)
{
    *out << c.name;
}

class Format : public FileTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Format, GivesTheExpectedEntries)
{
    const FormatCase &c = GetParam();
    ASSERT_EQ(tarvel_opencfg(write("case.conf", c.bytes).c_str()), 1);
    EXPECT_EQ(read_pass(), c.expected);
    // The pass is over, so this call begins another one; null here shows that no bytes were left
    // unread.
    EXPECT_EQ(tarvel_getcfg(), nullptr);
}

// The longest value that fits behind "k=" in one read: 2 + 508 = 510 bytes. It is also the longest
// section name, since "[" and "]" take the same two bytes.
const string x508(508, 'x');

INSTANTIATE_TEST_SUITE_P(
    Lines, Format,
    ::testing::Values(
        FormatCase{"SeparatorForms",
                   "k=v\nk = v\nk v\nk= v\nk =v\n  name\t=\ton  \nname on\nk\v=\fv\n",
                   {{nullopt, "k", "v"}, {nullopt, "k", "v"}, {nullopt, "k", "v"},
                    {nullopt, "k", "v"}, {nullopt, "k", "v"}, {nullopt, "name", "on"},
                    {nullopt, "name", "on"}, {nullopt, "k", "v"}}},
        FormatCase{"SecondEqualsStartsTheValue", "k==v\nk = = v\n",
                   {{nullopt, "k", "=v"}, {nullopt, "k", "= v"}}},
        FormatCase{"NoValue", "k\nk =\nk = \t\nk", {{nullopt, "k", nullopt},
                   {nullopt, "k", nullopt}, {nullopt, "k", nullopt}, {nullopt, "k", nullopt}}},
        FormatCase{"KeyAndEqualsAtEndOfFile", "k=", {{nullopt, "k", nullopt}}},
        FormatCase{"EmptyKey", "=v\n = v\n=\n", {{nullopt, "", "v"}, {nullopt, "", "v"},
                   {nullopt, "", nullopt}}},
        FormatCase{"ValueKeepsInnerSpaceAndHashes", "k = a  b # not a comment \n",
                   {{nullopt, "k", "a  b # not a comment"}}},
        FormatCase{"Quotes",
                   "a = \"  two  \"\nb = \"\"\nc = \"open\nd = close\"\ne = mid\"dle\n"
                   "f = \"x\" \t\ng=\"\"\"\n",
                   {{nullopt, "a", "  two  "}, {nullopt, "b", ""}, {nullopt, "c", "open"},
                    {nullopt, "d", "close"}, {nullopt, "e", "mid\"dle"}, {nullopt, "f", "x"},
                    {nullopt, "g", "\""}}},
        FormatCase{"LoneQuoteGivesNoValue", "a = \"\nb = \"  \t\nc=\"",
                   {{nullopt, "a", nullopt}, {nullopt, "b", nullopt}, {nullopt, "c", nullopt}}},
        FormatCase{"Escapes",
                   "a = \"say \\\"hi\\\"\"\nb = C:\\path\\x\nc = \"abc\\\"\nd = \\\"\\\\\"\n"
                   "e = x\\\nf = C:\\d\\ \\\"q\\\"\ng = a\\\"b\\\"\\\"c\n",
                   {{nullopt, "a", "say \"hi\""}, {nullopt, "b", "C:\\path\\x"},
                    {nullopt, "c", "abc\\"}, {nullopt, "d", "\"\\\\"}, {nullopt, "e", "x\\"},
                    {nullopt, "f", "C:\\d\\ \"q\\"}, {nullopt, "g", "a\"b\"\"c"}}},
        FormatCase{"CommentsAndBlanksAreSkipped",
                   "# comment\n   # indented\n\n \t \r\n\f\nk = v\n#k = w\n",
                   {{nullopt, "k", "v"}}},
        FormatCase{"CarriageReturnsAreWhitespace", "a = 1\r\nb\r\nc = \"q\"\r\n",
                   {{nullopt, "a", "1"}, {nullopt, "b", nullopt}, {nullopt, "c", "q"}}},
        FormatCase{"KeyKeepsQuotesAndHighBytes",
                   "\"k\" = v\nk\xff = \xe9t\xe9\nk\xa0v\n\xc2\x85 x\n",
                   {{nullopt, "\"k\"", "v"}, {nullopt, "k\xff", "\xe9t\xe9"},
                    {nullopt, "k\xa0v", nullopt}, {nullopt, "\xc2\x85", "x"}}},
        FormatCase{"NulEndsTheText", string("k = ab\0cd\n\0k = v\nz\n", 19),
                   {{nullopt, "k", "ab"}, {nullopt, "z", nullopt}}},
        FormatCase{"Sections",
                   "before = 1\n[net]\nport = 80\n[ spaced ] junk ] here\nk\n[]\ne\n[a]b]\nc\n",
                   {{nullopt, "before", "1"}, {"net", "port", "80"}, {" spaced ", "k", nullopt},
                    {"", "e", nullopt}, {"a", "c", nullopt}}},
        FormatCase{"IndentedHeader", "\t [s]\nk\n", {{"s", "k", nullopt}}},
        FormatCase{"EmptyFile", "", {}},
        FormatCase{"LongLineIsCutInto510ByteReads", "k=" + string(598, 'x') + "\n",
                   {{nullopt, "k", x508}, {nullopt, string(90, 'x'), nullopt}}},
        FormatCase{"LineOf510BytesIsOneRead", "k=" + string(507, 'x') + "\nn=1\n",
                   {{nullopt, "k", string(507, 'x')}, {nullopt, "n", "1"}}},
        FormatCase{"LineOf511BytesLeavesItsNewline", "k=" + x508 + "\nn=1\n",
                   {{nullopt, "k", x508}, {nullopt, "n", "1"}}},
        FormatCase{"LineOf512BytesSpillsOneByte", "k=" + string(509, 'x') + "\n",
                   {{nullopt, "k", x508}, {nullopt, "x", nullopt}}},
        FormatCase{"QuoteCutByTheReadingUnit", "k=\"" + string(507, 'x') + "\"\n",
                   {{nullopt, "k", string(507, 'x')}, {nullopt, "\"", nullopt}}},
        FormatCase{"HeaderOf510Bytes", "[" + x508 + "]\nk\n", {{x508, "k", nullopt}}}));

// The record: one address for every entry, texts valid until the next call.
TEST_F(FileTest, EveryEntryComesThroughTheSameRecord)
{
    ASSERT_EQ(tarvel_opencfg(write("three.conf", "a=1\nb=2\nc=3\n").c_str()), 1);
    const tarvel_entry *first = tarvel_getcfg();
    ASSERT_NE(first, nullptr);
    // Copied before the next call, which replaces the texts behind the record.
    EXPECT_EQ(copy_entry(first), (Entry{nullopt, "a", "1"}));
    EXPECT_EQ(tarvel_getcfg(), first);
    // Reads through the old pointer on purpose: the record must now show the second entry.
    EXPECT_EQ(copy_entry(first), (Entry{nullopt, "b", "2"}));
    EXPECT_EQ(tarvel_getcfg(), first);
    EXPECT_EQ(copy_entry(first), (Entry{nullopt, "c", "3"}));
    // The end must hold on repeated calls; a later pass does not start again from the top of the
    // file.
    for (int call = 0; call < 3; call++)
        EXPECT_EQ(tarvel_getcfg(), nullptr);
}

// A broken header ends the pass but leaves the section as it was, so b, which follows "[two",
// still belongs to "one".
TEST_F(FileTest, SectionOfAnEntryIsTheLastValidHeader)
{
    ASSERT_EQ(tarvel_opencfg(write("s.conf", "[one]\na\n[two\nb\n").c_str()), 1);
    StderrCapture capture(path("stderr"));
    EXPECT_EQ(read_pass(), (std::vector<Entry>{{"one", "a", nullopt}}));
    EXPECT_EQ(read_pass(), (std::vector<Entry>{{"one", "b", nullopt}}));
    EXPECT_EQ(capture.finish(), "Syntax error: Line 3. No matching ] for section entry\n");
}

// A file whose first call fails on a header: no entry may precede that header in bytes.
struct SyntaxCase {
    const char *name;
    string bytes;
    string message;
    // What the pass after the failed one gives, starting right behind the bytes already read.
    std::vector<Entry> next_pass;
};

void PrintTo(const SyntaxCase &c, std::ostream *out)
{
    *out << c.name;
}

class SyntaxError : public FileTest, public ::testing::WithParamInterface<SyntaxCase> {};

// A broken header ends the pass; the rest of the file comes in the next one.
TEST_P(SyntaxError, PrintsTheLineAndResumesInTheNextPass)
{
    const SyntaxCase &c = GetParam();
    ASSERT_EQ(tarvel_opencfg(write("bad.conf", c.bytes).c_str()), 1);
    StderrCapture capture(path("stderr"));
    // A broken header returns the same null as the end of a pass; only the message tells them
    // apart.
    EXPECT_EQ(tarvel_getcfg(), nullptr);
    // Finished before reading on, so the text compared is that of the first call alone.
    EXPECT_EQ(capture.finish(), c.message);
    EXPECT_EQ(read_pass(), c.next_pass);
    EXPECT_EQ(tarvel_getcfg(), nullptr);
}

const string no_bracket_line1 = "Syntax error: Line 1. No matching ] for section entry\n";

// In BracketBeyondTheReadingUnit "[" and 509 a fill the 510 bytes, so the "]" comes in the next
// read and turns into a key. In BracketBehindANul the text ends at the NUL, which hides the "]" on
// the same line.
INSTANTIATE_TEST_SUITE_P(
    Headers, SyntaxError,
    ::testing::Values(
        SyntaxCase{"NoClosingBracket", "[net\nk = v\n", no_bracket_line1, {{nullopt, "k", "v"}}},
        SyntaxCase{"CommentsAndBlanksAreCounted", "# c\n\n[broken\nk = v\n",
                   "Syntax error: Line 3. No matching ] for section entry\n", {{nullopt, "k", "v"}}},
        SyntaxCase{"BracketBeyondTheReadingUnit", "[" + string(509, 'a') + "]\nk\n", no_bracket_line1,
                   {{nullopt, "]", nullopt}, {nullopt, "k", nullopt}}},
        SyntaxCase{"BracketBehindANul", string("[a\0]\nk = v\n", 11), no_bracket_line1,
                   {{nullopt, "k", "v"}}}));

TEST_F(FileTest, LineCountGoesOnInALaterPass)
{
    // Two broken headers split the file into three passes: nothing, then k, then last.
    ASSERT_EQ(tarvel_opencfg(write("two.conf", "[a\nk\n[b\nlast\n").c_str()), 1);
    StderrCapture capture(path("stderr"));
    EXPECT_EQ(read_pass(), std::vector<Entry>{});
    EXPECT_EQ(read_pass(), (std::vector<Entry>{{nullopt, "k", nullopt}}));
    EXPECT_EQ(read_pass(), (std::vector<Entry>{{nullopt, "last", nullopt}}));
    EXPECT_EQ(read_pass(), std::vector<Entry>{});
    EXPECT_EQ(capture.finish(),
              "Syntax error: Line 1. No matching ] for section entry\n"
              "Syntax error: Line 3. No matching ] for section entry\n");
}

}  // namespace

/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/* The configuration format: what each kind of line gives. */
#include <stdio.h>
#include <string.h>

#include "testlib.h"

/* Runs of one byte for the cases on the reading unit of 510 bytes; filled
 * in by main() before the cases run. */
static char x90[91], x505[506], x506[507], x507[508], x508[509], x509[510], x598[599], a509[510], a510[511],
    s510[511];

/* Run must have room for size + 1 bytes, since the terminator goes to run[size]; hence x90 is
   declared with 91 bytes for a run of 90. */
static void fill(char *run, size_t size, char c)
{
    memset(run, c, size);
    run[size] = '\0';
}

/* A file's bytes: the texts of parts, one after another (the list ends at
 * NULL), or, when size is non-zero, the size bytes of parts[0], NULs
 * included. */
struct bytes {
    /* A case may use all four places, and then no NULL follows the last part. */
    const char *parts[4];
    /* Needed when the content holds a NUL, where joining the parts as C strings would cut it
       short. It counts the embedded NULs but not the terminator the compiler adds: "k=v \0" has
       size 5. */
    size_t size;
};

/* Write the bytes of a case to name; returns its path. */
static char *write_bytes(const char *name, const struct bytes *b)
{
    /* With a size given, only parts[0] is written and the other parts are ignored. */
    if (b->size)
        return test_write(name, b->parts[0], b->size);
    /* Starting from an empty text lets a case whose only part is "" give a file of no bytes. */
    char *all = test_printf("%s", "");
    /* The bound of 4 comes before the NULL test, so a full list is not read past its end. */
    for (int i = 0; i < 4 && b->parts[i]; i++)
        all = test_printf("%s%s", all, b->parts[i]);
    return test_write_text(name, all);
}

struct format_case {
    const char *name;
    struct bytes file;
    /* Elements a case does not list are zeroed, so their key is NULL; an entry with an empty key
       is written as "" and stays distinct from them. Keep at least one element free behind the
       longest list, which now has eight. */
    struct test_entry expected[12];
};

/* The long cases are built around 510 bytes, newline included. "k=" and 507 x's and the newline
   make exactly 510, one read. With 508 x's the newline is left over and reads as a blank line;
   with 509 the last x spills and becomes a key of its own. In the same way "k=" and 598 x's split
   into a value of 508 and a key of 90. The table holds only the addresses of the runs, so it can
   be constant although they are filled later. */
static const struct format_case format_cases[] = {
    {"SeparatorForms",
     {{"k=v\nk = v\nk v\nk= v\nk =v\n  name\t=\ton  \nname on\nk\v=\fv\n"}},
     {{NULL, "k", "v"}, {NULL, "k", "v"}, {NULL, "k", "v"}, {NULL, "k", "v"},
      {NULL, "k", "v"}, {NULL, "name", "on"}, {NULL, "name", "on"}, {NULL, "k", "v"}}},
    {"SecondEqualsStartsTheValue", {{"k==v\nk = = v\n"}},
     {{NULL, "k", "=v"}, {NULL, "k", "= v"}}},
    {"NoValue", {{"k\nk =\nk = \t\nk"}},
     {{NULL, "k", NULL}, {NULL, "k", NULL}, {NULL, "k", NULL}, {NULL, "k", NULL}}},
    {"KeyAndEqualsAtEndOfFile", {{"k="}}, {{NULL, "k", NULL}}},
    {"EmptyKey", {{"=v\n = v\n=\n"}}, {{NULL, "", "v"}, {NULL, "", "v"}, {NULL, "", NULL}}},
    {"ValueKeepsInnerSpaceAndHashes", {{"k = a  b # not a comment \n"}},
     {{NULL, "k", "a  b # not a comment"}}},
    {"Quotes",
     {{"a = \"  two  \"\nb = \"\"\nc = \"open\nd = close\"\ne = mid\"dle\n"
       "f = \"x\" \t\ng=\"\"\"\n"}},
     {{NULL, "a", "  two  "}, {NULL, "b", ""}, {NULL, "c", "open"}, {NULL, "d", "close"},
      {NULL, "e", "mid\"dle"}, {NULL, "f", "x"}, {NULL, "g", "\""}}},
    {"LoneQuoteGivesNoValue", {{"a = \"\nb = \"  \t\nc=\""}},
     {{NULL, "a", NULL}, {NULL, "b", NULL}, {NULL, "c", NULL}}},
    {"Escapes",
     {{"a = \"say \\\"hi\\\"\"\nb = C:\\path\\x\nc = \"abc\\\"\nd = \\\"\\\\\"\n"
       "e = x\\\nf = C:\\d\\ \\\"q\\\"\ng = a\\\"b\\\"\\\"c\n"}},
     {{NULL, "a", "say \"hi\""}, {NULL, "b", "C:\\path\\x"}, {NULL, "c", "abc\\"},
      {NULL, "d", "\"\\\\"}, {NULL, "e", "x\\"}, {NULL, "f", "C:\\d\\ \"q\\"},
      {NULL, "g", "a\"b\"\"c"}}},
    /* The closing quote goes first; an escaped quote right before it is
     * still resolved, and a backslash left alone by it stays. */
    {"EscapeBeforeTheClosingQuote", {{"k=\"\\\"\"\nk=\"a\\\"\"\nk=\\\"\n"}},
     {{NULL, "k", "\""}, {NULL, "k", "a\""}, {NULL, "k", "\\"}}},
    {"CommentsAndBlanksAreSkipped", {{"# comment\n   # indented\n\n \t \r\n\f\nk = v\n#k = w\n"}},
     {{NULL, "k", "v"}}},
    {"CarriageReturnsAreWhitespace", {{"a = 1\r\nb\r\nc = \"q\"\r\n"}},
     {{NULL, "a", "1"}, {NULL, "b", NULL}, {NULL, "c", "q"}}},
    {"KeyKeepsQuotesAndHighBytes", {{"\"k\" = v\nk\xff = \xe9t\xe9\nk\xa0v\n\xc2\x85 x\n"}},
     {{NULL, "\"k\"", "v"}, {NULL, "k\xff", "\xe9t\xe9"}, {NULL, "k\xa0v", NULL},
      {NULL, "\xc2\x85", "x"}}},
    {"NulEndsTheText", {{"k = ab\0cd\n\0k = v\nz\n"}, 19}, {{NULL, "k", "ab"}, {NULL, "z", NULL}}},
    {"NulAtTheStartOfALine", {{"a=1\n\0b=2\nc\n"}, 11}, {{NULL, "a", "1"}, {NULL, "c", NULL}}},
    {"OtherWhitespaceInTheSeparator", {{"k = \fv\nk =\v\"q\"\n"}}, {{NULL, "k", "v"}, {NULL, "k", "q"}}},
    /* The very last byte, with no newline behind it. */
    {"NulAsTheLastByte", {{"k=v \0"}, 5}, {{NULL, "k", "v"}}},
    {"Sections", {{"before = 1\n[net]\nport = 80\n[ spaced ] junk ] here\nk\n[]\ne\n[a]b]\nc\n"}},
     {{NULL, "before", "1"}, {"net", "port", "80"}, {" spaced ", "k", NULL}, {"", "e", NULL},
      {"a", "c", NULL}}},
    {"IndentedHeader", {{"\t [s]\nk\n"}}, {{"s", "k", NULL}}},
    {"EmptyFile", {{""}}, {{NULL, NULL, NULL}}},
    {"LongLineIsCutInto510ByteReads", {{"k=", x598, "\n"}},
     {{NULL, "k", x508}, {NULL, x90, NULL}}},
    {"LineOf510BytesIsOneRead", {{"k=", x507, "\nn=1\n"}}, {{NULL, "k", x507}, {NULL, "n", "1"}}},
    {"LineOf511BytesLeavesItsNewline", {{"k=", x508, "\nn=1\n"}},
     {{NULL, "k", x508}, {NULL, "n", "1"}}},
    {"LineOf512BytesSpillsOneByte", {{"k=", x509, "\n"}}, {{NULL, "k", x508}, {NULL, "x", NULL}}},
    {"QuoteCutByTheReadingUnit", {{"k=\"", x507, "\"\n"}},
     {{NULL, "k", x507}, {NULL, "\"", NULL}}},
    {"HeaderOf510Bytes", {{"[", x508, "]\nk\n"}}, {{x508, "k", NULL}}},
    /* Where the key, the blanks or a quote meet the reading unit. */
    {"KeyAloneOf509BytesIsOneRead", {{x509, "\nn=1\n"}}, {{NULL, x509, NULL}, {NULL, "n", "1"}}},
    {"KeyOf510BytesIsCut", {{a510, "\nn=1\n"}}, {{NULL, a510, NULL}, {NULL, "n", "1"}}},
    {"BlanksUpToTheReadingUnit", {{s510, "k\n"}}, {{NULL, "k", NULL}}},
    {"QuotedLineOf510BytesIsOneRead", {{"k=\"", x505, "\"\nn=1\n"}}, {{NULL, "k", x505}, {NULL, "n", "1"}}},
    {"QuotedLineOf511BytesLeavesItsNewline", {{"k=\"", x506, "\"\nn=1\n"}},
     {{NULL, "k", x506}, {NULL, "n", "1"}}},
};

/* Compares the whole pass as one transcript, so a missing, extra or reordered entry fails the case
   as well as a wrong text. */
static void format_case(const void *arg)
{
    const struct format_case *c = arg;
    if (!CHECK_INT(tarvel_opencfg(write_bytes("case.conf", &c->file)), 1))
        return;
    CHECK_STR(transcript_pass(), transcript_entries(c->expected));
    /* The pass has already ended in a null; a further call must give null again and not start the
       file over. */
    CHECK(tarvel_getcfg() == NULL);
}

/* The record: one address for every entry, texts valid until the next call. */
static void same_record(const void *arg)
{
    (void)arg;
    if (!CHECK_INT(tarvel_opencfg(test_write_text("three.conf", "a=1\nb=2\nc=3\n")), 1))
        return;
    tarvel_entry *first = tarvel_getcfg();
    if (!CHECK(first != NULL))
        return;
    /* The texts are compared before the next call, which puts the next entry in the same record. */
    CHECK_STR(transcript_record(first), "null \"a\" \"1\"\n");
    CHECK(tarvel_getcfg() == first);
    CHECK_STR(transcript_record(first), "null \"b\" \"2\"\n");
    CHECK(tarvel_getcfg() == first);
    CHECK_STR(transcript_record(first), "null \"c\" \"3\"\n");
    /* The end is lasting: repeated calls past it keep giving null. */
    for (int call = 0; call < 3; call++)
        CHECK(tarvel_getcfg() == NULL);
}

/* The broken "[two" ends the first pass but does not touch the section in force, so "b" in the
   second pass still belongs to "one". */
static void section_is_last_valid_header(const void *arg)
{
    (void)arg;
    if (!CHECK_INT(tarvel_opencfg(test_write_text("s.conf", "[one]\na\n[two\nb\n")), 1))
        return;
    capture_stderr_begin();
    char *first = transcript_pass();
    char *second = transcript_pass();
    /* The capture spans both passes, so this also shows that the message comes once and is not
       repeated when reading goes on. */
    CHECK_STR(capture_stderr_end(), "Syntax error: Line 3. No matching ] for section entry\n");
    CHECK_STR(first, "\"one\" \"a\" null\n");
    CHECK_STR(second, "\"one\" \"b\" null\n");
}

/* The broken header must come before any entry of the file, because the test expects null from the
   very first call. */
struct syntax_case {
    const char *name;
    struct bytes file;
    const char *message;
    struct test_entry next_pass[4];
};

/* An array and not a pointer variable: its name is an address constant, which C accepts in the
   initializer of a static table. */
static const char no_bracket_line1[] = "Syntax error: Line 1. No matching ] for section entry\n";

/* In BracketBeyondTheReadingUnit "[" and 509 a's fill the 510 bytes, so the "]" opens the next
   piece and is read as a key. In BracketBehindANul the text of the line stops at the NUL, which
   hides the "]", and the rest of that line yields no entry. */
static const struct syntax_case syntax_cases[] = {
    {"NoClosingBracket", {{"[net\nk = v\n"}}, no_bracket_line1, {{NULL, "k", "v"}}},
    {"CommentsAndBlanksAreCounted", {{"# c\n\n[broken\nk = v\n"}},
     "Syntax error: Line 3. No matching ] for section entry\n", {{NULL, "k", "v"}}},
    {"BracketBeyondTheReadingUnit", {{"[", a509, "]\nk\n"}}, no_bracket_line1,
     {{NULL, "]", NULL}, {NULL, "k", NULL}}},
    {"BracketBehindANul", {{"[a\0]\nk = v\n"}, 11}, no_bracket_line1, {{NULL, "k", "v"}}},
};

/* A broken header ends the pass; the rest of the file comes in the next one. */
static void syntax_case(const void *arg)
{
    const struct syntax_case *c = arg;
    if (!CHECK_INT(tarvel_opencfg(write_bytes("bad.conf", &c->file)), 1))
        return;
    capture_stderr_begin();
    /* One call only, so that the captured message belongs to this null and the entries behind it
       are left for the next pass. */
    int ended = tarvel_getcfg() == NULL;
    CHECK_STR(capture_stderr_end(), c->message);
    CHECK(ended);
    CHECK_STR(transcript_pass(), transcript_entries(c->next_pass));
    CHECK(tarvel_getcfg() == NULL);
}

static void line_count_goes_on(const void *arg)
{
    (void)arg;
    if (!CHECK_INT(tarvel_opencfg(test_write_text("two.conf", "[a\nk\n[b\nlast\n")), 1))
        return;
    capture_stderr_begin();
    char *passes[4];
    /* Four passes: the null for "[a", then "k" up to the null for "[b", then "last" up to the end
       of the file, then an empty one after the end. */
    for (int i = 0; i < 4; i++)
        passes[i] = transcript_pass();
    CHECK_STR(capture_stderr_end(),
              "Syntax error: Line 1. No matching ] for section entry\n"
              "Syntax error: Line 3. No matching ] for section entry\n");
    CHECK_STR(passes[0], "");
    CHECK_STR(passes[1], "null \"k\" null\n");
    CHECK_STR(passes[2], "null \"last\" null\n");
    CHECK_STR(passes[3], "");
}

/* A line that fits the reading unit counts once, one that does not once
 * for each piece (its newline alone the last), wherever its end lies. */
static void line_count_at_the_reading_unit(const void *arg)
{
    (void)arg;
    char *text = test_printf("k=\"%s\"\nk=\"%s\"\n%s\n[broken\n", x505, x506, a510);
    if (!CHECK_INT(tarvel_opencfg(test_write_text("unit.conf", text)), 1))
        return;
    static const struct test_entry expected[] = {{NULL, "k", x505}, {NULL, "k", x506}, {NULL, a510, NULL}, {0}};
    capture_stderr_begin();
    /* A single pass is enough, as the broken header that ends it is the last line. */
    char *pass = transcript_pass();
    CHECK_STR(capture_stderr_end(), "Syntax error: Line 6. No matching ] for section entry\n");
    CHECK_STR(pass, transcript_entries(expected));
}

int main(int argc, char **argv)
{
    test_init(argc, argv);
    /* The runs must be filled before the first test_run(), since the case tables point into them;
       until then they are empty strings. Each length has to match the number in the name, on which
       the sums in the cases rest. */
    fill(x90, 90, 'x');
    fill(x505, 505, 'x');
    fill(x506, 506, 'x');
    fill(x507, 507, 'x');
    fill(x508, 508, 'x');
    fill(x509, 509, 'x');
    fill(x598, 598, 'x');
    fill(a509, 509, 'a');
    fill(a510, 510, 'a');
    /* Blanks, not x's: a full piece of white space is skipped like a blank line, and the "k"
       behind it is still found. */
    fill(s510, 510, ' ');
    /* The count comes from the table itself, so a new case needs no change here. */
    for (size_t i = 0; i < sizeof format_cases / sizeof format_cases[0]; i++)
        test_run(test_printf("Format.%s", format_cases[i].name), format_case, &format_cases[i]);
    test_run("Record.EveryEntryComesThroughTheSameRecord", same_record, NULL);
    test_run("Record.SectionOfAnEntryIsTheLastValidHeader", section_is_last_valid_header, NULL);
    for (size_t i = 0; i < sizeof syntax_cases / sizeof syntax_cases[0]; i++)
        test_run(test_printf("SyntaxError.%s", syntax_cases[i].name), syntax_case,
                 &syntax_cases[i]);
    test_run("SyntaxError.LineCountGoesOnInALaterPass", line_count_goes_on, NULL);
    test_run("SyntaxError.LineCountAtTheReadingUnit", line_count_at_the_reading_unit, NULL);
    return test_report();
}

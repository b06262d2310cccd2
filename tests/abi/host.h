/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * What both host styles share: a configuration file written into the
 * directory named on the command line, and the entries it must give, in
 * order.  A null section is an entry before the first header.
 */
#ifndef TARVEL_ABI_HOST_H
#define TARVEL_ABI_HOST_H

#include <stdio.h>
#include <string.h>

static const char host_config[] =
    "top = level\n"
    "# a comment\n"
    "[net]\n"
    "port = 80\n"
    "name = \"two words\"\n"
    "[log]\n"
    "level=debug\n";

struct host_expected {
    const char *section;
    const char *key;
    const char *value;
};

static const struct host_expected host_expected[] = {
    {NULL, "top", "level"},
    {"net", "port", "80"},
    {"net", "name", "two words"},
    {"log", "level", "debug"},
};

#define HOST_EXPECTED_COUNT (sizeof(host_expected) / sizeof(host_expected[0]))

/* Write host_config to DIR/NAME and put that path in PATH; 0 on success. */
static int host_write_config(const char *dir, const char *name, char *path, size_t size)
{
    FILE *file;
    int length = snprintf(path, size, "%s/%s", dir, name);
    if (length < 0 || (size_t)length >= size)
        return -1;
    file = fopen(path, "w");
    if (!file)
        return -1;
    if (fputs(host_config, file) == EOF) {
        fclose(file);
        return -1;
    }
    return fclose(file) == 0 ? 0 : -1;
}

/* Whether a text read from the library is the expected one (both may be null). */
static int host_same(const char *got, const char *want)
{
    if (!got || !want)
        return got == want;
    return strcmp(got, want) == 0;
}

/* Report a mismatch of entry INDEX and return 1. */
static int host_mismatch(size_t index, const char *what, const char *got)
{
    fprintf(stderr, "entry %u: unexpected %s '%s'\n", (unsigned)index, what, got ? got : "(null)");
    return 1;
}

/* Compare the texts of entry INDEX with the expected ones, or report an
 * entry beyond them; the number of mismatches. */
static int host_check(size_t index, const char *section, const char *key, const char *value)
{
    const struct host_expected *want;
    int failures = 0;
    if (index >= HOST_EXPECTED_COUNT)
        return host_mismatch(index, "extra key", key);
    want = &host_expected[index];
    if (!host_same(section, want->section))
        failures += host_mismatch(index, "section", section);
    if (!host_same(key, want->key))
        failures += host_mismatch(index, "key", key);
    if (!host_same(value, want->value))
        failures += host_mismatch(index, "value", value);
    return failures;
}

/* The exit status of a host that read COUNT entries with FAILURES
 * mismatches. */
static int host_status(size_t count, int failures)
{
    if (count != HOST_EXPECTED_COUNT) {
        fprintf(stderr, "read %u entries, want %u\n", (unsigned)count, (unsigned)HOST_EXPECTED_COUNT);
        failures++;
    }
    return failures == 0 ? 0 : 1;
}

#endif

// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Helpers shared by the test suites: real files in a directory of the
// build tree, the entries of a pass, and the bytes written to stderr.
#ifndef TARVEL_TESTS_SUPPORT_H
#define TARVEL_TESTS_SUPPORT_H

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvel.h"

// An entry as plain values; a missing text is std::nullopt.
struct Entry {
    std::optional<std::string> section;
    std::string key;
    std::optional<std::string> value;
    bool operator==(const Entry &) const = default;
};

void PrintTo(const Entry &entry, std::ostream *out);

// Copy the record's texts.
Entry copy_entry(const tarvel_entry *record);

// Read entries until the reader returns null (one pass over the set).
std::vector<Entry> read_pass();

// Read passes until one yields nothing; every entry in reading order.
std::vector<Entry> read_all_passes();

// Descriptors open in this process, each with its close-on-exec flag.
std::vector<std::pair<int, bool>> open_descriptors();

// Fixture: a fresh directory for the running test under the build tree,
// and a closed reader before and after the test.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Path of name inside the test's directory.
    std::string path(const std::string &name) const;
    // Write bytes to name inside the test's directory; returns its path.
    std::string write(const std::string &name, const std::string &bytes) const;
    // Make a subdirectory; returns its path.
    std::string make_dir(const std::string &name) const;

    std::string dir_;
};

// Runs a callable with stderr sent to a file, and returns what it wrote.
class StderrCapture {
public:
    explicit StderrCapture(const std::string &file);
    ~StderrCapture();
    // Restore stderr and return everything written while captured.
    std::string finish();

private:
    std::string file_;
    int saved_ = -1;
};

#endif

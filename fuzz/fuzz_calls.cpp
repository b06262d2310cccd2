// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Fuzz target: sequences of calls over real files.  The input is a line
// of operations followed by the contents of a main file and up to eight
// drop-ins, separated by lines of "%%":
//
//     odgGgcm...\n<m.conf>\n%%\n<m_0>\n%%\n<m_1>...
//
// Operations (any other byte picks one by its value): o opens m.conf
// alone, d opens it with its drop-ins, g reads once, G reads up to 16
// times, c closes, m opens a missing file, x opens a file whose name holds
// no ".conf" with drop-ins, D opens a directory (dir.conf) with its
// drop-in.  They come in any order: reads with nothing open, opens while
// a set is open, closes twice.  Every call is checked against the
// reference reader; a failed open must leave an open set untouched (its
// last record included) and a closed reader holding nothing; every close
// must release every block and descriptor.
#include <cstddef>
#include <cstdint>

#include <dirent.h>

#include "harness.h"

namespace {

constexpr std::size_t max_drop_ins = 8;
constexpr std::size_t max_operations = 256;
const std::string separator = "\n%%\n";

class Calls {
public:
    Calls() : h_(harness::Harness::get()), set_dir_(h_.dir() + "/set")
    {
        // The names that stay the same for every input.
        h_.check(mkdir(set_dir_.c_str(), 0755) == 0 || errno == EEXIST, "cannot make " + set_dir_);
        h_.write_file(set_dir_ + "/m.conf.bak", "bak = 1\n");
        h_.write_file(set_dir_ + "/other_1", "other = 1\n");
        h_.write_file(set_dir_ + "/plain", "plain = 1\n");
        h_.write_file(set_dir_ + "/dir_1", dir_drop_in);
        for (const char *name : {"/m_dir", "/dir.conf"}) {
            std::string dir = set_dir_ + name;
            h_.check(mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST, "cannot make " + dir);
        }
        std::string link = set_dir_ + "/m_link";
        h_.check(symlink("m.conf", link.c_str()) == 0 || errno == EEXIST, "cannot make " + link);
    }

    void run(const std::string &input)
    {
        harness::Harness::Input capture(h_);
        h_.close_set();
        set_.reset();
        last_ = {};
        record_ = nullptr;
        missing_with_drop_ins_ = false;

        std::size_t line_end = input.find('\n');
        std::string operations = input.substr(0, line_end);
        if (operations.size() > max_operations)
            operations.resize(max_operations);
        write_files(line_end == std::string::npos ? std::string() : input.substr(line_end + 1));
        descriptors_ = alloc_track::open_descriptors();

        for (char operation : operations) {
            switch (pick(operation)) {
            case 'o':
                open(false, set_dir_ + "/m.conf", true, {contents_[0]});
                break;
            case 'd':
                open(true, set_dir_ + "/m.conf", true, drop_in_set());
                break;
            case 'm':
                missing_with_drop_ins_ = !missing_with_drop_ins_;
                open(missing_with_drop_ins_, set_dir_ + "/missing.conf", false, {});
                break;
            case 'x':
                open(true, set_dir_ + "/plain", false, {});
                break;
            case 'D':
                open(true, set_dir_ + "/dir.conf", true, {"", dir_drop_in});
                break;
            case 'g':
                read();
                break;
            case 'G':
                for (int i = 0; i < 16 && read(); i++) {
                }
                break;
            default:
                close();
            }
        }
        close();
    }

private:
    static char pick(char operation)
    {
        static const char operations[] = "odgGcmxD";
        for (const char *known = operations; *known; known++)
            if (operation == *known)
                return operation;
        return operations[static_cast<unsigned char>(operation) % 8];
    }

    // m.conf and m_0 .. m_7 from the input; drop-ins beyond its parts go.
    void write_files(const std::string &files)
    {
        contents_.clear();
        std::size_t start = 0;
        for (;;) {
            std::size_t end = files.find(separator, start);
            if (end == std::string::npos || contents_.size() == max_drop_ins) {
                contents_.push_back(files.substr(start));
                break;
            }
            contents_.push_back(files.substr(start, end - start));
            start = end + separator.size();
        }
        h_.write_file(set_dir_ + "/m.conf", contents_[0]);
        for (std::size_t i = 0; i < max_drop_ins; i++) {
            std::string name = set_dir_ + "/m_" + std::to_string(i);
            if (i + 1 < contents_.size())
                h_.write_file(name, contents_[i + 1]);
            else if (unlink(name.c_str()) != 0 && errno != ENOENT)
                h_.fail("cannot remove " + name);
        }
        listing_.clear();
    }

    // m.conf, then the regular files named m_... in listing order.
    std::vector<std::string> drop_in_set()
    {
        if (listing_.empty()) {
            listing_.push_back(contents_[0]);
            DIR *dir = opendir(set_dir_.c_str());
            h_.check(dir != nullptr, "cannot list " + set_dir_);
            while (struct dirent *item = readdir(dir)) {
                std::string name = item->d_name;
                struct stat status;
                if (name.rfind("m_", 0) != 0 ||
                    fstatat(dirfd(dir), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISREG(status.st_mode))
                    continue;
                listing_.push_back(contents_[std::stoul(name.substr(2)) + 1]);
            }
            closedir(dir);
        }
        return listing_;
    }

    void open(bool drop_ins, const std::string &path, bool opens, std::vector<std::string> files)
    {
        if (set_)
            h_.check_messages(*set_);
        int result = h_.open_set(drop_ins, path);
        h_.check(h_.take_messages().empty(), "an open wrote to standard error");
        if (set_) {
            h_.check(result == 0, "an open succeeded while a set was open");
            h_.check_unchanged(last_, "the next read: a failed open changed it");
        } else if (opens) {
            if (result != 1)
                h_.fail("the open of " + path + " failed");
            set_.emplace(files);
        } else {
            if (result != 0)
                h_.fail("the open of " + path + " succeeded");
            h_.check_nothing_held(descriptors_, "a failed open");
        }
    }

    bool read()
    {
        h_.check_unchanged(last_, "the next read");
        std::optional<model::Entry> want = set_ ? set_->next() : std::nullopt;
        const tarvel_entry *got = h_.next();
        h_.check_entry(got, want, "read");
        if (!got) {
            if (set_)
                h_.check_messages(*set_);
            else
                h_.check(h_.take_messages().empty(), "a read with nothing open wrote to standard error");
        }
        last_ = harness::Harness::snapshot(got);
        if (!set_) {
            h_.check_nothing_held(descriptors_, "a read with nothing open");
            return false;
        }
        if (got) {
            h_.check(!record_ || got == record_, "the record moved within the set");
            record_ = got;
        }
        return got != nullptr;
    }

    void close()
    {
        h_.close_set();
        if (set_)
            h_.check_messages(*set_);
        h_.check(h_.take_messages().empty(), "a close wrote to standard error");
        set_.reset();
        last_ = {};
        record_ = nullptr;
        h_.check_nothing_held(descriptors_, "the close");
    }

    static constexpr const char *dir_drop_in = "[dir]\nd = 1\n";

    harness::Harness &h_;
    std::string set_dir_;
    std::vector<std::string> contents_;
    std::vector<std::string> listing_;
    std::vector<int> descriptors_;
    std::optional<model::Reader> set_;
    harness::Snapshot last_;
    const tarvel_entry *record_ = nullptr;
    bool missing_with_drop_ins_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Calls calls;
    calls.run(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}

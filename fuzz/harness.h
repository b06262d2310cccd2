// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Shared by the fuzz targets: a directory of real files for this process
// (under the build tree), the library's calls with their heap blocks
// tracked and their standard error captured, and the checks that every
// call must pass.  A failed check is reported on the original standard
// error and aborts, so that the fuzzer keeps the input.
#ifndef TARVEL_FUZZ_HARNESS_H
#define TARVEL_FUZZ_HARNESS_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alloc_track.h"
#include "hostile_model.h"
#include "tarvel.h"

#if defined(__SANITIZE_ADDRESS__)
#define TARVEL_FUZZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEL_FUZZ_SANITIZED 1
#endif
#endif

#ifdef TARVEL_FUZZ_SANITIZED
extern "C" void __sanitizer_set_report_fd(void *fd);
#endif

namespace harness {

// The texts of a handed-out record, copied.
struct Snapshot {
    const tarvel_entry *record = nullptr;
    const char *section = nullptr;
    const char *key = nullptr;
    const char *value = nullptr;
    model::Entry texts;
};

class Harness {
public:
    // While an Input lives, standard error goes to the capture file; the
    // harness reports on a descriptor of its own.
    class Input {
    public:
        explicit Input(Harness &harness) : harness_(harness)
        {
            harness_.check(dup2(harness_.capture_fd_, STDERR_FILENO) == STDERR_FILENO,
                           "cannot capture standard error");
            harness_.take_messages();
        }
        ~Input()
        {
            dup2(harness_.report_fd_, STDERR_FILENO);
        }
        Input(const Input &) = delete;
        Input &operator=(const Input &) = delete;

    private:
        Harness &harness_;
    };

    static Harness &get()
    {
        static Harness harness;
        return harness;
    }

    const std::string &dir() const
    {
        return dir_;
    }

    [[noreturn]] void fail(const std::string &what) const
    {
        // The fuzzer's own report goes to the real standard error too.
        dup2(report_fd_, STDERR_FILENO);
        std::string line = "fuzz harness: " + what + "\n";
        if (write(report_fd_, line.data(), line.size()) < 0) {
            // Nowhere left to report; the abort still keeps the input.
        }
        abort();
    }

    void check(bool ok, const std::string &what) const
    {
        if (!ok)
            fail(what);
    }

    void write_file(const std::string &path, const std::string &bytes) const
    {
        // A new file each time: truncating one makes the file system write
        // it back at its close.
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            fail("cannot remove " + path);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        check(fd >= 0, "cannot create " + path + ": " + strerror(errno));
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            check(n > 0, "cannot write " + path);
            done += static_cast<std::size_t>(n);
        }
        check(::close(fd) == 0, "cannot close " + path);
    }

    // The library's calls, with their blocks tracked.
    int open_set(bool drop_ins, const std::string &path)
    {
        alloc_track::Scope scope;
        return drop_ins ? tarvel_opendyncfg(path.c_str()) : tarvel_opencfg(path.c_str());
    }

    const tarvel_entry *next()
    {
        alloc_track::Scope scope;
        return tarvel_getcfg();
    }

    void close_set()
    {
        alloc_track::Scope scope;
        tarvel_closecfg();
    }

    // What the library wrote to standard error since the last call.
    std::string take_messages()
    {
        std::string text;
        if (lseek(capture_fd_, 0, SEEK_CUR) == 0)
            return text;
        char buffer[4096];
        off_t offset = 0;
        for (ssize_t n; (n = pread(capture_fd_, buffer, sizeof buffer, offset)) > 0; offset += n)
            text.append(buffer, static_cast<std::size_t>(n));
        check(ftruncate(capture_fd_, 0) == 0 && lseek(capture_fd_, 0, SEEK_SET) == 0,
              "cannot empty the capture file");
        return text;
    }

    void check_messages(model::Reader &reference)
    {
        std::string want = reference.take_messages();
        std::string got = take_messages();
        if (got != want)
            fail("standard error holds \"" + got + "\", wanted \"" + want + "\"");
    }

    // After a close or a failed open on a closed reader: nothing held.
    void check_nothing_held(const std::vector<int> &descriptors, const char *after) const
    {
        if (alloc_track::can_track()) {
            check(!alloc_track::overflowed(), "the block tracker overflowed");
            std::size_t live = alloc_track::live_blocks();
            if (live != 0) {
                alloc_track::forget_live_blocks();
                fail(std::to_string(live) + " blocks still allocated after " + after);
            }
        }
        if (alloc_track::open_descriptors() != descriptors)
            fail(std::string("descriptors left open after ") + after);
    }

    // A handed-out record (or null) against what the reference says.
    void check_entry(const tarvel_entry *got, const std::optional<model::Entry> &want,
                     const char *call) const
    {
        if (!got) {
            if (want)
                fail(std::string(call) + ": null, wanted the entry with key \"" + want->key + "\"");
            return;
        }
        if (!got->key)
            fail(std::string(call) + ": null key");
        if (!want)
            fail(std::string(call) + ": an entry (key \"" + got->key + "\"), wanted null");
        for (const char *p = got->key; *p; p++)
            if (*p == '=' || model::is_space(static_cast<unsigned char>(*p)))
                fail(std::string(call) + ": key \"" + got->key + "\" holds whitespace or =");
        model::Entry entry = copy(got);
        if (entry.section != want->section)
            fail(std::string(call) + ": section \"" + entry.section.value_or("(null)") +
                 "\", wanted the last valid header \"" + want->section.value_or("(null)") + "\"");
        if (entry != *want)
            fail(std::string(call) + ": entry with key \"" + entry.key +
                 "\" differs from the reference (wanted key \"" + want->key + "\")");
    }

    static model::Entry copy(const tarvel_entry *record)
    {
        model::Entry entry;
        if (record->section)
            entry.section = record->section;
        entry.key = record->key;
        if (record->value)
            entry.value = record->value;
        return entry;
    }

    static Snapshot snapshot(const tarvel_entry *record)
    {
        if (!record)
            return {};
        return {record, record->section, record->key, record->value, copy(record)};
    }

    // The last handed-out record still holds the same texts at the same
    // addresses (they stay valid until the next read or close).
    void check_unchanged(const Snapshot &last, const char *before) const
    {
        if (!last.record)
            return;
        if (last.record->section != last.section || last.record->key != last.key ||
            last.record->value != last.value || copy(last.record) != last.texts)
            fail(std::string("the record changed before ") + before);
    }

private:
    Harness()
    {
        report_fd_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
#ifdef TARVEL_FUZZ_SANITIZED
        __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<std::intptr_t>(report_fd_)));
#endif
        std::string base = TARVEL_FUZZ_DIR;
        check(mkdir(base.c_str(), 0755) == 0 || errno == EEXIST, "cannot make " + base);
        dir_ = base + "/" + std::to_string(getpid());
        check(mkdir(dir_.c_str(), 0755) == 0 || errno == EEXIST, "cannot make " + dir_);
        std::string capture = dir_ + "/stderr";
        capture_fd_ = open(capture.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        check(capture_fd_ >= 0, "cannot make " + capture);
    }

    ~Harness()
    {
        ::close(capture_fd_);
        ::close(report_fd_);
    }

    std::string dir_;
    int report_fd_ = STDERR_FILENO;
    int capture_fd_ = -1;
};

}  // namespace harness

#endif

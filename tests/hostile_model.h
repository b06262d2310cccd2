// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// A reference reader for checking the library against arbitrary input: it
// follows the documented format and reading rules step by step, on bytes
// held in memory, and says what each tarvel_getcfg() call over a set of
// files must return and what the reader must write to standard error.
// Used by the hostile-input suite and the fuzz harnesses.
#ifndef TARVEL_TESTS_HOSTILE_MODEL_H
#define TARVEL_TESTS_HOSTILE_MODEL_H

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace model {

struct Entry {
    std::optional<std::string> section;
    std::string key;
    std::optional<std::string> value;
    bool operator==(const Entry &) const = default;
};

// Whitespace as isspace() has it in the POSIX locale.
inline bool is_space(unsigned char byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// A set of files in slot order, read the way the library reads it.
class Reader {
public:
    explicit Reader(std::vector<std::string> files) : files_(std::move(files))
    {
        for (std::size_t i = 0; i < files_.size(); i++)
            streams_.push_back({});
    }

    // What the next tarvel_getcfg() returns: an entry, or nullopt.
    std::optional<Entry> next()
    {
        if (files_.empty())
            return std::nullopt;
        do {
            if (std::optional<Entry> found = read_entry())
                return found;
            current_ = (current_ + 1) % files_.size();
        } while (current_ != 0);
        return std::nullopt;
    }

    // Messages written to standard error since the last call.
    std::string take_messages()
    {
        return std::exchange(messages_, {});
    }

    // True when every file is read to its end.
    bool exhausted() const
    {
        for (std::size_t i = 0; i < files_.size(); i++)
            if (streams_[i].offset < files_[i].size())
                return false;
        return true;
    }

private:
    struct Stream {
        std::size_t offset = 0;
        unsigned long long lines = 0;
    };

    // One read of at most 510 bytes, up to and with the newline; the text
    // ends at its first NUL.  False at the end of the file.
    bool read_text(std::string &text)
    {
        const std::string &bytes = files_[current_];
        Stream &stream = streams_[current_];
        if (stream.offset >= bytes.size())
            return false;
        std::size_t length = 0;
        while (length < 510 && stream.offset + length < bytes.size()) {
            length++;
            if (bytes[stream.offset + length - 1] == '\n')
                break;
        }
        text.assign(bytes, stream.offset, length);
        stream.offset += length;
        stream.lines++;
        std::size_t nul = text.find('\0');
        if (nul != std::string::npos)
            text.resize(nul);
        return true;
    }

    std::optional<Entry> read_entry()
    {
        std::string text;
        while (read_text(text)) {
            std::size_t start = 0;
            while (start < text.size() && is_space(static_cast<unsigned char>(text[start])))
                start++;
            if (start == text.size() || text[start] == '#')
                continue;
            if (text[start] == '[') {
                std::size_t close = text.find(']', start + 1);
                if (close == std::string::npos) {
                    messages_ += "Syntax error: Line " + std::to_string(streams_[current_].lines) +
                                 ". No matching ] for section entry\n";
                    return std::nullopt;
                }
                section_ = text.substr(start + 1, close - start - 1);
                continue;
            }
            return parse_entry(text, start);
        }
        return std::nullopt;
    }

    Entry parse_entry(const std::string &text, std::size_t start) const
    {
        Entry entry{section_, {}, std::nullopt};
        const std::size_t end = text.size();
        bool equals_seen = false;
        std::size_t cursor = start;
        if (text[cursor] == '=') {
            equals_seen = true;
        } else {
            cursor++;
            while (cursor < end && text[cursor] != '=' && !is_space(static_cast<unsigned char>(text[cursor])))
                cursor++;
            equals_seen = cursor < end && text[cursor] == '=';
        }
        entry.key = text.substr(start, cursor - start);
        if (cursor == end)
            return entry;
        for (cursor++; cursor < end; cursor++) {
            unsigned char byte = static_cast<unsigned char>(text[cursor]);
            if (byte == '=' && !equals_seen)
                equals_seen = true;
            else if (!is_space(byte))
                break;
        }
        if (cursor == end || (text[cursor] == '"' && cursor + 1 == end))
            return entry;
        std::size_t value = text[cursor] == '"' ? cursor + 1 : cursor;
        std::size_t value_end = end;
        while (value_end > value && is_space(static_cast<unsigned char>(text[value_end - 1])))
            value_end--;
        // The closing quote goes; an opening quote followed by whitespace
        // alone leaves no value.
        if (text[value_end - 1] == '"')
            value_end--;
        if (value_end < value)
            return entry;
        std::string resolved;
        for (std::size_t i = value; i < value_end; i++) {
            if (text[i] == '\\' && i + 1 < value_end && text[i + 1] == '"') {
                resolved += '"';
                i++;
            } else {
                resolved += text[i];
            }
        }
        entry.value = resolved;
        return entry;
    }

    std::vector<std::string> files_;
    std::vector<Stream> streams_;
    std::size_t current_ = 0;
    std::optional<std::string> section_;
    std::string messages_;
};

}  // namespace model

#endif

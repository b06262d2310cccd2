// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// The line reader: pieces of at most piece_limit bytes out of a file's
// descriptor, through a read buffer of the file's own.
//
// Every piece is parsed where it lies in the buffer.  Its terminator takes
// the place of its newline, which is whitespace to the parser, or of the
// spare byte behind the data; a piece cut at piece_limit bytes is
// terminated on the next piece's first byte, which is held aside until that
// piece is read.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <unistd.h>

#include "reader.h"

namespace tarvel_internal {

bool start_input(open_file *file, int fd, const struct stat *status)
{
    size_t size = other_buffer;
    if (status && S_ISREG(status->st_mode)) {
        // The size of a regular file is not negative.
        size = status->st_size < static_cast<off_t>(largest_buffer) ? static_cast<size_t>(status->st_size)
                                                                   : largest_buffer;
        if (size < smallest_buffer)
            size = smallest_buffer;
    }
    *file = {fd, nullptr, static_cast<uint32_t>(size), 0, 0, 0, false, false, 0};
    // One spare byte behind the data for the terminator of the last piece.
    file->buffer = static_cast<char *>(malloc(size + 1));
    return file->buffer != nullptr;
}

namespace {

// Move the bytes not yet handed out to the start of the buffer and read
// more behind them.  A read interrupted by a signal is tried again, and
// leaves errno as it was; the end of the file, or a failed read, ends the
// file for good (a failed read drops the kept bytes).
void refill(open_file *file)
{
    uint32_t kept = file->fill - file->position;
    memmove(file->buffer, file->buffer + file->position, kept);
    file->position = 0;
    // A failed read ends the file where the bytes stop: the kept bytes of
    // a line it cut off are not handed out as a piece.
    uint32_t fill = 0;
    int saved_errno = errno;
    for (;;) {
        ssize_t got = read(file->fd, file->buffer + kept, file->size - kept);
        if (got > 0) {
            fill = kept + static_cast<uint32_t>(got);
            break;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            reader.pass_read_error = errno;
        else
            fill = kept;
        file->at_end = true;
        break;
    }
    file->fill = fill;
    errno = saved_errno;
}

}  // namespace

char *find_line_end(char *from, const char *end)
{
    char *escape = nullptr;
    char *at = from;
    while (at < end) {
        size_t skip = reinterpret_cast<uintptr_t>(at) % sizeof(word);
        char *first = at - skip;
        size_t hits = 0;
        // Whole words from the one holding at, the bytes before at masked.
        if (static_cast<size_t>(end - first) >= sizeof(word)) {
            hits = scan_hits(mask_before(*reinterpret_cast<const word *>(first), skip));
            while (hits == 0) {
                first += sizeof(word);
                if (static_cast<size_t>(end - first) < sizeof(word))
                    break;
                hits = scan_hits(*reinterpret_cast<const word *>(first));
            }
        }
        if (at < first)
            at = first;
        if (hits == 0 || !little_endian) {
            // One byte at a time: the last bytes, short of a word, or on a
            // big-endian target the word's bytes in order up to the hit.
            while (at < end && (static_cast<unsigned char>(*at) ^ 2) >= 0x21)
                at++;
            if (at == end)
                break;
        } else {
            at = first + first_hit(hits);
        }
        if (*at == '\n' || *at == '\0')
            break;
        if (*at == '"' && at > from && at[-1] == '\\' && !escape)
            escape = at - 1;
        at++;
    }
    reader.piece_escape = escape;
    return at;
}

char *next_piece_slow(open_file *file, char *found)
{
    // The held byte goes back in the place of the terminator on it, and
    // the piece is looked through again.
    bool scanned = !file->holding;
    if (file->holding)
        file->buffer[file->position] = file->held_byte;
    file->holding = false;
    char *text;
    char *nul;
    char *end;
    char *escape;
    for (;; scanned = false) {
        text = file->buffer + file->position;
        size_t available = file->fill - file->position;
        end = text + (available < piece_limit ? available : piece_limit);
        // The first newline; the text ends at the first NUL byte before it.
        nul = scanned ? found : find_line_end(text, end);
        escape = reader.piece_escape;
        char *newline = nul;
        while (newline < end && *newline == '\0')
            newline = find_line_end(newline + 1, end);
        if (newline < end) {
            end = newline + 1;
            break;
        }
        // The buffer is larger than a piece: after the move to its start,
        // a piece always fits.
        if (available >= piece_limit || file->at_end)
            break;
        refill(file);
    }
    if (end == text)
        return nullptr;
    file->position += static_cast<uint32_t>(end - text);
    // A piece cut at piece_limit bytes, with no NUL byte, is terminated on
    // the first byte of the next piece, which is held until that piece is
    // read: the terminator on it sends that piece here too.  Else the
    // newline or the spare byte behind the data takes the terminator.
    if (nul == end && file->position < file->fill) {
        file->held_byte = *end;
        file->holding = true;
    }
    *nul = '\0';
    reader.piece_end = nul;
    reader.piece_escape = escape;
    return text;
}

}  // namespace tarvel_internal

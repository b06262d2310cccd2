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

// Length of the next piece, reading as much as it needs; 0 at the end.
size_t piece_length(open_file *file)
{
    for (;;) {
        const char *start = file->buffer + file->position;
        size_t available = file->fill - file->position;
        size_t window = available < piece_limit ? available : piece_limit;
        for (size_t length = 0; length < window;)
            if (start[length++] == '\n')
                return length;
        // The buffer is larger than a piece: after the move to its start,
        // a piece always fits.
        if (available >= piece_limit || file->at_end)
            return window;
        refill(file);
    }
}

}  // namespace

char *next_piece_slow(open_file *file)
{
    // The held byte goes back in the place of the terminator on it.
    if (file->holding)
        file->buffer[file->position] = file->held_byte;
    file->holding = false;
    size_t length = piece_length(file);
    if (length == 0)
        return nullptr;
    char *text = file->buffer + file->position;
    size_t text_length = length;
    bool cut = false;
    if (text[length - 1] == '\n')
        text_length--;  // the newline becomes the terminator
    else
        cut = file->position + length < file->fill;
    // Else the spare byte behind the data takes the terminator.
    size_t nul = 0;
    while (nul < text_length && text[nul] != '\0')
        nul++;
    file->position += static_cast<uint32_t>(length);
    // A piece cut at piece_limit bytes is terminated on the first byte of
    // the next piece, which is held until that piece is read: the
    // terminator on it sends that piece here too.
    if (cut && nul == length) {
        file->held_byte = text[length];
        file->holding = true;
    }
    text[nul] = '\0';
    reader.piece_end = text + nul;
    // Not looked through for quotes here: the parser looks for escapes.
    reader.piece_quoted = true;
    return text;
}

}  // namespace tarvel_internal

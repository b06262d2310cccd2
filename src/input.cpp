// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// The line reader: pieces of at most piece_limit bytes out of a file's
// descriptor, through a read buffer of the file's own.
//
// A piece that lies whole in the buffer is terminated in place: at its
// newline, which is whitespace to the parser, or behind the last byte of
// the file, where the buffer keeps a spare byte.  Only a piece cut at
// piece_limit bytes, whose next byte starts the following piece, is copied
// into line_buffer.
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
        size = largest_buffer;
        if (status->st_size < static_cast<off_t>(smallest_buffer))
            size = smallest_buffer;
        else if (status->st_size < static_cast<off_t>(largest_buffer))
            size = static_cast<size_t>(status->st_size);
    }
    // One spare byte behind the data for the terminator of the last piece.
    char *buffer = static_cast<char *>(malloc(size + 1));
    if (!buffer) {
        errno = ENOMEM;
        return false;
    }
    *file = {fd, buffer, static_cast<uint32_t>(size), 0, 0, false, 0};
    return true;
}

namespace {

// Move the bytes not yet handed out to the start of the buffer and read
// more behind them.  A read interrupted by a signal is tried again; the
// end of the file, or a failed read, ends the file for good.
void refill(open_file *file)
{
    uint32_t kept = file->fill - file->position;
    if (file->position != 0) {
        memmove(file->buffer, file->buffer + file->position, kept);
        file->position = 0;
        file->fill = kept;
    }
    for (;;) {
        ssize_t got = read(file->fd, file->buffer + kept, file->size - kept);
        if (got > 0) {
            file->fill = kept + static_cast<uint32_t>(got);
            return;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            pass_read_error = errno;
        file->at_end = true;
        return;
    }
}

}  // namespace

char *next_piece(open_file *file)
{
    for (;;) {
        char *start = file->buffer + file->position;
        size_t available = file->fill - file->position;
        size_t window = available < piece_limit ? available : piece_limit;
        char *newline = static_cast<char *>(memchr(start, '\n', window));
        if (newline) {
            *newline = '\0';
            file->position += static_cast<uint32_t>(newline - start) + 1;
            return start;
        }
        if (available >= piece_limit) {
            memcpy(line_buffer, start, piece_limit);
            line_buffer[piece_limit] = '\0';
            file->position += static_cast<uint32_t>(piece_limit);
            return line_buffer;
        }
        if (file->at_end) {
            if (available == 0)
                return nullptr;
            start[available] = '\0';
            file->position = file->fill;
            return start;
        }
        // The buffer is larger than a piece, so a piece always fits after
        // the move to its start.
        refill(file);
    }
}

}  // namespace tarvel_internal

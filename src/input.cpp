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

#include <fcntl.h>
#include <unistd.h>

#include "reader.h"

namespace tarvel_internal {

bool start_input(open_file *file, int fd, const struct stat *status)
{
    // The size of a regular file is not negative.  It only sizes the
    // buffer: the byte of room behind it lets the first read take the
    // whole file, and the read() that gives 0 behind it ends the file,
    // whatever the size said.
    off_t reported = status->st_size;
    size_t size = reported < static_cast<off_t>(largest_buffer) ? static_cast<size_t>(reported) + 1 : largest_buffer;
    if (size < smallest_buffer)
        size = smallest_buffer;
    // One spare byte behind the data for the terminator of the last piece,
    // and the room that find_byte() reads in whole words.
    char *buffer = static_cast<char *>(malloc(size + word_room));
    start_reading(file, fd, buffer, size);
    if (!buffer)
        return false;
    // The first word is read by a search of the empty window before the
    // first read() (main_storage is zero from the start).
    *reinterpret_cast<buffer_word *>(buffer) = 0;
    return true;
}

namespace {

// Offset of the first NUL byte in buffer[from .. fill), or fill.
uint32_t find_nul(const open_file *file, uint32_t from)
{
    const void *nul = find_byte(file->buffer + from, '\0', file->fill - from);
    return nul ? static_cast<uint32_t>(static_cast<const char *>(nul) - file->buffer) : file->fill;
}

// Move the bytes not yet handed out to the start of the buffer and read
// more behind them.  A read interrupted by a signal is tried again, and
// leaves errno as it was; the end of the file (a read() that gives 0), or
// a failed read, ends the file for good (a failed read drops the kept
// bytes).  A short read ends nothing, not even one that reaches the size
// of a regular file's status: a file system may report a size that is not
// the content's (FUSE with direct_io, network and virtual file systems),
// and what a loop of read() until 0 gives is what the host gets.
//
// A drop-in's descriptor keeps the O_NONBLOCK of its open, which a read of
// a regular file ignores on most file systems; one that honours it (FUSE
// passes it on to its back end) fails a read that would wait with EAGAIN.
// The status flags are then cleared (the library opens every file with
// none other) and the read is tried again, once; a second EAGAIN, or a
// failed clear, is a failed read.
void refill(open_file *file)
{
    uint32_t kept = file->fill - file->position;
    memmove(file->buffer, file->buffer + file->position, kept);
    file->position = 0;
    // A failed read ends the file where the bytes stop: the kept bytes of
    // a line it cut off are not handed out as a piece.
    uint32_t fill = 0;
    int saved_errno = errno;
    for (bool cleared = false;;) {
        uint32_t room = file->size - kept;
        ssize_t got = read(file->fd, file->buffer + kept, room);
        if (got > 0) {
            fill = kept + static_cast<uint32_t>(got);
            break;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN && !cleared) {
            cleared = true;
            if (fcntl(file->fd, F_SETFL, 0) == 0)
                continue;
        }
        if (got < 0)
            reader.pass_read_error = errno;
        else
            fill = kept;
        file->at_end = true;
        break;
    }
    file->fill = fill;
    // The bytes that a word scan reads behind the data.
    memset(file->buffer + fill, 0, word_room);
    file->nul_at = scan_by_words ? fill : find_nul(file, 0);
    errno = saved_errno;
}

// The first newline in the window of length bytes at start, the position.
// A word scan stops at a NUL byte too, the first one from the position
// (nul_at then says where it lies), and goes on behind it for the newline.
char *find_newline(open_file *file, char *start, size_t length)
{
    char *newline = find_line_end(start, length);
    if (scan_by_words && newline && *newline == '\0') {
        file->nul_at = static_cast<uint32_t>(newline - file->buffer);
        size_t rest = length - static_cast<size_t>(newline + 1 - start);
        newline = static_cast<char *>(find_byte(newline + 1, '\n', rest));
    }
    return newline;
}

// Length of the next piece, reading as much as it needs; 0 at the end.
// newline is the first newline within piece_limit bytes of the position,
// or null; with search, it is looked for here instead.
size_t piece_length(open_file *file, const char *newline, bool search)
{
    for (;; search = true) {
        char *start = file->buffer + file->position;
        size_t available = file->fill - file->position;
        size_t window = available < piece_limit ? available : piece_limit;
        if (search)
            newline = find_newline(file, start, window);
        if (newline)
            return static_cast<size_t>(newline - start) + 1;
        // The buffer is larger than a piece: after the move to its start,
        // a piece always fits.
        if (available >= piece_limit || file->at_end)
            return window;
        refill(file);
    }
}

// Keep the byte at the position, about to take a terminator, and make the
// next piece go through next_piece_slow(), as if it began with a NUL byte.
void hold_byte(open_file *file)
{
    file->held_byte = file->buffer[file->position];
    file->nul_after_held = file->nul_at;
    file->nul_at = file->position;
    file->holding = true;
}

// Put the held byte back.
void give_back_held_byte(open_file *file)
{
    char byte = file->held_byte;
    file->buffer[file->position] = byte;
    file->holding = false;
    file->nul_at = byte == '\0' ? file->position : file->nul_after_held;
}

}  // namespace

char *next_piece_slow(open_file *file, const char *newline)
{
    // The fast path looked for the newline only up to the first NUL byte
    // or the held byte: with one in the data, it is looked for again (with
    // the held byte back).
    bool search = file->nul_at < file->fill;
    if (file->holding)
        give_back_held_byte(file);
    size_t length = piece_length(file, newline, search);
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
    size_t nul = file->nul_at - file->position;
    if (nul < text_length)
        text_length = nul;
    file->position += static_cast<uint32_t>(length);
    if (file->nul_at < file->position)
        file->nul_at = scan_by_words ? file->fill : find_nul(file, file->position);
    // A piece cut at piece_limit bytes is terminated on the first byte of
    // the next piece, which is held until that piece is read.
    if (cut && text_length == length)
        hold_byte(file);
    text[text_length] = '\0';
    reader.piece_end = text + text_length;
    return text;
}

}  // namespace tarvel_internal

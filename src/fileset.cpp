// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Reader state, and opening and closing a set of files.
#include <errno.h>
#include <stdlib.h>

#include <fcntl.h>

#include "reader.h"

namespace tarvel_internal {

open_file *file_table;
uint32_t file_count;
uint32_t file_capacity;
uint32_t current_file;
tarvel_entry *entry;
char line_buffer[line_size];
char *current_section;
char section_text[line_size];
bool pass_left_broken;
int pass_read_error;

bool reserve_slot()
{
    if (file_count < file_capacity)
        return true;
    uint32_t capacity = file_capacity ? file_capacity : 4;
    while (capacity <= file_count) {
        if (capacity > UINT32_MAX / 2)
            return false;
        capacity *= 2;
    }
    if (size_t{capacity} > SIZE_MAX / sizeof(open_file))
        return false;
    void *grown = realloc(file_table, capacity * sizeof(open_file));
    if (!grown)
        return false;
    file_table = static_cast<open_file *>(grown);
    file_capacity = capacity;
    return true;
}

bool give_buffer(open_file &file, const struct stat &status)
{
    if (!S_ISREG(status.st_mode))
        return true;
    size_t size = largest_buffer;
    if (status.st_size < static_cast<off_t>(largest_buffer))
        size = status.st_size < static_cast<off_t>(smallest_buffer) ? smallest_buffer
                                                                     : static_cast<size_t>(status.st_size);
    char *buffer = static_cast<char *>(malloc(size));
    if (!buffer)
        return false;
    // Before the first read setvbuf() does not fail for these arguments;
    // if it did, the stream would keep buffering on its own.
    if (setvbuf(file.stream, buffer, _IOFBF, size) != 0) {
        free(buffer);
        return true;
    }
    file.buffer = buffer;
    return true;
}

}  // namespace tarvel_internal

using namespace tarvel_internal;

TARVEL_EXPORT int tarvel_opencfg(const char *path)
{
    if (file_count != 0) {
        errno = EBUSY;
        return 0;
    }
    if (!path) {
        errno = EINVAL;
        return 0;
    }
    int saved_errno = errno;
    if (!reserve_slot()) {
        errno = ENOMEM;
        return 0;
    }
    FILE *stream = fopen(path, "re");
    int error = errno;
    if (stream) {
        // The buffer takes the place of the one the C library would
        // allocate at the first read, after asking for the same status.
        // (fstatat() with AT_EMPTY_PATH is fstat(), as the C library
        // implements it; the drop-ins need fstatat() anyway.)
        file_table[0] = {stream, nullptr, 0};
        struct stat status;
        if (fstatat(fileno(stream), "", &status, AT_EMPTY_PATH) == 0 &&
            !give_buffer(file_table[0], status)) {
            fclose(stream);
            stream = nullptr;
            error = ENOMEM;
        }
    }
    if (!stream) {
        free(file_table);
        file_table = nullptr;
        file_capacity = 0;
        errno = error;
        return 0;
    }
    file_count = 1;
    current_file = 0;
    pass_left_broken = false;
    pass_read_error = 0;
    errno = saved_errno;
    return 1;
}

TARVEL_EXPORT void tarvel_closecfg(void)
{
    int saved_errno = errno;
    // Newest first: the C library keeps its streams in a list that it
    // searches from the newest one, so that each is found at once (oldest
    // first, closing a large set took time in the square of its size).
    for (uint32_t slot = file_count; slot-- > 0;) {
        fclose(file_table[slot].stream);
        free(file_table[slot].buffer);
    }
    free(file_table);
    file_table = nullptr;
    file_capacity = 0;
    current_section = nullptr;
    if (entry) {
        clear_entry(entry);
        free(entry);
        entry = nullptr;
    }
    file_count = 0;
    current_file = 0;
    errno = saved_errno;
}

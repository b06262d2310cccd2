// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Reader state, and opening and closing a set of files.
#include <errno.h>
#include <stdlib.h>

#include <fcntl.h>
#include <unistd.h>

#include "reader.h"

namespace tarvel_internal {

open_file *file_table;
uint32_t file_count;
uint32_t file_capacity;
uint32_t current_file;
tarvel_entry *entry;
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

}  // namespace tarvel_internal

using namespace tarvel_internal;

namespace {

// Release the file table after the main file could not be had; errno
// becomes error.  Returns 0.
int fail_first_open(int error)
{
    free(file_table);
    file_table = nullptr;
    file_capacity = 0;
    errno = error;
    return 0;
}

}  // namespace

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
    // No test of the file type: a FIFO or a device is read like a file.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail_first_open(errno);
    struct stat status;
    bool known = fstat(fd, &status) == 0;
    if (!start_input(&file_table[0], fd, known ? &status : nullptr)) {
        close(fd);
        return fail_first_open(ENOMEM);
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
    for (uint32_t slot = 0; slot < file_count; slot++) {
        close(file_table[slot].fd);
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

// SPDX-FileCopyrightText: 2026 The libtarvel authors
// SPDX-License-Identifier: MIT
// Reader state, and opening and closing a set of files.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <fcntl.h>
#include <unistd.h>

#include "reader.h"

namespace tarvel_internal {

reader_state reader;

bool reserve_slot()
{
    if (reader.file_count < reader.file_capacity)
        return true;
    // The table leaves main_slot for 4 allocated slots and then doubles;
    // file_count == file_capacity here.  A table past 2^31 slots, or past
    // the address space, is refused like memory that runs out (no
    // descriptor limit lets a set get there).
    uint32_t capacity = reader.file_capacity > 1 ? reader.file_capacity * 2 : 4;
    bool first = reader.file_table == &reader.main_slot;
    void *grown = nullptr;
    if (capacity > reader.file_capacity && size_t{capacity} <= SIZE_MAX / sizeof(open_file))
        grown = realloc(first ? nullptr : reader.file_table, capacity * sizeof(open_file));
    if (!grown)
        return false;
    // memmove(), which the line reader calls anyway: memcpy() would be one
    // import more (some 45 bytes of a MIPS library) for this one copy.
    if (first)
        memmove(grown, &reader.main_slot, sizeof reader.main_slot);
    reader.file_table = static_cast<open_file *>(grown);
    reader.file_capacity = capacity;
    return true;
}

}  // namespace tarvel_internal

using namespace tarvel_internal;

namespace {

// Open the one file at path into main_slot, slot 0 of a new set, read
// through main_storage.  Returns 0, or the errno of the failure, with
// nothing kept.
int open_main_file(const char *path)
{
    // No test of the file type: a FIFO or a device is read like a file.
    // (openat() serves the drop-ins too: one import fewer than open().)
    int fd = openat(AT_FDCWD, path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    start_reading(&reader.main_slot, fd, reinterpret_cast<char *>(reader.main_storage), largest_buffer);
    return 0;
}

}  // namespace

TARVEL_EXPORT int tarvel_opencfg(const char *path)
{
    int saved_errno = errno;
    int error = reader.file_count != 0 ? EBUSY : !path ? EINVAL : open_main_file(path);
    if (error != 0) {
        errno = error;
        return 0;
    }
    // The rest of the state is as loaded, or as every close leaves it.
    reader.file_table = &reader.main_slot;
    reader.file_capacity = 1;
    reader.file_count = 1;
    errno = saved_errno;
    return 1;
}

TARVEL_EXPORT void tarvel_closecfg(void)
{
    // Slot 0, the main file, reads through main_storage.
    for (uint32_t slot = 0; slot < reader.file_count; slot++) {
        close(reader.file_table[slot].fd);
        if (slot != 0)
            free(reader.file_table[slot].buffer);
    }
    if (reader.file_table != &reader.main_slot)
        free(reader.file_table);
    reader.file_table = nullptr;
    reader.file_capacity = 0;
    reader.current_section = nullptr;
    reader.file_count = 0;
    reader.current_file = 0;
    reader.pass_left_broken = false;
    reader.pass_read_error = 0;
}

// Reader state, and opening and closing a set of files.
#include <cstdlib>

#include "reader.h"

namespace tarvel_internal {

open_file *file_table;
std::uint32_t file_count;
std::uint32_t file_capacity;
std::uint32_t current_file;
tarvel_entry *entry;
char line_buffer[line_size];
char *current_section;
char section_text[line_size];

void clear_entry(tarvel_entry *record)
{
    record->section = nullptr;
    record->key = nullptr;
    record->value = nullptr;
}

bool reserve_slot()
{
    if (file_count < file_capacity)
        return true;
    std::uint32_t capacity = file_capacity ? file_capacity : 4;
    while (capacity <= file_count) {
        if (capacity > UINT32_MAX / 2)
            return false;
        capacity *= 2;
    }
    if (std::size_t{capacity} > SIZE_MAX / sizeof(open_file))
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

TARVEL_EXPORT int tarvel_opencfg(const char *path)
{
    if (file_count != 0 || !path)
        return 0;
    if (!reserve_slot())
        return 0;
    FILE *stream = fopen(path, "re");
    if (!stream) {
        free(file_table);
        file_table = nullptr;
        file_capacity = 0;
        return 0;
    }
    file_table[0] = {stream, 0};
    file_count = 1;
    current_file = 0;
    return 1;
}

TARVEL_EXPORT void tarvel_closecfg(void)
{
    for (std::uint32_t slot = 0; slot < file_count; slot++)
        fclose(file_table[slot].stream);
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
}

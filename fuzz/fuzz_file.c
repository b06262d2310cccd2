/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Fuzz target: the input is the content of a configuration file, written
 * to a real file and read through the public interface until every call
 * returns null.  Every call is checked against the reference reader (the
 * entry, the section of the last valid header, the syntax messages), the
 * record must keep its address within the set and its texts until the
 * next call, and the close must leave no block and no descriptor behind.
 */
#include <stdlib.h>

#include "harness.h"

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static char *file;
    if (!file)
        file = harness_join(harness_dir(), "input.conf");
    harness_begin_input();
    harness_close();
    harness_write_file(file, (const char *)data, size);
    struct harness_fds descriptors;
    harness_list_fds(&descriptors);

    struct model_file bytes = {(const char *)data, size};
    struct model_reader *reference = model_new(&bytes, 1);
    harness_check(harness_open(0, file) == 1, "the open of a regular file failed");
    harness_read_to_the_end(reference, &descriptors, NULL);
    model_free(reference);
    harness_end_input();
    return 0;
}

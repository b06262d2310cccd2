/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * The record's layout as hosts compiled against any release rely on: three
 * pointers to char, section, key and value, in that order, nothing between
 * or after them.  Checked when compiling, as C99 (no _Static_assert there,
 * so an array of negative size) and as C++.
 */
#ifndef TARVEL_ABI_LAYOUT_H
#define TARVEL_ABI_LAYOUT_H

#include <stddef.h>

#include "tarvel.h"

#define TARVEL_LAYOUT_CHECK(name, condition) typedef char name[(condition) ? 1 : -1]

TARVEL_LAYOUT_CHECK(tarvel_size_is_three_pointers, sizeof(tarvel_entry) == 3 * sizeof(char *));
TARVEL_LAYOUT_CHECK(tarvel_section_first, offsetof(tarvel_entry, section) == 0);
TARVEL_LAYOUT_CHECK(tarvel_key_second, offsetof(tarvel_entry, key) == sizeof(char *));
TARVEL_LAYOUT_CHECK(tarvel_value_third, offsetof(tarvel_entry, value) == 2 * sizeof(char *));
TARVEL_LAYOUT_CHECK(tarvel_section_is_pointer, sizeof(((tarvel_entry *)0)->section) == sizeof(char *));
TARVEL_LAYOUT_CHECK(tarvel_key_is_pointer, sizeof(((tarvel_entry *)0)->key) == sizeof(char *));
TARVEL_LAYOUT_CHECK(tarvel_value_is_pointer, sizeof(((tarvel_entry *)0)->value) == sizeof(char *));

#endif

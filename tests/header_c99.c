/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/* The public header on its own, as strict C99. */
#include "tarvel.h"

int tarvel_header_c99_check(void);

int tarvel_header_c99_check(void)
{
    const tarvel_entry *e = tarvel_getcfg();
    return e ? e->key[0] : 0;
}

/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * The version macros of tarvel.h against the version the build was
 * configured with (WANT_MAJOR, WANT_MINOR, WANT_PATCH, WANT_VERSION from
 * project()).  Compiled, not run: as C the numbers are compared by the
 * preprocessor, as C++ the string is compared too.
 */
#include "tarvel.h"

#if !defined(TARVEL_VERSION_MAJOR) || !defined(TARVEL_VERSION_MINOR) || \
    !defined(TARVEL_VERSION_PATCH) || !defined(TARVEL_VERSION)
#error "tarvel.h lacks a version macro"
#endif

#if TARVEL_VERSION_MAJOR != WANT_MAJOR
#error "TARVEL_VERSION_MAJOR differs from the project version"
#endif
#if TARVEL_VERSION_MINOR != WANT_MINOR
#error "TARVEL_VERSION_MINOR differs from the project version"
#endif
#if TARVEL_VERSION_PATCH != WANT_PATCH
#error "TARVEL_VERSION_PATCH differs from the project version"
#endif

/* A string literal: concatenation with another literal compiles. */
static const char version_text[] = "libtarvel " TARVEL_VERSION;

#ifdef __cplusplus
#include <string_view>
static_assert(std::string_view(TARVEL_VERSION) == WANT_VERSION,
              "TARVEL_VERSION differs from the project version");
#endif

const char *tarvel_version_check(void);

const char *tarvel_version_check(void)
{
    return version_text;
}

/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * Which names of a directory listing join the drop-in set of a main file:
 * the main file's base name up to its first ".conf", then "_", and not a
 * copy that a package manager or an editor leaves beside a drop-in.  The
 * library and tarvel-dump both compile this header, so that the two read
 * the same names; it is C and C++ alike and calls no function.
 */
#ifndef TARVEL_DROPIN_NAME_H
#define TARVEL_DROPIN_NAME_H

#include <stddef.h>

/* The length of the drop-in prefix of a base name: its bytes before the
 * first ".conf"; -1 when it holds none. */
static inline long tarvel_drop_in_prefix_length(const char *base)
{
    for (const char *at = base; *at != '\0'; at++) {
        /* A shorter rest ends the comparison at its terminator, which no
         * byte of ".conf" equals. */
        const char *want = ".conf";
        const char *have = at;
        while (*want != '\0' && *have == *want) {
            want++;
            have++;
        }
        if (*want == '\0')
            return (long)(at - base);
    }
    return -1;
}

/* The leftover ending that the name of length bytes ends in, or null.
 * The endings are those of the copies that tools write beside a
 * configuration file and that are not the configuration: an editor's
 * backup ("~"), and what package managers keep of an old or a new version
 * when an upgrade meets a changed file (apk, opkg, dpkg, ucf, rpm).
 * Nothing else is a leftover: "foo_x.conf.bak" is not.  They are one text,
 * each ending behind the terminator of the one before and an empty one
 * last, so that the table needs no pointer to relocate. */
static inline const char *tarvel_leftover_ending(const char *name, size_t length)
{
    static const char endings[] = "~\0.apk-new\0-opkg\0"
                                  ".dpkg-old\0.dpkg-new\0.dpkg-dist\0.dpkg-tmp\0"
                                  ".ucf-old\0.ucf-new\0.ucf-dist\0"
                                  ".rpmnew\0.rpmsave\0.rpmorig\0";
    for (const char *ending = endings; *ending != '\0';) {
        size_t ending_length = 0;
        while (ending[ending_length] != '\0')
            ending_length++;
        if (ending_length <= length) {
            const char *tail = name + (length - ending_length);
            size_t same = 0;
            while (same < ending_length && tail[same] == ending[same])
                same++;
            if (same == ending_length)
                return ending;
        }
        ending += ending_length + 1;
    }
    return NULL;
}

/* True when the listed name begins with the prefix of prefix_length bytes
 * and "_": it names a drop-in, unless it is a leftover.  "." and ".."
 * never do, as neither holds a "_". */
static inline int tarvel_has_drop_in_prefix(const char *name, const char *prefix, size_t prefix_length)
{
    /* A shorter name ends the loop at its terminator, which no prefix
     * byte equals. */
    for (size_t i = 0; i < prefix_length; i++)
        if (name[i] != prefix[i])
            return 0;
    return name[prefix_length] == '_';
}

/* True when the listed name joins the set of a main file whose drop-in
 * prefix is prefix, of prefix_length bytes: it has the prefix and "_",
 * and is no leftover. */
static inline int tarvel_is_drop_in_name(const char *name, const char *prefix, size_t prefix_length)
{
    if (!tarvel_has_drop_in_prefix(name, prefix, prefix_length))
        return 0;
    size_t length = prefix_length + 1;
    while (name[length] != '\0')
        length++;
    return tarvel_leftover_ending(name, length) == NULL;
}

#endif

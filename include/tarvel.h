/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * tarvel.h - read configuration files: comments, blank lines, [section]
 * headers and key/value entries with optional quoting.
 *
 * The library has one reader per process.  A host opens a set of files
 * (one file, or a main file with its drop-in files), calls tarvel_getcfg()
 * until it returns NULL, and closes the set with tarvel_closecfg():
 *
 *     if (tarvel_opencfg("/etc/foo.conf")) {
 *         tarvel_entry *e;
 *         while ((e = tarvel_getcfg()) != NULL)
 *             use(e->section, e->key, e->value);
 *         tarvel_closecfg();
 *     }
 *
 * Threads: all reader state is process-wide and unguarded.  Only one thread
 * at a time may call into the library, and only one set is open at a time.
 *
 * Ownership: every text and record handed out belongs to the library.  The
 * host reads them, never changes or frees them, and must not use them after
 * its next call of tarvel_getcfg() or tarvel_closecfg().
 */
#ifndef TARVEL_H
#define TARVEL_H

/*
 * Version of the library this header belongs to: MAJOR.MINOR.PATCH as
 * three integer constants, and TARVEL_VERSION as the string "MAJOR.MINOR.PATCH".
 * The major version is the one in the shared library's name
 * (libtarvel.so.1) and changes only with an incompatible interface.  To
 * compile code for 1.1 and later only:
 *
 *     #if TARVEL_VERSION_MAJOR > 1 || \
 *         (TARVEL_VERSION_MAJOR == 1 && TARVEL_VERSION_MINOR >= 1)
 */
#define TARVEL_VERSION_MAJOR 1
#define TARVEL_VERSION_MINOR 0
#define TARVEL_VERSION_PATCH 0
#define TARVEL_VERSION "1.0.0"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * One entry of a configuration file.  The layout (three pointers in this
 * order) is part of the interface.
 *
 * section  The name given by the last valid "[name]" header read before
 *          the entry, across file boundaries within a set; NULL when no
 *          header has been read yet.  The name may be empty ("").
 * key      The entry's key; never NULL, possibly empty ("" for "=v").
 * value    The entry's value with quotes and escapes resolved; NULL when
 *          the line has no value ("k" or "k ="), "" for k = "".
 *
 * Texts are NUL-terminated bytes in no particular encoding.  The record
 * and its texts belong to the reader: the host only reads them, and must
 * not change or free them (the fields are not const so that hosts written
 * with plain char pointers compile; the texts are still the reader's).
 */
typedef struct tarvel_entry {
    char *section;
    char *key;
    char *value;
} tarvel_entry;

/*
 * Open a set made of the one file at path (opened for reading, close-on-exec;
 * its file type is not checked).  path is not changed or kept.
 *
 * Returns 1 when the set is open, 0 when it is not: a set is already open
 * (that set is left exactly as it was and goes on reading where it stood),
 * path is NULL, the file cannot be opened, or memory runs out.  On 0 with
 * no set open before, the reader stays closed and holds nothing.
 * Prints nothing.
 */
int tarvel_opencfg(const char *path);

/*
 * Open a set made of the main file at path followed by its drop-in files.
 *
 * The drop-in prefix is the base name of path (the text after its last
 * "/") up to the first ".conf" in it, followed by "_": for /etc/foo.conf
 * it is foo_, for /etc/foo.conf.d also foo_, for m.config m_.  Every
 * regular file (not a symbolic link, directory, FIFO or device) in the
 * main file's directory whose name begins with the prefix joins the set,
 * in the order in which the directory listing returns the names; the
 * listing is not sorted.  A path without "/" lists the current directory;
 * "/foo.conf" lists the root directory.
 *
 * Returns 1 when the set is open, 0 otherwise.  Failures: a set is already
 * open (it is left untouched), path is NULL, the main file cannot be opened,
 * the base name holds no ".conf", the directory cannot be listed or its
 * listing fails part way, a matching regular file cannot be opened (for
 * instance for lack of permission or of file descriptors: each file of a set
 * holds one descriptor until the close), or memory runs out.  Every failure
 * after the main file was opened closes the whole set again: the reader is
 * then closed and holds nothing.  Prints nothing.
 */
int tarvel_opendyncfg(const char *path);

/*
 * Return the next entry of the open set: the entries of the main file in
 * file order, then those of each drop-in in turn.
 *
 * Returns a pointer to the reader's one record, the same address for every
 * entry of a set, valid until the next call of tarvel_getcfg() or
 * tarvel_closecfg().  Returns NULL when a pass over the set ends, when no
 * set is open, and when the record cannot be allocated (a later call tries
 * again); the three cannot be told apart.
 *
 * A section header without "]" on its line writes
 *     Syntax error: Line N. No matching ] for section entry
 * to the standard error stream, where N counts the lines read from that
 * file, and the reader goes on with the next file of the set.  The lines
 * after the broken header are handed out by the next pass: a call after
 * the NULL that ended a pass starts again at the main file and goes on in
 * each file from where its reading stopped.  Once every file is read to
 * its end, every call returns NULL.
 */
tarvel_entry *tarvel_getcfg(void);

/*
 * Close the open set: close every file, release the record and the section
 * name.  Texts handed out before are invalid afterwards.  Closing when no
 * set is open does nothing.
 */
void tarvel_closecfg(void);

#ifdef __cplusplus
}
#endif

#endif /* TARVEL_H */

/* SPDX-FileCopyrightText: 2026 The libtarvel authors */
/* SPDX-License-Identifier: MIT */
/*
 * tarvel.h - read configuration files: comments, blank lines, [section]
 * headers and key/value entries with optional quoting.
 *
 * The library has one reader per process.  A host opens a set of files
 * (one file, or a main file with its drop-in files), reads its entries with
 * tarvel_getcfg(), and closes the set with tarvel_closecfg():
 *
 *     #include <errno.h>
 *
 *     if (tarvel_opencfg("/etc/foo.conf")) {
 *         tarvel_entry *e;
 *         for (;;) {
 *             errno = 0;
 *             e = tarvel_getcfg();
 *             if (e) {
 *                 use(e->section, e->key, e->value);
 *                 continue;
 *             }
 *             if (errno != EBADMSG)
 *                 break;
 *         }
 *         tarvel_closecfg();
 *     }
 *
 * A NULL from tarvel_getcfg() ends one pass over the set.  A pass also ends
 * early where a file holds a section header without "]", and the entries
 * behind it come in the next pass; errno tells the two apart (EBADMSG), so
 * the loop above reads on until every entry is handed out.  A loop that
 * stops at the first NULL, or at the first pass that yields nothing, may
 * leave entries unread: an empty pass does not prove the set exhausted.
 *
 * errno: every call that fails says why in errno, as documented at each
 * function.
 *
 * Threads: all reader state is process-wide and unguarded.  Only one thread
 * at a time may call into the library, and only one set is open at a time.
 *
 * Ownership: every text and record handed out belongs to the library.  The
 * host reads them, never changes or frees them, and must not use them after
 * its next call of tarvel_getcfg() or tarvel_closecfg().
 *
 * Resources: each file of an open set holds one descriptor (opened
 * close-on-exec) and one read buffer until the close; there are no stdio
 * streams.  The main file's buffer is the library's own 16 KiB (static
 * storage, of which only the pages the file's bytes reach are touched), so
 * a set of one file allocates nothing; a drop-in's (always a regular
 * file) is allocated, of its size and one byte more between 512 bytes and
 * 16 KiB, and a set of more files adds its file table.  The record handed out is the library's own, and reading
 * allocates nothing.
 *
 * System calls: a small main file costs four, openat(), the read() that
 * takes it, the read() that gives 0 and close() at tarvel_closecfg(); a
 * small drop-in five, fstat() of its descriptor besides; a file larger
 * than its buffer one read() more per buffer.  A drop-in set adds the listing's own (opendir(), which reads
 * the directory in large blocks, and closedir()) and, for a matching name
 * whose type the listing does not give, one fstatat().
 *
 * fork(): a child process that inherits an open set may end, with or
 * without exit(), and may close its copy with tarvel_closecfg(); the
 * parent's reading is not disturbed by either.  The child must not read
 * from the inherited set: its descriptors share their file offsets with
 * the parent's, so reading in one process would move the other's place.
 * exec() closes the descriptors.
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
 * its file type is not checked, so a FIFO or a device is read like a file).
 * path is not changed or kept.
 *
 * Returns 1 when the set is open, errno left as it was.  Returns 0 when it
 * is not, with errno:
 *     EBUSY    a set is already open (that set is left exactly as it was
 *              and goes on reading where it stood)
 *     EINVAL   path is NULL
 *     other    the error of opening the file (ENOENT, EACCES, EMFILE, ...)
 * On 0 with no set open before, the reader stays closed and holds nothing.
 * Prints nothing.
 *
 * The open waits as open() does: for a FIFO until a writer opens it, for
 * a file under another process's lease (F_SETLEASE) until the holder gives
 * the lease up.  A signal that interrupts either wait (its handler set
 * without SA_RESTART) makes it return 0 with errno EINTR, whereas a read
 * interrupted by a signal is tried again, so no signal cuts a read short.
 * A file system may fail the open with EAGAIN (a FUSE back end that is
 * away): the call returns 0 with it at once.  A file that never ends is
 * read for ever: with /dev/zero as the file, tarvel_getcfg() never returns
 * (it reads blank pieces without end).
 */
int tarvel_opencfg(const char *path);

/*
 * Open a set made of the main file at path followed by its drop-in files.
 *
 * The drop-in prefix is the base name of path (the text after its last
 * "/") up to the first ".conf" in it, followed by "_": for /etc/foo.conf
 * it is foo_, for /etc/foo.conf.d also foo_ (a file of that name; no
 * directory is ever read for drop-ins), for m.config m_.  Every
 * regular file (not a symbolic link, directory, FIFO or device) in the
 * main file's directory whose name begins with the prefix joins the set,
 * in the order in which the directory listing returns the names; the
 * listing is not sorted.  A path without "/" lists the current directory;
 * "/foo.conf" lists the root directory.
 *
 * Names that end in the copies editors and package managers leave beside
 * a configuration file are passed over, as they are not the configuration:
 * "~" (an editor's backup), ".apk-new", "-opkg", ".dpkg-old", ".dpkg-new",
 * ".dpkg-dist", ".dpkg-tmp", ".ucf-old", ".ucf-new", ".ucf-dist",
 * ".rpmnew", ".rpmsave" and ".rpmorig".  Every other name with the prefix
 * joins: foo_local.conf.bak and foo_local.conf.orig do.
 *
 * Returns 1 when the set is open, errno left as it was.  Returns 0
 * otherwise, with errno:
 *     EBUSY    a set is already open (it is left untouched)
 *     EINVAL   path is NULL, or its base name holds no ".conf"
 *     ENOMEM   memory runs out: for a read buffer, the file table, the
 *              directory's name or its listing
 *     other    the error of opening the main file or a matching regular
 *              file (ENOENT, EACCES, EMFILE, ...: each file of a set holds
 *              one descriptor until the close; EINTR and EAGAIN as below),
 *              of the status of a matching name where it is asked for
 *              (EACCES, EIO, ENOMEM, ...), or of listing the directory, at
 *              its start or part way (EACCES, ENOENT, EIO, ...)
 * The type of a matching name is the one the directory listing gives
 * (d_type), where the C library and the file system give it; where they
 * do not (DT_UNKNOWN), it is the one fstatat() gives, without following a
 * symbolic link.  A name of another type than a regular file is not
 * opened.  Whichever gave the type, the opened descriptor's own (fstat())
 * decides: a matching name that is not a regular file, or that is removed
 * or replaced by something other than a regular file between the listing
 * and its open, is passed over; a regular file renamed over the name in
 * that time (as a tool that writes a new version and renames it into
 * place does) joins the set in its place.  A drop-in is opened without
 * waiting (O_NONBLOCK) and without following a symbolic link, so that a
 * FIFO swapped in cannot hold the call up, and is read as a main file is:
 * the flag stays on its descriptor, which a read of a regular file
 * ignores on most file systems, and where a read answers EAGAIN for it
 * (FUSE passes the flag on to its back end) it is cleared and the read
 * tried again, once.
 *
 * A drop-in under another process's lease (F_SETLEASE) joins the set as a
 * main file does: when the open without waiting meets the lease, the name
 * is checked again (fstatat()) and, still a regular file, opened once
 * more, without following a symbolic link, waiting as the open of a main
 * file does until the holder gives the lease up; anything else found then
 * is passed over as above.  That open fails the call as a main file's
 * open would: EINTR when a signal whose handler does not restart calls
 * interrupts the wait, EAGAIN from a file system whose open answers so (a
 * FUSE back end that is away), and no open is tried again.  The one window
 * left: a FIFO swapped in for the name between that second check and that
 * open makes the call wait for a writer of the FIFO, as a FIFO given as
 * the main file does (the open that waits for a lease holder is the one
 * that waits for a FIFO's writer: no POSIX call waits for the one alone).
 *
 * Every failure after the main file was opened closes the whole set again:
 * the reader is then closed and holds nothing.  Prints nothing.
 */
int tarvel_opendyncfg(const char *path);

/*
 * Return the next entry of the open set: the entries of the main file in
 * file order, then those of each drop-in in turn.
 *
 * Returns a pointer to the reader's one record, the same address for every
 * entry of a set, valid until the next call of tarvel_getcfg() or
 * tarvel_closecfg().
 *
 * Returns NULL when a pass over the set ends, with errno:
 *     EBADMSG  some file of the set was left at a section header without
 *              "]" in this pass (which may span many calls): the entries
 *              behind it come in the next pass, so read on
 *     other    a read failed (EIO, or EISDIR for a directory given as the
 *              file; EAGAIN from a drop-in's read that answers so with
 *              O_NONBLOCK cleared too, or the error of fcntl() that could
 *              not clear it, ...): that file is ended, as at its end; when the
 *              same pass also gives EBADMSG, the read's error comes on the
 *              NULL of a later pass, so that the loop below sees both
 *     as it was  a plain end of the pass
 * Returns NULL with errno as it was when no set is open.  No read fails
 * for memory: the record is the library's own.  Read the set with the loop shown at the top of this header, which
 * clears errno before each call: without it, an empty pass does not prove
 * that the set is exhausted.
 *
 * A section header without "]" writes
 *     Syntax error: Line N. No matching ] for section entry
 * to the standard error stream, and the reader goes on with the next file
 * of the set.  N counts the reads from that file, each of at most 510
 * bytes: a line of up to 509 bytes and its newline are one read, a longer
 * line is read in pieces of 510 bytes, each parsed as a line of its own (a
 * 600-byte line counts 2).  A call after the NULL that ended a pass starts
 * again at the main file and goes on in each file from where its reading
 * stopped.
 *
 * The end of a file: every file ends at the read() that gives 0, as a
 * loop of read() until 0 ends, whatever the size of its status said (a
 * FUSE, network or virtual file system may report a size that is not the
 * content's, and the files of /proc report 0): the host gets every byte
 * that such a loop gives.  Bytes appended to a file before that read come
 * too.  A file read to its end stays at its end, even if it grows.
 * Once every file is read to its end, every call returns NULL.
 */
tarvel_entry *tarvel_getcfg(void);

/*
 * Close the open set: close every file, release the buffers and the file
 * table, and forget the record and the current section.  Texts handed out before are
 * invalid afterwards.
 * Closing when no set is open does nothing.
 */
void tarvel_closecfg(void);

#ifdef __cplusplus
}
#endif

#endif /* TARVEL_H */

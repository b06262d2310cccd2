#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
"""Compare what a host sees of two builds of the library, byte for byte.

    bench/differential.py --host PROGRAM --old LIBDIR --new LIBDIR
                          [--run TEMPLATE] [--cases N] [--seed S]
                          [--corpus DIR] [--work DIR]

Generates random files and drop-in sets (NUL and CR bytes, lines of 508 to
1021 bytes around the piece limit, quotes and escapes, broken headers,
files without a last newline), adds every file of the fuzz corpus, and runs
tarvel-passes (bench/passes.c: the open, three passes, the close) on each
with the library of LIBDIR old and of LIBDIR new.  Standard output,
standard error and the exit status must be the same.  TEMPLATE runs the
program with a library directory ({lib}), e.g. for qemu-user:
"qemu-mipsel -L /usr/mipsel-linux-gnu -E LD_LIBRARY_PATH={lib}:/usr/mipsel-linux-gnu/lib";
the default is "env LD_LIBRARY_PATH={lib}".  Prints the counts; exits 1 on
the first difference, leaving its case in the work directory.
"""
import argparse
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile

WORDS = [b"alpha", b"bravo", b"path", b"/var/lib/x", b"C:\\dir", b"yes", b"42", b"on", b"a b", b"]", b"[", b"#"]


def word(rng):
    return rng.choice(WORDS)


def long_text(rng):
    """A run of 508 to 1021 bytes without a newline: around the piece limit."""
    size = rng.randint(508, 1021)
    parts = []
    while sum(map(len, parts)) < size:
        parts.append(rng.choice([word(rng), b" ", b"=", b"\"", b"\\\"", b"\t", b"x" * rng.randint(1, 40)]))
    return b"".join(parts)[:size]


def key(rng):
    k = rng.choice([b"k", b"name", b"a.b", b"key_" + str(rng.randint(0, 99)).encode(), b"q\"k", b"b\\\"k", b"#k", b"[k"])
    return k


def value(rng):
    kind = rng.randint(0, 9)
    if kind == 0:
        return b""
    if kind <= 3:
        return b" ".join(word(rng) for _ in range(rng.randint(1, 4)))
    if kind <= 5:
        return b"\"" + b" ".join(word(rng) for _ in range(rng.randint(0, 3))) + b"\""
    if kind == 6:
        return b"\"say \\\"" + word(rng) + b"\\\" to\"" + rng.choice([b"", b" ", b"\\"])
    if kind == 7:
        return rng.choice([b"\"", b"\" ", b"\"\"", b"\\\"", b"a\\\"", b"\\\\\"x\"", b"x\\\"\""])
    if kind == 8:
        return long_text(rng)
    return bytes(rng.randint(1, 255) for _ in range(rng.randint(1, 12)))


def separator(rng):
    return rng.choice([b"=", b" = ", b" ", b"\t=\t", b"  ", b"==", b" = = ", b"\v=\f", b"=\r"])


def line(rng):
    kind = rng.randint(0, 19)
    if kind == 0:
        body = b"# " + word(rng)
    elif kind == 1:
        body = rng.choice([b"", b"   ", b"\t", b"\r"])
    elif kind == 2:
        body = b"[" + word(rng) + b"]" + rng.choice([b"", b" trailing", b"]"])
    elif kind == 3:
        body = b"[" + word(rng)  # broken header
    elif kind == 4:
        body = long_text(rng)
    elif kind == 5:
        body = rng.choice([b"", b"  ", b"\t"]) + key(rng)
    else:
        body = rng.choice([b"", b" ", b"\t"]) + key(rng) + separator(rng) + value(rng) + rng.choice([b"", b" ", b"\t", b"\r"])
    if rng.randint(0, 24) == 0:
        at = rng.randint(0, len(body))
        body = body[:at] + b"\0" + body[at:]
    return body + rng.choice([b"\n"] * 12 + [b"\r\n"])


def content(rng):
    lines = [line(rng) for _ in range(rng.choice([0, 1, 2, 5, 20, 60, 200]))]
    data = b"".join(lines)
    if data and rng.randint(0, 3) == 0:
        data = data[:-1]  # no last newline
    return data


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def make_case(rng, directory):
    """One case in directory; returns (mode, path)."""
    if rng.randint(0, 2) == 0:
        path = os.path.join(directory, "one.conf")
        write(path, content(rng))
        return "file", path
    main = os.path.join(directory, "m.conf")
    write(main, content(rng))
    for i in range(rng.randint(0, 12)):
        write(os.path.join(directory, "m_%d.conf" % i), content(rng))
    if rng.randint(0, 1):
        write(os.path.join(directory, "other.conf"), content(rng))
    return "set", main


def run(template, lib, host, mode, path):
    command = shlex.split(template.replace("{lib}", lib)) + [host, mode, path]
    done = subprocess.run(command, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--old", required=True)
    parser.add_argument("--new", required=True)
    parser.add_argument("--run", default="env LD_LIBRARY_PATH={lib}")
    parser.add_argument("--cases", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=19)
    parser.add_argument("--corpus")
    parser.add_argument("--work")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="tarvel-differential-")
    os.makedirs(work, exist_ok=True)
    rng = random.Random(args.seed)
    cases = []
    for n in range(args.cases):
        cases.append(("random", n))
    corpus = sorted(os.listdir(args.corpus)) if args.corpus else []
    for name in corpus:
        cases.append(("corpus", name))
    counts = {"file": 0, "set": 0, "corpus": 0, "entries": 0, "stderr_lines": 0}
    for origin, n in cases:
        directory = os.path.join(work, "case")
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)
        if origin == "random":
            mode, path = make_case(rng, directory)
            counts[mode] += 1
        else:
            mode, path = "file", os.path.join(directory, "corpus.conf")
            shutil.copyfile(os.path.join(args.corpus, n), path)
            counts["corpus"] += 1
        old = run(args.run, args.old, args.host, mode, path)
        new = run(args.run, args.new, args.host, mode, path)
        if old != new:
            for label, a, b in (("exit status", old[0], new[0]), ("stdout", old[1], new[1]), ("stderr", old[2], new[2])):
                if a != b:
                    print("DIFFERENT %s in case %s %s (%s %s)" % (label, origin, n, mode, path))
                    if label != "exit status":
                        a_lines, b_lines = a.splitlines(), b.splitlines()
                        for i, (x, y) in enumerate(zip(a_lines, b_lines)):
                            if x != y:
                                print("  line %d\n  old: %r\n  new: %r" % (i + 1, x, y))
                                break
                        else:
                            print("  old %d lines, new %d lines" % (len(a_lines), len(b_lines)))
            sys.exit(1)
        counts["entries"] += old[1].count(b"\nentry")
        counts["stderr_lines"] += old[2].count(b"\n")
    shutil.rmtree(os.path.join(work, "case"), ignore_errors=True)
    print("no difference: %d single files, %d drop-in sets, %d corpus files; %d entries and %d lines of standard error compared"
          % (counts["file"], counts["set"], counts["corpus"], counts["entries"], counts["stderr_lines"]))


if __name__ == "__main__":
    main()

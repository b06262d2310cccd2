#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Differential run: what a host sees of random files and drop-in sets and
# of the fuzz corpus (bench/differential.py), with the library of another
# revision (default main) and with the working tree's, on x86_64 and under
# qemu-mipsel with glibc and with musl.
#
#   bench/differential.sh [--cases N] [--ref REV] [--type BUILD_TYPE] [ARCH...]
#
# ARCH: x86_64, mipsel, musl-mipsel (default all three), mips (big-endian),
# x86_64-portable (x86_64 with the word scan of MIPS, TARVEL_PORTABLE_SCAN).  The reference
# is built from `git archive REV` in build/differential, never from a
# checkout.  Exits 1 at the first difference.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cases=2000
ref=main
type=RelWithDebInfo
while [ $# -gt 0 ]; do
    case $1 in
        --cases) cases=$2; shift 2 ;;
        --ref) ref=$2; shift 2 ;;
        --type) type=$2; shift 2 ;;
        *) break ;;
    esac
done
arches=("$@")
[ ${#arches[@]} -eq 0 ] && arches=(x86_64 mipsel musl-mipsel)
work=$root/build/differential
mkdir -p "$work"
rm -rf "$work/ref-src"
mkdir -p "$work/ref-src"
git -C "$root" archive "$ref" | tar -x -C "$work/ref-src"
echo "reference: $ref ($(git -C "$root" rev-parse --short "$ref")), new: the working tree" \
     "($(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- src include || echo ', changed')), $type"

# library SOURCE BUILD ARCH: build libtarvel.so of SOURCE for ARCH.
library() {
    local source=$1 dir=$2 arch=$3 toolchain=()
    case $arch in
        mipsel) toolchain=(--toolchain "$source/cmake/mipsel-linux-gnu.cmake") ;;
        musl-mipsel) toolchain=(--toolchain "$source/cmake/musl-mipsel.cmake") ;;
        mips) toolchain=(--toolchain "$source/cmake/cross.cmake" -DTARVEL_CROSS_TRIPLET=mips-linux-gnu) ;;
        x86_64-portable) toolchain=(-DTARVEL_PORTABLE_SCAN=ON) ;;
    esac
    cmake --no-warn-unused-cli -S "$source" -B "$dir" "${toolchain[@]}" -DCMAKE_BUILD_TYPE="$type" \
          -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_FUZZ=OFF >/dev/null
    cmake --build "$dir" --target tarvel -j"$(nproc)" >/dev/null
}

for arch in "${arches[@]}"; do
    case $arch in
        x86_64|x86_64-portable) cc=(cc); run="env LD_LIBRARY_PATH={lib}" ;;
        mipsel) cc=(mipsel-linux-gnu-gcc)
                run="qemu-mipsel -L /usr/mipsel-linux-gnu -E LD_LIBRARY_PATH={lib}:/usr/mipsel-linux-gnu/lib" ;;
        musl-mipsel) cc=(/usr/bin/mipsel-linux-musl-gcc)
                     run="qemu-mipsel -L / -E LD_LIBRARY_PATH={lib}:/lib/mipsel-linux-musl" ;;
        mips) cc=(mips-linux-gnu-gcc)
              run="qemu-mips -L /usr/mips-linux-gnu -E LD_LIBRARY_PATH={lib}:/usr/mips-linux-gnu/lib" ;;
        *) echo "differential.sh: unknown architecture $arch" >&2; exit 2 ;;
    esac
    library "$work/ref-src" "$work/ref-$arch" "$arch"
    library "$root" "$work/new-$arch" "$arch"
    "${cc[@]}" -O1 -Wall -Wextra -I"$root/include" -o "$work/passes-$arch" "$root/bench/passes.c" \
               -L"$work/new-$arch" -ltarvel
    echo "== $arch"
    python3 "$root/bench/differential.py" --host "$work/passes-$arch" --old "$work/ref-$arch" \
            --new "$work/new-$arch" --run "$run" --cases "$cases" --corpus "$root/fuzz/corpus/file" \
            --work "$work/cases-$arch"
done

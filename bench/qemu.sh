#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Instructions per input byte of every reader on every input on 32-bit
# little-endian MIPS, counted under qemu-mipsel by the plugin
# bench/qemu_count.c, with the system calls of each measurement: the same
# inputs and readers as bench/callgrind.sh (GKeyFile is not built for the
# target), in four builds:
#   glibc, musl   the presets mipsel and musl-mipsel (RelWithDebInfo);
#   openwrt       as OpenWrt builds a package for a 24Kc board: musl,
#                 Release with -DNDEBUG alone, and its target flags
#                 (openwrt_flags below);
#   buildroot     as Buildroot does with its defaults: glibc, Release with
#                 -DNDEBUG alone, -O2.
# The firmware builds compile tarvel-count, and so the fgets floor, which
# is its loop, with the same flags; libinih is in every build the static
# libinih.a of Debian's mipsel package (built by Debian with -O2, MIPS32
# code): no source of it is at hand to build it with other flags.
#
#   bench/qemu.sh [--short] [--build DIR] [--library DIR] [--functions INPUT] [OUTDIR]
#
# Builds the host benchmark (for the inputs), the plugin with the host's
# compiler, and tarvel-count for each build, the presets' with libinih from
# Debian's mipsel packages, downloaded with apt-get download and unpacked
# into the build tree (nothing is installed; without them libinih is left
# out).  Writes OUTDIR/qemu-mipsel-BUILD.tsv for each build (default
# docs/perf) and prints them; then OUTDIR/qemu-mipsel-first.tsv: the small
# inputs, each read by libtarvel, the fgets loop and libinih as the first
# file of a process of its own (tarvel-count --first; LD_BIND_NOW=1, so
# that glibc's loader resolves the calls before the measurement, as
# musl's does), with the names of the system calls made.
#   --library DIR      count with the mipsel libtarvel.so of DIR/BUILD
#                      instead of the one built here (the same interface:
#                      for comparing with another version)
#   --functions INPUT  instead, count INPUT by function with the static
#                      tarvel-count of each C library, and print the
#                      largest functions of every reader (the static program
#                      links the library built here: not with --library)
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
library=""
functions=""
args=()
while [ $# -gt 0 ]; do
    case $1 in
        --library) library=$(cd "$2" && pwd); shift 2 ;;
        --functions) functions=$2; shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done
if [ -n "$library" ] && [ -n "$functions" ]; then
    echo "qemu.sh: --functions counts the static program, which links the library built here: no --library" >&2
    exit 2
fi
parse_options "${args[@]+"${args[@]}"}"
set -- "${rest[@]+"${rest[@]}"}"
out=${1:-$root/docs/perf}
mkdir -p "$out"
build_bench

work=$build/qemu
mkdir -p "$work"
inputs=$build/bench/inputs
"$build/bench/tarvel-bench" "${short[@]+"${short[@]}"}" --manifest "$work/manifest" --dir "$inputs"
${CC:-cc} -O2 -Wall -Wextra -shared -fPIC -fvisibility=hidden -o "$work/libqemu_count.so" "$root/bench/qemu_count.c"

peers=$work/peers
if [ ! -e "$peers/usr/include/ini.h" ]; then
    rm -rf "$peers" "$work/debs"
    mkdir -p "$work/debs"
    if (cd "$work/debs" && apt-get download libinih1:mipsel libinih-dev:mipsel >/dev/null 2>&1); then
        for deb in "$work"/debs/*.deb; do dpkg -x "$deb" "$peers"; done
    else
        echo "qemu.sh: Debian's mipsel libinih packages could not be downloaded; libinih is left out" >&2
    fi
fi
inih_root=""
[ -e "$peers/usr/include/ini.h" ] && inih_root=$peers

# OpenWrt's target flags for the ramips/mt7621 and ath79 boards (24Kc) with
# its defaults (CONFIG_TARGET_OPTIMIZATION, MIPS16 on, the regular stack
# protector, _FORTIFY_SOURCE=1 of its musl).
openwrt_flags="-Os -pipe -mips32r2 -mtune=24kc -mips16 -minterlink-mips16 -fstack-protector -D_FORTIFY_SOURCE=1"
# The cmake options of each build beyond its preset.
firmware=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG
          -DTARVEL_DPKG_BUILDFLAGS=OFF -DTARVEL_WERROR=OFF)
declare -A options=(
    [glibc]="-DCMAKE_BUILD_TYPE=RelWithDebInfo"
    [musl]="-DCMAKE_BUILD_TYPE=RelWithDebInfo"
)
declare -A flags=([openwrt]=$openwrt_flags [buildroot]="-O2")
declare -A describe=(
    [glibc]="build type RelWithDebInfo"
    [musl]="build type RelWithDebInfo"
    [openwrt]="OpenWrt's flags: Release with -DNDEBUG, $openwrt_flags"
    [buildroot]="Buildroot's flags: Release with -DNDEBUG, -O2"
)

# build BUILD PRESET: build tarvel-count for one build.
build_count() {
    local name=$1 preset=$2 args=()
    if [ -n "${flags[$name]:-}" ]; then
        args=("${firmware[@]}" -DCMAKE_C_FLAGS="${flags[$name]}" -DCMAKE_CXX_FLAGS="${flags[$name]}")
    else
        read -ra args <<< "${options[$name]}"
    fi
    args+=(-DTARVEL_BENCH_INIH_ROOT="$inih_root")
    cmake --preset "$preset" -S "$root" -B "$work/$name" "${args[@]}" \
          -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_FUZZ=OFF -DTARVEL_BUILD_BENCH=ON -DTARVEL_BUILD_STATIC=ON >/dev/null
    cmake --build "$work/$name" --target tarvel-count tarvel-count-static -j"$(nproc)" >/dev/null
}

# run BUILD ROOT LIBRARY_PATH PROGRAM MANIFEST COUNTS TSV [PLUGIN OPTIONS]
run_count() {
    local libc=$1 qroot=$2 libpath=$3 program=$4 manifest=$5 counts=$6 tsv=$7 options=${8:-}
    local lib=$work/$libc
    [ -n "$library" ] && lib=$library/$libc
    qemu-mipsel -L "$qroot" -E LD_LIBRARY_PATH="$lib:$libpath" \
        -plugin "$work/libqemu_count.so,out=$counts$options" \
        "$program" "$inputs" "$manifest" "$tsv"
}

libcs="glibc musl openwrt buildroot"
declare -A preset=([glibc]=mipsel [musl]=musl-mipsel [openwrt]=musl-mipsel [buildroot]=mipsel)
declare -A qroot=([glibc]=/usr/mipsel-linux-gnu [musl]=/ [openwrt]=/ [buildroot]=/usr/mipsel-linux-gnu)
declare -A libpath=([glibc]=/usr/mipsel-linux-gnu/lib [musl]=/lib/mipsel-linux-musl
                    [openwrt]=/lib/mipsel-linux-musl [buildroot]=/usr/mipsel-linux-gnu/lib)
for libc in $libcs; do
    build_count "$libc" "${preset[$libc]}"
done

if [ -n "$functions" ]; then
    grep -P "^\Q$functions\E\t" "$work/manifest" > "$work/functions.manifest" ||
        { echo "qemu.sh: no input $functions" >&2; exit 2; }
    for libc in $libcs; do
        run_count "$libc" "${qroot[$libc]}" "${libpath[$libc]}" "$work/$libc/bench/tarvel-count-static" \
                  "$work/functions.manifest" "$work/$libc.functions" "$work/$libc.functions.tsv" ,functions=on
        echo "== $functions, mipsel $libc, static: instructions by function (largest ten of each reader)"
        awk -F'\t' 'NR == FNR { reader[NR] = $3; next }
                    /^[0-9]/ { n++; printf "%s: %d instructions\n", reader[n], $1; next }
                    /^  / { print | "sort -k1,1nr | head -10"; next }
                    /^$/ { close("sort -k1,1nr | head -10") }' "$work/$libc.functions.tsv" "$work/$libc.functions"
    done
    exit 0
fi

for libc in $libcs; do
    run_count "$libc" "${qroot[$libc]}" "${libpath[$libc]}" "$work/$libc/bench/tarvel-count" \
              "$work/manifest" "$work/$libc.counts" "$work/$libc.runs.tsv"
    if [ "$(wc -l < "$work/$libc.counts")" -ne "$(wc -l < "$work/$libc.runs.tsv")" ]; then
        echo "qemu.sh: $libc: the plugin counted another number of measurements than were made" >&2
        exit 1
    fi
    table=$out/qemu-mipsel-$libc.tsv
    {
        echo "# instructions counted under $(qemu-mipsel --version | head -1) with bench/qemu_count.c"
        inih="not built"
        [ -n "$inih_root" ] && inih="static libinih.a of the Debian package libinih-dev:mipsel"
        echo "# mipsel $libc, $(mipsel-linux-gnu-gcc --version | head -1), ${describe[$libc]};" \
             "libinih: $inih"
        [ -n "$library" ] && echo "# libtarvel.so from $library/$libc"
        paste "$work/$libc.runs.tsv" "$work/$libc.counts" | awk -F'\t' -v OFS='\t' '
            { input[NR] = $1; kind[NR] = $2; reader[NR] = $3; bytes[NR] = $4; entries[NR] = $5; n[NR] = $7
              calls[NR] = $8
              if ($3 == "fgets-511") floor[$1] = $7 }
            END {
                print "input", "kind", "bytes", "reader", "entries", "instructions", "per_byte", "ratio_to_fgets",
                      "syscalls"
                for (r = 1; r <= NR; r++)
                    printf "%s\t%s\t%.0f\t%s\t%.0f\t%.0f\t%.3f\t%.3f\t%d\n", input[r], kind[r], bytes[r], reader[r],
                           entries[r], n[r], n[r] / bytes[r], n[r] / floor[input[r]], calls[r]
            }'
    } > "$table"
    echo "== mipsel $libc"
    grep -v '^#' "$table" | awk -F'\t' '{ printf "%-18s %-14s %10s %-22s %9s %12s %9s %8s %8s\n", $1, $2, $3, $4, $5, $6, $7, $8, $9 }'
    echo "written to $table"
done

# The first file of a process: one process per build, input and reader.
# The system calls by name, from the numbers of the o32 ABI's header.
unistd=/usr/mipsel-linux-gnu/include/asm/unistd_o32.h
first=$out/qemu-mipsel-first.tsv
first_readers="libtarvel fgets-511"
[ -n "$inih_root" ] && first_readers="$first_readers libinih"
{
    echo "# instructions and system calls of each reader on a small file, the first file of a fresh process"
    echo "# (tarvel-count --first under $(qemu-mipsel --version | head -1) with bench/qemu_count.c, LD_BIND_NOW=1)"
    [ -n "$library" ] && echo "# libtarvel.so from $library/BUILD"
    printf 'build\tinput\tbytes\treader\tentries\tinstructions\tsyscalls\tcalls\n'
    for libc in $libcs; do
        lib=$work/$libc
        [ -n "$library" ] && lib=$library/$libc
        for input in mixed-170 mixed-1K mixed-4K; do
            bytes=$(awk -F'\t' -v i="$input" '$1 == i { print $3 }' "$work/manifest")
            expected=$(awk -F'\t' -v i="$input" '$1 == i { print $4 }' "$work/manifest")
            for reader in $first_readers; do
                got=$(qemu-mipsel -L "${qroot[$libc]}" -E LD_BIND_NOW=1 -E LD_LIBRARY_PATH="$lib:${libpath[$libc]}" \
                          -plugin "$work/libqemu_count.so,out=$work/first.counts,calls=on" \
                          "$work/$libc/bench/tarvel-count" --first "$reader" "$inputs/$input.conf")
                if [ "$reader" = libtarvel ] && [ "${got%%$'\t'*}" != "$expected" ]; then
                    echo "qemu.sh: $libc: libtarvel gave ${got%%$'\t'*} entries of $input as the first file, not $expected" >&2
                    exit 1
                fi
                awk -F'\t' -v OFS='\t' -v build="$libc" -v input="$input" -v bytes="$bytes" -v reader="$reader" \
                    -v entries="${got%%$'\t'*}" '
                    FNR == NR { if ($0 ~ /^#define __NR_[a-z0-9_]+ \(__NR_Linux \+ [0-9]+\)$/) {
                                    n = $0; sub(/.*\+ /, "", n); sub(/\).*/, "", n)
                                    split($0, word, " "); name = word[2]; sub(/^__NR_/, "", name)
                                    names[4000 + n] = name }
                                next }
                    { k = split($3, number, ","); calls = ""
                      for (c = 1; c <= k; c++)
                          calls = calls (c > 1 ? "," : "") (number[c] in names ? names[number[c]] : number[c])
                      print build, input, bytes, reader, entries, $1, $2, calls }' "$unistd" "$work/first.counts"
            done
        done
    done
} > "$first"
echo "== mipsel, the first file of a process"
grep -v '^#' "$first" | column -t -s $'\t'
echo "written to $first"

#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Print the benchmark figures as the Markdown tables of docs/performance.md.
#
#   bench/report.sh [TIMING.tsv [CALLGRIND.tsv [QEMU_DIR]]]
#
# Defaults: docs/perf/timing.tsv, docs/perf/callgrind.tsv and docs/perf,
# which holds qemu-mipsel-BUILD.tsv of bench/qemu.sh for the builds glibc,
# musl, openwrt and buildroot (mipsel instructions per byte and system
# calls, each left out when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
timing=${1:-$root/docs/perf/timing.tsv}
callgrind=${2:-$root/docs/perf/callgrind.tsv}
qemu_dir=${3:-$root/docs/perf}
readers="libtarvel fgets-511 read+memchr libinih GKeyFile"

# Reads a TSV into value[input, reader, column] and the inputs in order.
read_tsv='
    /^#/ { next }
    $1 == "input" { for (i = 1; i <= NF; i++) col[$i] = i; next }
    {
        input = $col["input"]; reader = $col["reader"]
        if (!(input in seen)) { seen[input] = 1; order[++inputs] = input; bytes[input] = $col["bytes"] }
        for (name in col) value[input, reader, name] = $col[name]
    }
    function size(n) {
        if (n >= 1048576) return sprintf("%.1f MiB", n / 1048576)
        if (n >= 1024) return sprintf("%.1f KiB", n / 1024)
        return n " B"
    }'

# Instructions per byte of READERS in TSV as a table, in brackets times
# the fgets floor.
per_byte_table() {
    awk -F'\t' -v readers="$2" "$read_tsv"'
        END {
            n = split(readers, r, " ")
            line = "| input | bytes |"; rule = "|---|---:|"
            for (i = 1; i <= n; i++) { line = line " " r[i] " |"; rule = rule "---:|" }
            print line " libinih ÷ libtarvel |"; print rule "---:|"
            for (k = 1; k <= inputs; k++) {
                in_ = order[k]; floor = value[in_, "fgets-511", "instructions"]
                line = "| " in_ " | " bytes[in_] " |"
                for (i = 1; i <= n; i++)
                    if ((in_, r[i], "instructions") in value)
                        line = line sprintf(" %.2f (%.2f) |", value[in_, r[i], "per_byte"],
                                            value[in_, r[i], "instructions"] / floor)
                    else
                        line = line " not built |"
                if ((in_, "libinih", "instructions") in value)
                    line = line sprintf(" %.2f |", value[in_, "libinih", "instructions"] / value[in_, "libtarvel", "instructions"])
                else
                    line = line " |"
                print line
            }
        }' "$1"
}
echo "Instructions per input byte (callgrind; in brackets: times the fgets floor):"
echo
per_byte_table "$callgrind" "$readers"
# Drop-in sets are named drop-ins-N for a set of N files.
awk -F'\t' "$read_tsv"'
    END {
        for (k = 1; k <= inputs; k++) {
            in_ = order[k]
            if (in_ !~ /^drop-ins-[0-9]+$/) continue
            files = substr(in_, 10)
            printf "\n%s, instructions per file: libtarvel %.0f, fgets-511 %.0f.\n", in_,
                   value[in_, "libtarvel", "instructions"] / files, value[in_, "fgets-511", "instructions"] / files
        }
    }' "$callgrind"
if grep -q 'fgets-511-names-given' "$callgrind"; then
    awk -F'\t' "$read_tsv"'
        END {
            for (k = 1; k <= inputs; k++) {
                in_ = order[k]
                if ((in_, "fgets-511-names-given", "per_byte") in value)
                    printf "\n%s, the fgets loop given the names instead of listing them: %.2f instructions per byte; libtarvel is %.2f times that.\n",
                           in_, value[in_, "fgets-511-names-given", "per_byte"],
                           value[in_, "libtarvel", "instructions"] / value[in_, "fgets-511-names-given", "instructions"]
            }
        }' "$callgrind"
fi

declare -A build_name=([glibc]="glibc" [musl]="musl" [openwrt]="OpenWrt's flags (musl, -Os -mips16)"
                       [buildroot]="Buildroot's flags (glibc, -O2)")
for libc in glibc musl openwrt buildroot; do
    qemu=$qemu_dir/qemu-mipsel-$libc.tsv
    [ -e "$qemu" ] || continue
    echo
    echo "mipsel, ${build_name[$libc]}: instructions per input byte (qemu-mipsel with bench/qemu_count.c; in brackets: times the fgets floor):"
    echo
    per_byte_table "$qemu" "libtarvel fgets-511 read+memchr libinih"
    awk -F'\t' "$read_tsv"'
        END {
            for (k = 1; k <= inputs; k++)
                if ((order[k], "fgets-511-names-given", "instructions") in value)
                    printf "\n%s, mipsel '"$libc"': the fgets loop given the names %.2f instructions per byte; libtarvel is %.2f times it.\n",
                           order[k], value[order[k], "fgets-511-names-given", "per_byte"],
                           value[order[k], "libtarvel", "instructions"] / value[order[k], "fgets-511-names-given", "instructions"]
        }' "$qemu"
done
if [ -e "$qemu_dir/qemu-mipsel-glibc.tsv" ] && [ -e "$qemu_dir/qemu-mipsel-musl.tsv" ]; then
    echo
    echo "libtarvel by architecture: instructions per byte (in brackets: times the fgets floor of the same C library):"
    echo
    echo "| input | x86_64 glibc | mipsel glibc | mipsel musl |"
    echo "|---|---:|---:|---:|"
    awk -F'\t' '
        /^#/ || $1 == "input" { next }
        $4 == "libtarvel" { n[FILENAME, $1] = $6; b[$1] = $3; if (!($1 in seen)) { seen[$1] = 1; order[++inputs] = $1 } }
        $4 == "fgets-511" { f[FILENAME, $1] = $6 }
        END {
            for (k = 1; k <= inputs; k++) {
                in_ = order[k]; line = "| " in_ " |"
                for (i = 1; i <= 3; i++) {
                    file = ARGV[i]
                    if (!((file, in_) in f)) break
                    line = line sprintf(" %.2f (%.2f) |", n[file, in_] / b[in_], n[file, in_] / f[file, in_])
                }
                if (i > 3) print line
            }
        }' "$callgrind" "$qemu_dir/qemu-mipsel-glibc.tsv" "$qemu_dir/qemu-mipsel-musl.tsv"
fi
# Small files: the whole open, read and close, in instructions and system
# calls, beside fopen/fgets/fclose and ini_parse of the same build.
small_inputs="mixed-170 mixed-1K mixed-4K drop-ins-6"
if ls "$qemu_dir"/qemu-mipsel-*.tsv >/dev/null 2>&1; then
    echo
    echo "Small files on mipsel, whole open + read + close: instructions (system calls); drop-ins-6 is a main file and 5 drop-ins of about 300 bytes:"
    echo
    echo "| build | input | bytes | libtarvel | fgets-511 | libinih | libtarvel ÷ fgets-511 |"
    echo "|---|---|---:|---:|---:|---:|---:|"
    for libc in glibc musl openwrt buildroot; do
        qemu=$qemu_dir/qemu-mipsel-$libc.tsv
        [ -e "$qemu" ] || continue
        awk -F'\t' -v build="${build_name[$libc]}" -v wanted="$small_inputs" "$read_tsv"'
            function cell(in_, r) {
                if (!((in_, r, "instructions") in value)) return "not built"
                return sprintf("%d (%d)", value[in_, r, "instructions"], value[in_, r, "syscalls"])
            }
            END {
                n = split(wanted, w, " ")
                for (i = 1; i <= n; i++) {
                    in_ = w[i]
                    if (!((in_, "libtarvel", "instructions") in value)) continue
                    printf "| %s | %s | %d | %s | %s | %s | %.2f |\n", build, in_, bytes[in_], cell(in_, "libtarvel"),
                           cell(in_, "fgets-511"), cell(in_, "libinih"),
                           value[in_, "libtarvel", "instructions"] / value[in_, "fgets-511", "instructions"]
                }
            }' "$qemu"
    done
fi
# The first file of a process: every call the reader makes, the first
# allocation of the process included.
first=$qemu_dir/qemu-mipsel-first.tsv
if [ -e "$first" ]; then
    echo
    echo "Small files on mipsel as the first file of a process (tarvel-count --first, a process each): instructions (system calls), and the system calls made:"
    echo
    echo "| build | input | bytes | libtarvel | fgets-511 | libinih | libtarvel ÷ fgets-511 | libtarvel's calls | fgets-511's calls |"
    echo "|---|---|---:|---:|---:|---:|---:|---|---|"
    awk -F'\t' '
        BEGIN { name["glibc"] = "glibc"; name["musl"] = "musl"; name["openwrt"] = "OpenWrt'\''s flags"
                name["buildroot"] = "Buildroot'\''s flags" }
        /^#/ || $1 == "build" { next }
        { key = $1 SUBSEP $2; if (!(key in seen)) { seen[key] = 1; order[++rows] = key; bytes[key] = $3 }
          n[key, $4] = $6; calls[key, $4] = $7; names[key, $4] = $8 }
        function cell(key, r) { return (key, r) in n ? sprintf("%d (%d)", n[key, r], calls[key, r]) : "not built" }
        function spaced(list) { gsub(/,/, ", ", list); return list }
        END {
            for (k = 1; k <= rows; k++) {
                key = order[k]; split(key, part, SUBSEP)
                printf "| %s | %s | %d | %s | %s | %s | %.2f | %s | %s |\n", name[part[1]], part[2], bytes[key],
                       cell(key, "libtarvel"), cell(key, "fgets-511"), cell(key, "libinih"),
                       n[key, "libtarvel"] / n[key, "fgets-511"], spaced(names[key, "libtarvel"]),
                       spaced(names[key, "fgets-511"])
            }
        }' "$first"
fi
echo
echo "Throughput in MB/s, best of interleaved rounds in one run (in brackets: time ÷ the fgets floor's time in the same round, median over the rounds):"
echo
awk -F'\t' -v readers="$readers" "$read_tsv"'
    END {
        n = split(readers, r, " ")
        line = "| input |"; rule = "|---|"
        for (i = 1; i <= n; i++) { line = line " " r[i] " |"; rule = rule "---:|" }
        print line; print rule
        for (k = 1; k <= inputs; k++) {
            in_ = order[k]; line = "| " in_ " |"
            for (i = 1; i <= n; i++)
                line = line sprintf(" %.0f (%.2f) |", value[in_, r[i], "MB_per_s"], value[in_, r[i], "ratio_to_fgets"])
            print line
        }
        for (k = 1; k <= inputs; k++) {
            in_ = order[k]
            if ((in_, "fgets-511-names-given", "ratio_to_fgets") in value)
                printf "\n%s, the fgets loop given the names instead of listing them: %.2f of the floor'\''s time; libtarvel takes %.2f times its time.\n",
                       in_, value[in_, "fgets-511-names-given", "ratio_to_fgets"],
                       value[in_, "libtarvel", "ratio_to_fgets"] / value[in_, "fgets-511-names-given", "ratio_to_fgets"]
        }
    }' "$timing"
echo
echo "Heap, counted in the benchmark process for one run (allocations made; per entry handed out; peak bytes above the start):"
echo
awk -F'\t' -v readers="$readers" "$read_tsv"'
    END {
        n = split(readers, r, " ")
        line = "| input |"; rule = "|---|"
        for (i = 1; i <= n; i++) { line = line " " r[i] " |"; rule = rule "---:|" }
        print line; print rule
        for (k = 1; k <= inputs; k++) {
            in_ = order[k]; line = "| " in_ " |"
            for (i = 1; i <= n; i++)
                line = line sprintf(" %d; %.4f; %s |", value[in_, r[i], "allocations"],
                                    value[in_, r[i], "allocations_per_entry"], size(value[in_, r[i], "peak_heap"]))
            print line
        }
    }' "$timing"

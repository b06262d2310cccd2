#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Instructions per input byte of every reader on every input, counted by
# callgrind (user-space instructions; they hold on a noisy machine).
#
#   bench/callgrind.sh [--short] [--build DIR] [--library DIR] [OUT.tsv]
#
# Builds the benchmark in build/bench, runs it once under
# valgrind --tool=callgrind (each reader on each input once, after a warm-up
# that resolves every library call), prints the table and writes it as TSV
# (default docs/perf/callgrind.tsv; for the default output the charts in
# docs/perf are rendered again).  --short uses the small inputs of the CI
# stage.  --library counts with the libtarvel.so of DIR instead of the one
# built here (the same interface: for comparing with another version).
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
library=""
args=()
while [ $# -gt 0 ]; do
    case $1 in
        --library) library=$(cd "$2" && pwd); shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done
parse_options "${args[@]+"${args[@]}"}"
set -- "${rest[@]+"${rest[@]}"}"
default_out=$root/docs/perf/callgrind.tsv
out=${1:-$default_out}
mkdir -p "$(dirname "$out")"
build_bench

work=$build/callgrind
rm -rf "$work"
mkdir -p "$work"
# G_SLICE is set here: the benchmark would start itself again to set it,
# and the new process would run outside valgrind.
G_SLICE=always-malloc LD_LIBRARY_PATH=${library:-${LD_LIBRARY_PATH:-}} valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/out" \
         "$build/bench/tarvel-bench" --callgrind "${short[@]+"${short[@]}"}" \
         --dir "$build/bench/inputs" --tsv "$work/runs.tsv" 2>"$work/valgrind.log" ||
    { cat "$work/valgrind.log" >&2; exit 1; }

# One dump per measurement, labelled "input=I reader=R bytes=B".
for dump in "$work"/out.*; do
    awk '/^desc: Trigger: Client Request: / { for (i = 5; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] } }
         /^summary: / { n = $2 }
         END { if (f["input"] != "") print f["input"] "\t" f["reader"] "\t" n }' "$dump"
done > "$work/instructions.tsv"

awk -F'\t' -v OFS='\t' '
    NR == FNR { ir[$1 "|" $2] = $3; next }
    { input[++rows] = $1; kind[rows] = $2; reader[rows] = $3; bytes[rows] = $4; entries[rows] = $5 }
    END {
        print "input", "kind", "bytes", "reader", "entries", "instructions", "per_byte", "ratio_to_fgets"
        for (r = 1; r <= rows; r++) {
            n = ir[input[r] "|" reader[r]]
            if (n == "") { print "missing dump for " input[r] " " reader[r] > "/dev/stderr"; exit 1 }
            floor = ir[input[r] "|fgets-511"]
            printf "%s\t%s\t%.0f\t%s\t%.0f\t%.0f\t%.3f\t%.3f\n", input[r], kind[r], bytes[r], reader[r],
                   entries[r], n, n / bytes[r], n / floor
        }
    }' "$work/instructions.tsv" "$work/runs.tsv" > "$work/callgrind.tsv"

{
    echo "# instructions counted by valgrind --tool=callgrind $(valgrind --version | sed 's/valgrind-//')"
    "$build/bench/tarvel-bench" --machine | sed 's/^/# /'
    if [ -n "$library" ]; then echo "# libtarvel.so from $library"; fi
    cat "$work/callgrind.tsv"
} > "$out"
awk -F'\t' '{ printf "%-18s %-14s %10s %-12s %9s %12s %9s %8s\n", $1, $2, $3, $4, $5, $6, $7, $8 }' \
    "$work/callgrind.tsv"
echo "written to $out"
if [ "$out" = "$default_out" ]; then
    "$root/bench/chart.sh"
fi

#!/usr/bin/env bash
# Instructions per input byte of every reader on every input, counted by
# callgrind (user-space instructions; they hold on a noisy machine).
#
#   bench/callgrind.sh [--short] [OUT.tsv]
#
# Builds the benchmark in build/bench, runs it once under
# valgrind --tool=callgrind, prints the table and writes it as TSV (default
# docs/perf/callgrind.tsv).  --short uses the small inputs of the CI stage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
short=()
if [ "${1:-}" = --short ]; then
    short=(--short)
    shift
fi
out=${1:-$root/docs/perf/callgrind.tsv}
build=$root/build/bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tarvel-bench -j"$(nproc)" >/dev/null

work=$build/callgrind
rm -rf "$work"
mkdir -p "$work"
valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/out" \
         "$build/bench/tarvel-bench" --callgrind "${short[@]}" \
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
            printf "%s\t%s\t%d\t%s\t%d\t%d\t%.3f\t%.3f\n", input[r], kind[r], bytes[r], reader[r],
                   entries[r], n, n / bytes[r], n / floor
        }
    }' "$work/instructions.tsv" "$work/runs.tsv" > "$work/callgrind.tsv"

{
    echo "# instructions counted by valgrind --tool=callgrind $(valgrind --version | sed 's/valgrind-//')"
    "$build/bench/tarvel-bench" --machine | sed 's/^/# /'
    cat "$work/callgrind.tsv"
} > "$out"
column -t -s $'\t' "$work/callgrind.tsv"
echo "written to $out"

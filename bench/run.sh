#!/usr/bin/env bash
# Run the benchmark: every reader on every input, side by side in one run.
#
#   bench/run.sh [--short] [--build DIR] [OUT.tsv]
#
# Builds the benchmark in build/bench (RelWithDebInfo, the project's
# default), writes the figures as TSV (default docs/perf/timing.tsv) and,
# for the default output, renders docs/perf/*.svg.  --short uses the small
# inputs of the CI stage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
short=()
build=$root/build/bench
while [ $# -gt 0 ]; do
    case $1 in
        --short) short=(--short); shift ;;
        --build) build=$2; shift 2 ;;
        *) break ;;
    esac
done
default_out=$root/docs/perf/timing.tsv
out=${1:-$default_out}
mkdir -p "$(dirname "$out")"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_BUILD_TESTS=OFF \
      -DTARVEL_BUILD_FUZZ=OFF -DTARVEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tarvel-bench -j"$(nproc)" >/dev/null
"$build/bench/tarvel-bench" "${short[@]}" --dir "$build/bench/inputs" --tsv "$out"
echo "written to $out"
if [ "$out" = "$default_out" ]; then
    "$root/bench/chart.sh"
fi

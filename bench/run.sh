#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Run the benchmark: every reader on every input, side by side in one run.
#
#   bench/run.sh [--short] [--build DIR] [OUT.tsv]
#
# Builds the benchmark in build/bench (RelWithDebInfo, the project's
# default), writes the figures as TSV (default docs/perf/timing.tsv) and,
# for the default output, renders docs/perf/*.svg.  --short uses the small
# inputs of the CI stage.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
parse_options "$@"
set -- "${rest[@]}"
default_out=$root/docs/perf/timing.tsv
out=${1:-$default_out}
mkdir -p "$(dirname "$out")"
build_bench
"$build/bench/tarvel-bench" "${short[@]}" --dir "$build/bench/inputs" --tsv "$out"
echo "written to $out"
if [ "$out" = "$default_out" ]; then
    "$root/bench/chart.sh"
fi

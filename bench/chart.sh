#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Render the benchmark figures as SVG charts with gnuplot:
#   instructions.svg  instructions per input byte (callgrind), log scale
#   throughput.svg    MB/s measured side by side in one run, log scale
#
#   bench/chart.sh [TIMING.tsv [CALLGRIND.tsv [OUTDIR]]]
#
# Defaults: docs/perf/timing.tsv, docs/perf/callgrind.tsv, docs/perf.
# A missing TSV skips its chart.  CHART_FORMAT=png renders PNG instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
timing=${1:-$root/docs/perf/timing.tsv}
callgrind=${2:-$root/docs/perf/callgrind.tsv}
out=${3:-$root/docs/perf}
format=${CHART_FORMAT:-svg}
case $format in
    svg) terminal='svg size 960,440 dynamic font "sans,12" background rgb "white"' ;;
    png) terminal='pngcairo size 960,440 font "sans,10" background rgb "white"' ;;
    *) echo "CHART_FORMAT must be svg or png" >&2; exit 2 ;;
esac
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# wide TSV COLUMN: one row per input, one column per reader.
wide() {
    awk -F'\t' -v want="$2" '
        /^#/ { next }
        $1 == "input" { for (i = 1; i <= NF; i++) col[$i] = i; next }
        {
            input = $col["input"]; reader = $col["reader"]
            if (reader == "fgets-511-names-given") next
            if (!(input in seen)) { seen[input] = 1; order[++inputs] = input }
            if (!(reader in known)) { known[reader] = 1; names[++readers] = reader }
            value[input, reader] = $col[want]
        }
        END {
            line = "input"
            for (r = 1; r <= readers; r++) line = line "\t" names[r]
            print line
            for (i = 1; i <= inputs; i++) {
                line = order[i]
                for (r = 1; r <= readers; r++) {
                    v = value[order[i], names[r]]
                    line = line "\t" (v == "" ? "?" : v)
                }
                print line
            }
        }' "$1"
}

machine() {
    sed -n 's/^# cpu: //p' "$1" | head -1
}

chart() {
    local data=$1 file=$2 label=$3 title=$4 columns
    columns=$(head -1 "$data" | awk -F'\t' '{ print NF }')
    gnuplot <<GNUPLOT
set terminal $terminal
set output "$file"
set datafile separator "\t"
set datafile missing "?"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border rgb "black"
set logscale y
set grid ytics mytics
set ylabel "$label"
set title "$title"
set xtics nomirror rotate by -20 scale 0
set key outside right top vertical
plot for [i=2:$columns] "$data" using i:xtic(1) title columnheader(i)
GNUPLOT
    echo "written $file"
}

if [ -f "$callgrind" ]; then
    wide "$callgrind" per_byte > "$work/instructions.tsv"
    chart "$work/instructions.tsv" "$out/instructions.$format" \
          "instructions per input byte (fewer is better)" \
          "Instructions per input byte, valgrind --tool=callgrind ($(machine "$callgrind"))"
fi
if [ -f "$timing" ]; then
    wide "$timing" MB_per_s > "$work/throughput.tsv"
    chart "$work/throughput.tsv" "$out/throughput.$format" \
          "MB/s (more is better)" \
          "Throughput, best of interleaved rounds in one run ($(machine "$timing"))"
fi

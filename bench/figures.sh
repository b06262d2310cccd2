#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Make every figure of docs/performance.md and docs/perf again from the
# working tree, in one command: the timed run (bench/run.sh), the x86_64
# instruction counts (bench/callgrind.sh), the mipsel counts of the presets
# and firmware builds with the first-file counts (bench/qemu.sh), all with
# their TSV files and charts in docs/perf; then the tables between the
# markers of docs/performance.md are written again from them (bench/report.sh)
# and from scripts/size-table.  About 5 minutes.  The prose around the
# tables is not touched: read it against the new tables.
#
#   bench/figures.sh [--tables]
#
# --tables writes the tables again from the files in docs/perf as they
# are, and the size table, without measuring.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
doc=$root/docs/performance.md
if [ "${1:-}" != --tables ]; then
    "$root/bench/run.sh"
    "$root/bench/callgrind.sh"
    "$root/bench/qemu.sh"
fi
mkdir -p "$root/build"
"$root/bench/report.sh" > "$root/build/report.md"
"$root/scripts/size-table" > "$root/build/size-table.md"

# splice NAME FILE: put FILE between the lines "<!-- NAME: start -->" and
# "<!-- NAME: end -->" of the document.
splice() {
    local name=$1 file=$2
    grep -q "^<!-- $name: start -->$" "$doc" && grep -q "^<!-- $name: end -->$" "$doc" ||
        { echo "figures.sh: no markers for $name in $doc" >&2; exit 1; }
    awk -v start="<!-- $name: start -->" -v end="<!-- $name: end -->" -v file="$file" '
        $0 == start { print; print ""; while ((getline line < file) > 0) print line; print ""; skip = 1; next }
        $0 == end { skip = 0 }
        !skip' "$doc" > "$doc.new"
    mv "$doc.new" "$doc"
}
splice "bench/report.sh" "$root/build/report.md"
splice "scripts/size-table" "$root/build/size-table.md"
echo "written: $doc (the tables), docs/perf"

# SPDX-FileCopyrightText: 2026 The libtarvel authors
# SPDX-License-Identifier: MIT
# Shared by bench/run.sh and bench/callgrind.sh (sourced): their options
# and the build of the benchmark.
#
#   parse_options "$@"; set -- "${rest[@]}"   # sets short, build, rest
#   build_bench                                # builds $build/bench/tarvel-bench

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

parse_options()
{
    short=()
    build=$root/build/bench
    while [ $# -gt 0 ]; do
        case $1 in
            --short) short=(--short); shift ;;
            --build) build=$2; shift 2 ;;
            *) break ;;
        esac
    done
    rest=("$@")
}

build_bench()
{
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_BUILD_TESTS=OFF \
          -DTARVEL_BUILD_FUZZ=OFF -DTARVEL_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" --target tarvel-bench -j"$(nproc)" >/dev/null
}

#!/bin/sh
# Instruction count of one call of each graph under callgrind (a warm-up call
# first, then one measured call: --toggle-collect=benchMeasuredCall), beside
# the part spent in the PNG encoder (EncodePng, inclusive) and their ratio.
# Counts repeat exactly from run to run, also on a busy machine.
# Usage: bench/callgrind.sh [GRAPH...]   (default: all four)
# BENCH_DIR selects the build (default build/bench, built by tools/bench.sh);
# KEEP=1 keeps the callgrind.out files in the current directory.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-$top/build/bench}
command -v valgrind >/dev/null 2>&1 || { echo "callgrind.sh: valgrind is not installed" >&2; exit 1; }
# Built every time (quick when current), so the counts are never those of a stale binary.
[ -f "$dir/CMakeCache.txt" ] ||
    cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVEKG_BENCH=ON >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target vekg-bench >/dev/null
[ $# -gt 0 ] || set -- linestats history temperature powerline
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-12s %14s %14s %7s\n' graph instructions "png writer" ratio
for graph in "$@"; do
    TZ=UTC valgrind --tool=callgrind --toggle-collect=benchMeasuredCall \
        --callgrind-out-file="$out/callgrind.out.$graph" \
        "$dir/bench/vekg-bench" --once "$graph" >"$out/$graph.log" 2>&1 ||
        { cat "$out/$graph.log" >&2; exit 1; }
    ir=$(sed -n 's/.*Collected : *\([0-9][0-9]*\).*/\1/p' "$out/$graph.log")
    png=$(callgrind_annotate --inclusive=yes "$out/callgrind.out.$graph" 2>/dev/null |
        sed -n 's/^ *\([0-9,][0-9,]*\) .*EncodePng.*/\1/p' | head -n 1 | tr -d ,)
    awk -v g="$graph" -v ir="$ir" -v png="${png:-0}" 'BEGIN {
        printf "%-12s %14d %14d %7s\n", g, ir, png, (png > 0 ? sprintf("%.2f", ir / png) : "-") }'
    if [ "${KEEP:-0}" = 1 ]; then cp "$out/callgrind.out.$graph" .; fi
done

#!/bin/sh
# Builds the benchmarks optimised (Release) in build/bench and runs them; the
# arguments go to vekg-bench (Google Benchmark flags, e.g.
# --benchmark_filter=graph/ or --benchmark_repetitions=1). Pictures are
# written to /dev/shm when it exists. TZ=UTC: the time axes repeat exactly.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-$top/build/bench}
mkdir -p "$(dirname "$dir")"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVEKG_BENCH=ON >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "$jobs" --target vekg-bench
TZ=UTC exec "$dir/bench/vekg-bench" "$@"

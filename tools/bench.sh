#!/bin/sh
# Builds the benchmarks optimised (Release) in build/bench and runs them: first
# vekg-bench (the arguments go to it: Google Benchmark flags, e.g.
# --benchmark_filter=graph/ or --benchmark_repetitions=1), then vekg-peers,
# libvekg beside libgd and the encode floor (PEER_ROUNDS interleaved rounds,
# default 7; PEERS=0 leaves it out), and the command's -o - against -o file
# (tools/bench-command.py, COMMAND_RUNS runs each, default 200; COMMAND=0 leaves
# it out). Pictures are written to /dev/shm when it exists. TZ=UTC: the time
# axes repeat exactly.
#   sh tools/bench.sh --target mips   the week against its floor on MIPS, counted under qemu
#                                     (tools/bench-device.sh) instead
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --target ]; then
    exec sh "$top/tools/bench-device.sh" "${2:-}"
fi
dir=${BENCH_DIR:-$top/build/bench}
mkdir -p "$(dirname "$dir")"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVEKG_BENCH=ON >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "$jobs" --target vekg-bench vekg-peers vekg_cli
TZ=UTC "$dir/bench/vekg-bench" "$@"
if [ "${PEERS:-1}" != 0 ]; then
    TZ=UTC "$dir/bench/vekg-peers" "${PEER_ROUNDS:-7}"
fi
if [ "${COMMAND:-1}" != 0 ]; then
    TZ=UTC python3 "$top/tools/bench-command.py" "$dir/cli/vekg" "$top/examples/data" "${COMMAND_RUNS:-200}"
fi

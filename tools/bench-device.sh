#!/bin/sh
# The demo week (960 x 600) against its encode floor on the device's architecture: builds
# bench/device for MIPS (build/bench-mips, with the sysroot of tools/cross-sysroot.sh) and counts
# the instructions of each step under qemu-mips, every executed translation block weighted by
# its instructions (-d in_asm,exec,nochain, tools/mips-fpu.py count); a side's cost is its step
# less its setup (tools/bench.sh --target mips runs it).
#   sh tools/bench-device.sh [mips]
set -eu

cd "$(dirname "$0")/.."
TOP=$(pwd)
TARGET=${1:-mips}
[ "$TARGET" = mips ] || { echo "bench-device: only mips" >&2; exit 2; }
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
BUILD="$TOP/build/bench-mips"
SYSROOT=${VEKG_CROSS_SYSROOT:-$TOP/build/cross-sysroot-mips}
export TZ=UTC

[ -d "$SYSROOT/usr/lib" ] || JOBS=$JOBS sh "$TOP/tools/cross-sysroot.sh" mips mips-linux-gnu
cmake -S "$TOP" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVEKG_DEVICE_BENCH=ON \
    -DCMAKE_TOOLCHAIN_FILE="$TOP/cmake/toolchains/mips.cmake" >"$BUILD.configure.log" 2>&1 ||
    { cat "$BUILD.configure.log"; exit 1; }
cmake --build "$BUILD" -j "$JOBS" --target vekg-device-bench
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vekg-device.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# count STEP: the instructions of one run of that step
count() {
    mkfifo "$WORK/log"
    python3 "$TOP/tools/mips-fpu.py" count "$WORK/log" >"$WORK/count" &
    reader=$!
    qemu-mips -L /usr/mips-linux-gnu -E "LD_LIBRARY_PATH=$SYSROOT/usr/lib" \
        -d in_asm,exec,nochain -D "$WORK/log" "$BUILD/bench/device/vekg-device-bench" "$1" "$WORK"
    wait "$reader"
    rm -f "$WORK/log"
    read -r _ _ _ total _ <"$WORK/count"
    echo "$total"
}

week_setup=$(count week-setup)
week=$(count week)
floor_setup=$(count floor-setup)
floor=$(count floor)
cmp -s "$WORK/week.png" "$WORK/floor.png" || echo "bench-device: the floor's file differs from the week's" >&2
awk -v ws="$week_setup" -v w="$week" -v fs="$floor_setup" -v f="$floor" 'BEGIN {
    vekg = w - ws; fl = f - fs; ratio = vekg / fl
    printf "\nMIPS under qemu-mips (instructions of executed blocks; each side less its setup)\n"
    printf "%-28s %14s %14s %9s %9s\n", "workload", "vekg", "floor", "ratio", "goal"
    printf "%-28s %14d %14d %9.3f %9.3f  %s\n", "week 960 x 600", vekg, fl, ratio, 1.08,
        ratio <= 1.08 ? "met" : "short"
}'

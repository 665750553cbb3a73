#!/bin/sh
# Build the fuzz targets (clang, libFuzzer, AddressSanitizer, UBSan) and run
# every target for the given number of seconds over a copy of its seed corpus,
# all targets side by side. Kept crashers (fuzz/crashers/<target>-*) are
# replayed first. A new crash, leak, timeout or failed check is written to
# fuzz/crashers/ and makes the script exit non-zero.
# Usage: sh tools/fuzz.sh [seconds-per-target]   (default 60)
set -u

SECONDS_EACH=${1:-60}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${FUZZ_BUILD_DIR:-$ROOT/build/fuzz}
CC_FUZZ=${FUZZ_CC:-clang-14}
CXX_FUZZ=${FUZZ_CXX:-clang++-14}
TARGETS="fuzz_graphs fuzz_draw fuzz_device fuzz_options"
CRASHERS=$ROOT/fuzz/crashers

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

mkdir -p "$(dirname "$BUILD")"
cmake -S "$ROOT/fuzz" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$CC_FUZZ" -DCMAKE_CXX_COMPILER="$CXX_FUZZ" >"$BUILD.configure.log" 2>&1 ||
    { cat "$BUILD.configure.log"; exit 1; }
cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" || exit 1
mkdir -p "$CRASHERS"

status=0

# A kept crasher stays a failure until the library is fixed.
for t in $TARGETS; do
    for f in "$CRASHERS/$t"-*; do
        [ -f "$f" ] || continue
        mkdir -p "$BUILD/run/$t"
        if (cd "$BUILD/run/$t" && "$BUILD/$t" -runs=1 "$f") >"$BUILD/replay.log" 2>&1; then
            echo "$t: kept crasher $(basename "$f") passes now"
        else
            echo "$t: kept crasher $(basename "$f") still fails:"
            grep -E "ERROR|CHECK FAILED|runtime error|SUMMARY" "$BUILD/replay.log" | head -5
            status=1
        fi
    done
done

for t in $TARGETS; do
    corpus=$BUILD/corpus/$t
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp "$ROOT/fuzz/corpus/$t/"* "$corpus/" 2>/dev/null || true
    # Each target runs in a directory of its own: a device opened without
    # parameters writes "srgp.bmp" to the current directory.
    mkdir -p "$BUILD/run/$t"
    (cd "$BUILD/run/$t" && exec "$BUILD/$t" -max_total_time="$SECONDS_EACH" -timeout=25 \
        -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$CRASHERS/$t-" "$corpus" \
        >"$BUILD/$t.log" 2>&1) &
    echo $! >"$BUILD/$t.pid"
done

for t in $TARGETS; do
    wait "$(cat "$BUILD/$t.pid")"
    rc=$?
    rm -f "$BUILD/$t.pid"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$BUILD/$t.log" | tail -1)
    [ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9]*\).*DONE.*/\1/p' "$BUILD/$t.log" | tail -1)
    corpus_size=$(ls "$BUILD/corpus/$t" | wc -l)
    echo "$t: ${execs:-?} executions in ${SECONDS_EACH} s, corpus $corpus_size inputs, exit $rc"
    if [ "$rc" -ne 0 ]; then
        status=1
        echo "---- $t found a problem (log: $BUILD/$t.log):"
        grep -E "ERROR|CHECK FAILED|runtime error|SUMMARY|Test unit written" "$BUILD/$t.log" | head -20
    fi
done

[ "$status" -eq 0 ] && echo "fuzz: no crash, leak or hang found"
exit $status

#!/bin/sh
# FPU instructions the vekg command executes on MIPS for each graph, counted under qemu-mips:
# every executed translation block (-d in_asm,exec,nochain) weighted by its FPU instructions.
# The "startup" row is the command without a picture (--version); the other rows are whole runs
# with the README's example data (and two weeks held on pixel boundaries of the square-root
# scale), so a picture's own share is its row minus startup.
#   sh tools/count-fpu.sh [BUILD]      BUILD: a MIPS build (default build/cross-mips, which
#                                      make test-cross leaves behind)
set -eu

cd "$(dirname "$0")/.."
TOP=$(pwd)
if [ ! -x "${1:-build/cross-mips}/cli/vekg" ]; then
    echo "count-fpu: no MIPS build in ${1:-build/cross-mips} (make test-cross makes one)" >&2
    exit 1
fi
BUILD=$(cd "${1:-build/cross-mips}" && pwd)
SYSROOT=${VEKG_CROSS_SYSROOT:-$TOP/build/cross-sysroot-mips}
DATA="$TOP/examples/data"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vekg-fpu.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export TZ=UTC

# count NAME ARGS...: one run of the command, its FPU and total instruction counts
count() {
    name=$1
    shift
    mkfifo "$WORK/log"
    python3 "$TOP/tools/mips-fpu.py" count "$WORK/log" >"$WORK/count" &
    reader=$!
    qemu-mips -L /usr/mips-linux-gnu -E "LD_LIBRARY_PATH=$BUILD:$SYSROOT/usr/lib" \
        -d in_asm,exec,nochain -D "$WORK/log" \
        "$BUILD/cli/vekg" "$@" >/dev/null
    wait "$reader"
    rm -f "$WORK/log"
    read -r _ fpu _ total _ <"$WORK/count"
    printf '%-12s %10s %14s\n' "$name" "$fpu" "$total"
}

# held_week RATE: every rate series at RATE kbit/s all week (880 and 1375 sit on pixel
# boundaries of the square-root scale at 960 x 600)
held_week() {
    echo downRate1,downRate2,downRefRate,downFillRate,upRate1,upRate2,upRefRate,upFillRate
    i=0
    while [ "$i" -lt 168 ]; do
        echo "$1,$1,$1,$1,$1,$1,$1,$1"
        i=$((i + 1))
    done
}
held_week 880 >"$WORK/week-880.csv"
held_week 1375 >"$WORK/week-1375.csv"

printf '%-12s %10s %14s\n' graph fpu instructions
count startup --version
count linestats linestats --time 1718445600 --events "$DATA/events.txt" -o "$WORK/week" \
    "$DATA/week.csv"
count week-880 linestats --time 1718445600 -o "$WORK/week-880" "$WORK/week-880.csv"
count week-1375 linestats --time 1718445600 -o "$WORK/week-1375" "$WORK/week-1375.csv"
count history history --mode 2 --interval 900 --unit W -o "$WORK/history" \
    "$DATA/history-24h.txt"
count temperature temperature --unit C -o "$WORK/temperature" "$DATA/temperature.txt"
count powerline powerline --limit 800 --title "Powerline links" --x-caption "TX rate" \
    --y-caption "RX rate" -o "$WORK/powerline" "$DATA/powerline.txt"

#!/bin/sh
# Builds and installs the same source twice, from two copies in different
# directories at different times, and checks that the installed libraries and
# command come out byte for byte the same: no path of the source or build tree and no time in
# the objects. SOURCE_DATE_EPOCH is set from the last commit, as a
# distribution's build sets it. CMAKE_FLAGS passes through to cmake.
# Usage: check-reproducible.sh   (KEEP=1 keeps the work directory)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
work=$(mktemp -d)
if [ "${KEEP:-0}" = 1 ]; then
    echo "check-reproducible: work directory $work"
else
    trap 'rm -rf "$work"' EXIT
fi
SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 1700000000)
export SOURCE_DATE_EPOCH

# The tracked files (or, outside git, the tree without its build output).
copy_tree() {
    mkdir -p "$1"
    if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
        (cd "$src" && git ls-files -z | xargs -0 tar cf - --no-recursion) | tar xf - -C "$1"
    else
        (cd "$src" && tar cf - --exclude=./build --exclude=./out .) | tar xf - -C "$1"
    fi
}

for run in first second-copy; do
    tree=$work/$run/vekg
    copy_tree "$tree"
    # shellcheck disable=SC2086
    cmake -S "$tree" -B "$tree/build-$run" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_INSTALL_PREFIX=/usr ${CMAKE_FLAGS:-} >"$work/$run.log" 2>&1 &&
        cmake --build "$tree/build-$run" -j "$jobs" >>"$work/$run.log" 2>&1 &&
        DESTDIR=$work/out-$run cmake --install "$tree/build-$run" >>"$work/$run.log" 2>&1 ||
        { cat "$work/$run.log"; echo "check-reproducible: the $run build failed" >&2; exit 1; }
    sleep 1 # a second apart: a time that leaks in shows
done
files=$(cd "$work/out-first" && find usr -name 'libvekg.so.*.*' -o -name libvekg.a -o -path usr/bin/vekg | sort)
[ -n "$files" ] || { echo "check-reproducible: nothing installed to compare" >&2; exit 1; }
status=0
for f in $files; do
    if cmp -s "$work/out-first/$f" "$work/out-second-copy/$f"; then
        echo "check-reproducible: $f is the same in both builds ($(wc -c <"$work/out-first/$f") bytes)"
    else
        echo "check-reproducible: $f differs between the two builds" >&2
        status=1
    fi
done
exit "$status"

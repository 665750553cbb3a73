#!/bin/sh
# Run by build-debs.sh in a private mount namespace: lays a scratch layer over
# /usr, /etc and /var, installs the packages of WORKDIR there and uses them.
# Usage: try-debs.sh WORKDIR SOURCETREE
set -eu
work=$1
src=$2
for dir in usr etc var; do
    mkdir -p "$work/layer/$dir" "$work/layer/$dir.work"
    mount -t overlay overlay -o "lowerdir=/$dir,upperdir=$work/layer/$dir,workdir=$work/layer/$dir.work" "/$dir"
done
dpkg -i "$work"/*.deb >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
dpkg -s libvekg1 libvekg-dev vekg libvekg-doc | grep -E '^(Package|Status|Version):'

die() {
    echo "try-debs: $*" >&2
    exit 1
}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for link in shared static; do
    dir=$work/example-$link
    mkdir -p "$dir/out"
    cp "$src/examples/c/Makefile" "$src/examples/c/history.c" "$src/examples/c/custom.c" "$dir/"
    flag=
    [ "$link" = static ] && flag=STATIC=1
    # shellcheck disable=SC2086
    make -s -C "$dir" $flag || die "the example does not build against libvekg-dev ($link)"
    deps=$(ldd "$dir/history")
    if [ "$link" = shared ]; then
        echo "$deps" | grep -q "libvekg.so.1 => /lib/$multiarch/libvekg.so.1\|libvekg.so.1 => /usr/lib/$multiarch/libvekg.so.1" ||
            die "history does not load the packaged libvekg.so.1: $deps"
    elif echo "$deps" | grep -q libvekg; then
        die "the static history loads libvekg: $deps"
    fi
    "$dir/history" "$dir/out" || die "history ($link) failed"
    for f in history.png linestats.png; do
        [ -s "$dir/out/$f" ] || die "history ($link) did not write $f"
    done
    echo "try-debs: the example built against the package ($link) and drew its pictures"
done
cmake -S "$src/examples/c" -B "$work/example-cmake" >/dev/null && cmake --build "$work/example-cmake" >/dev/null ||
    die "the example does not build with find_package(vekg) against libvekg-dev"
"$work/example-cmake/history" "$work/example-cmake" || die "the CMake example failed"
vekg --version
vekg demo "$work/demo" >/dev/null || die "vekg demo failed"
for f in linestats.png history.png temperature.png powerline.png; do
    [ -s "$work/demo/$f" ] || die "vekg demo did not write $f"
done
[ -f /usr/share/doc/libvekg-doc/docs/images/linestats.png ] || die "libvekg-doc lacks the README's pictures"
echo "try-debs: the packages install; the example builds against them; vekg demo draws"

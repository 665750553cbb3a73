#!/bin/sh
# Installs libvekg into a staging tree (prefix /usr under DESTDIR) and checks
# it the way an embedded build system uses it: the files and SONAME links, no
# RPATH and no build paths, the C example built with pkg-config and with
# find_package(vekg) and run against the staged library, the staged command.
# Usage: check-install.sh [--shared | --static | --both]   (default --both)
# CC, CXX, CFLAGS, CXXFLAGS, LDFLAGS and CMAKE_FLAGS pass through to cmake;
# KEEP=1 keeps the work directory.
set -eu

src=$(cd "$(dirname "$0")/.." && pwd)
variants="shared static"
case "${1:-}" in
--shared) variants=shared ;;
--static) variants=static ;;
--both | "") ;;
*)
    echo "usage: $0 [--shared | --static | --both]" >&2
    exit 2
    ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)
host_pc_path=$(pkg-config --variable pc_path pkg-config)
work=$(mktemp -d)
if [ "${KEEP:-0}" = 1 ]; then
    echo "check-install: work directory $work"
else
    trap 'rm -rf "$work"' EXIT
fi

die() {
    echo "check-install ($variant): $*" >&2
    exit 1
}

# expect_png FILE WIDTH HEIGHT: an 8-bit palette PNG file of that size.
expect_png() {
    [ -f "$1" ] || die "$1 was not written"
    [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = "89504e470d0a1a0a" ] || die "$1 is no PNG file"
    ihdr=$(od -An -tu1 -j16 -N10 "$1" | awk '{ for (i = 1; i <= NF; i++) b[n++] = $i }
        END { printf "%dx%d %d %d", ((b[0]*256+b[1])*256+b[2])*256+b[3],
                                    ((b[4]*256+b[5])*256+b[6])*256+b[7], b[8], b[9] }')
    [ "$ihdr" = "$2x$3 8 3" ] || die "$1: $ihdr, expected $2x$3, bit depth 8, palette (3)"
    if command -v pngcheck >/dev/null 2>&1; then
        pngcheck -q "$1" >/dev/null || die "pngcheck rejects $1"
    fi
}

check_variant() {
    variant=$1
    shared=ON
    [ "$variant" = static ] && shared=OFF
    dir=$work/$variant
    stage=$dir/stage

    echo "== $variant: build and install into $stage/usr"
    # shellcheck disable=SC2086
    cmake -S "$src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DBUILD_SHARED_LIBS=$shared -DCMAKE_SKIP_RPATH=ON -DCMAKE_INSTALL_PREFIX=/usr \
        ${CMAKE_FLAGS:-} >"$dir.log" 2>&1 || { cat "$dir.log"; die "cmake configure failed"; }
    cmake --build "$dir/build" -j "$jobs" >>"$dir.log" 2>&1 || { cat "$dir.log"; die "build failed"; }
    DESTDIR=$stage cmake --install "$dir/build" >>"$dir.log" 2>&1 ||
        { cat "$dir.log"; die "install failed"; }

    pc=$(find "$stage" -name vekg.pc)
    [ -n "$pc" ] || die "no vekg.pc installed"
    pcdir=$(dirname "$pc")
    libdir=$(dirname "$pcdir")
    case "$libdir" in "$stage"/usr/lib*) ;; *) die "vekg.pc is in $pcdir, not below /usr/lib" ;; esac
    for f in usr/include/vekg.h usr/include/vekg_platform.h usr/bin/vekg; do
        [ -f "$stage/$f" ] || die "$f is not installed"
    done
    for f in vekgConfig.cmake vekgConfigVersion.cmake vekgTargets.cmake; do
        [ -f "$libdir/cmake/vekg/$f" ] || die "$f is not installed in $libdir/cmake/vekg"
    done
    if find "$stage" -name '*vekg_internal*' -o -name '*vekg_objs*' | grep -q .; then
        die "internal libraries are installed"
    fi
    if grep -r -l -F "$dir/build" "$stage" >/dev/null 2>&1; then
        die "installed files name the build tree: $(grep -r -l -F "$dir/build" "$stage")"
    fi
    grep -q '^prefix=/usr$' "$pc" || die "vekg.pc: prefix is not /usr"
    if grep -E '^(libdir|includedir)=' "$pc" | grep -v -q -F '${prefix}'; then
        die "vekg.pc has a path not built from \${prefix}"
    fi
    grep -q '^Requires.private:.*libpng' "$pc" || die "vekg.pc does not require libpng privately"
    grep -q '^Libs.private:.*-lm' "$pc" || die "vekg.pc lacks Libs.private -lm"

    if [ "$variant" = shared ]; then
        [ -L "$libdir/libvekg.so" ] || die "libvekg.so is not a link"
        [ "$(readlink "$libdir/libvekg.so")" = libvekg.so.1 ] || die "libvekg.so does not point to libvekg.so.1"
        [ -L "$libdir/libvekg.so.1" ] || die "libvekg.so.1 is not a link"
        real=$(readlink -f "$libdir/libvekg.so.1")
        readelf -d "$real" | grep -q 'SONAME.*\[libvekg\.so\.1\]' || die "SONAME is not libvekg.so.1"
        for f in "$real" "$stage/usr/bin/vekg"; do
            if readelf -d "$f" | grep -q -E 'RPATH|RUNPATH'; then
                die "$f carries an RPATH"
            fi
        done
        [ ! -e "$libdir/libvekg.a" ] || die "a shared build installed libvekg.a"
    else
        [ -f "$libdir/libvekg.a" ] || die "libvekg.a is not installed"
        if ls "$libdir"/libvekg.so* >/dev/null 2>&1; then
            die "a static build installed a shared library"
        fi
    fi

    # pkg-config takes vekg.pc from the staging tree (the sysroot in front of
    # its paths) and libpng.pc from the host, standing in for the target's.
    echo "== $variant: C example with pkg-config"
    PKG_CONFIG_LIBDIR=$pcdir:$host_pc_path
    PKG_CONFIG_PATH=
    PKG_CONFIG_SYSROOT_DIR=$stage
    PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1
    PKG_CONFIG_ALLOW_SYSTEM_LIBS=1
    export PKG_CONFIG_LIBDIR PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
    export PKG_CONFIG_ALLOW_SYSTEM_CFLAGS PKG_CONFIG_ALLOW_SYSTEM_LIBS
    pkg-config --cflags vekg | grep -q -F -- "-I$stage/usr/include" ||
        die "pkg-config --cflags: $(pkg-config --cflags vekg)"
    mkdir -p "$dir/example-make" "$dir/pictures-make"
    cp "$src/examples/c/history.c" "$src/examples/c/Makefile" "$dir/example-make/"
    static_flag=
    [ "$variant" = static ] && static_flag=STATIC=1
    # shellcheck disable=SC2086
    make -s -C "$dir/example-make" $static_flag || die "the example does not build with pkg-config"
    unset PKG_CONFIG_LIBDIR PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR
    unset PKG_CONFIG_ALLOW_SYSTEM_CFLAGS PKG_CONFIG_ALLOW_SYSTEM_LIBS
    LD_LIBRARY_PATH=$libdir "$dir/example-make/history" "$dir/pictures-make" ||
        die "the pkg-config example failed"
    expect_png "$dir/pictures-make/history.png" 600 300
    expect_png "$dir/pictures-make/linestats.png" 960 600

    echo "== $variant: C example with find_package(vekg)"
    cmake -S "$src/examples/c" -B "$dir/example-cmake" -DCMAKE_PREFIX_PATH="$stage/usr" \
        -DCMAKE_BUILD_TYPE=Release >>"$dir.log" 2>&1 ||
        { cat "$dir.log"; die "find_package(vekg) failed"; }
    cmake --build "$dir/example-cmake" >>"$dir.log" 2>&1 ||
        { cat "$dir.log"; die "the example does not build with find_package(vekg)"; }
    grep -q -F "$stage/usr" "$dir/example-cmake/CMakeCache.txt" ||
        die "find_package(vekg) did not use the staging tree"
    mkdir -p "$dir/pictures-cmake"
    LD_LIBRARY_PATH=$libdir "$dir/example-cmake/history" "$dir/pictures-cmake" ||
        die "the find_package example failed"
    expect_png "$dir/pictures-cmake/history.png" 600 300
    expect_png "$dir/pictures-cmake/linestats.png" 960 600

    echo "== $variant: the installed vekg command"
    version=$(LD_LIBRARY_PATH=$libdir "$stage/usr/bin/vekg" --version) || die "vekg --version failed"
    echo "$version" | grep -q -x 'vekg [0-9][0-9.]*' || die "vekg --version printed '$version'"
    LD_LIBRARY_PATH=$libdir "$stage/usr/bin/vekg" demo "$dir/demo" >/dev/null || die "vekg demo failed"
    expect_png "$dir/demo/linestats.png" 960 600
    expect_png "$dir/demo/powerline.png" 480 480
    echo "== $variant: ok"
}

for v in $variants; do
    check_variant "$v"
done
echo "check-install: all checks passed ($variants)"

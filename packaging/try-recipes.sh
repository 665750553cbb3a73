#!/bin/sh
# Runs, as far as this machine allows, what the OpenWrt, Buildroot and Yocto
# recipes have their build system do: unpack the tarball of "make dist",
# configure with CMake for a 32-bit big-endian MIPS target with the options
# each recipe passes, build, install into a staging tree that already holds
# libpng and zlib (as those systems' staging directories do), check the files
# that each recipe's rules take, build the C example against the staging tree
# with pkg-config and the cross compiler, and run it and "vekg demo" under
# qemu-mips. The systems themselves are not run (see packaging/README.md).
# Needs the MIPS sysroot of tools/cross-sysroot.sh (mips mips-linux-gnu).
# Usage: try-recipes.sh TARBALL   (KEEP=1 keeps the work directory)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
tarball=$(realpath "$1")
sysroot=${VEKG_CROSS_SYSROOT:-$top/build/cross-sysroot-mips}
triplet=mips-linux-gnu
jobs=$(nproc 2>/dev/null || echo 2)
[ -f "$sysroot/usr/include/png.h" ] ||
    { echo "try-recipes: no MIPS sysroot in $sysroot (sh tools/cross-sysroot.sh mips $triplet)" >&2; exit 2; }
work=$(mktemp -d)
if [ "${KEEP:-0}" = 1 ]; then echo "try-recipes: work directory $work"; else trap 'rm -rf "$work"' EXIT; fi
tar xzf "$tarball" -C "$work"
src=$(echo "$work"/vekg-*)

die() {
    echo "try-recipes ($name): $*" >&2
    exit 1
}

# The option must stand in the recipe, so that this script and the recipe agree.
in_recipe() {
    grep -q -F -e "$2" "$here/$1" || die "$1 does not pass $2"
}

# A staging tree with the target's libpng and zlib, and .pc files for them
# (standing in for the ones those systems' libpng and zlib packages install).
make_staging() {
    mkdir -p "$1/usr"
    cp -a "$sysroot/usr/include" "$sysroot/usr/lib" "$1/usr/"
    rm -f "$1"/usr/lib/libgtest*
    mkdir -p "$1/usr/lib/pkgconfig"
    printf '%s\n' 'prefix=/usr' 'libdir=${prefix}/lib' 'includedir=${prefix}/include' \
        'Name: zlib' 'Description: zlib' 'Version: 1.2.13' 'Libs: -L${libdir} -lz' \
        'Cflags: -I${includedir}' >"$1/usr/lib/pkgconfig/zlib.pc"
    printf '%s\n' 'prefix=/usr' 'libdir=${prefix}/lib' 'includedir=${prefix}/include' \
        'Name: libpng' 'Description: libpng' 'Version: 1.6.39' 'Requires.private: zlib' \
        'Libs: -L${libdir} -lpng16' 'Libs.private: -lm' 'Cflags: -I${includedir}/libpng16' \
        >"$1/usr/lib/pkgconfig/libpng.pc"
}

# on_target PROGRAM ARGS...: runs a MIPS program of the staging tree under qemu.
on_target() {
    qemu-mips -L "/usr/$triplet" -E "LD_LIBRARY_PATH=$stage/usr/lib" "$@"
}

# try NAME RECIPE PC CLI OPTIONS...: one configuration of a recipe.
try() {
    name=$1 recipe=$2 pc=$3 cli=$4
    shift 4
    for option in "$@"; do
        case "$option" in -DVEKG_*) in_recipe "$recipe" "${option%=*}" ;; esac
    done
    stage=$work/$name/staging
    make_staging "$stage"
    echo "== $name: cmake $*"
    cmake -S "$src" -B "$work/$name/build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchains/mips.cmake" \
        -DVEKG_CROSS_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_TESTING=OFF "$@" >"$work/$name.log" 2>&1 &&
        cmake --build "$work/$name/build" -j "$jobs" >>"$work/$name.log" 2>&1 &&
        DESTDIR=$stage cmake --install "$work/$name/build" >>"$work/$name.log" 2>&1 ||
        { tail -40 "$work/$name.log"; die "the build failed"; }

    lib=$stage/usr/lib
    [ -f "$stage/usr/include/vekg.h" ] && [ -f "$lib/pkgconfig/$pc.pc" ] && [ -f "$lib/cmake/vekg/vekgConfig.cmake" ] ||
        die "the staging tree lacks the header, $pc.pc or the CMake package"
    case " $* " in
    *" -DBUILD_SHARED_LIBS=OFF "*)
        ! ls "$lib"/libvekg.so* >/dev/null 2>&1 || die "a static build installed libvekg.so"
        ;;
    *)
        # OpenWrt's libvekg and Buildroot's target take usr/lib/libvekg.so.*.
        ls "$lib"/libvekg.so.1 "$lib"/libvekg.so.1.0.0 >/dev/null || die "no usr/lib/libvekg.so.1"
        header=$(readelf -h "$lib/libvekg.so.1")
        echo "$header" | grep -q 'big endian' && echo "$header" | grep -q 'MIPS' ||
            die "libvekg.so.1 is no big-endian MIPS library"
        ;;
    esac
    case " $* " in
    *" -DVEKG_STATIC_ARCHIVE=OFF "*" -DBUILD_SHARED_LIBS=ON "* | *" -DBUILD_SHARED_LIBS=ON "*" -DVEKG_STATIC_ARCHIVE=OFF "*)
        [ ! -e "$lib/libvekg.a" ] || die "libvekg.a installed though VEKG_STATIC_ARCHIVE=OFF"
        ;;
    *) [ -f "$lib/libvekg.a" ] || die "no libvekg.a" ;;
    esac
    if [ "$cli" = yes ]; then
        [ -x "$stage/usr/bin/vekg" ] || die "no usr/bin/vekg"
    else
        [ ! -e "$stage/usr/bin/vekg" ] || die "usr/bin/vekg installed though VEKG_BUILD_CLI=OFF"
    fi

    echo "== $name: the C example against the staging tree ($pc.pc), run under qemu-mips"
    export PKG_CONFIG_SYSROOT_DIR="$stage" PKG_CONFIG_LIBDIR="$lib/pkgconfig"
    # shellcheck disable=SC2046
    $triplet-gcc -std=c99 $(pkg-config --cflags $pc) -o "$work/$name/history" "$src/examples/c/history.c" \
        -Wl,-rpath-link,"$lib" $(pkg-config --libs $pc) || die "the example does not build with $pc.pc"
    unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR
    needed=$(readelf -d "$work/$name/history" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    case "$pc:$needed" in
    vekg:*libvekg.so.1*) ;;
    vekg-static:*libvekg*) die "the static example needs $needed" ;;
    vekg-static:*) ;;
    *) die "the example does not need libvekg.so.1: $needed" ;;
    esac
    case "$needed" in *libstdc++*) die "the example needs the C++ runtime: $needed" ;; esac
    echo "   the example needs: $needed"
    mkdir -p "$work/$name/out"
    on_target "$work/$name/history" "$work/$name/out" || die "the example failed on the target"
    [ -s "$work/$name/out/history.png" ] || die "the example drew no history.png"
    if [ "$cli" = yes ]; then
        on_target "$stage/usr/bin/vekg" demo "$work/$name/demo" >/dev/null || die "vekg demo failed on the target"
        [ -s "$work/$name/demo/powerline.png" ] || die "vekg demo drew no powerline.png"
    fi
    echo "== $name: ok"
}

# OpenWrt: shared, the command, the archive only with CONFIG_VEKG_STATIC_ARCHIVE.
try openwrt openwrt/vekg/Makefile vekg yes -DBUILD_SHARED_LIBS=ON -DVEKG_BUILD_CLI=ON -DVEKG_STATIC_ARCHIVE=OFF
# Buildroot: BR2_STATIC_LIBS without the command (BUILD_SHARED_LIBS from the infrastructure).
try buildroot-static buildroot/vekg/vekg.mk vekg-static no -DBUILD_SHARED_LIBS=OFF -DVEKG_STATIC_ARCHIVE=OFF -DVEKG_BUILD_CLI=OFF
# Yocto with PACKAGECONFIG "cli static" (as Buildroot's BR2_SHARED_STATIC_LIBS).
try yocto-static yocto/vekg_1.0.0.bb vekg-static yes -DBUILD_SHARED_LIBS=ON -DVEKG_BUILD_CLI=ON -DVEKG_STATIC_ARCHIVE=ON
echo "try-recipes: all configurations built, installed and ran under qemu-mips"

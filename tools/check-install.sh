#!/bin/sh
# Installs libvekg into a staging tree (prefix /usr under DESTDIR, so the
# multiarch LIBDIR on Debian) and below a prefix of its own (LIBDIR lib), and
# checks them the way a packager and an embedded build system use them: the
# files and SONAME links, no RPATH and no build paths; the C examples built
# with each link recipe of the README (pkg-config with vekg.pc and
# vekg-static.pc, for the prefix and for the stage with its sysroot, and
# find_package(vekg)), ldd showing which library each program loads, and run;
# the staged command, its bash completion, the manual pages and the documents.
# A shared build (--shared) installs both libraries; --static builds only the
# archive. Usage: check-install.sh [--shared | --static | --both]   (default --both)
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

# check_linked PROGRAM shared|static LIBDIR: ldd shows the program loading
# libvekg.so.1 from LIBDIR, or no libvekg at all; never the C++ runtime.
check_linked() {
    deps=$(LD_LIBRARY_PATH=$3 ldd "$1") || die "ldd $1 failed"
    if [ "$2" = shared ]; then
        echo "$deps" | grep -q -F "libvekg.so.1 => $3/libvekg.so.1 " ||
            die "$1 does not load $3/libvekg.so.1: $deps"
    elif echo "$deps" | grep -q libvekg; then
        die "$1 should contain libvekg, but loads it: $deps"
    fi
    if echo "$deps" | grep -q libstdc++; then
        die "$1 loads the C++ runtime: $deps"
    fi
}

# check_pkg_config NAME shared|static LIBDIR VAR=VALUE...: the example's
# Makefile and the README's cc line build with pkg-config in that
# environment, against the library asked for, and draw.
check_pkg_config() {
    name=$1 link=$2 from=$3
    shift 3
    build=$dir/make-$name
    mkdir -p "$build" "$dir/pictures-$name"
    cp "$src/examples/c/history.c" "$src/examples/c/custom.c" "$src/examples/c/Makefile" "$build/"
    static_flag=
    package=vekg
    if [ "$link" = static ]; then
        static_flag=STATIC=1
        package=vekg-static
    fi
    # shellcheck disable=SC2086
    make -s -C "$build" $static_flag "$@" >>"$dir.log" 2>&1 ||
        { cat "$dir.log"; die "the examples do not build with make $* $static_flag"; }
    check_linked "$build/history" "$link" "$from"
    run_examples "$build" "$dir/pictures-$name" "$from"
    (
        # shellcheck disable=SC2163 # each argument is NAME=VALUE
        export "$@"
        cflags=$(pkg-config --cflags $package) && libs=$(pkg-config --libs $package) ||
            die "pkg-config $package fails with $*"
        # shellcheck disable=SC2086
        cc -std=c99 $cflags -o "$build/history-cc" "$src/examples/c/history.c" $libs ||
            die "the README's cc line fails with $*"
    )
    check_linked "$build/history-cc" "$link" "$from"
    [ "$link" = static ] || return 0
    # The wholly static program of the README (where the host has libpng.a and libz.a).
    if [ -f "$(${CC:-cc} -print-file-name=libpng.a)" ] && [ -f "$(${CC:-cc} -print-file-name=libz.a)" ]; then
        (
            # shellcheck disable=SC2163 # each argument is NAME=VALUE
            export "$@"
            # shellcheck disable=SC2046
            cc -static -std=c99 $(pkg-config --cflags vekg-static) -o "$build/history-static" \
                "$src/examples/c/history.c" $(pkg-config --static --libs vekg-static) ||
                die "the README's wholly static cc line fails with $*"
        )
        if readelf -l "$build/history-static" | grep -q INTERP; then
            die "history-static asks for the dynamic loader"
        fi
        mkdir -p "$dir/pictures-$name-static"
        "$build/history-static" "$dir/pictures-$name-static" || die "history-static failed"
        expect_png "$dir/pictures-$name-static/history.png" 600 300
    fi
}

# run_examples BINDIR PICTURES [LIBDIR]: both examples draw their pictures.
run_examples() {
    from=${3:-$libdir}
    LD_LIBRARY_PATH=$from "$1/history" "$2" || die "$1/history failed"
    expect_png "$2/history.png" 600 300
    expect_png "$2/linestats.png" 960 600
    (cd "$2" && LD_LIBRARY_PATH=$from "$1/custom") || die "$1/custom failed"
    expect_png "$2/custom.png" 320 200
}

# check_completion: the staged bash completion completes commands and options.
check_completion() {
    script=/usr/share/bash-completion/bash_completion
    if ! command -v bash >/dev/null 2>&1 || [ ! -f "$script" ]; then
        echo "== $variant: bash-completion is not installed; completion not checked"
        return
    fi
    got=$(bash -c '. "$1"; . "$2"
        COMP_WORDS=(vekg hist); COMP_CWORD=1; COMP_LINE="vekg hist"; COMP_POINT=9; _vekg
        printf "%s;" "${COMPREPLY[@]}"
        COMP_WORDS=(vekg history --dec); COMP_CWORD=2; COMP_LINE="vekg history --dec"; COMP_POINT=18; _vekg
        printf "%s;" "${COMPREPLY[@]}"
        COMP_WORDS=(vekg history --th); COMP_CWORD=2; COMP_LINE="vekg history --th"; COMP_POINT=17; _vekg
        printf "%s;" "${COMPREPLY[@]}"
        COMP_WORDS=(vekg history --theme d); COMP_CWORD=3; COMP_LINE="vekg history --theme d"; COMP_POINT=22; _vekg
        printf "%s;" "${COMPREPLY[@]}"' sh "$script" "$stage/usr/share/bash-completion/completions/vekg")
    [ "$got" = "history;--decimal-comma;--decimal-mark;--theme;dark;" ] || die "bash completion gave '$got'"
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
    for f in usr/include/vekg.h usr/include/vekg_platform.h usr/bin/vekg \
        usr/share/bash-completion/completions/vekg usr/share/man/man1/vekg.1 \
        usr/share/man/man3/libvekg.3 usr/share/doc/vekg/README.md usr/share/doc/vekg/LICENSE \
        usr/share/doc/vekg/CHANGELOG.md usr/share/doc/vekg/api.md; do
        [ -f "$stage/$f" ] || die "$f is not installed"
    done
    # Every file the installed README links to is installed beside it.
    docdir=$stage/usr/share/doc/vekg
    for target in $(grep -o '](\([^)#:]*\))' "$docdir/README.md" | sed 's/^](//; s/)$//' | sort -u); do
        [ -f "$docdir/$target" ] || die "the installed README links $target, which is not installed"
    done
    if command -v mandoc >/dev/null 2>&1; then
        mandoc -Tlint -Wwarning "$stage/usr/share/man/man1/vekg.1" "$stage/usr/share/man/man3/libvekg.3" ||
            die "mandoc -Tlint finds faults in the installed manual pages"
    fi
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
    grep -q '^Libs.private:.*-pthread' "$pc" || die "vekg.pc lacks Libs.private -pthread"
    if grep -q -e '-lm\b' "$pc"; then
        die "vekg.pc links the mathematics library"
    fi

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
        [ -f "$libdir/libvekg.a" ] || die "a shared build did not install libvekg.a beside it"
        [ -f "$libdir/cmake/vekg/vekgStaticTargets.cmake" ] || die "no vekgStaticTargets.cmake"
    else
        [ -f "$libdir/libvekg.a" ] || die "libvekg.a is not installed"
        if ls "$libdir"/libvekg.so* >/dev/null 2>&1; then
            die "a static build installed a shared library"
        fi
    fi

    [ -f "$pcdir/vekg-static.pc" ] || die "no vekg-static.pc beside vekg.pc"
    # Debian's multiarch directory, as the README names it.
    multiarch=$(${CC:-cc} -print-multiarch 2>/dev/null || true)
    if [ -n "$multiarch" ] && [ "$pcdir" != "$stage/usr/lib/$multiarch/pkgconfig" ]; then
        die "vekg.pc is in $pcdir, not in the multiarch directory lib/$multiarch"
    fi

    links=static
    [ "$variant" = shared ] && links="shared static"

    # The README's recipes, as written there: an installation below a prefix
    # of its own (LIBDIR lib), then the staged one (prefix /usr, multiarch
    # LIBDIR) with the sysroot; each through the example's Makefile and the
    # plain cc line.
    echo "== $variant: C examples with pkg-config, installed below $dir/prefix"
    cmake -S "$src" -B "$dir/build" -DCMAKE_INSTALL_LIBDIR=lib >>"$dir.log" 2>&1 ||
        { cat "$dir.log"; die "cmake reconfigure failed"; }
    cmake --install "$dir/build" --prefix "$dir/prefix" >>"$dir.log" 2>&1 ||
        { cat "$dir.log"; die "install into $dir/prefix failed"; }
    for link in $links; do
        check_pkg_config "prefix-$link" "$link" "$dir/prefix/lib" PKG_CONFIG_PATH="$dir/prefix/lib/pkgconfig"
    done
    echo "== $variant: C examples with pkg-config, staged below $stage"
    for link in $links; do
        check_pkg_config "stage-$link" "$link" "$libdir" PKG_CONFIG_SYSROOT_DIR="$stage" PKG_CONFIG_PATH="$pcdir"
    done

    echo "== $variant: C examples with find_package(vekg)"
    for link in $links; do
        static_option=OFF
        [ "$link" = static ] && static_option=ON
        cmake -S "$src/examples/c" -B "$dir/cmake-$link" -DCMAKE_PREFIX_PATH="$stage/usr" \
            -DCMAKE_BUILD_TYPE=Release -DVEKG_EXAMPLE_STATIC=$static_option >>"$dir.log" 2>&1 ||
            { cat "$dir.log"; die "find_package(vekg) failed ($link)"; }
        cmake --build "$dir/cmake-$link" >>"$dir.log" 2>&1 ||
            { cat "$dir.log"; die "the examples do not build with find_package(vekg) ($link)"; }
        grep -q -F "$stage/usr" "$dir/cmake-$link/CMakeCache.txt" ||
            die "find_package(vekg) did not use the staging tree"
        check_linked "$dir/cmake-$link/history" "$link" "$libdir"
        mkdir -p "$dir/pictures-cmake-$link"
        run_examples "$dir/cmake-$link" "$dir/pictures-cmake-$link"
    done
    # A project that enables C++ as well still links the archive without the
    # C++ runtime (--no-as-needed: else the linker drops an unused libstdc++).
    mkdir -p "$dir/cxx-project"
    sed -e 's/LANGUAGES C)/LANGUAGES C CXX)/' "$src/examples/c/CMakeLists.txt" >"$dir/cxx-project/CMakeLists.txt"
    cp "$src/examples/c/history.c" "$src/examples/c/custom.c" "$dir/cxx-project/"
    cmake -S "$dir/cxx-project" -B "$dir/cmake-cxx" -DCMAKE_PREFIX_PATH="$stage/usr" \
        -DVEKG_EXAMPLE_STATIC=ON -DCMAKE_EXE_LINKER_FLAGS=-Wl,--no-as-needed >>"$dir.log" 2>&1 &&
        cmake --build "$dir/cmake-cxx" >>"$dir.log" 2>&1 ||
        { cat "$dir.log"; die "the examples do not build in a C and C++ project"; }
    check_linked "$dir/cmake-cxx/history" static "$libdir"

    check_completion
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

#!/bin/sh
# Builds zlib, libpng and GoogleTest for a Debian cross target into build/cross-sysroot-ARCH,
# for architectures Debian ships a cross compiler for but no libraries (mips, powerpc).
#   sh tools/cross-sysroot.sh ARCH TRIPLET     e.g. mips mips-linux-gnu
# zlib and libpng come from Debian's own source packages, fetched with apt-get source through a
# private apt state under build/cross-apt (its own sources list, package lists and cache), so the
# machine's apt configuration stays untouched. The mirror is the one the machine's apt sources
# name. GoogleTest is built from the googletest package's /usr/src/googletest.
# A sysroot whose stamp names the same source versions and compiler is kept as it is.
# Environment: JOBS (parallel jobs, default nproc).
set -eu

ARCH=$1
TRIPLET=$2
cd "$(dirname "$0")/.."
TOP=$(pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
BUILD="$TOP/build"
APT="$BUILD/cross-apt"
SRC="$BUILD/cross-src"
SYSROOT="$BUILD/cross-sysroot-$ARCH"
SOURCES="zlib libpng1.6"

codename() {
    sed -n 's/^VERSION_CODENAME=//p' /etc/os-release 2>/dev/null | head -n 1
}

# The Debian mirrors of the machine's own apt sources (one-line and deb822 formats), for the
# distribution itself (not its security or updates suites).
debian_mirrors() {
    {
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            sed -n 's/^[[:space:]]*deb\(-src\)\{0,1\}[[:space:]]\{1,\}\(\[[^]]*\][[:space:]]*\)\{0,1\}\([^[:space:]]*\)[[:space:]]\{1,\}'"$1"'[[:space:]].*/\3/p' "$f"
        done
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] || continue
            # One stanza per paragraph: print its URIs when its Suites name the distribution.
            awk -v suite="$1" '
                /^[[:space:]]*$/ { if (hit) print uris; hit = 0; uris = ""; next }
                /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
                /^Suites:/ { n = split($0, s, /[[:space:]]+/); for (i = 2; i <= n; i++) if (s[i] == suite) hit = 1 }
                END { if (hit) print uris }' "$f" | tr ' ' '\n'
        done
    } | grep -v '^$' | grep -v -e '-security' | awk '!seen[$0]++'
}

# apt_private apt-get|apt-cache ARGS...
apt_private() {
    tool=$1
    shift
    "$tool" -q -o Dir::Etc::sourcelist="$APT/sources.list" -o Dir::Etc::sourceparts=- \
        -o Dir::State="$APT/state" -o Dir::State::status="$APT/state/status" \
        -o Dir::Cache="$APT/cache" "$@"
}

# source_dir PACKAGE: the unpacked source of PACKAGE, if any
source_dir() {
    find "$SRC" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1
}

# Downloads and unpacks the source packages into $SRC (once per version).
fetch_sources() {
    dist=$(codename)
    [ -n "$dist" ] || dist=bookworm
    mirrors=$(debian_mirrors "$dist")
    if [ -z "$mirrors" ]; then
        echo "cross-sysroot: no Debian mirror for $dist in the machine's apt sources" >&2
        exit 1
    fi
    mkdir -p "$APT/state/lists/partial" "$APT/cache/archives/partial" "$SRC"
    : >"$APT/state/status"
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    for m in $mirrors; do
        echo "deb-src [signed-by=$keyring] $m $dist main"
    done >"$APT/sources.list"
    # apt downloads as the user _apt when run as root
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown -R _apt "$SRC" "$APT"; fi
    # The lists are refreshed at most once a day.
    if [ -z "$(find "$APT/state/lists" -name '*Sources*' -mtime -1 2>/dev/null | head -n 1)" ]; then
        apt_private apt-get update -qq
    fi
    for pkg in $SOURCES; do
        version=$(apt_private apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | head -n 1)
        dir=$(source_dir "$pkg")
        if [ -z "$version" ] || ! grep -qx "$pkg $version" "$SRC/.versions" 2>/dev/null ||
            [ -z "$dir" ]; then
            rm -rf "${SRC:?}/$pkg"[-_]*
            (cd "$SRC" && apt_private apt-get source -qq "$pkg")
            grep -v "^$pkg " "$SRC/.versions" 2>/dev/null >"$SRC/.versions.new" || true
            echo "$pkg $version" >>"$SRC/.versions.new"
            mv "$SRC/.versions.new" "$SRC/.versions"
        fi
    done
}


build_zlib() {
    work="$BUILD/cross-work-$ARCH/zlib"
    rm -rf "$work"
    mkdir -p "$work"
    cp -a "$(source_dir zlib)/." "$work"
    (cd "$work" && CC="$TRIPLET-gcc" CFLAGS="-O2 -fPIC" ./configure --prefix=/usr --libdir=/usr/lib \
        >configure.log 2>&1 && make -j "$JOBS" >make.log 2>&1 &&
        make install DESTDIR="$SYSROOT.new" >install.log 2>&1)
}

build_libpng() {
    work="$BUILD/cross-work-$ARCH/libpng"
    rm -rf "$work"
    mkdir -p "$work"
    cp -a "$(source_dir libpng1.6)/." "$work"
    (cd "$work" && ./configure --host="$TRIPLET" --prefix=/usr --libdir=/usr/lib \
        --disable-static --enable-hardware-optimizations=no \
        CPPFLAGS="-I$SYSROOT.new/usr/include" LDFLAGS="-L$SYSROOT.new/usr/lib" \
        >configure.log 2>&1 && make -j "$JOBS" >make.log 2>&1 &&
        make install DESTDIR="$SYSROOT.new" >install.log 2>&1)
    # libtool archives and pkg-config files name /usr/lib: point them into the sysroot
    rm -f "$SYSROOT.new"/usr/lib/*.la
}

build_googletest() {
    work="$BUILD/cross-work-$ARCH/googletest"
    rm -rf "$work"
    cmake -S /usr/src/googletest -B "$work" -DCMAKE_SYSTEM_NAME=Linux \
        -DCMAKE_C_COMPILER="$TRIPLET-gcc" -DCMAKE_CXX_COMPILER="$TRIPLET-g++" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib \
        -DBUILD_GMOCK=OFF >"$BUILD/cross-work-$ARCH/googletest.log"
    cmake --build "$work" -j "$JOBS" >>"$BUILD/cross-work-$ARCH/googletest.log"
    DESTDIR="$SYSROOT.new" cmake --install "$work" >>"$BUILD/cross-work-$ARCH/googletest.log"
}

stamp() {
    cat "$SRC/.versions"
    echo "googletest $(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo unknown)"
    echo "compiler $("$TRIPLET-gcc" -dumpfullversion 2>/dev/null || "$TRIPLET-gcc" -dumpversion)"
}

fetch_sources
if [ -f "$SYSROOT/.stamp" ] && [ "$(stamp)" = "$(cat "$SYSROOT/.stamp")" ]; then
    echo "cross-sysroot: $SYSROOT is up to date"
    exit 0
fi
rm -rf "$SYSROOT.new" "$BUILD/cross-work-$ARCH"
mkdir -p "$SYSROOT.new"
build_zlib
build_libpng
build_googletest
stamp >"$SYSROOT.new/.stamp"
rm -rf "$SYSROOT" "$BUILD/cross-work-$ARCH"
mv "$SYSROOT.new" "$SYSROOT"
echo "cross-sysroot: built $SYSROOT:"
sed 's/^/  /' "$SYSROOT/.stamp"

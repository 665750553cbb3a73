#!/bin/sh
# Cross test: builds libvekg, its tests and the demo for i386 (32-bit, little-endian) and s390x
# (64-bit, big-endian, run under qemu-user), runs every test on both, and checks that the demo
# draws the same pictures there as natively. Installs the packages it needs when run as root.
#
# Build directories: build/cross-native (demo only), build/cross-i386, build/cross-s390x, and
# build/cross-sysroot-s390x (the s390x libraries, unpacked from Debian's packages).
# Environment: JOBS (parallel jobs, default nproc).
set -eu

cd "$(dirname "$0")/.."
TOP=$(pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
BUILD="$TOP/build"
SYSROOT="$BUILD/cross-sysroot-s390x"
START=$(date +%s)
export TZ=UTC # the demo's graphs read local time

# Libraries the s390x programs link against. Installed with dpkg as libpng-dev:s390x they would
# need libc6, zlib1g, libpng16-16 and linux-libc-dev:s390x of the very same versions as the
# host's (Multi-Arch co-installation), and the s390x builds can lag the host's security updates
# (the security archive need not carry s390x). So they are unpacked into a sysroot of their own;
# the C library and libstdc++ come with the cross compiler.
S390X_DEBS="libpng-dev libpng16-16 zlib1g zlib1g-dev libgtest-dev"

log() {
    printf '\n== %s (%ss)\n' "$*" "$(($(date +%s) - START))"
}

# The host's g++ major version: the -m32 support comes from g++-N-multilib. The unversioned
# g++-multilib pulls gcc-multilib, which Debian declares in conflict with every cross compiler.
gcc_major() {
    { g++ -dumpversion 2>/dev/null ||
        apt-cache depends g++ 2>/dev/null | sed -n 's/.*Depends: g++-\([0-9][0-9]*\).*/\1/p'; } |
        head -n 1 | cut -d. -f1
}

missing_packages() {
    for pkg in "$@"; do
        case "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)" in
        *"install ok installed"*) ;;
        *) printf ' %s' "$pkg" ;;
        esac
    done
}

missing_architectures() {
    for arch in i386 s390x; do
        dpkg --print-foreign-architectures | grep -qx "$arch" || printf ' %s' "$arch"
    done
}

sysroot_complete() {
    [ -f "$SYSROOT/.packages" ] || return 1
    for pkg in $S390X_DEBS; do
        grep -q "^$pkg " "$SYSROOT/.packages" || return 1
    done
}

# Downloads the s390x packages with apt-get and unpacks them into $SYSROOT.
make_sysroot() {
    tmp=$(mktemp -d)
    # apt downloads as the user _apt when run as root
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$tmp"; fi
    debs=""
    for pkg in $S390X_DEBS; do debs="$debs $pkg:s390x"; done
    # shellcheck disable=SC2086
    if ! (cd "$tmp" && apt-get download -qq $debs); then
        rm -rf "$tmp"
        echo "test-cross: could not download the s390x packages:$debs" >&2
        exit 1
    fi
    rm -rf "$SYSROOT.new"
    mkdir -p "$SYSROOT.new"
    for deb in "$tmp"/*.deb; do
        dpkg-deb -x "$deb" "$SYSROOT.new"
        printf '%s %s\n' "$(dpkg-deb -f "$deb" Package)" "$(dpkg-deb -f "$deb" Version)" \
            >>"$SYSROOT.new/.packages"
    done
    rm -rf "$tmp"
    # Absolute links such as libz.so -> /lib/s390x-linux-gnu/libz.so.1.2.13 must stay inside.
    find "$SYSROOT.new" -type l | while read -r link; do
        target=$(readlink "$link")
        case "$target" in
        /*)
            inside=$(realpath -m --relative-to="$(dirname "$link")" "$SYSROOT.new$target")
            ln -sfn "$inside" "$link"
            ;;
        esac
    done
    rm -rf "$SYSROOT"
    mv "$SYSROOT.new" "$SYSROOT"
    cat "$SYSROOT/.packages"
}

install_requirements() {
    major=$(gcc_major)
    [ -n "$major" ] || major=12
    host_pkgs="cmake make g++ pkg-config python3 libpng-dev zlib1g-dev libgtest-dev"
    cross_pkgs="g++-$major-multilib g++-s390x-linux-gnu qemu-user"
    i386_pkgs="libpng-dev:i386 zlib1g-dev:i386 libgtest-dev:i386"
    archs=$(missing_architectures)
    if [ -n "$archs" ]; then
        pkgs=" $host_pkgs $cross_pkgs $i386_pkgs"
    else
        # shellcheck disable=SC2086
        pkgs=$(missing_packages $host_pkgs $cross_pkgs $i386_pkgs)
    fi
    need_sysroot=0
    sysroot_complete || need_sysroot=1
    [ -z "$pkgs" ] && [ "$need_sysroot" -eq 0 ] && return 0

    if [ "$(id -u)" -ne 0 ] && [ -n "$pkgs" ]; then
        echo "test-cross needs Debian packages that are missing. Install them as root with:" >&2
        for arch in $archs; do echo "  dpkg --add-architecture $arch" >&2; done
        echo "  apt-get update" >&2
        echo "  apt-get install -y --no-install-recommends$pkgs" >&2
        echo "then run this script again (it unpacks the s390x libraries itself)." >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    if [ "$(id -u)" -eq 0 ]; then
        for arch in $archs; do dpkg --add-architecture "$arch"; done
        log "apt-get update"
        apt-get update -qq
    fi
    if [ -n "$pkgs" ]; then
        log "Installing:$pkgs"
        # shellcheck disable=SC2086
        apt-get install -y -qq --no-install-recommends $pkgs
    fi
    if [ "$need_sysroot" -eq 1 ]; then
        log "Unpacking the s390x libraries into $SYSROOT"
        make_sysroot
    fi
}

# configure_and_build NAME TESTING [cmake options...]
configure_and_build() {
    name=$1
    testing=$2
    shift 2
    dir="$BUILD/cross-$name"
    log "Building $name"
    cmake -S "$TOP" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING="$testing" "$@" || return 1
    if [ "$testing" = ON ]; then
        cmake --build "$dir" -j "$JOBS"
    else
        cmake --build "$dir" -j "$JOBS" --target vekg-demo
    fi
}

run_tests() {
    log "Tests on $1"
    (cd "$BUILD/cross-$1" && ctest --output-on-failure -j "$JOBS")
}

# render NAME OUTDIR [emulator...]: the demo's pictures
render() {
    name=$1
    out=$2
    shift 2
    rm -rf "$out"
    mkdir -p "$out"
    "$@" "$BUILD/cross-$name/examples/vekg-demo" "$out" >"$out.log" 2>&1 || {
        cat "$out.log"
        echo "test-cross: the $name demo failed" >&2
        return 1
    }
}

qemu_s390x() {
    qemu-s390x -L /usr/s390x-linux-gnu \
        -E "LD_LIBRARY_PATH=$SYSROOT/usr/lib/s390x-linux-gnu:$SYSROOT/lib/s390x-linux-gnu" "$@"
}

install_requirements
mkdir -p "$BUILD"

passed=0
failed=0
failures=""
check() {
    label=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures="$failures $label"
    fi
}

check build-native configure_and_build native OFF
TOOLCHAINS="$TOP/cmake/toolchains"
check build-i386 configure_and_build i386 ON -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAINS/i386.cmake"
check build-s390x configure_and_build s390x ON -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAINS/s390x.cmake" \
    -DVEKG_S390X_SYSROOT="$SYSROOT"

case "$failures" in *build-i386*) ;; *) check tests-i386 run_tests i386 ;; esac
case "$failures" in *build-s390x*) ;; *) check tests-s390x run_tests s390x ;; esac

log "Rendering the demo natively, as i386 and as s390x (TZ=$TZ)"
PICS="$BUILD/cross-pictures"
render_all() {
    # Two native runs: a difference between them means the pictures depend on the clock or on
    # memory that was never written, and then cross differences would mean nothing.
    status=0
    render native "$PICS/native" || status=1
    render native "$PICS/native-again" || status=1
    render i386 "$PICS/i386" || status=1
    render s390x "$PICS/s390x" qemu_s390x || status=1
    return $status
}
# The demo's history and temperature graphs end at the current quarter hour (their time axis is
# labelled from now); renders on both sides of a quarter hour differ, so such a set is redone.
quarter_hour() {
    echo $(($(date +%s) / 900))
}
before=$(quarter_hour)
rendered=0
render_all || rendered=1
if [ "$(quarter_hour)" != "$before" ]; then
    echo "test-cross: a quarter hour began during the renders; rendering again"
    rendered=0
    render_all || rendered=1
fi
check demos test "$rendered" -eq 0
check pictures python3 "$TOP/tools/compare-pictures.py" native="$PICS/native" \
    native-again="$PICS/native-again" i386="$PICS/i386" s390x="$PICS/s390x"

log "Done"
[ -n "$failures" ] && echo "test-cross: failed:$failures"
echo "test-cross: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

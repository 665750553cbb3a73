#!/bin/sh
# Cross test: builds libvekg, its tests and the demo for i386 (32-bit, little-endian), s390x
# (64-bit, big-endian), mips and powerpc (32-bit, big-endian, the device's kind), the last three
# run under qemu-user; runs every test on each, and checks that the demo and the adversarial
# pictures of tools/cross-pictures.py (rates on the square-root scale's pixel boundaries, the
# extremes of every graph, BMP and PNG, dates after 2038) come out the same there as natively. On
# MIPS it also checks that the library holds no FPU instruction and imports nothing beyond libc,
# libpng and libgcc, and prints the stripped size of libvekg.so and of the libraries it needs:
# it fails when libvekg's text or bss exceeds its budget (TEXT_BUDGET, BSS_BUDGET) or when
# README.md's footprint table (written by tools/footprint.py) differs from these figures; the
# stripped vekg command must stay within 64 KB of text and data and need no libstdc++.
# Installs the packages it needs when run as root, and adds the i386 and s390x architectures
# to the machine's dpkg for good (undo: apt-get purge '.*:i386' '.*:s390x', then
# dpkg --remove-architecture for each).
#
# Build directories: build/cross-native (demo only), build/cross-ARCH, build/cross-sysroot-s390x
# (the s390x libraries, unpacked from Debian's packages), build/cross-sysroot-mips and -powerpc
# (zlib, libpng and GoogleTest built from source by tools/cross-sysroot.sh), build/cross-tmp
# (the tests' temporary folders, on disk). Every one is kept, so a second run only rebuilds
# what changed.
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

# stage NAME: starts a timed stage (and ends the previous one); stage_times lists them.
STAGE_NAME=""
STAGE_START=$START
STAGE_TIMES=""
stage() {
    now=$(date +%s)
    [ -n "$STAGE_NAME" ] && STAGE_TIMES="$STAGE_TIMES$(printf '%6ss  %s' "$((now - STAGE_START))" "$STAGE_NAME")
"
    STAGE_NAME=$*
    STAGE_START=$now
    printf '\n== %s (%ss)\n' "$*" "$((now - START))"
}
log() {
    stage "$@"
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
        [ -z "$archs" ] || echo "The dpkg lines add$archs to this machine's package architectures for good." >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    if [ "$(id -u)" -eq 0 ]; then
        for arch in $archs; do
            log "Adding the architecture $arch to this machine's dpkg, for good (see the script's head to undo)"
            dpkg --add-architecture "$arch"
        done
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
        cmake --build "$dir" -j "$JOBS" --target vekg-demo vekg_cli
    fi
}

# The tests' temporary folders live on disk, not on a tmpfs: 32-bit programs without large
# file support fail there (EOVERFLOW from stat and readdir for large inode numbers).
TESTTMP="$BUILD/cross-tmp"
run_tests() {
    tmp="$TESTTMP/$1"
    rm -rf "$tmp"
    mkdir -p "$tmp"
    log "Tests on $1 (TMPDIR on $(df --output=fstype "$tmp" | tail -n 1))"
    status=0
    (cd "$BUILD/cross-$1" && TMPDIR="$tmp" ctest --output-on-failure -j "$JOBS") || status=1
    # Tests that cannot list or remove their folders leave them behind.
    left=$(find "$tmp" -mindepth 1 -maxdepth 1 | wc -l)
    if [ "$left" -ne 0 ]; then
        echo "test-cross: the $1 tests left $left entries in $tmp" >&2
        status=1
    fi
    return $status
}

# render NAME OUTDIR [emulator...]: the demo's pictures, and the adversarial ones in
# OUTDIR/adversarial (their input files in OUTDIR-inputs)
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
    python3 "$TOP/tools/cross-pictures.py" "$out-inputs" "$out/adversarial" \
        "$BUILD/cross-$name/cli/vekg" "$@" >>"$out.log" 2>&1 || {
        cat "$out.log"
        echo "test-cross: the $name adversarial pictures failed" >&2
        return 1
    }
}

# The emulated programs with their sysroot's libraries, as words (the build paths hold no
# blanks): the 32-bit big-endian ones and s390x.
QEMU_MIPS="qemu-mips -L /usr/mips-linux-gnu -E LD_LIBRARY_PATH=$BUILD/cross-sysroot-mips/usr/lib"
QEMU_POWERPC="qemu-ppc -L /usr/powerpc-linux-gnu
    -E LD_LIBRARY_PATH=$BUILD/cross-sysroot-powerpc/usr/lib"
QEMU_S390X="qemu-s390x -L /usr/s390x-linux-gnu
    -E LD_LIBRARY_PATH=$SYSROOT/usr/lib/s390x-linux-gnu:$SYSROOT/lib/s390x-linux-gnu"

# The 32-bit big-endian targets: Debian has cross compilers but no libraries for them.
BE32_PKGS="g++-mips-linux-gnu g++-powerpc-linux-gnu binutils-mips-linux-gnu qemu-user dpkg-dev
    googletest cmake make python3 xz-utils bzip2 debian-archive-keyring"

# sysroot ARCH TRIPLET: zlib, libpng and GoogleTest for the target (kept when up to date)
sysroot() {
    log "Sysroot for $1"
    JOBS=$JOBS sh "$TOP/tools/cross-sysroot.sh" "$1" "$2"
}

# The MIPS library holds no FPU instruction: the device has no FPU.
fpu_functions() {
    log "FPU instructions in the MIPS library"
    python3 "$TOP/tools/mips-fpu.py" functions mips-linux-gnu-objdump \
        "$BUILD/cross-mips/libvekg.so" --max 0
}

# The MIPS library needs libc (with its dynamic linker), libpng and libgcc alone: no libm, no
# libstdc++.
imports() {
    log "Libraries the MIPS library needs"
    status=0
    for needed in $(needed_libraries "$BUILD/cross-mips/libvekg.so"); do
        case "$needed" in
        libc.so.* | ld.so.* | ld-linux*.so.* | libpng16.so.* | libgcc_s.so.*) echo "  $needed" ;;
        *)
            echo "test-cross: libvekg.so needs $needed (only libc, libpng and libgcc are allowed)" >&2
            status=1
            ;;
        esac
    done
    return $status
}

# stripped_size FILE NEEDED_BY: text, data and bss of FILE once stripped, printed and added to
# $FIGURES (name, needed by, text, data, bss)
stripped_size() {
    mips-linux-gnu-strip -o "$BUILD/cross-mips/stripped.so" "$1"
    mips-linux-gnu-size "$BUILD/cross-mips/stripped.so" |
        awk -v name="$(basename "$1")" -v by="$2" -v figures="$FIGURES" 'NR == 2 {
            printf "%9s %7s %6s  %s\n", $1, $2, $3, name
            printf "%s\t%s\t%s\t%s\t%s\n", name, by, $1, $2, $3 >>figures
        }'
    rm -f "$BUILD/cross-mips/stripped.so"
}

# needed_libraries FILE: the shared libraries FILE needs
needed_libraries() {
    mips-linux-gnu-readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
}

# The footprint on the device: libvekg.so and the shared libraries it needs (directly or through
# another of them), stripped.
FIGURES="$BUILD/cross-mips/footprint.txt"
footprint() {
    log "Footprint of libvekg.so on MIPS (stripped)"
    printf '%9s %7s %6s  %s\n' text data bss file
    rm -f "$FIGURES"
    # The queue holds FILE:NEEDED_BY words.
    queue="$(readlink -f "$BUILD/cross-mips/libvekg.so"):-"
    seen=""
    while [ -n "$queue" ]; do
        # shellcheck disable=SC2086
        set -- $queue
        file=${1%:*}
        by=${1##*:}
        shift
        queue=$*
        stripped_size "$file" "$by" || return 1
        for needed in $(needed_libraries "$file"); do
            case " $seen " in *" $needed "*) continue ;; esac
            seen="$seen $needed"
            found=""
            for dir in "$BUILD/cross-sysroot-mips/usr/lib" /usr/mips-linux-gnu/lib; do
                [ -e "$dir/$needed" ] && found=$(readlink -f "$dir/$needed") && break
            done
            if [ -z "$found" ]; then
                echo "test-cross: $needed (needed by $(basename "$file")) not found" >&2
                return 1
            fi
            queue="$queue $found:$(basename "$file")"
        done
    done
}

# The command beside the library on the device: its stripped MIPS binary holds at most 64 KB
# of text and data and needs no C++ runtime.
command_footprint() {
    log "Footprint of the vekg command on MIPS (stripped)"
    vekg="$BUILD/cross-mips/cli/vekg"
    mips-linux-gnu-strip -o "$BUILD/cross-mips/stripped-vekg" "$vekg" || return 1
    bytes=$(mips-linux-gnu-size "$BUILD/cross-mips/stripped-vekg" | awk 'NR == 2 { print $1 + $2 }')
    rm -f "$BUILD/cross-mips/stripped-vekg"
    echo "  vekg: $bytes bytes of text and data (at most 65536); needs $(needed_libraries "$vekg" | tr '\n' ' ' | sed 's/ $//')"
    status=0
    if [ "$bytes" -gt 65536 ]; then
        echo "test-cross: the MIPS vekg holds $bytes bytes of text and data, more than 64 KB" >&2
        status=1
    fi
    if needed_libraries "$vekg" | grep -q '^libstdc++'; then
        echo "test-cross: the MIPS vekg needs libstdc++" >&2
        status=1
    fi
    return $status
}

# The budgets of the stripped MIPS libvekg.so in bytes: text 160 KiB (the goal: 100 KiB), bss 4 KiB.
TEXT_BUDGET=163840
BSS_BUDGET=4096
budgets() {
    log "Budgets of libvekg.so on MIPS"
    python3 "$TOP/tools/footprint.py" budget "$FIGURES" --text "$TEXT_BUDGET" --bss "$BSS_BUDGET"
}

# README.md's footprint table shows the figures just measured.
readme_footprint() {
    log "README.md's footprint table"
    python3 "$TOP/tools/footprint.py" readme --check "$FIGURES" "$TOP/README.md"
}

install_requirements
# shellcheck disable=SC2086
sh "$TOP/tools/ensure-packages.sh" $BE32_PKGS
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
check sysroot-mips sysroot mips mips-linux-gnu
check sysroot-powerpc sysroot powerpc powerpc-linux-gnu
case "$failures" in *sysroot-mips*) ;; *)
    check build-mips configure_and_build mips ON -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAINS/mips.cmake"
    ;;
esac
case "$failures" in *sysroot-powerpc*) ;; *)
    check build-powerpc configure_and_build powerpc ON \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAINS/powerpc.cmake"
    ;;
esac

for arch in i386 s390x mips powerpc; do
    case "$failures" in *build-$arch* | *sysroot-$arch*) ;; *) check "tests-$arch" run_tests "$arch" ;; esac
done
case "$failures" in *build-mips* | *sysroot-mips*) ;; *)
    check fpu-functions fpu_functions
    check imports imports
    check footprint footprint
    check command-footprint command_footprint
    case "$failures" in *footprint*) ;; *)
        check budgets budgets
        check readme-footprint readme_footprint
        ;;
    esac
    ;;
esac

log "Rendering the demo and the adversarial pictures natively, as i386, s390x, mips and powerpc (TZ=$TZ)"
PICS="$BUILD/cross-pictures"
render_all() {
    # Two native runs: a difference between them means the pictures depend on the clock or on
    # memory that was never written, and then cross differences would mean nothing. The other
    # four run side by side.
    status=0
    render native "$PICS/native" || status=1
    render native "$PICS/native-again" &
    again=$!
    render i386 "$PICS/i386" &
    i386=$!
    # shellcheck disable=SC2086
    render s390x "$PICS/s390x" $QEMU_S390X &
    s390x=$!
    # shellcheck disable=SC2086
    render mips "$PICS/mips" $QEMU_MIPS &
    mips=$!
    # shellcheck disable=SC2086
    render powerpc "$PICS/powerpc" $QEMU_POWERPC &
    powerpc=$!
    for pid in $again $i386 $s390x $mips $powerpc; do
        wait "$pid" || status=1
    done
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
    native-again="$PICS/native-again" i386="$PICS/i386" s390x="$PICS/s390x" \
    mips="$PICS/mips" powerpc="$PICS/powerpc"

stage "Done"
printf '\nStage times:\n%s' "$STAGE_TIMES"
[ -n "$failures" ] && echo "test-cross: failed:$failures"
echo "test-cross: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/bin/sh
# Checks that a shared libvekg exports exactly the functions and data that the
# public headers declare with VEKG_API: no C++ symbols, no internals, each
# with a version of cmake/vekg.map (VEKG_1, or VEKG_1.N for later additions). Prints the symbols missing, the
# ones exported beyond the API and the ones without that version.
# Usage: check-symbols.sh [--external-allocator] LIB HEADERDIR [SYMBOLS]
#   --external-allocator  the platform provides slab_* (built without
#                         VEKG_BUILTIN_ALLOCATOR): the library must not define them
#   SYMBOLS               a Debian symbols file (packaging/debian/libvekg1.symbols),
#                         which must list the same names, each as NAME@VEKG_1
# NM names the nm to use (a cross nm for a target library).
set -eu

external=0
if [ "${1:-}" = "--external-allocator" ]; then
    external=1
    shift
fi
if [ $# -ne 2 ] && [ $# -ne 3 ]; then
    echo "usage: $0 [--external-allocator] LIB HEADERDIR [SYMBOLS]" >&2
    exit 2
fi
lib=$1
headers=$2
symbols=${3:-}
NM=${NM:-nm}
[ -f "$lib" ] || { echo "check-symbols: no library $lib" >&2; exit 2; }
[ -d "$headers" ] || { echo "check-symbols: no header directory $headers" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The names declared with VEKG_API in the given headers: drop preprocessor
# lines and comments, split into declarations, keep the identifier in front
# of the parameter list or array brackets.
declared() {
    cat "$@" |
        sed -e '/^[[:space:]]*#/d' |
        tr '\n' ' ' |
        sed -e 's:/\*[^*]*\*\**\([^/*][^*]*\*\**\)*/: :g' |
        tr ';{}' '\n\n\n' |
        grep 'VEKG_API' |
        sed -e 's/(.*//' -e 's/\[.*//' |
        awk '{ print $NF }' |
        tr -d '*' |
        sort -u
}

declared "$headers"/*.h >"$tmp/declared"
declared "$headers"/vekg_platform.h >"$tmp/platform"
if [ "$external" -eq 1 ]; then
    comm -23 "$tmp/declared" "$tmp/platform" >"$tmp/expected"
else
    cp "$tmp/declared" "$tmp/expected"
fi
if [ ! -s "$tmp/expected" ]; then
    echo "check-symbols: found no VEKG_API declarations in $headers" >&2
    exit 2
fi

# The defined dynamic symbols with their versions, without the version nodes
# themselves (absolute symbols), the ones the linker adds to every shared
# object and the "__odr_asan.NAME" markers AddressSanitizer adds for exported
# data of the API.
sed 's/^/__odr_asan./' "$tmp/expected" >"$tmp/ignored"
printf '%s\n' _init _fini _edata _end __bss_start >>"$tmp/ignored"
"$NM" -D --defined-only "$lib" |
    awk 'NF >= 3 && $2 != "A" { print $3 }' |
    awk -F@ '{ print $1 " " $0 }' |
    grep -v -F -f "$tmp/ignored" -w |
    sort -u >"$tmp/versioned" || true
cut -d' ' -f1 "$tmp/versioned" | sort -u >"$tmp/exported"
awk '$2 != $1 "@@VEKG_1" && $2 !~ ("^" $1 "@@VEKG_1\\.[0-9]+$") { print $2 }' \
    "$tmp/versioned" >"$tmp/unversioned"

comm -23 "$tmp/expected" "$tmp/exported" >"$tmp/missing"
comm -13 "$tmp/expected" "$tmp/exported" >"$tmp/extra"
status=0
if [ -s "$tmp/missing" ]; then
    echo "check-symbols: declared in $headers but not exported by $lib (listed in cmake/vekg.map?):"
    sed 's/^/  - /' "$tmp/missing"
    status=1
fi
if [ -s "$tmp/unversioned" ]; then
    echo "check-symbols: exported by $lib without a version VEKG_1 or VEKG_1.N:"
    sed 's/^/  ~ /' "$tmp/unversioned"
    status=1
fi
if [ -s "$tmp/extra" ]; then
    echo "check-symbols: exported by $lib but not part of the public API:"
    sed 's/^/  + /' "$tmp/extra"
    status=1
fi
if [ -n "$symbols" ]; then
    # The symbol lines (" NAME@VERSION MINVER"), less the version node itself.
    sed -n 's/^ \([^ ]*\) .*/\1/p' "$symbols" | grep -v -x 'VEKG_1\(\.[0-9]*\)\{0,1\}@VEKG_1\(\.[0-9]*\)\{0,1\}' |
        LC_ALL=C sort >"$tmp/listed"
    # Each public symbol with the version node the library gives it.
    awk '{ sub("@@", "@", $2); print $2 }' "$tmp/versioned" | grep -v '^__odr_asan' |
        LC_ALL=C sort >"$tmp/wanted"
    if ! cmp -s "$tmp/listed" "$tmp/wanted"; then
        echo "check-symbols: $symbols differs from the public symbols (-: missing there, +: not public):"
        diff "$tmp/wanted" "$tmp/listed" | sed -n 's/^< /  - /p; s/^> /  + /p'
        status=1
    fi
fi
if [ "$status" -eq 0 ]; then
    echo "check-symbols: $lib exports exactly the $(wc -l <"$tmp/expected") public symbols, versioned"
fi
exit "$status"

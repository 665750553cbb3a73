#!/bin/sh
# Makes the source tarball vekg-VERSION.tar.gz of a git commit (default HEAD)
# in OUTDIR (default build/dist): the files git tracks, under vekg-VERSION/,
# less those .gitattributes marks export-ignore. The same files give the same
# bytes: sorted, owned by root, and dated by the last commit that changed one
# of them (so a commit touching only the ignored recipes leaves it as it was).
# VERSION comes from include/vekg.h and must match CMakeLists.txt.
# Usage: make-dist.sh [REF [OUTDIR]]
set -eu
cd "$(dirname "$0")/.."
ref=${1:-HEAD}
out=${2:-build/dist}

header=$(git show "$ref:include/vekg.h" | sed -n 's/^#define VEKG_VERSION_STRING "\(.*\)"$/\1/p')
project=$(git show "$ref:CMakeLists.txt" | sed -n 's/^project(vekg VERSION \([0-9.]*\) .*/\1/p')
if [ -z "$header" ] || [ "$header" != "$project" ]; then
    echo "make-dist: include/vekg.h says version '$header', CMakeLists.txt '$project'" >&2
    exit 1
fi
name=vekg-$header
ignored=$(git show "$ref:.gitattributes" 2>/dev/null | sed -n 's|^/\([^ ]*\) export-ignore$|:(exclude)\1|p')
# shellcheck disable=SC2086
stamp=$(git log -1 --format=%ct "$ref" -- . $ignored)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
git archive --format=tar --prefix="$name/" "$ref" | tar xf - -C "$tmp"
mkdir -p "$out"
tar cf - -C "$tmp" --sort=name --mtime="@$stamp" --owner=0 --group=0 --numeric-owner \
    --mode='u+rwX,go+rX,go-w' --format=gnu "$name" | gzip -n -9 >"$out/$name.tar.gz.tmp"
mv "$out/$name.tar.gz.tmp" "$out/$name.tar.gz"
echo "$out/$name.tar.gz"

#!/bin/sh
# Makes the source tarball vekg-VERSION.tar.gz of a git commit (default HEAD)
# in OUTDIR (default build/dist): the files git tracks, under vekg-VERSION/,
# with the commit's time on every file, so that the same commit gives the same
# bytes. VERSION comes from include/vekg.h and must match CMakeLists.txt.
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
mkdir -p "$out"
git archive --format=tar --prefix="$name/" "$ref" | gzip -n -9 >"$out/$name.tar.gz.tmp"
mv "$out/$name.tar.gz.tmp" "$out/$name.tar.gz"
echo "$out/$name.tar.gz"

#!/bin/sh
# Builds the Debian packages from a source tarball (make dist) in a scratch
# folder, with packaging/debian as debian/, checks them with lintian (no
# error, no warning), then installs them in a private mount namespace (the
# machine's /usr, /etc and /var stay as they are) and checks them there: the
# C example builds against libvekg-dev, shared and static, and runs, and
# "vekg demo" draws.
# Usage: build-debs.sh TARBALL WORKDIR. CHECK=1 runs the test suite inside
# the package build too (off by default: make test runs it).
set -eu
tarball=$(realpath "$1")
work=$2
jobs=$(nproc 2>/dev/null || echo 2)

name=$(basename "$tarball" .tar.gz) # vekg-VERSION
version=${name#vekg-}
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
cp "$tarball" "$work/vekg_$version.orig.tar.gz"
tar xzf "$tarball" -C "$work"
tree=$work/$name
cp -r "$tree/packaging/debian" "$tree/debian"

echo "== build-debs: dpkg-buildpackage in $tree"
options="parallel=$jobs"
profiles=
if [ "${CHECK:-0}" != 1 ]; then
    options="$options nocheck"
    profiles=-Pnocheck
fi
# shellcheck disable=SC2086
(cd "$tree" && DEB_BUILD_OPTIONS="$options" dpkg-buildpackage -us -uc -b $profiles) >"$work/build.log" 2>&1 ||
    { tail -60 "$work/build.log"; echo "build-debs: dpkg-buildpackage failed (log: $work/build.log)" >&2; exit 1; }
changes=$(ls "$work"/vekg_*.changes)
ls "$work"/*.deb

echo "== build-debs: lintian"
lintian --fail-on error,warning --display-info "$changes" || { echo "build-debs: lintian finds faults" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
    echo "build-debs: not root: the packages were not installed and tried"
    exit 0
fi
echo "== build-debs: install and use the packages (in a private mount namespace)"
unshare -m sh "$tree/tools/try-debs.sh" "$work" "$tree"

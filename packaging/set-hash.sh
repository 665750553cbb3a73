#!/bin/sh
# Writes the SHA-256 of the source tarball into the OpenWrt, Buildroot and
# Yocto recipes, and checks that each then names it. The tarball leaves these
# recipes out (.gitattributes), so writing the hash does not change it.
# Usage: set-hash.sh TARBALL   (the one "make dist" made)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
tarball=$1
hash=$(sha256sum "$tarball" | cut -d' ' -f1)
name=$(basename "$tarball")
sed -i "s/^PKG_HASH:=.*/PKG_HASH:=$hash/" "$here/openwrt/vekg/Makefile"
sed -i "s/^sha256  [0-9a-f]*  $name\$/sha256  $hash  $name/" "$here/buildroot/vekg/vekg.hash"
sed -i "s/^SRC_URI\\[sha256sum\\] = .*/SRC_URI[sha256sum] = \"$hash\"/" "$here/yocto/vekg_1.0.0.bb"
status=0
for f in openwrt/vekg/Makefile buildroot/vekg/vekg.hash yocto/vekg_1.0.0.bb; do
    grep -q "$hash" "$here/$f" || { echo "set-hash: $f does not name $hash" >&2; status=1; }
done
[ "$status" -eq 0 ] && echo "set-hash: $name is $hash in all three recipes"
exit "$status"

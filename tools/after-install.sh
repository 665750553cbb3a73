#!/bin/sh
# After "make install": makes a newly installed libvekg.so.1 known to the
# dynamic loader, or says what is left to do.
# Usage: after-install.sh BUILD_DIR [DESTDIR]
set -eu
build=$1
destdir=${2:-}
cache_value() {
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
libdir=$(cache_value CMAKE_INSTALL_LIBDIR)
case "$libdir" in
/*) ;;
*) libdir=$(cache_value CMAKE_INSTALL_PREFIX)/$libdir ;;
esac
case "$(cache_value BUILD_SHARED_LIBS)" in
OFF | off | FALSE | false | NO | no | 0) exit 0 ;; # a static-only build: nothing for the loader
esac
if [ -n "$destdir" ]; then
    echo "Installed below DESTDIR=$destdir: ldconfig not run (the target's installation runs it)."
elif [ "$(id -u)" -eq 0 ]; then
    echo "Running ldconfig, so that programs find $libdir/libvekg.so.1"
    ldconfig
else
    echo "Programs find $libdir/libvekg.so.1 only once the loader knows it: run ldconfig as root"
    echo "(for a directory outside /etc/ld.so.conf, add it there first), or set LD_LIBRARY_PATH=$libdir."
fi

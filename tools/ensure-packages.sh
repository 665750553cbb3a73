#!/bin/sh
# Install the Debian packages named on the command line that are missing.
# As root this runs apt-get (after one apt-get update); otherwise it prints the
# command it would run, to be run as root, and stops.
set -e
missing=""
for pkg in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $pkg" ;;
    esac
done
[ -z "$missing" ] && exit 0
# One install line for both cases, so that the printed one is the one run.
install="install -y --no-install-recommends$missing"
if [ "$(id -u)" -ne 0 ]; then
    echo "libvekg needs these Debian packages:$missing" >&2
    echo "Install them as root with:" >&2
    echo "  apt-get update && apt-get $install" >&2
    exit 1
fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
# Wait for another apt run (a parallel build's) instead of failing on its lock.
lock="-o DPkg::Lock::Timeout=900"
# shellcheck disable=SC2086
apt-get $lock update -qq
# shellcheck disable=SC2086
apt-get $lock -qq $install

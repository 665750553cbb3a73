#!/bin/sh
# Serves the example page (htdocs/) with BusyBox httpd on 127.0.0.1 only, on the
# first free port from PORT (default 8080), drawing from a copy of the sample
# data in examples/data.
#
# Usage: serve.sh run VEKGDIR RUNDIR     serves until Ctrl-C (make www)
#        serve.sh start VEKGDIR RUNDIR [WEBROOT]
#                                        starts it in the background and prints
#                                        "PID PORT"; the caller stops it
# VEKGDIR holds the vekg command. RUNDIR gets data/ (the data files), cache/
# (the CGI's pictures; VEKG_CACHE_DIR=- draws every request afresh) and
# httpd.log (the server's and the CGI's messages).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
mode=${1:-}
if [ $# -lt 3 ] || { [ "$mode" != run ] && [ "$mode" != start ]; }; then
    echo "usage: serve.sh run|start VEKGDIR RUNDIR [WEBROOT]" >&2
    exit 2
fi
vekgdir=$(cd "$2" && pwd)
mkdir -p "$3"
run=$(cd "$3" && pwd)
webroot=${4:-$here/htdocs}
[ -x "$vekgdir/vekg" ] || { echo "serve.sh: no vekg command in $vekgdir" >&2; exit 2; }
command -v busybox >/dev/null || { echo "serve.sh: busybox is not installed" >&2; exit 2; }

# The sample data, as a device keeps it. The week's statistics end at
# 2024-06-15 10:00 UTC, where the sample events are.
rm -rf "$run/data" "$run/cache"
mkdir -p "$run/data"
for f in week.csv events.txt history-24h.txt temperature.txt powerline.txt; do
    cp "$here/../data/$f" "$run/data/$f"
done
TZ=UTC0 touch -t 202406151000.00 "$run/data/week.csv"

# listen_inode PORT: the socket inode of a TCP listener on 127.0.0.1:PORT.
listen_inode() {
    awk -v addr="$(printf '0100007F:%04X' "$1")" \
        '$2 == addr && $4 == "0A" { print $10; exit }' /proc/net/tcp
}

# start_on PORT: starts httpd there; fails when the port is taken.
start_on() {
    PATH="$vekgdir:$here:$PATH" VEKG_DATA_DIR="$run/data" VEKG_CACHE_DIR="${VEKG_CACHE_DIR:-$run/cache}" \
        busybox httpd -f -p "127.0.0.1:$1" -h "$webroot" >>"$run/httpd.log" 2>&1 &
    pid=$!
    tries=0
    while [ $tries -lt 50 ]; do
        kill -0 "$pid" 2>/dev/null || return 1 # it could not bind
        inode=$(listen_inode "$1")
        # The listener must be this server's, not another program's.
        if [ -n "$inode" ]; then
            for fd in "/proc/$pid/fd"/*; do
                [ "$(readlink "$fd")" = "socket:[$inode]" ] && return 0
            done
        fi
        sleep 0.1
        tries=$((tries + 1))
    done
    kill "$pid" 2>/dev/null
    return 1
}

: >"$run/httpd.log"
port=${PORT:-8080}
last=$((port + 100))
until start_on "$port"; do
    port=$((port + 1))
    if [ "$port" -gt "$last" ]; then
        echo "serve.sh: no free port from ${PORT:-8080} to $last on 127.0.0.1" >&2
        exit 1
    fi
done

if [ "$mode" = start ]; then
    echo "$pid $port"
    exit 0
fi
# Stop the server, then end as the signal would have ended us (make reports it).
stop() {
    kill "$pid" 2>/dev/null
    echo
    echo "Stopped."
    trap - "$1"
    kill -s "$1" $$
}
trap 'stop INT' INT
trap 'stop TERM' TERM
trap 'stop HUP' HUP
echo "Serving the example page at http://127.0.0.1:$port/ (Ctrl-C stops it)"
echo "Messages of the server and the CGI program: $run/httpd.log"
wait "$pid"

#!/bin/sh
# The example status page under BusyBox httpd, checked in headless Chromium:
# tests/check.html, served beside index.html, loads the page and requests the
# CGI program, and writes what it saw into its DOM; this script compares that
# with what is expected. Also checks that the server listens on 127.0.0.1 only,
# keeps a screenshot of the page, and prints request times of the CGI and the
# static (cron) way.
# Usage: test-www.sh VEKGDIR OUTDIR   (VEKGDIR holds vekg; OUTDIR gets the
#        screenshot page.png, the DOM seen, the server log)
# Exits 77 (skipped) when busybox or chromium is missing or the browser cannot
# start at all; with VEKG_WWW_REQUIRE=1 (CI) that is a failure instead.
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 VEKGDIR OUTDIR" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
www=$(dirname "$here")
vekgdir=$1
mkdir -p "$2"
out=$(cd "$2" && pwd)
failures=0
servers=""

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

skip() {
    if [ "${VEKG_WWW_REQUIRE:-0}" = 1 ]; then
        echo "FAIL: $* (VEKG_WWW_REQUIRE=1)" >&2
        exit 1
    fi
    echo "SKIPPED: $*"
    exit 77
}

# Every server started is stopped, also when a check fails or the test is stopped.
stop_servers() {
    for server in $servers; do
        kill "$server" 2>/dev/null
    done
    servers=""
}
trap stop_servers EXIT
trap 'exit 1' INT TERM HUP

command -v busybox >/dev/null 2>&1 || skip "busybox is not installed (Debian package busybox)"
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || skip "chromium is not installed (Debian package chromium)"

# The browser in headless mode, with a profile of its own; as root it has no sandbox.
sandbox=""
[ "$(id -u)" -eq 0 ] && sandbox=--no-sandbox
rm -rf "$out/profile"
chrome() {
    "$browser" --headless $sandbox --disable-gpu --disable-dev-shm-usage --no-first-run --user-data-dir="$out/profile" \
        --hide-scrollbars "$@" 2>>"$out/chromium.log"
}
: >"$out/chromium.log"
probe=$(chrome --dump-dom 'data:text/html,<p>ready</p>')
case $probe in
*ready*) ;;
*) skip "chromium cannot start here: $(tail -n 3 "$out/chromium.log")" ;;
esac

# A web root of the page and its checks; data and cache start afresh.
root=$out/htdocs
rm -rf "$root"
cp -R "$www/htdocs" "$root"
cp "$here/check.html" "$root/"
PORT=${PORT:-$((20000 + $$ % 20000))}
export PORT
started=$(sh "$www/serve.sh" start "$vekgdir" "$out/run" "$root") || {
    echo "FAIL: the server did not start: $(cat "$out/run/httpd.log" 2>/dev/null)" >&2
    exit 1
}
pid=${started% *}
port=${started#* }
servers=$pid
url=http://127.0.0.1:$port

# Every listening socket of the server is on 127.0.0.1.
sockets=$(for fd in "/proc/$pid/fd"/*; do readlink "$fd"; done | sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p')
[ -n "$sockets" ] || fail "the server holds no socket"
for inode in $sockets; do
    awk -v inode="$inode" '$10 == inode && $4 == "0A" { print $2 }' /proc/net/tcp /proc/net/tcp6 |
        while read -r local; do
            [ "${local%:*}" = 0100007F ] || echo "$local"
        done >"$out/wide.txt"
    [ -s "$out/wide.txt" ] && fail "the server listens beyond loopback: $(cat "$out/wide.txt")"
done

chrome --virtual-time-budget=20000 --dump-dom "$url/check.html" >"$out/dom.html"
seen=$(sed -n '/<pre id="results">/,/<\/pre>/p' "$out/dom.html" |
    sed -e 's/<[^>]*>//g' -e 's/&amp;/\&/g' -e '/^$/d')
echo "$seen" | sed 's/^/  page: /'

# expect LINE: the page reported exactly this line.
expect() {
    printf '%s\n' "$seen" | grep -qxF -e "$1" || fail "the page did not report '$1'"
}
expect "done"
expect "cache miss hit hit"
expect "same-picture true"
expect "type image/png"
expect "conditional 304 0"
for what in unknown none path; do
    expect "bad-request $what 400 text/plain; charset=us-ascii"
done
expect "post 405"
# Each picture at its size in CSS pixels, its 1x file on this screen of one device
# pixel per CSS pixel, and its 2x file twice as wide and high.
for c in "week 960 600" "history 600 300" "temperature 600 300" "powerline 480 480"; do
    set -- $c
    expect "image $1 loaded $2x$3"
    expect "image $1 shown 1x"
    expect "image $1 2x $(($2 * 2))x$(($3 * 2))"
done
expect "figures 4 described 4"
expect "refresh 60"
if printf '%s\n' "$seen" | grep -q '^error'; then
    fail "the page's script stopped: $(printf '%s\n' "$seen" | grep '^error')"
fi

# On a screen of two device pixels per CSS pixel the browser takes the 2x files,
# shown at the same size in CSS pixels.
chrome --force-device-scale-factor=2 --virtual-time-budget=20000 --dump-dom "$url/check.html?images" \
    >"$out/dom-2x.html"
seen=$(sed -n '/<pre id="results">/,/<\/pre>/p' "$out/dom-2x.html" |
    sed -e 's/<[^>]*>//g' -e 's/&amp;/\&/g' -e '/^$/d')
echo "$seen" | sed 's/^/  page at 2x: /'
expect "done"
for c in "week 960 600" "history 600 300" "temperature 600 300" "powerline 480 480"; do
    set -- $c
    expect "image $1 loaded $2x$3"
    expect "image $1 shown 2x"
done

# The page as it looks, kept beside the other results.
rm -f "$out/page.png"
chrome --window-size=1320,1720 --virtual-time-budget=5000 --screenshot="$out/page.png" "$url/" \
    >/dev/null
[ -s "$out/page.png" ] || fail "no screenshot was written"

# Request times of the two ways, medians of 9 (printed, not checked): the CGI
# drawing the week, sending it from its cache, answering 304, drawing it
# without a cache, and the server sending a picture that vekg-graphs drew
# beforehand (the cron way).
now_us() {
    echo $(($(date +%s%N) / 1000))
}
median_ms() {
    sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] / 1000 }'
}
# time_get URL [BEFORE]: the median time of fetching URL, running the command
# BEFORE before each request.
time_get() {
    for _ in 1 2 3 4 5 6 7 8 9; do
        [ $# -gt 1 ] && "$2"
        t0=$(now_us)
        busybox wget -q -O /dev/null ${stamp:+--header "If-Modified-Since: $stamp"} "$1" 2>/dev/null
        echo $(($(now_us) - t0))
    done | median_ms
}
week="$url/cgi-bin/graph?name=week"
cached=$out/run/cache/week.png
outdate_week() {
    touch -d @0 "$cached"
}
stamp=""
miss=$(time_get "$week" outdate_week)
hit=$(time_get "$week")
stamp=$(LC_ALL=C date -u -r "$cached" '+%a, %d %b %Y %H:%M:%S GMT')
unchanged=$(time_get "$week")
stamp=""
second=$(VEKG_CACHE_DIR=- sh "$www/serve.sh" start "$vekgdir" "$out/run-uncached" "$root") ||
    fail "the server without a cache did not start"
servers="$servers ${second% *}"
uncached=$(time_get "http://127.0.0.1:${second#* }/cgi-bin/graph?name=week")
mkdir -p "$root/graphs"
t0=$(now_us)
PATH="$vekgdir:$www:$PATH" VEKG_DATA_DIR=$out/run/data vekg-graphs "$root/graphs" ||
    fail "vekg-graphs could not draw into the web root"
drawn=$(($(now_us) - t0))
t0=$(now_us)
PATH="$vekgdir:$www:$PATH" VEKG_DATA_DIR=$out/run/data vekg-graphs "$root/graphs"
kept=$(($(now_us) - t0))
static=$(time_get "$url/graphs/week.png")
echo "request times of the week's picture (median of 9, ms): CGI drawing $miss," \
    "CGI from its cache $hit, CGI 304 $unchanged, CGI without a cache (-o -) $uncached," \
    "static file $static"
echo "vekg-graphs, all four graphs (ms): drawn $((drawn / 1000)), all up to date $((kept / 1000))"

stop_servers
tries=0
while kill -0 "$pid" 2>/dev/null && [ $tries -lt 20 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
kill -0 "$pid" 2>/dev/null && fail "the server is still running after it was stopped"
[ "$failures" -eq 0 ] || {
    echo "$failures checks failed; the DOM seen is in $out/dom.html, the server log in $out/run/httpd.log" >&2
    exit 1
}
echo "browser checks passed; screenshot: $out/page.png"

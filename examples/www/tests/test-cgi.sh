#!/bin/sh
# Tests of the example's CGI program (htdocs/cgi-bin/graph) and of vekg-graphs,
# run directly, without a web server: statuses and headers of good and bad
# requests, the pictures, the cache (drawn once, redrawn when the data is newer,
# 304 for a picture the client has), concurrent requests, and the cron-style
# redraw of only what changed; also the CGI program without a cache, answering
# with vekg -o - --cgi. All of it under sh, and again under BusyBox's shell (the
# shell of such devices) where busybox is installed.
# Usage: test-cgi.sh VEKG   (the vekg command; VEKG_EMULATOR runs it, if set)
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 VEKG" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
www=$(dirname "$here")
samples=$www/../data
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

vekg=$1
# use_shell SHELL: vekg (under its emulator) and vekg-graphs (under SHELL) are
# found on PATH as the scripts expect.
use_shell() {
    shell=$1
    rm -rf "${tmp:?}/bin"
    mkdir "$tmp/bin"
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${VEKG_EMULATOR:-}" "$vekg" >"$tmp/bin/vekg"
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$shell" "$www/vekg-graphs" >"$tmp/bin/vekg-graphs"
    chmod +x "$tmp/bin/vekg" "$tmp/bin/vekg-graphs"
}
PATH=$tmp/bin:$PATH
export PATH

fresh_data() {
    rm -rf "$tmp/data"
    mkdir "$tmp/data"
    for f in week.csv events.txt history-24h.txt temperature.txt powerline.txt; do
        cp "$samples/$f" "$tmp/data/"
    done
}

# request METHOD QUERY [IF_MODIFIED_SINCE]: runs the CGI program; the headers
# (without CR) go to $tmp/head, the body to $tmp/body, messages to $tmp/log.
request() {
    REQUEST_METHOD=$1 QUERY_STRING=$2 HTTP_IF_MODIFIED_SINCE=${3:-} \
        VEKG_DATA_DIR=$tmp/data VEKG_CACHE_DIR=${cache:-$tmp/cache} \
        $shell "$www/htdocs/cgi-bin/graph" >"$tmp/response" 2>"$tmp/log"
    split_response "$tmp/response" "$tmp/head" "$tmp/body"
}

# split_response FILE HEAD BODY: headers end at the first empty line.
split_response() {
    length=$(awk '{ n += length($0) + 1 } /^\r?$/ { print n; exit }' "$1")
    head -c "${length:-0}" "$1" | tr -d '\r' | sed '/^$/d' >"$2"
    tail -c +"$((${length:-0} + 1))" "$1" >"$3"
}

# header NAME: the value of a response header.
header() {
    sed -n "s/^$1: //p" "$tmp/head"
}

status() {
    header Status | cut -d' ' -f1 | grep . || echo 200
}

# expect_status WANT WHAT: a status other than 200 comes first, where a web
# server looks for it.
expect_status() {
    got=$(status)
    [ "$got" = "$1" ] || fail "$2: status $got, expected $1; headers: $(tr '\n' '|' <"$tmp/head")"
    [ "$1" = 200 ] || sed -n '1p' "$tmp/head" | grep -q "^Status: $1 " ||
        fail "$2: the first header is '$(sed -n '1p' "$tmp/head")', not the status"
}

# Unsigned 32-bit big-endian integer at OFFSET.
be32() {
    od -An -tu1 -j"$2" -N4 "$1" | awk '{ for (i = 1; i <= NF; i++) v = v * 256 + $i } END { print v }'
}

# expect_png FILE WxH WHAT
expect_png() {
    [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || {
        fail "$3: not a PNG picture"
        return
    }
    size="$(be32 "$1" 16)x$(be32 "$1" 20)"
    [ "$size" = "$2" ] || fail "$3: picture is $size, expected $2"
    if command -v pngcheck >/dev/null 2>&1; then
        pngcheck -q "$1" >/dev/null 2>&1 || fail "$3: pngcheck rejects the picture"
    fi
}

inode() {
    ls -i "$1" 2>/dev/null | awk '{ print $1 }'
}

# An hour before now, for a picture drawn before its data changed.
an_hour_ago() {
    touch -d "@$(($(date +%s) - 3600))" "$@"
}

# suite: every check, with the scripts run by $shell.
suite() {
    rm -rf "$tmp/cache" "$tmp/web" "$tmp/elsewhere" "$tmp/linked"
    fresh_data

    # Bad requests: the status, a short plain text, nothing cached.
    while read -r method query want; do
        [ "$query" = '-' ] && query=""
        request "$method" "$query"
        expect_status "$want" "$method ?$query"
        [ "$(header Content-Type)" = "text/plain; charset=us-ascii" ] ||
            fail "$method ?$query: Content-Type '$(header Content-Type)'"
        [ "$(header Cache-Control)" = no-store ] || fail "$method ?$query: an error may be cached"
        [ -s "$tmp/body" ] || fail "$method ?$query: no text in the error"
    done <<'CASES'
GET - 400
GET name= 400
GET name=nosuch 400
GET name=../week 400
GET name=Week 400
GET name=week&size=9999x9999 400
GET week 400
POST name=week 405
DELETE name=history 405
CASES
    request POST name=week
    [ "$(header Allow)" = "GET, HEAD" ] || fail "405 without 'Allow: GET, HEAD'"
    [ -e "$tmp/cache/nosuch.png" ] && fail "an unknown name left a picture"

    # Every graph: a picture of its size, drawn by this request.
    while read -r name size; do
        request GET "name=$name"
        expect_status 200 "$name"
        [ "$(header Content-Type)" = image/png ] || fail "$name: Content-Type '$(header Content-Type)'"
        [ "$(header Content-Length)" = "$(wc -c <"$tmp/body")" ] ||
            fail "$name: Content-Length $(header Content-Length), body $(wc -c <"$tmp/body") bytes"
        [ "$(header X-Cache)" = miss ] || fail "$name: first request X-Cache '$(header X-Cache)'"
        [ "$(header Cache-Control)" = no-cache ] || fail "$name: Cache-Control '$(header Cache-Control)'"
        expect_png "$tmp/body" "$size" "$name"
        cmp -s "$tmp/body" "$tmp/cache/$name.png" || fail "$name: the body is not the cached picture"
    done <<'CASES'
week 960x600
history 600x300
temperature 600x300
week2x 1920x1200
history2x 1200x600
temperature2x 1200x600
powerline2x 960x960
powerline 480x480
CASES
    perms=$(ls -ld "$tmp/cache" | cut -c1-10)
    [ "$perms" = drwx------ ] || fail "the cache folder is $perms, expected drwx------"

    # Unchanged data: served from the cache, the same picture, 304 for its time
    # (the powerline, drawn last).
    cp "$tmp/body" "$tmp/first.png"
    request GET name=powerline
    stamp=$(header Last-Modified)
    [ "$(header X-Cache)" = hit ] || fail "second request: X-Cache '$(header X-Cache)', expected hit"
    cmp -s "$tmp/body" "$tmp/first.png" || fail "second request: another picture"
    request GET name=powerline "$stamp"
    expect_status 304 "If-Modified-Since the picture's time"
    [ -s "$tmp/body" ] && fail "304 with a body"
    [ "$(header Last-Modified)" = "$stamp" ] || fail "304 with another Last-Modified"
    request GET name=powerline "Mon, 01 Jan 2024 00:00:00 GMT"
    expect_status 200 "If-Modified-Since another time"
    request HEAD name=powerline
    expect_status 200 HEAD
    [ -s "$tmp/body" ] && fail "HEAD with a body"
    [ "$(header Content-Length)" = "$(wc -c <"$tmp/first.png")" ] || fail "HEAD: Content-Length"

    # Data newer than the picture: drawn again, once.
    an_hour_ago "$tmp/cache/history.png"
    request GET name=history
    [ "$(header X-Cache)" = miss ] || fail "changed data: X-Cache '$(header X-Cache)', expected miss"
    request GET name=history
    [ "$(header X-Cache)" = hit ] || fail "after the redraw: X-Cache '$(header X-Cache)', expected hit"

    # Missing and bad data.
    rm "$tmp/data/powerline.txt"
    rm "$tmp/cache/powerline.png"
    request GET name=powerline
    expect_status 404 "missing data"
    grep -q "no data for powerline" "$tmp/body" || fail "missing data: text '$(cat "$tmp/body")'"
    printf '12\nwarm\n' >"$tmp/data/temperature.txt"
    request GET name=temperature
    expect_status 500 "bad data"
    grep -q "not a number" "$tmp/log" || fail "bad data: vekg's message is not in the log: $(cat "$tmp/log")"
    grep -q "warm" "$tmp/body" && fail "bad data: the response shows the data file's content"

    # A cache folder that is not private is refused.
    fresh_data
    mkdir "$tmp/elsewhere"
    ln -s "$tmp/elsewhere" "$tmp/linked"
    cache=$tmp/linked
    request GET name=week
    expect_status 500 "cache folder behind a link"
    [ -e "$tmp/elsewhere/week.png" ] && fail "drew through the link"
    cache=$tmp/no/such/folder
    request GET name=week
    expect_status 500 "cache folder that cannot be made"
    # Ours, but open to others: a link planted in it would be drawn through
    # and served.
    mkdir -m 777 "$tmp/open"
    chmod 777 "$tmp/open"
    printf 'secret\n' >"$tmp/secret"
    ln -s "$tmp/secret" "$tmp/open/week.png"
    cache=$tmp/open
    request GET name=week
    expect_status 500 "cache folder open to others"
    grep -q secret "$tmp/body" && fail "a file behind a planted link was served"
    [ "$(cat "$tmp/secret")" = secret ] || fail "a file behind a planted link was overwritten"
    rm -rf "$tmp/open"
    cache=""

    # The default cache folder, one per user: made private and used; where
    # another user took its name first, the picture is drawn without a cache.
    mkdir "$tmp/tmpdir"
    default=$tmp/tmpdir/vekg-graphs-$(id -u)
    for taken in no yes; do
        if [ $taken = yes ]; then
            rm -rf "$default"
            mkdir -m 755 "$default"
            # As root, a folder of another user's; otherwise one open to others.
            chown 65534 "$default" 2>/dev/null || chmod 777 "$default"
        fi
        REQUEST_METHOD=GET QUERY_STRING=name=history VEKG_DATA_DIR=$tmp/data TMPDIR=$tmp/tmpdir \
            VEKG_CACHE_DIR= $shell "$www/htdocs/cgi-bin/graph" >"$tmp/response" 2>"$tmp/log"
        split_response "$tmp/response" "$tmp/head" "$tmp/body"
        expect_status 200 "default cache folder, taken: $taken"
        expect_png "$tmp/body" 600x300 "default cache folder, taken: $taken"
        if [ $taken = no ]; then
            [ "$(header X-Cache)" = miss ] || fail "default cache folder: X-Cache '$(header X-Cache)'"
            cmp -s "$tmp/body" "$default/history.png" || fail "default cache folder: not cached"
        else
            [ -z "$(header X-Cache)" ] || fail "taken cache folder: drawn into it"
            [ -z "$(ls -A "$default")" ] || fail "taken cache folder: written into"
        fi
    done
    rm -rf "$tmp/tmpdir"

    # Concurrent first requests: every one gets the whole picture.
    rm -rf "$tmp/cache"
    for i in 1 2 3 4; do
        REQUEST_METHOD=GET QUERY_STRING=name=week VEKG_DATA_DIR=$tmp/data VEKG_CACHE_DIR=$tmp/cache \
            $shell "$www/htdocs/cgi-bin/graph" >"$tmp/concurrent$i" 2>/dev/null &
    done
    wait
    for i in 1 2 3 4; do
        split_response "$tmp/concurrent$i" "$tmp/head" "$tmp/body"
        expect_status 200 "concurrent request $i"
        expect_png "$tmp/body" 960x600 "concurrent request $i"
        [ "$(header Content-Length)" = "$(wc -c <"$tmp/body")" ] || fail "concurrent request $i: length"
    done

    # Without a cache: vekg's header and picture, or the error.
    rm -rf "$tmp/cache"
    cache=-
    request GET name=history
    expect_status 200 "no cache"
    [ "$(header Content-Type)" = image/png ] || fail "no cache: Content-Type '$(header Content-Type)'"
    expect_png "$tmp/body" 600x300 "no cache"
    request HEAD name=week
    expect_status 200 "no cache, HEAD"
    [ -s "$tmp/body" ] && fail "no cache: HEAD with a body"
    request GET name=nosuch
    expect_status 400 "no cache, unknown graph"
    rm "$tmp/data/powerline.txt"
    request GET name=powerline
    expect_status 404 "no cache, missing data"
    printf '12\nwarm\n' >"$tmp/data/temperature.txt"
    request GET name=temperature
    expect_status 500 "no cache, bad data"
    [ -e "$tmp/cache" ] && fail "no cache: a cache folder was made"
    cache=""
    fresh_data

    # The cron way: all four drawn, then only what changed.
    web=$tmp/web
    mkdir "$web"
    VEKG_DATA_DIR=$tmp/data vekg-graphs "$web" || fail "vekg-graphs: exit status $?"
    for f in week:960x600 history:600x300 temperature:600x300 powerline:480x480; do
        expect_png "$web/${f%%:*}.png" "${f#*:}" "vekg-graphs ${f%%:*}"
    done
    inodes() {
        for name in week history temperature powerline; do printf '%s ' "$(inode "$web/$name.png")"; done
    }
    before=$(inodes)
    VEKG_DATA_DIR=$tmp/data vekg-graphs "$web"
    [ "$(inodes)" = "$before" ] || fail "vekg-graphs redrew unchanged data"
    an_hour_ago "$web/temperature.png"
    VEKG_DATA_DIR=$tmp/data vekg-graphs "$web"
    # shellcheck disable=SC2086
    set -- $before
    # shellcheck disable=SC2046
    set -- "$@" $(inodes)
    [ "$1 $2 $4" = "$5 $6 $8" ] || fail "vekg-graphs redrew more than the changed graph"
    [ "$3" != "$7" ] || fail "vekg-graphs did not redraw the changed graph"
    rm "$tmp/data/history-24h.txt"
    VEKG_DATA_DIR=$tmp/data vekg-graphs "$web" 2>"$tmp/log"
    got=$?
    [ "$got" = 4 ] || fail "vekg-graphs with missing data: exit status $got, expected 4"
    grep -q "no data: .*history-24h.txt" "$tmp/log" || fail "vekg-graphs missing data message: $(cat "$tmp/log")"
    rm "$web/week.png"
    VEKG_DATA_DIR=$tmp/data vekg-graphs "$web" nosuch week 2>/dev/null
    got=$?
    [ "$got" = 3 ] || fail "vekg-graphs with an unknown name: exit status $got, expected 3"
    [ -s "$web/week.png" ] || fail "vekg-graphs stopped at the unknown name"
}

shells=""
for shell in sh "busybox sh"; do
    [ "$shell" = sh ] || command -v busybox >/dev/null 2>&1 || continue
    shells="$shells${shells:+, }$shell"
    before_shell=$failures
    use_shell "$shell"
    suite
    [ "$failures" -eq "$before_shell" ] || echo "(the failures above ran under $shell)" >&2
done

if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "CGI and vekg-graphs checks passed under $shells"

#!/bin/sh
# Tests of the vekg command: every subcommand's picture (checked as PNG or BMP
# with its size), the messages and exit statuses of bad input, bad usage and
# unwritable output, --lazy, --oldest-first, --help and --version.
# Usage: test-vekg-cli.sh VEKG DATADIR   (DATADIR: examples/data)
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 VEKG DATADIR" >&2
    exit 2
fi
vekg=$1
data=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
checks=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run WANT_STATUS ARGS...: runs vekg, keeps stdout and stderr in $tmp/out, $tmp/err.
run() {
    want=$1
    shift
    checks=$((checks + 1))
    # VEKG_EMULATOR (e.g. qemu for a cross build) is split into words on purpose.
    ${VEKG_EMULATOR:-} "$vekg" "$@" >"$tmp/out" 2>"$tmp/err"
    got=$?
    if [ "$got" -ne "$want" ]; then
        fail "vekg $*: exit status $got, expected $want; stderr: $(cat "$tmp/err")"
        return 1
    fi
    return 0
}

# expect_stderr TEXT: the whole standard error is this one line.
expect_stderr() {
    if [ "$(cat "$tmp/err")" != "$1" ]; then
        fail "stderr was '$(cat "$tmp/err")', expected '$1'"
    fi
}

# expect_stderr_has TEXT: standard error contains the text.
expect_stderr_has() {
    if ! grep -F -q -e "$1" "$tmp/err"; then
        fail "stderr '$(cat "$tmp/err")' lacks '$1'"
    fi
}

# Unsigned integer of N bytes at OFFSET, big-endian (be) or little-endian (le).
read_uint() {
    od -An -tu1 -j"$2" -N"$3" "$1" | awk -v order="$4" '{
        for (i = 1; i <= NF; i++) b[n++] = $i
    } END {
        v = 0
        for (i = 0; i < n; i++) v = v * 256 + b[order == "be" ? i : n - 1 - i]
        print v
    }'
}

# expect_png FILE WIDTH HEIGHT: a valid 8-bit palette PNG of that size.
expect_png() {
    if [ ! -f "$1" ]; then
        fail "$1 was not written"
        return
    fi
    magic=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [ "$magic" = "89504e470d0a1a0a" ] || fail "$1 does not start with the PNG signature"
    size="$(read_uint "$1" 16 4 be)x$(read_uint "$1" 20 4 be)"
    [ "$size" = "$2x$3" ] || fail "$1 is $size, expected $2x$3"
    # bit depth 8, colour type 3 (palette)
    [ "$(read_uint "$1" 24 2 be)" = "2051" ] || fail "$1 is not an 8-bit palette PNG"
    if command -v pngcheck >/dev/null 2>&1; then
        pngcheck -q "$1" >/dev/null 2>&1 || fail "pngcheck rejects $1: $(pngcheck "$1" 2>&1)"
    fi
}

# expect_bmp FILE WIDTH HEIGHT: a BMP file of that size with 8 bits per pixel.
expect_bmp() {
    if [ ! -f "$1" ]; then
        fail "$1 was not written"
        return
    fi
    [ "$(od -An -c -N2 "$1" | tr -d ' \n')" = "BM" ] || fail "$1 does not start with BM"
    size="$(read_uint "$1" 18 4 le)x$(read_uint "$1" 22 4 le)"
    [ "$size" = "$2x$3" ] || fail "$1 is $size, expected $2x$3"
    [ "$(read_uint "$1" 28 2 le)" = "8" ] || fail "$1 has not 8 bits per pixel"
}

expect_missing() {
    [ ! -e "$1" ] || fail "$1 was written although the command failed"
}

# ---- version and help ----
if run 0 --version; then
    grep -q -x 'vekg [0-9][0-9.]*' "$tmp/out" || fail "--version printed '$(cat "$tmp/out")'"
fi
run 0 --help && grep -q 'linestats' "$tmp/out" || fail "vekg --help lists no commands"
for command in linestats history temperature powerline demo; do
    if run 0 "$command" --help; then
        grep -q "^Usage: vekg $command" "$tmp/out" || fail "vekg $command --help: no usage line"
    fi
done
run 2 && expect_stderr_has "Usage: vekg COMMAND"

# ---- each subcommand draws its picture ----
run 0 linestats --time 1718445600 --events "$data/events.txt" -o "$tmp/week" "$data/week.csv" &&
    expect_png "$tmp/week.png" 960 600
run 0 linestats --time 1718445600 --size 800x500 -o "$tmp/week-small" "$data/week.csv" &&
    expect_png "$tmp/week-small.png" 800 500
run 0 linestats --time 1718445600 --bmp -o "$tmp/week-bmp" "$data/week.csv" &&
    expect_bmp "$tmp/week-bmp.bmp" 960 600
expect_missing "$tmp/week-bmp.png"
run 0 history --mode 2 --interval 900 --unit W -o "$tmp/history" "$data/history-24h.txt" &&
    expect_png "$tmp/history.png" 600 300
run 0 history --mode 5 --size 320x200 --bmp -o "$tmp/months" "$data/history-24h.txt" &&
    expect_bmp "$tmp/months.bmp" 320 200
run 0 temperature --unit C -o "$tmp/temperature" "$data/temperature.txt" &&
    expect_png "$tmp/temperature.png" 600 300
run 0 temperature --mode 3 --bmp -o "$tmp/temperature-bmp" "$data/temperature.txt" &&
    expect_bmp "$tmp/temperature-bmp.bmp" 600 300
run 0 powerline --limit 800 --title "Links" --x-caption "TX" --y-caption "RX" \
    -o "$tmp/powerline" "$data/powerline.txt" &&
    expect_png "$tmp/powerline.png" 480 480
run 0 powerline --size 300x260 --bmp -o "$tmp/powerline-bmp" "$data/powerline.txt" &&
    expect_bmp "$tmp/powerline-bmp.bmp" 300 260

# Standard input, comments, blank lines and "x,y" pairs.
printf '# rx tx\n\n100,200\n 300 , 50 # late\n' >"$tmp/pairs.txt"
run 0 powerline -o "$tmp/stdin" - <"$tmp/pairs.txt" && expect_png "$tmp/stdin.png" 480 480

# ---- output names: status | text stderr holds | arguments (a table, one case a row) ----
h="$data/history-24h.txt"
while IFS='|' read -r want text args; do
    eval "set -- $args"
    if run "$want" "$@" && [ -n "$text" ]; then
        expect_stderr_has "$text"
    fi
done <<EOF
0||history --mode 0 -o $tmp/named.png $h
0||history --mode 0 --bmp -o $tmp/named.bmp $h
0||history --mode 0 -o $tmp/plain $h
2|-o: the output name is empty|history -o '' $h
2|expected a file name, not a directory|history -o $tmp/ $h
2|expected a file name, not a directory|history -o $tmp/.png $h
2|the picture is PNG; add --bmp|history -o $tmp/wrong.bmp $h
2|the picture is BMP; leave out --bmp|history --bmp -o $tmp/wrong.png $h
2|--cgi writes the picture to standard output|history --cgi -o $tmp/cgi $h
2|--lazy needs an output file|history --lazy -o - $h
2|--quiet and --verbose exclude each other|history -q -v -o $tmp/qv $h
2|demo: the directory name is empty|demo ''
EOF
expect_png "$tmp/named.png" 600 300
expect_bmp "$tmp/named.bmp" 600 300
cmp -s "$tmp/named.png" "$tmp/plain.png" || fail "-o NAME.png and -o NAME differ"
for f in named.png.png named.bmp.bmp wrong.bmp.png .png cgi.png; do expect_missing "$tmp/$f"; done

# ---- standard output: the same picture, a CGI header, no temporary file left ----
mkdir "$tmp/private"
TMPDIR=$tmp/private run 0 history --mode 0 -o - "$h" && cmp -s "$tmp/out" "$tmp/plain.png" ||
    fail "history -o - differs from the file"
TMPDIR=$tmp/private run 0 history --mode 0 --cgi -o - "$h" &&
    printf 'Content-Type: image/png\r\n\r\n' | cat - "$tmp/plain.png" | cmp -s - "$tmp/out" ||
    fail "history --cgi -o - is not the header and the picture"
TMPDIR=$tmp/private run 0 history --mode 0 --bmp --cgi -o - "$h" &&
    printf 'Content-Type: image/bmp\r\n\r\n' | cat - "$tmp/named.bmp" | cmp -s - "$tmp/out" ||
    fail "history --bmp --cgi -o - is not the header and the BMP picture"
[ -z "$(ls -A "$tmp/private")" ] || fail "-o - left files in TMPDIR: $(ls -A "$tmp/private")"
# valgrind keeps its own files in TMPDIR and cannot start without it.
case "${VEKG_EMULATOR:-}" in
*valgrind*) ;;
*) TMPDIR=$tmp/no-such-dir run 1 history -o - "$h" && expect_stderr_has "cannot create a temporary folder" ;;
esac
run 0 history --mode 0 --verbose -o "$tmp/verbose" "$h" &&
    expect_stderr_has "vekg: wrote $tmp/verbose.png (600x300, $(wc -c <"$tmp/plain.png" | tr -d ' ') bytes) in "
run 0 demo -q "$tmp/demo-quiet" && [ ! -s "$tmp/out" ] || fail "demo -q printed '$(cat "$tmp/out")'"
if [ -w /dev/full ]; then
    for args in "--version" "--help" "history --help" "history -o - $h"; do
        # shellcheck disable=SC2086
        ${VEKG_EMULATOR:-} "$vekg" $args >/dev/full 2>"$tmp/err"
        [ $? -eq 1 ] && grep -q "cannot write standard output" "$tmp/err" ||
            fail "vekg $args >/dev/full: no failure reported ($(cat "$tmp/err"))"
    done
fi

# ---- demo: four pictures, the same ones on every run ----
run 0 demo "$tmp/demo1/nested" && run 0 demo "$tmp/demo2"
expect_png "$tmp/demo1/nested/linestats.png" 960 600
expect_png "$tmp/demo1/nested/history.png" 600 300
expect_png "$tmp/demo1/nested/temperature.png" 600 300
expect_png "$tmp/demo1/nested/powerline.png" 480 480
# The temperature graph labels its hours from the current time; the others repeat exactly.
for name in linestats history powerline; do
    cmp -s "$tmp/demo1/nested/$name.png" "$tmp/demo2/$name.png" ||
        fail "demo $name.png differs between two runs"
done

# ---- --oldest-first: the reversed file gives the same picture ----
grep -v '^#' "$data/week.csv" | head -n 1 >"$tmp/reversed.csv"
grep -v '^#' "$data/week.csv" | tail -n +2 | awk '{ l[NR] = $0 } END { for (i = NR; i; i--) print l[i] }' \
    >>"$tmp/reversed.csv"
run 0 linestats --time 1718445600 -o "$tmp/newest" "$data/week.csv"
run 0 linestats --time 1718445600 --oldest-first -o "$tmp/oldest" "$tmp/reversed.csv"
run 0 linestats --time 1718445600 -o "$tmp/unreversed" "$tmp/reversed.csv"
cmp -s "$tmp/newest.png" "$tmp/oldest.png" || fail "linestats --oldest-first of the reversed rows differs"
cmp -s "$tmp/newest.png" "$tmp/unreversed.png" && fail "linestats ignores the row order"
grep -v '^#' "$data/history-24h.txt" | awk '{ l[NR] = $0 } END { for (i = NR; i; i--) print l[i] }' \
    >"$tmp/reversed.txt"
run 0 history --mode 0 -o "$tmp/h-newest" "$data/history-24h.txt"
run 0 history --mode 0 --oldest-first -o "$tmp/h-oldest" "$tmp/reversed.txt"
cmp -s "$tmp/h-newest.png" "$tmp/h-oldest.png" || fail "history --oldest-first of the reversed samples differs"

# ---- bad input: file, line and value; status 2; nothing written ----
printf '10\n# comment\n12,5\n' >"$tmp/samples.txt"
run 2 history -o "$tmp/bad" "$tmp/samples.txt" &&
    expect_stderr "vekg: $tmp/samples.txt:3: not a number: \"12,5\""
expect_missing "$tmp/bad.png"
printf '1 2\n' >"$tmp/two.txt"
run 2 history -o "$tmp/bad" "$tmp/two.txt" &&
    expect_stderr "vekg: $tmp/two.txt:1: expected one value per line, found 2"
printf '1\n' >"$tmp/one.txt"
run 2 history --mode 1 -o "$tmp/bad" "$tmp/one.txt" &&
    expect_stderr "vekg: $tmp/one.txt: too few samples: 1 (at least 2 expected in mode 1)"
printf '# nothing\n\n' >"$tmp/empty.txt"
run 2 history -o "$tmp/bad" "$tmp/empty.txt" &&
    expect_stderr "vekg: $tmp/empty.txt: too few samples: 0 (at least 1 expected in mode 2)"
run 2 history -o "$tmp/bad" "$tmp/no-such-file.txt" &&
    expect_stderr "vekg: cannot read $tmp/no-such-file.txt: No such file or directory"
printf '1 2 3\n' >"$tmp/three.txt"
run 2 powerline -o "$tmp/bad" "$tmp/three.txt" &&
    expect_stderr "vekg: $tmp/three.txt:1: expected two values (x y) per line, found 3"
printf '10 65536\n' >"$tmp/big.txt"
run 2 powerline -o "$tmp/bad" "$tmp/big.txt" &&
    expect_stderr "vekg: $tmp/big.txt:1: out of range: \"65536\" (expected 0 to 65535)"
(cat "$data/week.csv"; tail -n 1 "$data/week.csv") >"$tmp/long.csv"
run 2 linestats -o "$tmp/bad" "$tmp/long.csv" &&
    expect_stderr_has "too many rows: at most 168 expected"
printf 'downRate1,upRate1\n100,20\n100\n' >"$tmp/short.csv"
run 2 linestats -o "$tmp/bad" "$tmp/short.csv" &&
    expect_stderr "vekg: $tmp/short.csv:3: expected 2 values (one per header column), found 1"
printf 'downRate1,upRate\n' >"$tmp/column.csv"
run 2 linestats -o "$tmp/bad" "$tmp/column.csv" && expect_stderr_has "$tmp/column.csv:1: unknown column \"upRate\""
printf 'downBer\n-1\n' >"$tmp/ber.csv"
run 2 linestats -o "$tmp/bad" "$tmp/ber.csv" &&
    expect_stderr "vekg: $tmp/ber.csv:2: out of range: \"-1\" (expected 0 to 4294967295)"
printf '1718445600\nsoon\n' >"$tmp/events.txt"
run 2 linestats --events "$tmp/events.txt" -o "$tmp/bad" "$data/week.csv" &&
    expect_stderr "vekg: $tmp/events.txt:2: not a number: \"soon\""
expect_missing "$tmp/bad.png"

# ---- unwritable output: status 1, path and reason ----
run 1 history -o "$tmp/missing/x" "$data/history-24h.txt" &&
    expect_stderr "vekg: cannot write $tmp/missing/x.png: No such file or directory"
run 1 powerline -o "$data/powerline.txt/x" "$data/powerline.txt" &&
    expect_stderr "vekg: cannot write $data/powerline.txt/x.png: Not a directory"
mkdir "$tmp/dir.png"
run 1 temperature -o "$tmp/dir" "$data/temperature.txt" &&
    expect_stderr "vekg: cannot write $tmp/dir.png: Is a directory"
run 1 linestats --bmp -o "$tmp/missing/week" "$data/week.csv" &&
    expect_stderr "vekg: cannot write $tmp/missing/week.bmp: No such file or directory"
run 1 demo "$data/powerline.txt/out" && expect_stderr_has "cannot create directory"

# ---- bad usage: status 2 ----
run 2 frobnicate && expect_stderr_has 'unknown command "frobnicate"'
run 2 history --colour red -o "$tmp/u" "$data/history-24h.txt" &&
    expect_stderr_has "history: unknown option --colour"
run 2 history "$data/history-24h.txt" && expect_stderr_has "missing -o NAME"
run 2 history -o "$tmp/u" && expect_stderr_has "missing input file"
run 2 history -o "$tmp/u" "$data/history-24h.txt" extra && expect_stderr_has "expected one input file"
run 2 history --mode 6 -o "$tmp/u" "$data/history-24h.txt" &&
    expect_stderr_has "--mode: 6 is out of range (0 to 5)"
run 2 temperature --mode 4 -o "$tmp/u" "$data/temperature.txt" &&
    expect_stderr_has "--mode: 4 is out of range (0 to 3)"
run 2 history --interval 0 -o "$tmp/u" "$data/history-24h.txt" && expect_stderr_has "--interval"
run 2 history --size 600 -o "$tmp/u" "$data/history-24h.txt" && expect_stderr_has "expected WIDTHxHEIGHT"
run 2 linestats --size 100x100 -o "$tmp/u" "$data/week.csv" && expect_stderr_has "out of range (240x160"
run 2 linestats --time later -o "$tmp/u" "$data/week.csv" && expect_stderr_has "--time: not a number"
run 2 powerline --limit 8x -o "$tmp/u" "$data/powerline.txt" && expect_stderr_has "--limit: not a number"
run 2 linestats --events - -o "$tmp/u" - && expect_stderr_has "cannot both come from standard input"
run 2 history --mode 1 --mode 2 -o "$tmp/u" "$data/history-24h.txt" && expect_stderr_has "given twice"
expect_missing "$tmp/u.png"

# ---- --lazy: skip while the picture is newer than every input ----
cp "$data/week.csv" "$tmp/lazy.csv"
cp "$data/events.txt" "$tmp/lazy-events.txt"
touch -d '2020-01-01 00:00:00' "$tmp/lazy.csv" "$tmp/lazy-events.txt"
run 0 linestats --lazy --events "$tmp/lazy-events.txt" -o "$tmp/lazy" "$tmp/lazy.csv"
expect_png "$tmp/lazy.png" 960 600
touch -d '2021-01-01 00:00:00' "$tmp/lazy.png"
run 0 linestats --lazy --events "$tmp/lazy-events.txt" -o "$tmp/lazy" "$tmp/lazy.csv"
[ "$(date -r "$tmp/lazy.png" +%Y)" = "2021" ] || fail "--lazy redrew a picture newer than its inputs"
touch -d '2022-01-01 00:00:00' "$tmp/lazy-events.txt"
run 0 linestats --lazy --events "$tmp/lazy-events.txt" -o "$tmp/lazy" "$tmp/lazy.csv"
[ "$(date -r "$tmp/lazy.png" +%Y)" != "2021" ] || fail "--lazy kept a picture older than the events file"
touch -d '2021-01-01 00:00:00' "$tmp/lazy.png"
run 0 linestats --lazy -o "$tmp/lazy" - <"$tmp/lazy.csv"
[ "$(date -r "$tmp/lazy.png" +%Y)" != "2021" ] || fail "--lazy skipped a picture read from standard input"
run 0 history --lazy -o "$tmp/lazy-h" "$data/history-24h.txt" && expect_png "$tmp/lazy-h.png" 600 300
# A lazy run that has to draw still reports bad input.
printf 'x\n' >"$tmp/lazy-bad.txt"
run 2 history --lazy -o "$tmp/lazy-h" "$tmp/lazy-bad.txt" && expect_stderr_has "lazy-bad.txt:1: not a number"

if [ "$failures" -ne 0 ]; then
    echo "test-vekg-cli: $failures failed checks in $checks commands" >&2
    exit 1
fi
echo "test-vekg-cli: all $checks commands passed their checks"

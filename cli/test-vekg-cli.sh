#!/bin/sh
# Tests of the vekg command: every subcommand's picture (checked as PNG or BMP
# with its size), the messages and exit statuses of bad input, bad usage and
# unwritable output, --lazy (with -o - through --cache), --oldest-first, --help and --version.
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
run 0 powerline --limit 200 --title "Links" --x-caption "TX" --y-caption "RX" \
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
2|--lazy with -o - needs --cache NAME|history --lazy -o - $h
2|--cache keeps the picture of -o -|history --lazy --cache $tmp/cache-of-file -o $tmp/file $h
2|--cache $tmp/cache-wrong.bmp: the picture is PNG|history --lazy --cache $tmp/cache-wrong.bmp -o - $h
2|--quiet and --verbose exclude each other|history -q -v -o $tmp/qv $h
2|demo: the directory name is empty|demo ''
EOF
expect_png "$tmp/named.png" 600 300
expect_bmp "$tmp/named.bmp" 600 300
cmp -s "$tmp/named.png" "$tmp/plain.png" || fail "-o NAME.png and -o NAME differ"
for f in named.png.png named.bmp.bmp wrong.bmp.png .png cgi.png file.png cache-of-file.png; do
    expect_missing "$tmp/$f"
done

# ---- standard output: the same picture, a CGI header, nothing on disk ----
mkdir "$tmp/private"
TMPDIR=$tmp/private run 0 history --mode 0 -o - "$h" && cmp -s "$tmp/out" "$tmp/plain.png" ||
    fail "history -o - differs from the file"
TMPDIR=$tmp/private run 0 history --mode 0 --cgi -o - "$h" &&
    printf 'Content-Type: image/png\r\n\r\n' | cat - "$tmp/plain.png" | cmp -s - "$tmp/out" ||
    fail "history --cgi -o - is not the header and the picture"
TMPDIR=$tmp/private run 0 history --mode 0 --bmp --cgi -o - "$h" &&
    printf 'Content-Type: image/bmp\r\n\r\n' | cat - "$tmp/named.bmp" | cmp -s - "$tmp/out" ||
    fail "history --bmp --cgi -o - is not the header and the BMP picture"
# A reader that stops early: the command fails. (16 MB of BMP: more than any pipe holds.)
(TMPDIR=$tmp/private ${VEKG_EMULATOR:-} "$vekg" history --bmp --size 4000x4000 -o - "$h" 2>"$tmp/err"
    echo $? >"$tmp/status") | head -c 1 >/dev/null
[ "$(cat "$tmp/status")" = 1 ] && expect_stderr "vekg: cannot write standard output: Broken pipe" ||
    fail "history -o - into a closed pipe: exit status $(cat "$tmp/status"), expected 1"
[ -z "$(ls -A "$tmp/private")" ] || fail "-o - left files in TMPDIR: $(ls -A "$tmp/private")"
# The picture is drawn in memory: no TMPDIR is needed, and none is touched.
# (valgrind keeps its own files in TMPDIR and cannot start without one.)
case "${VEKG_EMULATOR:-}" in
*valgrind*) ;;
*) TMPDIR=$tmp/no-such-dir run 0 history --mode 0 -o - "$h" && cmp -s "$tmp/out" "$tmp/plain.png" ||
    fail "history -o - without a TMPDIR differs from the file" ;;
esac
# The link at -o swapped to a folder while the picture is drawn (once its
# temporary is open beside the file the link led to): the picture replaces
# that file, and the command reports success.
mkdir "$tmp/swap-a" "$tmp/swap-b"
ln -s swap-a/pic.bmp "$tmp/swap.bmp"
${VEKG_EMULATOR:-} "$vekg" history --bmp --size 4000x4000 -o "$tmp/swap.bmp" "$h" 2>"$tmp/err" &
pid=$!
i=0
until ls -l "/proc/$pid/fd" 2>/dev/null | grep -q -e "swap-a/#" -e "swap-a/\.vekg-" || [ $i -ge 3000 ]; do
    sleep 0.01
    i=$((i + 1))
done
rm "$tmp/swap.bmp"
ln -s swap-b "$tmp/swap.bmp"
wait "$pid" || fail "-o LINK swapped during the draw: exit status $?: $(cat "$tmp/err")"
expect_bmp "$tmp/swap-a/pic.bmp" 4000 4000
[ -z "$(ls -A "$tmp/swap-b")" ] || fail "-o LINK swapped during the draw: wrote into the new target"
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
for name in linestats history temperature powerline; do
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
    expect_stderr "vekg: $tmp/samples.txt:3: field 1: not a number: \"12,5\" (expected a number such as 21.5; --decimal-comma reads a decimal comma)"
expect_missing "$tmp/bad.png"
printf '1 2 3\n' >"$tmp/two.txt"
run 2 history -o "$tmp/bad" "$tmp/two.txt" &&
    expect_stderr "vekg: $tmp/two.txt:1: expected one value, or a time stamp and a value, per line, found 3 fields"
printf '1\n' >"$tmp/one.txt"
run 2 history --mode 1 -o "$tmp/bad" "$tmp/one.txt" &&
    expect_stderr "vekg: $tmp/one.txt: too few samples: 1 (at least 2 expected in mode 1)"
printf '# nothing\n\n' >"$tmp/empty.txt"
run 2 history -o "$tmp/bad" "$tmp/empty.txt" &&
    expect_stderr "vekg: $tmp/empty.txt: too few samples: 0 (at least 1 expected in mode 2)"
run 2 history -o "$tmp/bad" "$tmp/no-such-file.txt" &&
    expect_stderr "vekg: cannot read $tmp/no-such-file.txt: No such file or directory"
printf '1 2 3 4\n' >"$tmp/three.txt"
run 2 powerline -o "$tmp/bad" "$tmp/three.txt" &&
    expect_stderr "vekg: $tmp/three.txt:1: expected two values (x y), or a time stamp and two values, per line, found 4 fields"
printf '10 65536\n' >"$tmp/big.txt"
run 2 powerline -o "$tmp/bad" "$tmp/big.txt" &&
    expect_stderr "vekg: $tmp/big.txt:1: field 2: out of range: \"65536\" (expected 0 to 65535)"
(cat "$data/week.csv"; tail -n 1 "$data/week.csv") >"$tmp/long.csv"
run 2 linestats -o "$tmp/bad" "$tmp/long.csv" &&
    expect_stderr_has "too many rows: at most 168 expected"
printf 'downRate1,upRate1\n100,20\n100\n' >"$tmp/short.csv"
run 2 linestats -o "$tmp/bad" "$tmp/short.csv" &&
    expect_stderr "vekg: $tmp/short.csv:3: expected 2 values (one per header column), found 1"
printf 'downRate1,upRate\n' >"$tmp/column.csv"
run 2 linestats -o "$tmp/bad" "$tmp/column.csv" && expect_stderr_has "$tmp/column.csv:1: field 2: unknown column \"upRate\""
printf 'downBer\n-1\n' >"$tmp/ber.csv"
run 2 linestats -o "$tmp/bad" "$tmp/ber.csv" &&
    expect_stderr "vekg: $tmp/ber.csv:2: field 1 (downBer): out of range: \"-1\" (expected 0 to 4294967294)"
printf '1718445600\nsoon\n' >"$tmp/events.txt"
run 2 linestats --events "$tmp/events.txt" -o "$tmp/bad" "$data/week.csv" &&
    expect_stderr_has "$tmp/events.txt:2: field 1: not a time stamp: \"soon\""
expect_missing "$tmp/bad.png"

# ---- values in the axis unit: each pair of inputs draws the same picture ----
# (command options | samples in the axis unit | the same samples as --raw integers)
while IFS='|' read -r opts units raw; do
    printf "$units" >"$tmp/units.txt"
    printf "$raw" >"$tmp/raw.txt"
    raw_opts=$(echo "$opts" | sed 's/ --decimal-comma//')
    # shellcheck disable=SC2086
    run 0 $opts -o "$tmp/units" "$tmp/units.txt" && run 0 $raw_opts --raw -o "$tmp/raw" "$tmp/raw.txt" &&
        { cmp -s "$tmp/units.png" "$tmp/raw.png" || fail "$opts: '$units' and --raw '$raw' differ"; }
done <<'EOF'
history --mode 0|21.5\n3.25\n0.125\n-0.125\n|2150\n325\n13\n-13\n
history --mode 2|21.5\n21.49\n7\n|22\n21\n7\n
history --mode 3|1.2345\n0.0005\n2\n|1235\n1\n2000\n
history --mode 1|21.5\n3.255\n-0.125\n|2150\n326\n-13\n
history --mode 4|1.2345\n0.0005\n2\n|1235\n1\n2000\n
history --mode 5|7.5\n0.0015\n2\n|7500\n2\n2000\n
temperature --mode 2|21.5\n-3.54\n18\n|215\n-35\n180\n
temperature --mode 0|0.5\n-0.0005\n|500\n-1\n
history --mode 0 --decimal-comma|21,5\n-1,005\n|2150\n-101\n
EOF
# Whole-number inputs round their decimals: pairs, and the rates of a week.
# (600.5 is 601, which lifts the axis top from 600 to 900.)
printf '600.5 20.4\n7,300\n' >"$tmp/pairs-dec.txt"
printf '601 20\n7,300\n' >"$tmp/pairs-int.txt"
run 0 powerline -o "$tmp/pairs-dec" "$tmp/pairs-dec.txt" && run 0 powerline -o "$tmp/pairs-int" "$tmp/pairs-int.txt" &&
    { cmp -s "$tmp/pairs-dec.png" "$tmp/pairs-int.png" || fail "powerline: rounded pairs differ"; }
# --limit counts in the axes' units: 200 and 201 bound different zones (the
# library's limit text counts quarters, so both would read 50 if passed on).
printf '201 500\n' >"$tmp/limit.txt"
run 0 powerline --limit 200 -o "$tmp/limit200" "$tmp/limit.txt" &&
    run 0 powerline --limit 201 -o "$tmp/limit201" "$tmp/limit.txt" &&
    { cmp -s "$tmp/limit200.png" "$tmp/limit201.png" && fail "powerline: --limit 200 and 201 draw the same"; }
printf 'downRate1,downBer\n14000.5,3\n9000.49,0\n' >"$tmp/week-dec.csv"
printf 'downRate1,downBer\n14001,3\n9000,0\n' >"$tmp/week-int.csv"
run 0 linestats --time 1718445600 -o "$tmp/week-dec" "$tmp/week-dec.csv" &&
    run 0 linestats --time 1718445600 -o "$tmp/week-int" "$tmp/week-int.csv" &&
    { cmp -s "$tmp/week-dec.png" "$tmp/week-int.png" || fail "linestats: rounded rates differ"; }
printf 'downBer\n1.5\n' >"$tmp/ber-dec.csv"
run 2 linestats -o "$tmp/bad" "$tmp/ber-dec.csv" && expect_stderr_has 'ber-dec.csv:2: field 1 (downBer): not a number: "1.5" (expected a whole number from 0 to 4294967294)'

# ---- bad usage and texts: status | text stderr holds | options | input lines ----
while IFS='|' read -r want text opts lines; do
    printf -- "$lines" >"$tmp/case.txt"
    # shellcheck disable=SC2086
    if run "$want" $opts -o "$tmp/case" "$tmp/case.txt" && [ -n "$text" ]; then
        expect_stderr_has "$text"
    fi
done <<EOF
2|--raw takes integers|history --raw --decimal-comma|1\n
2|--limit: -4 is out of range (0 to 65535)|powerline --limit -4|1 2\n
2|--limit: 65536 is out of range|powerline --limit 65536|1 2\n
2|differs from --time 1718445601|temperature --time 1718445601|2024-06-15T10:00:00Z 5\n
2|--time: expected seconds since the epoch or ISO 8601 such as 2024-06-15T10:00:00Z, in the years 0 to 9999, not "-9223372036854775808"|linestats --time -9223372036854775808|downRate1\n1\n
2|--unit: character 1, "€" (U+20AC), has no glyph in the fonts (code page 437)|history --unit €|1\n
2|--title: character 3, "😀" (U+1F600), has no glyph|powerline --title ab😀|1 2\n
2|--x-caption: not UTF-8 at byte 2|powerline --x-caption a$(printf '\377')|1 2\n
2|--unit: not UTF-8 at byte 2 of "a$(printf '\340\201\201')"|history --unit a$(printf '\340\201\201')|1\n
2|--unit: character 2, U+007F, has no glyph in the fonts (code page 437)|history --unit a$(printf '\177')|1\n
2|--title: longer than 512 characters (the widest picture holds 512)|powerline --title $(awk 'BEGIN { while (n++ < 513) printf "t" }')|1 2\n
0||powerline --title $(awk 'BEGIN { while (n++ < 512) printf "t" }')|1 2\n
0||history --mode 0 --unit °C|1\n2\n
0||history --mode 4|2024-03-31T00:00:00+02:00 1\n2024-03-30T00:00:00+01:00 2\n
0||history --mode 5|2024-03-01T00:00:00Z 1\n2024-02-01T00:00:00Z 2\n2024-01-01T00:00:00Z 3\n
0||powerline|1718445600 1 2\n1718445500,3,4\n
EOF

# ---- inputs: status | the whole of stderr (@ is the input) | options | input lines ----
# Gaps, jitter and empty cells draw (a warning); what cannot be placed is an error.
big=$(awk 'BEGIN { while (n++ < 3000) printf "9" }')
x39=$(awk 'BEGIN { while (n++ < 39) printf "x" }')
while IFS='|' read -r want text opts lines; do
    printf -- "$lines" >"$tmp/case.txt"
    # shellcheck disable=SC2086
    run "$want" $opts -o "$tmp/case" "$tmp/case.txt" &&
        expect_stderr "$(echo "$text" | sed "s|@|$tmp/case.txt|")"
done <<EOF
2|vekg: @:1: field 1: not a number: "1e3" (expected a number such as 21.5)|history|1e3\n
2|vekg: @:1: field 1: not a number: "21.5" (expected a whole number from -2147483647 to 2147483647)|history --raw|21.5\n
2|vekg: @:1: field 1: not a number: "21,5" (expected a number such as 21.5; --decimal-comma reads a decimal comma)|history|21,5\n
2|vekg: @:1: field 1: not a number: "21.5" (expected a number such as 21,5)|history --decimal-comma|21.5\n
2|vekg: @:1: field 1: out of range: "21474836.48" (expected -21474836.47 to 21474836.47)|history --mode 0|21474836.48\n
2|vekg: @:1: field 1: out of range: "-21474836.48" (expected -21474836.47 to 21474836.47)|history --mode 0|-21474836.48\n
2|vekg: @:1: field 1: out of range: "-2147483648" (expected -2147483647 to 2147483647)|history --raw|-2147483648\n
2|vekg: @:2: field 1: out of range: "99999999999999999999" (expected -2147483647 to 2147483647)|history|1\n99999999999999999999\n
2|vekg: @:1: field 1: out of range: "${big%${big#????????????????????????????????????????}}..." (expected -2147483647 to 2147483647)|history|$big\n
2|vekg: @:1: field 1: not a number: "${x39}..." (expected a number such as 21.5)|history|${x39}é\n
2|vekg: @:2: expected one value, as on line 1, per line, found 2 fields|history|5\n1718445600 4\n
2|vekg: @:1: expected a time stamp and a value separated by a blank, found two fields separated by a comma: "1768471200,5"|history|1768471200,5\n
2|vekg: @:1: expected a time stamp and a value separated by a blank, found two fields separated by a comma: "2024-06-15T10:00:00Z,5"|history --decimal-comma|2024-06-15T10:00:00Z,5\n
2|vekg: @:1: expected a time stamp and a value separated by a blank, found two fields separated by a comma: "1768471200,5"|history --decimal-comma|1768471200,5\n
0||history --decimal-comma|12345678,5\n
2|vekg: @:1: field 1: not a time stamp: "2024-06-15T10:00:00" (expected seconds since the epoch or ISO 8601 such as 2024-06-15T10:00:00Z)|history|2024-06-15T10:00:00 5\n
2|vekg: @:1: field 1: not a time stamp: "2024-02-30T10:00:00Z" (expected seconds since the epoch or ISO 8601 such as 2024-06-15T10:00:00Z)|history|2024-02-30T10:00:00Z 5\n
2|vekg: @:1: field 1: not a time stamp: "2024-06-15T24:00:00Z" (expected seconds since the epoch or ISO 8601 such as 2024-06-15T10:00:00Z)|history|2024-06-15T24:00:00Z 5\n
2|vekg: @:1: field 1: out of range: "9223372036854775807" (expected seconds since the epoch from -62167219200 to 253402300799, the years 0 to 9999)|history|9223372036854775807 5\n-9223372036854775807 4\n
2|vekg: @:2: field 1: out of range: "-9223372036854775809" (expected seconds since the epoch from -62167219200 to 253402300799, the years 0 to 9999)|history|0 5\n-9223372036854775809 4\n
2|vekg: @:2: field 1: time stamp out of order: not older than line 1 (newest first; see --oldest-first)|history|1718445600 5\n1718446500 4\n
2|vekg: @:2: field 1: time stamp out of order: the same as line 1|history|1718445600 5\n1718445600 4\n
2|vekg: @:3: field 1: time stamp out of order: not newer than line 2 (oldest first)|history --oldest-first|0 1\n900 2\n800 3\n
2|vekg: @:2: NUL byte at byte 2 of the line (expected text)|history|1\n2\0003\n
2|vekg: @:1: field 1: not a time stamp: "soon" (expected seconds since the epoch or ISO 8601 such as 2024-06-15T10:00:00Z)|powerline|soon 1 2\n
2|vekg: @:2: expected a time stamp and two values, as on line 1, per line, found 2 fields|powerline|1718445600 1 2\n3 4\n
2|vekg: @:2: expected two values (x y), as on line 1, per line, found 3 fields|powerline|1 2\n1718445600 3 4\n
2|vekg: @:1: field 1: empty (expected a number from 0 to 65535)|powerline|,4\n
0|vekg: warning: @: 1 missing sample (drawn as gaps)|history|2024-06-15T10:00:00Z 5\n2024-06-15T09:30:00Z 4\n
0|vekg: warning: @: 1 missing sample (drawn as gaps)|history --mode 0 --oldest-first|0 1\n60 2\n180 3\n
0|vekg: warning: @: 1 missing sample (drawn as gaps)|history --mode 4|2024-06-15T00:00:00Z 5\n2024-06-13T00:00:00Z 4\n
0|vekg: warning: @: 2 time stamps moved to the nearest slot|history|1718445600 5\n1718444698 4\n1718443801 3\n
0|vekg: warning: @: 1 time stamp moved to the nearest slot; 1 line left out for a newer one in the same slot|history|1718445600 5\n1718445300 4\n1718444700 3\n
0||history|$(printf '\357\273\277')12.5\n
0||history -q|2024-06-15T10:00:00Z 5\n2024-06-15T09:30:00Z 4\n
2|vekg: @:2: field 1 (downRate1): out of range: "-5" (expected 0 to 2147483647)|linestats --time 1718445600|downRate1\n-5\n
2|vekg: @:2: field 2 (upBer): out of range: "4294967295" (expected 0 to 4294967294)|linestats --time 1718445600|downRate1,upBer\n1,4294967295\n
2|vekg: @:2: field 1 (time): no time stamp (expected seconds since the epoch or ISO 8601 such as 2024-06-15T10:00:00Z)|linestats|time,downRate1\n,5\n
2|vekg: @:3: field 1 (time): time stamp out of order: the same as line 2|linestats|time,downRate1\n1718445600,1\n1718445600,2\n
2|vekg: @:3: field 1 (time): time stamp 168 hours from line 2: the week holds 168 hours|linestats|time,downRate1\n1718445600,1\n1717840800,2\n
2|vekg: @:1: field 2: column "downRate1" given twice|linestats|downRate1,downRate1\n1,2\n
0|vekg: warning: @: 1 empty cell, 167 hours not given (drawn as gaps)|linestats --time 1718445600|downRate1,upRate1\n100,\n
0|vekg: warning: @: 1 missing hour, 165 hours not given (drawn as gaps)|linestats|time,downRate1\n1718445600,1\n1718438400,2\n
0|vekg: warning: @: 166 hours not given (drawn as gaps); 1 time stamp moved to the nearest slot|linestats|time,downRate1\n1718445600,1\n1718442001,2\n
0|vekg: warning: @: 167 hours not given (drawn as gaps)|linestats --time 1718445600|$(printf '\357\273\277')downRate1\n5\n
EOF
expect_missing "$tmp/case.png.png"

# ---- the same picture: jitter, a second line in a slot, +HH, a byte-order mark, empty cells ----
# (command and options | input | the input it stands for)
while IFS='|' read -r opts given meant; do
    printf "$given" >"$tmp/given.txt"
    printf "$meant" >"$tmp/meant.txt"
    # shellcheck disable=SC2086
    run 0 $opts -q -o "$tmp/given" "$tmp/given.txt" && run 0 $opts -q -o "$tmp/meant" "$tmp/meant.txt" &&
        { cmp -s "$tmp/given.png" "$tmp/meant.png" || fail "$opts: '$given' differs from '$meant'"; }
done <<'EOF'
history|1718445600 5\n1718444698 4\n1718443801 3\n|1718445600 5\n1718444700 4\n1718443800 3\n
history|1718445600 5\n1718445300 4\n1718444700 3\n|1718445600 5\n1718444700 3\n
history --oldest-first|1718443800 3\n1718444700 4\n1718445000 5\n|1718443800 3\n1718445000 5\n
history|2024-06-15T12:00:00+02 5\n2024-06-15T11:45:00+0200 4\n|2024-06-15T10:00:00Z 5\n2024-06-15T09:45:00Z 4\n
history --mode 5|2024-03-01T00:00:00Z 1\n2024-01-31T23:59:59Z 2\n|2024-03-01T00:00:00Z 1\n2024-02-01T00:00:00Z 2\n
temperature|\357\273\2771.5\n2\n|1.5\n2\n
linestats|time,downRate1,upBer\n1718445600,900,3\n1718438400,800,2\n|time,downRate1,upBer\n1718445600,900,3\n1718442000,,\n1718438400,800,2\n
linestats --time 1718445600|downRate1,upBer\n900,3\n|downRate1,upBer\n900,3\n,\n,\n
EOF
# Hours not given are those of empty rows.
(echo 'downRate1,upRate1,downBer'; echo '14000,900,3'; awk 'BEGIN { while (n++ < 167) print ",," }') >"$tmp/full.csv"
printf 'downRate1,upRate1,downBer\n14000,900,3\n' >"$tmp/untold.csv"
run 0 linestats --time 1718445600 -q -o "$tmp/full" "$tmp/full.csv" &&
    run 0 linestats --time 1718445600 -q -o "$tmp/untold" "$tmp/untold.csv" &&
    { cmp -s "$tmp/full.png" "$tmp/untold.png" || fail "linestats: hours not given differ from empty rows"; }

# ---- text: the unit in UTF-8 is drawn from code page 437 ----
printf '1\n2\n' >"$tmp/two-samples.txt"
for unit in "°C" "┬░C" "µs" "μs" "Ωm" "Ωm"; do
    run 0 history --mode 0 --unit "$unit" -o "$tmp/unit-$unit" "$tmp/two-samples.txt"
done
cmp -s "$tmp/unit-°C.png" "$tmp/unit-┬░C.png" && fail "--unit °C draws the UTF-8 bytes as two characters"
cmp -s "$tmp/unit-µs.png" "$tmp/unit-μs.png" || fail "--unit with Greek mu differs from the micro sign"
cmp -s "$tmp/unit-Ωm.png" "$tmp/unit-Ωm.png" || fail "--unit with the ohm sign differs from Omega"

# ---- time stamps set the time of the picture ----
awk -F, '/^#/ { next } !h { h = 1; print "time," $0; next }
    { printf "%d,%s\n", 1718445600 - 3600 * (n++), $0 }' "$data/week.csv" >"$tmp/timed.csv"
run 0 linestats --time 1718445600 -o "$tmp/untimed" "$data/week.csv"
run 0 linestats -o "$tmp/timed" "$tmp/timed.csv"
run 0 linestats --time 2024-06-15T12:00:00+02:00 -o "$tmp/iso" "$data/week.csv"
cmp -s "$tmp/untimed.png" "$tmp/timed.png" || fail "linestats: the time column does not set the time"
cmp -s "$tmp/untimed.png" "$tmp/iso.png" || fail "linestats --time in ISO 8601 differs from epoch seconds"
sed '3s/^[0-9]*/1718449200/' "$tmp/timed.csv" >"$tmp/gap.csv"
run 2 linestats -o "$tmp/bad" "$tmp/gap.csv" && expect_stderr_has "gap.csv:3: field 1 (time): time stamp out of order"
# (A command at the end of a pipe runs in a subshell, which would lose its failures.)
printf '2024-06-13T10:00:00Z\n' >"$tmp/ev.txt"
run 0 linestats --time 1718445600 --events - -o "$tmp/ev-iso" "$data/week.csv" <"$tmp/ev.txt"
printf '1718272800\n' >"$tmp/ev.txt"
run 0 linestats --time 1718445600 --events - -o "$tmp/ev-epoch" "$data/week.csv" <"$tmp/ev.txt"
cmp -s "$tmp/ev-iso.png" "$tmp/ev-epoch.png" || fail "an ISO 8601 event differs from its epoch form"
cmp -s "$tmp/ev-iso.png" "$tmp/untimed.png" && fail "the event is not drawn"
awk 'BEGIN { while (n++ < 10001) print 1718445600 }' >"$tmp/many-events.txt"
run 2 linestats --time 1718445600 --events "$tmp/many-events.txt" -o "$tmp/bad" "$data/week.csv" &&
    expect_stderr_has "many-events.txt:10001: too many events in the week: at most 10000"

# ---- history and temperature: the newest time stamp or --time is the time of the picture ----
for command in history temperature; do
    printf '2024-06-15T10:00:00Z 5\n2024-06-15T09:45:00Z 4\n2024-06-15T09:30:00+00:00 3\n' >"$tmp/stamped.txt"
    printf '5\n4\n3\n' >"$tmp/unstamped.txt"
    run 0 $command -o "$tmp/stamped" "$tmp/stamped.txt"
    run 0 $command --time 2024-06-15T10:00:00Z -o "$tmp/at-10" "$tmp/unstamped.txt"
    run 0 $command --time 1718449200 -o "$tmp/at-11" "$tmp/unstamped.txt"
    cmp -s "$tmp/stamped.png" "$tmp/at-10.png" || fail "$command: the time stamps do not set the time"
    cmp -s "$tmp/at-10.png" "$tmp/at-11.png" && fail "$command --time does not move the labels"
    # BMP pictures take the time as PNG ones do.
    run 0 $command --bmp --time 2024-06-15T10:00:00Z -o "$tmp/at-10" "$tmp/unstamped.txt" &&
        expect_bmp "$tmp/at-10.bmp" 600 300
    run 0 $command --bmp -o "$tmp/stamped" "$tmp/stamped.txt"
    run 0 $command --bmp --time 1718449200 -o "$tmp/at-11" "$tmp/unstamped.txt"
    cmp -s "$tmp/stamped.bmp" "$tmp/at-10.bmp" || fail "$command --bmp: the time stamps do not set the time"
    cmp -s "$tmp/at-10.bmp" "$tmp/at-11.bmp" && fail "$command --bmp --time does not move the labels"
done

# ---- --compression: another deflate, the same pixels (a BMP is never deflated) ----
run 0 history --mode 0 --compression default -o "$tmp/deflate-default" "$h" &&
    cmp -s "$tmp/deflate-default.png" "$tmp/plain.png" || fail "--compression default is not the usual bytes"
run 0 history --mode 0 --compression fast -o "$tmp/deflate-fast" "$h" &&
    expect_png "$tmp/deflate-fast.png" 600 300
cmp -s "$tmp/deflate-fast.png" "$tmp/plain.png" && fail "--compression fast deflated as the default"
run 0 history --mode 0 --compression 0 -o "$tmp/deflate-0" "$h"
[ "$(wc -c <"$tmp/deflate-0.png")" -gt "$(wc -c <"$tmp/plain.png")" ] || fail "--compression 0 is not stored"
run 0 history --mode 0 --bmp --compression small -o "$tmp/deflate-bmp" "$h" &&
    cmp -s "$tmp/deflate-bmp.bmp" "$tmp/named.bmp" || fail "--compression changed a BMP file"
run 2 history --compression 10 -o "$tmp/deflate-bad" "$h" &&
    expect_stderr_has 'compression: expected default, fast, small or 0 to 9 but found "10"'

# ---- --scale and --theme: a larger file of the same picture, other colours ----
run 0 history --mode 0 --scale 1 --theme light -o "$tmp/look-plain" "$h" &&
    cmp -s "$tmp/look-plain.png" "$tmp/plain.png" || fail "--scale 1 --theme light is not the usual bytes"
for c in "linestats 960 600 $data/week.csv" "history 600 300 $h" \
    "temperature 600 300 $data/temperature.txt" "powerline 480 480 $data/powerline.txt"; do
    set -- $c
    run 0 "$1" --scale 2 -o "$tmp/look-$1-2" "$4" && expect_png "$tmp/look-$1-2.png" $(($2 * 2)) $(($3 * 2))
    run 0 "$1" --scale 3 --bmp -o "$tmp/look-$1-3" "$4" && expect_bmp "$tmp/look-$1-3.bmp" $(($2 * 3)) $(($3 * 3))
    run 0 "$1" -o "$tmp/look-$1-light" "$4" && run 0 "$1" --theme dark -o "$tmp/look-$1-dark" "$4" &&
        expect_png "$tmp/look-$1-dark.png" "$2" "$3"
    cmp -s "$tmp/look-$1-light.png" "$tmp/look-$1-dark.png" && fail "$1 --theme dark drew the light colours"
done
run 2 history --scale 5 -o "$tmp/look-bad" "$h" && expect_stderr_has '--scale: 5 is out of range (1 to 4)'
run 2 history --scale 0 -o "$tmp/look-bad" "$h" && expect_stderr_has '--scale: 0 is out of range (1 to 4)'
run 2 powerline --theme blue -o "$tmp/look-bad" "$data/powerline.txt" &&
    expect_stderr_has '--theme: expected light or dark but found "blue"'
expect_missing "$tmp/look-bad.png"

# ---- --decimal-mark: the labels' mark; each graph's own by default ----
printf '0.12\n0.31\n0.24\n0.4\n' >"$tmp/marks.txt" # labels with decimals
for c in "history ," "temperature ."; do
    set -- $c
    run 0 $1 --mode 0 --time 2024-06-15T10:00:00Z -o "$tmp/mark-default" "$tmp/marks.txt"
    run 0 $1 --mode 0 --time 2024-06-15T10:00:00Z --decimal-mark "$2" -o "$tmp/mark-same" "$tmp/marks.txt"
    other=.
    [ "$2" = . ] && other=,
    run 0 $1 --mode 0 --time 2024-06-15T10:00:00Z --decimal-mark "$other" -o "$tmp/mark-other" "$tmp/marks.txt"
    cmp -s "$tmp/mark-default.png" "$tmp/mark-same.png" || fail "$1: --decimal-mark $2 is not the default"
    cmp -s "$tmp/mark-default.png" "$tmp/mark-other.png" && fail "$1: --decimal-mark $other changed nothing"
done
run 0 linestats --time 1718445600 --decimal-mark . -o "$tmp/week-point" "$data/week.csv"
run 0 linestats --time 1718445600 --decimal-mark , -o "$tmp/week-comma" "$data/week.csv"
run 0 linestats --time 1718445600 -o "$tmp/week-plain" "$data/week.csv"
cmp -s "$tmp/week-plain.png" "$tmp/week-point.png" || fail "linestats --decimal-mark . is not the default"
cmp -s "$tmp/week-plain.png" "$tmp/week-comma.png" && fail "linestats --decimal-mark , changed nothing"
run 2 history --decimal-mark ";" -o "$tmp/mark-bad" "$tmp/marks.txt" &&
    expect_stderr_has 'decimal-mark: expected . or , but found ";"'

# ---- titles, legend, summary, a fixed axis and alarm lines ----
h="$data/history-24h.txt"
at="--time 2024-06-15T10:00:00Z"
run 0 history $at -o "$tmp/notes-plain" "$h"
run 0 history $at --legend --summary --grow -o "$tmp/notes-grown" "$h" &&
    expect_png "$tmp/notes-grown.png" 600 324 # two lines of 12 rows
run 0 history $at --legend --summary -o "$tmp/notes-kept" "$h" &&
    expect_png "$tmp/notes-kept.png" 600 300
for flags in "--title Heat" "--caption hours" "--upper 3000" "--lower 100" \
    "--alarm 1500:c00000:limit" "--alarm 1500:#c00000:;400:0060c0:low"; do
    run 0 history $at $flags -o "$tmp/notes-flag" "$h" &&
        cmp -s "$tmp/notes-plain.png" "$tmp/notes-flag.png" && fail "history $flags changed nothing"
done
run 0 temperature --legend --lower -20 --upper 30 --alarm "-15:d00000:alarm -15 °C" \
    -o "$tmp/notes-t" "$data/temperature.txt" && expect_png "$tmp/notes-t.png" 600 300
run 0 linestats --time 1718445600 --title Week --caption hourly --legend --summary --grow \
    -o "$tmp/notes-week" "$data/week.csv" && expect_png "$tmp/notes-week.png" 960 $((600 + 21 + 12 * 4))
run 0 powerline --limit 200 --legend --grow -o "$tmp/notes-p" "$data/powerline.txt" &&
    expect_png "$tmp/notes-p.png" 480 492
run 2 history --lower 5 --upper 5 -o "$tmp/notes-bad" "$h" &&
    expect_stderr_has "--lower must be below --upper"
run 2 history --lower five -o "$tmp/notes-bad" "$h" &&
    expect_stderr_has "--lower: expected a value in the samples' unit but found \"five\""
run 2 history --alarm 1:zz0000:x -o "$tmp/notes-bad" "$h" &&
    expect_stderr_has '--alarm: expected VALUE:RRGGBB:LABEL but found "1:zz0000:x"'
run 2 history --alarm "1:000000:a;2:000000:b;3:000000:c;4:000000:d;5:000000:e" -o "$tmp/notes-bad" "$h" &&
    expect_stderr_has "--alarm: at most 4 lines"
run 2 powerline --summary -o "$tmp/notes-bad" "$data/powerline.txt" &&
    expect_stderr_has "unknown option --summary"

# ---- what the picture cannot show: warnings, exit 0, silent with --quiet ----
printf '100 100\n2000 5\n1900 1900\n' >"$tmp/far.txt"
run 0 powerline -o "$tmp/far" "$tmp/far.txt" &&
    expect_stderr "vekg: warning: 2 pairs lie beyond the axis top 1800 and are cut away"
run 0 powerline -q -o "$tmp/far" "$tmp/far.txt" && expect_stderr ""
printf '100000001\n5\n' >"$tmp/high.txt"
run 0 history -o "$tmp/high" "$tmp/high.txt" &&
    expect_stderr "vekg: warning: 1 sample lies above the axis top 100000000 and is cut"
printf '100000001\n5\n2000000000\n' >"$tmp/high.txt"
run 0 history -o "$tmp/high" "$tmp/high.txt" &&
    expect_stderr "vekg: warning: 2 samples lie above the axis top 100000000 and are cut"
printf '100000000\n5\n' >"$tmp/top.txt"
run 0 history -o "$tmp/high" "$tmp/top.txt" && expect_stderr ""
printf '21474836.47\n5\n' >"$tmp/top.txt"
run 0 history --mode 0 -o "$tmp/high" "$tmp/top.txt" && expect_stderr ""

# ---- bounded input: refused at the limit, messages quote at most 40 bytes ----
mkfifo "$tmp/fifo"
yes 1 2>/dev/null >"$tmp/fifo" &
run 2 history -o "$tmp/bad" - <"$tmp/fifo" && expect_stderr_has "<stdin>:100001: too many samples"
kill $! 2>/dev/null
wait $! 2>/dev/null
awk 'BEGIN { while (n++ < 5000) printf "x"; print "" }' >"$tmp/long-line.txt"
run 2 history -o "$tmp/bad" "$tmp/long-line.txt" &&
    expect_stderr_has "long-line.txt:1: line longer than 4096 bytes: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\""
[ "$(wc -c <"$tmp/err")" -lt 200 ] || fail "the message about a long line is $(wc -c <"$tmp/err") bytes"
# Lines within their bound, but more bytes than any data file holds (the reader stops early).
awk 'BEGIN { s = sprintf("%4000s", ""); gsub(/ /, "#", s); while (n++ < 17000) print s }' \
    >"$tmp/fifo" 2>/dev/null &
run 2 powerline -o "$tmp/bad" - <"$tmp/fifo" &&
    expect_stderr "vekg: <stdin>:16774: input longer than 67108864 bytes (64 MiB): no data file is that long"
wait $! 2>/dev/null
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
run 2 linestats --time later -o "$tmp/u" "$data/week.csv" && expect_stderr_has "--time: expected seconds since the epoch or ISO 8601"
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
# The week file changes while the picture is drawn (the command waits for its
# events from a FIFO, the week read already): the picture is not newer than
# the change, so the next --lazy run draws it again.
cp "$data/week.csv" "$tmp/during.csv"
touch -d '2020-01-01 00:00:00' "$tmp/during.csv"
mkfifo "$tmp/during-events"
${VEKG_EMULATOR:-} "$vekg" linestats --lazy --events "$tmp/during-events" -o "$tmp/during" \
    "$tmp/during.csv" 2>"$tmp/err" &
pid=$!
exec 8>"$tmp/during-events"
touch "$tmp/during.csv"
cat "$data/events.txt" >&8
exec 8>&-
wait "$pid" || fail "linestats with events from a FIFO: $(cat "$tmp/err")"
rm "$tmp/during-events"
cp "$data/events.txt" "$tmp/during-events"
touch -d '2020-01-01 00:00:00' "$tmp/during-events"
run 0 linestats --lazy --verbose --events "$tmp/during-events" -o "$tmp/during" "$tmp/during.csv" &&
    expect_stderr_has "vekg: wrote $tmp/during.png"
run 0 linestats --lazy --verbose --events "$tmp/during-events" -o "$tmp/during" "$tmp/during.csv" &&
    expect_stderr "" # drawn after the change: up to date now
# A lazy run that has to draw still reports bad input.
printf 'x\n' >"$tmp/lazy-bad.txt"
run 2 history --lazy -o "$tmp/lazy-h" "$tmp/lazy-bad.txt" && expect_stderr_has "lazy-bad.txt:1: field 1: not a number"

# ---- --lazy with -o -: the picture goes through the --cache file ----
cp "$data/history-24h.txt" "$tmp/cached.txt"
touch -d '2020-01-01 00:00:00' "$tmp/cached.txt"
cached="history --time 1718445600 --lazy --cache $tmp/cache -o - $tmp/cached.txt"
run 0 history --time 1718445600 -o - "$tmp/cached.txt" && cp "$tmp/out" "$tmp/uncached.png"
# shellcheck disable=SC2086
run 0 $cached --cgi && expect_png "$tmp/cache.png" 600 300
printf 'Content-Type: image/png\r\n\r\n' >"$tmp/cache-want"
cat "$tmp/uncached.png" >>"$tmp/cache-want"
cmp -s "$tmp/out" "$tmp/cache-want" || fail "--lazy -o - --cgi did not send the header and the picture drawn"
cmp -s "$tmp/cache.png" "$tmp/uncached.png" || fail "the --cache file differs from the picture of -o -"
# A cache newer than the input is sent as it is: its bytes stand in for a picture here.
printf 'kept' >"$tmp/cache.png"
touch -d '2021-01-01 00:00:00' "$tmp/cache.png"
# shellcheck disable=SC2086
run 0 $cached && [ "$(cat "$tmp/out")" = "kept" ] || fail "--lazy -o - did not send the current cache"
touch -d '2022-01-01 00:00:00' "$tmp/cached.txt"
# shellcheck disable=SC2086
run 0 $cached && cmp -s "$tmp/out" "$tmp/uncached.png" || fail "--lazy -o - sent a cache older than its input"
cmp -s "$tmp/cache.png" "$tmp/uncached.png" || fail "--lazy -o - did not store the picture it drew"
printf 'kept' >"$tmp/cache.png"
touch -d '2023-01-01 00:00:00' "$tmp/cache.png"
run 0 history --time 1718445600 --lazy --cache "$tmp/cache" -o - - <"$tmp/cached.txt" &&
    cmp -s "$tmp/out" "$tmp/uncached.png" || fail "--lazy -o - sent a cache for standard input"
run 1 history --lazy --cache "$tmp/no-such-dir/cache" -o - "$tmp/cached.txt" &&
    expect_stderr_has "cannot write $tmp/no-such-dir/cache.png: No such file or directory"
[ -s "$tmp/out" ] && fail "a cache that cannot be written still sent bytes"

if [ "$failures" -ne 0 ]; then
    echo "test-vekg-cli: $failures failed checks in $checks commands" >&2
    exit 1
fi
echo "test-vekg-cli: all $checks commands passed their checks"

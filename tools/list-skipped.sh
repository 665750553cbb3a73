#!/bin/sh
# Lists the test cases that GoogleTest skipped, with their reasons, from the
# XML reports the test programs wrote (GTEST_OUTPUT=xml:DIR/). CTest counts a
# skipped case as passed, so "100% tests passed" alone does not show them.
# Usage: list-skipped.sh DIR NAME   (NAME: the build, for the heading)
set -eu
dir=$1
name=$2
[ -d "$dir" ] || { echo "list-skipped: no reports in $dir" >&2; exit 1; }
list=$(find "$dir" -name '*.xml' | sort | xargs -r awk '
    function unescape(s) {
        gsub(/&#x0A;/, " ", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
        gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&amp;/, "\\&", s)
        return s
    }
    /<testcase / && /result="skipped"/ {
        match($0, / name="[^"]*"/); test = substr($0, RSTART + 7, RLENGTH - 8)
        match($0, / classname="[^"]*"/); suite = substr($0, RSTART + 12, RLENGTH - 13)
        pending = 1
        next
    }
    pending && /<skipped message="/ {
        match($0, /message="[^"]*"/); why = unescape(substr($0, RSTART + 9, RLENGTH - 10))
        sub(/^[^ ]*:[0-9]+ /, "", why) # the file and line GoogleTest puts in front
        printf "  %s.%s: %s\n", suite, test, why
        pending = 0
    }')
if [ -z "$list" ]; then
    echo "$name: no test case was skipped"
else
    count=$(echo "$list" | wc -l)
    cases="test cases were"
    [ "$count" -eq 1 ] && cases="test case was"
    echo "$name: $count $cases skipped (counted as passed above):"
    echo "$list"
fi

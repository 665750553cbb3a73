#!/bin/sh
# Checks the manual pages and the bash completion against what they describe:
# mandoc finds no warning in either page, libvekg(3) names every function and
# object the public headers export, and vekg(1) and the completion know every
# option that "vekg COMMAND --help" lists, and the C reference shows the
# example program that is built; every README example of the command runs.
# Usage: check-docs.sh SOURCE_DIR [VEKG]   (without VEKG the options are not checked)
set -u
src=$1
vekg=${2:-}
case $vekg in "" | /*) ;; *) vekg=$(pwd)/$vekg ;; esac
case $src in /*) ;; *) src=$(pwd)/$src ;; esac
failures=0
fail() {
    echo "check-docs: $*" >&2
    failures=$((failures + 1))
}

if command -v mandoc >/dev/null 2>&1; then
    mandoc -Tlint -Wwarning "$src/docs/vekg.1" "$src/docs/libvekg.3" >&2 ||
        fail "mandoc -Tlint finds faults in the manual pages"
else
    fail "mandoc is not installed (Debian package mandoc)"
fi

names=$(sed -n 's/^VEKG_API[^(]*[ *]\([A-Za-z_][A-Za-z0-9_]*\)\(\[\]\)\{0,1\}[(;].*/\1/p' \
    "$src/include/vekg.h" "$src/include/vekg_platform.h")
[ -n "$names" ] || fail "no exported names found in the headers"
for name in $names; do
    grep -q -E "^\.(Fn|Va) $name( |\[|\$)" "$src/docs/libvekg.3" ||
        fail "libvekg.3 lacks $name (run: python3 tools/mkmanpage.py > docs/libvekg.3)"
done

# The custom graph of the C reference is the example that check-install builds.
awk '/^### A custom graph/ { on = 1 } on && /^```$/ { exit } on && code { print } on && /^```c$/ { code = 1 }' \
    "$src/docs/api.md" | cmp -s - "$src/examples/c/custom.c" ||
    fail "the custom graph in docs/api.md differs from examples/c/custom.c"

if [ -n "$vekg" ]; then
    for command in linestats history temperature powerline demo; do
        options=$(${VEKG_EMULATOR:-} "$vekg" "$command" --help | grep -o -E -e '--[a-z][a-z-]*' | sort -u)
        for option in $options; do
            grep -q -F -e "Fl -${option#--}" "$src/docs/vekg.1" || fail "vekg.1 lacks $command $option"
            grep -q -F -e "$option" "$src/cli/vekg.bash-completion" ||
                fail "the bash completion lacks $command $option"
        done
    done
fi
# Every README example of the command, run as from the top of a fresh clone
# after "make demo", writes its picture.
if [ -n "$vekg" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/build/release/cli" "$work/out"
    ln -s "$src/examples" "$work/examples"
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${VEKG_EMULATOR:-}" "$vekg" >"$work/build/release/cli/vekg"
    chmod +x "$work/build/release/cli/vekg"
    awk '/^```sh$/ { on = 1; next } /^```$/ { on = 0 } on' "$src/README.md" |
        awk '/^build\/release\/cli\/vekg/ { cmd = $0; while (cmd ~ /\\$/ && (getline more) > 0) cmd = cmd "\n" more; print cmd; print "#" }' \
            >"$work/examples.sh"
    [ -s "$work/examples.sh" ] || fail "no examples of the command found in README.md"
    (cd "$work" && sh -e ./examples.sh >/dev/null) || fail "a README example of the command failed"
    for out in $(grep -o -E -e '-o out/[a-z-]+' "$work/examples.sh" | sed 's/^-o //'); do
        [ -f "$work/$out.png" ] || fail "the README example writing $out.png did not"
    done
    [ -f "$work/out/cli-demo/powerline.png" ] || fail "the README's vekg demo wrote no pictures"
fi

[ "$failures" -eq 0 ] || exit 1
echo "check-docs: the manual pages and the completion are complete"

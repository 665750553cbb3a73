#!/bin/sh
# Robustness stage of CI, run after `make test`: the test suite under valgrind
# memcheck, the thread tests under ThreadSanitizer, then every fuzz target for
# 30 seconds (set FUZZ_SECONDS to change).
set -eu
cd "$(dirname "$0")/.."
make memcheck
make tsan
make fuzz FUZZ_SECONDS="${FUZZ_SECONDS:-30}"

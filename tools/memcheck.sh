#!/bin/sh
# Build the test suite optimised with debug info and without sanitizers
# (build/memcheck), then run every test executable under valgrind memcheck.
# Any memory error, or a definite or indirect leak, fails the run.
#
# The tests run through ctest, with valgrind as the tests' launcher, so they
# get their usual environment (TZ=UTC) and run in parallel. Death tests use
# gtest's "threadsafe" style: the dying child re-executes the test binary,
# which valgrind does not follow, so the intended abort runs natively and its
# by-design unreleased memory is not reported, while the parent process and
# all other tests stay under valgrind; no test is filtered out. valgrind runs
# quiet, so a test that checks a command's standard error sees only its own
# messages (and valgrind's error reports). Fair scheduling: by default valgrind
# may let a thread spinning on a lock starve the others (the thread tests).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${MEMCHECK_BUILD_DIR:-$ROOT/build/memcheck}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
VALGRIND="valgrind;--quiet;--fair-sched=yes;--tool=memcheck;--leak-check=full;--errors-for-leak-kinds=definite,indirect;--error-exitcode=1;--num-callers=30"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DVEKG_SANITIZE=OFF "-DCMAKE_CROSSCOMPILING_EMULATOR=$VALGRIND"
cmake --build "$BUILD" -j "$JOBS"
cd "$BUILD"
GTEST_DEATH_TEST_STYLE=threadsafe ctest --output-on-failure -j "$JOBS" --timeout 1500

#!/usr/bin/env bash
# Installs what the build needs, builds the normal and the sanitizer trees, and runs every test.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

stage_start=$SECONDS
stage() { # <title>: prints the previous stage's time and starts a new one
    if [ -n "${stage_title:-}" ]; then
        echo "== $stage_title: $((SECONDS - stage_start)) s"
    fi
    stage_title=$1
    stage_start=$SECONDS
    echo "== $1"
}

stage "packages"
scripts/install-packages.sh

jobs=$(nproc)

configure_and_build() { # <dir> <cmake args...>
    local dir=$1; shift
    cmake -S "$root" -B "$dir" -G Ninja "$@"
    ninja -C "$dir" -j"$jobs"
}

stage "release build and tests"
# No benchmarks here: the pass/fail run never runs them (-LE bench). They are run by hand, in a
# tree of their own configured with them (README, "Benchmarks").
configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DTESSIX_BUILD_BENCHMARKS=OFF
# Twice as many test programs as processors: many of them spend their time waiting for an X
# server, a JACK server, a host tool or a download rather than computing.
ctest --test-dir build/release -j$((jobs * 2)) --output-on-failure -LE bench

stage "address and undefined-behaviour sanitizer build and tests"
# -O1 -g1: line tables for the reports, asserts on, and half the compile time of -O2 -g.
configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DTESSIX_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan -j$((jobs * 2)) --output-on-failure -LE bench

stage "thread sanitizer build of the threading tests"
cmake -S "$root" -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DTESSIX_SANITIZE=thread
tsan_targets=$(ctest --test-dir build/tsan -N -L threads | sed -n 's/^ *Test *#[0-9]*: *//p')
# shellcheck disable=SC2086
ninja -C build/tsan -j"$jobs" $tsan_targets
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build/tsan -j"$jobs" --output-on-failure -L threads

for extra in scripts/test-*.sh; do
    [ -e "$extra" ] || continue
    stage "$extra"
    bash "$extra"
done

stage "done"
echo "all tests passed in $SECONDS s"

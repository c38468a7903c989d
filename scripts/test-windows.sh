#!/usr/bin/env bash
# Cross-builds the whole tree for Windows with mingw-w64, with every test program built or at least
# compiled, and runs the 64-bit tests of what differs on Windows under wine64 (scripts/test.sh runs
# this after the native builds). Exits non-zero on any failure.
#
#  x64: every library and deliverable, and the test programs labelled `windows` (benchmarks off);
#       ctest runs those through scripts/wine-run.sh in a wine prefix made for this run and
#       removed after it, while the x86 tree builds. `ctest --test-dir build/win64 -N -L windows`
#       lists them:
#       - the Win32 variants: the Win32 window; the editor's Win32 backend and the choice of
#         backend (test_gui_graphics_win32_test, test_gui_graphics_test); the core's sync, thread
#         and browser variants (test_core_browser and every core threads program) and its
#         floating-point control words, whose defaults differ on Windows;
#       - the bindings whose interface differs on Windows (result codes, identifier layout,
#         calling convention, HWND views): every VST3 unit test and the AAX one;
#       - the Windows deliverables as hosts load them: export and import checks and our VST3,
#         VST2 and AAX hosts, which run audio through the DLLs and open the editor in an HWND;
#       - the SIMD kernels, which the Windows x64 ABI compiles differently: the compositor's,
#         the FFT's and the JPEG decoder's (whose test programs also have Windows branches).
#       The other test programs cover code that is the same on every platform; they run natively
#       in the release and AddressSanitizer trees (threading ones also under ThreadSanitizer).
#       Here they are compiled for their errors only (TESSIX_TEST_PROGRAMS, tests/CMakeLists.txt),
#       so that a test that does not build for Windows (a standard-library facility the win32
#       thread model lacks, a calling convention) fails this run rather than the next
#       developer's full Windows build; building them all took as long as the rest of the stage.
#  x86: every library and deliverable, compiled and linked; every test program compiled for its
#       errors only (running 32-bit programs needs a 32-bit wine, which the build machines do not
#       have).
#
# Environment: TESSIX_JOBS (parallel jobs, default: the processor count), TESSIX_BUILD_PREFIX
# (build folders <prefix>64 and <prefix>32, default build/win).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

jobs=${TESSIX_JOBS:-$(nproc)}
prefix=${TESSIX_BUILD_PREFIX:-build/win}

for tool in x86_64-w64-mingw32-g++ i686-w64-mingw32-g++; do
    if ! command -v "$tool" > /dev/null; then
        echo "test-windows.sh: $tool is missing" \
            "(Debian: g++-mingw-w64-x86-64, g++-mingw-w64-i686)" >&2
        exit 1
    fi
done

step_start=$SECONDS
step() { # <title>: prints the previous step's time and starts a new one
    if [ -n "${step_title:-}" ]; then
        echo "== $step_title: $((SECONDS - step_start)) s"
    fi
    step_title=$1
    step_start=$SECONDS
    echo "== $1"
}

cross_configure() { # <dir> <toolchain> <cmake args...>
    local dir=$1 toolchain=$2
    shift 2
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$toolchain" \
        -DTESSIX_BUILD_BENCHMARKS=OFF "$@"
}

step "Windows x64 cross build (libraries, deliverables, the programs labelled windows)"
cross_configure "$prefix"64 mingw-w64-x86_64.cmake -DTESSIX_BUILD_TESTS=ON \
    -DTESSIX_TEST_PROGRAMS=windows
ninja -C "$prefix"64 -j"$jobs"

step "Windows x64 tests under wine64 (started; they run while the x86 tree builds)"
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tessix-wine.XXXXXX")
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wineserver=""
for candidate in /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver \
    "$(command -v wineserver || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
        wineserver=$candidate
        break
    fi
done
wine_log=$(mktemp "${TMPDIR:-/tmp}/tessix-wine-tests.XXXXXX")
wine_tests=""
cleanup() {
    if [ -n "$wine_tests" ]; then
        kill "$wine_tests" > /dev/null 2>&1 || true
    fi
    if [ -n "$wineserver" ]; then
        "$wineserver" -k > /dev/null 2>&1 || true
    fi
    rm -rf "$WINEPREFIX" "$wine_log"
}
trap cleanup EXIT
# Under wine the programs spend most of their time waiting for the server and the prefix's
# services, not computing: they overlap the x86 build, and twice as many run as processors.
# The prefix is made once, before the programs start in parallel.
(
    scripts/wine-run.sh wineboot -i > /dev/null 2>&1
    ctest --test-dir "$prefix"64 -j$((jobs * 2)) --output-on-failure -L windows
) > "$wine_log" 2>&1 &
wine_tests=$!

step "Windows x86 cross build (libraries, deliverables; every test program checked, none run)"
cross_configure "$prefix"32 mingw-w64-i686.cmake -DTESSIX_BUILD_TESTS=ON -DTESSIX_TEST_PROGRAMS=none
ninja -C "$prefix"32 -j"$jobs"

step "Windows x86 VST2 deliverable: static checks (machine, exports, imports)"
bash tests/deliverables/vst2_binary_checks.sh i686-w64-mingw32-objdump i686-w64-mingw32-nm \
    /usr/i686-w64-mingw32/lib pei-i386 "$prefix"32/vst2/Sarvello.dll

step "Windows deliverables: imported DLLs"
bash tests/deliverables/windows_imports.sh x86_64-w64-mingw32-objdump \
    "$prefix"64/Sarvello.vst3/Contents/x86_64-win/Sarvello.vst3 \
    "$prefix"64/Sarvello.aaxplugin/Contents/x64/Sarvello.aaxplugin
bash tests/deliverables/windows_imports.sh i686-w64-mingw32-objdump \
    "$prefix"32/Sarvello.vst3/Contents/x86-win/Sarvello.vst3 "$prefix"32/vst2/Sarvello.dll

step "Windows x64 tests under wine64 (waiting for them)"
wine_status=0
wait "$wine_tests" || wine_status=$?
wine_tests=""
cat "$wine_log"
if [ "$wine_status" != 0 ]; then
    echo "test-windows.sh: the x64 tests under wine64 failed" >&2
    exit "$wine_status"
fi
step "done"

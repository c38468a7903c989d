#!/usr/bin/env bash
# Fuzz stage (scripts/test.sh runs this after the native builds): builds the libFuzzer targets
# of tests/fuzz with clang under the address and undefined-behaviour sanitizers, writes their
# seeds, and runs every target for a bounded time, several at once. Exits non-zero when a target
# finds anything (a crash, a broken check, a leak, a time-out or running out of memory) and
# prints the reproducer and the command that replays it.
#
# Seeds, per target fuzz_<name>, in a temporary folder <seeds>/<name> that the run may grow:
#   the image fixtures (tests/tessix/graphics/fixtures), JPEGs that cjpeg makes from the seed
#   writer's pictures (baseline 4:2:0, 4:4:4, 4:2:2, 4:4:0, grey, progressive, restart markers
#   with optimized tables, and an arithmetic-coded one that must be refused), QOI files that
#   qoiconv makes from the PNG fixtures, everything fuzz_seeds writes (state chunks, atom
#   sequences, canvas programs, resize plans, small fonts), and the committed reproducers of
#   past findings in tests/fuzz/corpus/<name>.
#
# Every target runs under a 2048 MiB RSS limit; fuzz_imageload also under a 256 MiB limit on
# any single allocation (see malloc_limit_mb), so that one sized by a header is a finding.
#
# Environment: TESSIX_FUZZ_SECONDS (seconds per target, default 12, at most 60), TESSIX_JOBS
# (targets run at once, default: the processor count), TESSIX_FUZZ_BUILD (build folder,
# default build/fuzz). Findings are kept in <build>/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

seconds=${TESSIX_FUZZ_SECONDS:-12}
jobs=${TESSIX_JOBS:-$(nproc)}
build=${TESSIX_FUZZ_BUILD:-build/fuzz}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ] || [ "$seconds" -gt 60 ]; then
    echo "test-fuzz.sh: TESSIX_FUZZ_SECONDS must be 1 to 60, not '$seconds'" >&2
    exit 1
fi
for tool in clang++ cjpeg qoiconv; do
    if ! command -v "$tool" > /dev/null; then
        echo "test-fuzz.sh: $tool is missing (Debian: clang, libjpeg-turbo-progs, qoi)" >&2
        exit 1
    fi
done

echo "== fuzz build ($build)"
# Debug with -O1: assertions stay on (a fuzzer should trip them too) at a usable speed.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTESSIX_SANITIZE=address,undefined -DTESSIX_FUZZ=ON -DTESSIX_BUILD_BENCHMARKS=OFF > /dev/null
ninja -C "$build" -j"$jobs" fuzz_all
mapfile -t targets < "$build/fuzz_targets.txt"
if [ "${#targets[@]}" -eq 0 ]; then
    echo "test-fuzz.sh: no fuzz target was configured" >&2
    exit 1
fi
bin="$build/tests/fuzz"

work=$(mktemp -d "${TMPDIR:-/tmp}/tessix-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
seeds="$work/seeds"

echo "== fuzz seeds"
"$bin/fuzz_seeds" "$seeds"
fixtures=tests/tessix/graphics/fixtures
pictures="$seeds/pictures"
mkdir -p "$seeds/jpeg" "$seeds/qoi" "$seeds/imageload"
make_jpeg() { # <name> <picture> <cjpeg options...>
    local name=$1 picture=$2
    shift 2
    cjpeg "$@" -outfile "$seeds/jpeg/$name.jpg" "$pictures/$picture"
}
make_jpeg baseline420 colour.ppm -quality 80
make_jpeg baseline444 colour.ppm -sample 1x1
make_jpeg baseline422-odd odd.ppm -sample 2x1
make_jpeg baseline440 colour.ppm -sample 1x2
make_jpeg grey grey.pgm
make_jpeg progressive420 colour.ppm -progressive
make_jpeg progressive444-odd odd.ppm -progressive -sample 1x1
make_jpeg progressive-grey grey.pgm -progressive
make_jpeg restart-optimized colour.ppm -restart 1 -optimize
make_jpeg arithmetic odd.ppm -arithmetic
for png in "$fixtures"/*.png; do
    qoiconv "$png" "$seeds/qoi/$(basename "$png" .png).qoi" > /dev/null
done
cp "$fixtures"/*.jpg "$seeds/jpeg/"
cp "$fixtures"/*.qoi "$seeds/qoi/"
cp "$fixtures"/*.png "$seeds/jpeg"/* "$seeds/qoi"/* "$seeds/imageload/"
for committed in tests/fuzz/corpus/*/; do
    [ -d "$committed" ] || continue
    name=$(basename "$committed")
    mkdir -p "$seeds/$name"
    cp "$committed"* "$seeds/$name/"
done

case "$build" in
/*) findings="$build/findings" ;;
*) findings="$root/$build/findings" ;;
esac
rm -rf "$findings"
mkdir -p "$findings" "$work/logs"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The largest single heap request a target may make, in MiB; libFuzzer reports a larger one as
# running out of memory. By default it is the RSS limit. The image loaders get far less: the
# harness skips headers announcing more than 4 mega-pixels, so what its inputs need stays in
# tens of MiB, and a request beyond that was sized by a header or a length field alone.
malloc_limit_mb() { # <target>
    case "$1" in
    fuzz_imageload) echo 256 ;;
    *) echo 2048 ;;
    esac
}

run_target() { # <target>: fuzzes it and leaves libFuzzer's exit status in <logs>/<target>.rc
    local target=$1 name=${1#fuzz_} status=0
    mkdir -p "$seeds/$name"
    "$bin/$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -malloc_limit_mb="$(malloc_limit_mb "$target")" -timeout=25 \
        -artifact_prefix="$findings/$target-" -print_final_stats=1 "$seeds/$name" \
        > "$work/logs/$target.log" 2>&1 || status=$?
    echo "$status" > "$work/logs/$target.rc"
}

echo "== fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time"
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    run_target "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
    if [ "$(cat "$work/logs/$target.rc" 2> /dev/null)" = 0 ]; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/logs/$target.log")
        echo "$target: ${runs:-?} inputs, nothing found"
        continue
    fi
    failed=1
    echo "$target: FAILED"
    grep -v '^INFO:\|^#[0-9]' "$work/logs/$target.log" | tail -n 60 | sed 's/^/    /'
done

if [ "$failed" -ne 0 ]; then
    echo "== findings (replay one with: $bin/<target> <file>)"
    found=0
    for f in "$findings"/*; do
        [ -e "$f" ] || continue
        found=1
        target=$(basename "$f" | sed 's/-\(crash\|leak\|timeout\|oom\|slow-unit\)-.*//')
        echo "$f"
        echo "    replay: $bin/$target $f"
    done
    [ "$found" -ne 0 ] || echo "no reproducer was written: see the log above"
    exit 1
fi
echo "fuzzing found nothing"

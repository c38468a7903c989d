#!/usr/bin/env bash
# Voice-quality benchmark (not a pass/fail test): renders generated voices through the effect
# (Correction 100 %, every note allowed) and prints their harmonics-to-noise ratio before and
# after, at 48 and 44.1 kHz and with Pitch Shift +12 and -7, plus the steady 89 Hz tone and a
# vibrato shifted and corrected; then checks the project's harmonicity estimator
# (tests/support/harmonicity) against Praat's cross-correlation method ("To Harmonicity (cc)":
# 10 ms, 75 Hz, 0.1, 1 period; mean after 0.3 s) on the rendered files and, when present, on
# out/voice.wav and out/corrected.wav.
#
# BUILD=<folder> picks the build tree (default build/release); JOBS=<n> limits ninja.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD:-build/release}"

if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
ninja -C "$build" ${JOBS:+-j"$JOBS"} sarvello_voice_report
report="$build/tests/sarvello/sarvello_voice_report"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$report" table --rate 48000 --wav "$work"
echo
"$report" table --rate 44100
echo
"$report" table --rate 48000 --shift 12
echo
"$report" table --rate 48000 --shift -7
echo
"$report" tone --rate 48000
"$report" tone --rate 44100
echo
for shift in 12 -7; do
    "$report" vibrato --rate 48000 --shift "$shift" --correction 0
done
"$report" vibrato --rate 48000 --shift -7 --correction 100
echo

if ! command -v praat > /dev/null; then
    echo "praat is not installed (Debian package praat): the estimator check is skipped"
    exit 0
fi
cat > "$work/hnr.praat" << 'EOF'
form Harmonicity
    sentence file
endform
Read from file: file$
To Harmonicity (cc): 0.01, 75, 0.1, 1.0
mean = Get mean: 0.3, 0
writeInfoLine: fixed$ (mean, 2)
EOF

echo "mean HNR after 0.3 s (dB): Praat's cross-correlation method against tests/support"
printf "%-28s %10s %10s\n" "file" "Praat" "ours"
files=("$work"/row*-in.wav "$work"/row*-out.wav)
for f in out/voice.wav out/corrected.wav; do
    if [ -f "$f" ]; then files+=("$(pwd)/$f"); fi
done
for f in "${files[@]}"; do
    printf "%-28s %10s %10s\n" "$(basename "$f")" "$(praat --run "$work/hnr.praat" "$f")" \
        "$("$report" hnr "$f")"
done

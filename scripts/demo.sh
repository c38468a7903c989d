#!/usr/bin/env bash
# The main job: installs what it needs, builds the LV2 plug-in (Release), makes a short voice
# recording and runs it through the plug-in in a real LV2 host (lv2apply), with pitch
# correction at 100 % in C major, twice: with the settings of the factory preset "Correct C
# major" (out/corrected.wav), then with hard correction, Pitch Smoothing at its minimum and no
# Inertia (out/corrected-hard.wav); the input is out/voice.wav. Then it prints what the plug-in
# did in each run, labelled with its settings: the pitch error and the harmonics-to-noise ratio
# of input and output, measured by a small tool built with the project (sarvello_voice_report).
# The preset's smoothing and inertia make the correction gentler, so its remaining error is not
# the least correction can reach; the hard run shows that least. Last, it
# writes out/editor.png, a screenshot of the editor at its default size (sarvello_editor_snapshot
# draws it on a private Xvfb server).
#
# JOBS=<n> limits the build's parallel jobs (default: ninja's choice).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

scripts/install-packages.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
ninja -C build/release ${JOBS:+-j"$JOBS"} sarvello_bundle sarvello_voice_report \
    sarvello_editor_snapshot

# LV2_PATH names folders that hold bundles; build/release/lv2 holds only ours.
export LV2_PATH="$root/build/release/lv2"
plugin=$(lv2ls | grep '#mono$' | head -n 1)
if [ -z "$plugin" ]; then
    echo "the plug-in was not found in $LV2_PATH" >&2
    exit 1
fi

mkdir -p out
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A short phrase, spoken on a narrow melody so that it sounds half sung, then raised by 40
# cents so that every note sits between two notes of the scale.
espeak-ng -m -v en-us -s 125 -w "$work/speech.wav" \
    '<speak><prosody pitch="low" range="x-low">Sing with me a song of the sea,
     we sail on the water, so bright and so free.</prosody></speak>'
sox "$work/speech.wav" -r 44100 -c 1 -b 16 out/voice.wav pitch 40 rate 44100 pad 0.1 0.3 norm -3

# The parameters by their port symbols: p17 Correction, p16 Preserve Formants and the twelve
# note switches p22 (C) .. p33 (B), on for C D E F G A B, off for the black keys, are the same
# in both runs. p18 Pitch Smoothing and p21 Inertia differ: the factory preset "Correct C major"
# has 0.5 (7.1 ms) and 0.2 (20 %); hard correction has both at their minimum 0 (1 ms, 0 %).
shared=(-c p17 1.0 -c p16 0.9)
allowed=(1 0 1 0 1 1 0 1 0 1 0 1)
for note in "${!allowed[@]}"; do
    shared+=(-c "p$((22 + note))" "${allowed[$note]}")
done
preset=(-c p21 0.2 -c p18 0.5)
hard=(-c p21 0.0 -c p18 0.0)

lv2apply -i out/voice.wav -o out/corrected.wav "${shared[@]}" "${preset[@]}" "$plugin"
lv2apply -i out/voice.wav -o out/corrected-hard.wav "${shared[@]}" "${hard[@]}" "$plugin"

echo
echo "input:     $root/out/voice.wav"
echo "corrected: $root/out/corrected.wav  (Sarvello 2, correction 100 % in C major)"
echo "corrected: $root/out/corrected-hard.wav  (the same with hard correction)"
echo "the plug-in bundle: $root/build/release/sarvello.lv2 (copy it to ~/.lv2 to use it in a DAW)"
echo
# Pitch error: the median distance (cents) of the voiced 10 ms frames to the nearest note of
# C major. HNR: harmonics-to-noise ratio by the cross-correlation method, the mean of the voiced
# frames after 0.3 s; the closer the corrected voice's is to the input's, the less noise the
# correction added.
echo "what the plug-in did, factory preset \"Correct C major\" (correction 100 %," \
    "pitch smoothing 7.1 ms, inertia 20 %):"
build/release/tests/sarvello/sarvello_voice_report files out/voice.wav out/corrected.wav
echo
echo "what the plug-in did, hard correction (correction 100 %, pitch smoothing 1 ms," \
    "inertia 0 %):"
build/release/tests/sarvello/sarvello_voice_report files out/voice.wav out/corrected-hard.wav
echo
# The editor as a user sees it, at its default size, drawn on a private X server.
build/release/tests/sarvello/sarvello_editor_snapshot out/editor.png 1.0
echo "the editor:  $root/out/editor.png"

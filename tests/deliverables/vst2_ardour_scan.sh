#!/usr/bin/env bash
# Scans the Linux VST2 test library with the VST2 scanner of Debian's DAW package and checks
# what it found: the name, vendor, category, channel counts, MIDI input, the effect (not
# instrument) flag, replacing and editor. The scanner's exit status says little, so its log
# and its cache file are read instead. The package is the one the VST3 scan test extracts
# (<shared workdir>); when that is not there yet it is fetched into <workdir> (apt-get
# download, dpkg -x); when that is impossible here the test is skipped (exit 77).
# Usage: vst2_ardour_scan.sh <library> <workdir> <shared workdir> [sanitizer runtime to preload]
set -uo pipefail
library=$1 workdir=$2 shared=$3 preload=${4:-}
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

find_scanner() { ls "$1"/ardour/usr/lib/ardour*/ardour-vst-scanner 2>/dev/null | head -n 1; }

mkdir -p "$workdir"
scanner=$(find_scanner "$shared")
[ -n "$scanner" ] || scanner=$(find_scanner "$workdir")
if [ -z "$scanner" ]; then
    root="$workdir/ardour"
    rm -rf "$root" "$workdir"/ardour_*.deb
    (cd "$workdir" && timeout 180 apt-get download ardour >/dev/null 2>&1) ||
        skip "apt-get download ardour failed (no package source reachable)"
    deb=$(ls "$workdir"/ardour_*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || skip "apt-get download ardour left no package"
    dpkg -x "$deb" "$root" || fail "dpkg -x $deb"
    rm -f "$deb"
    scanner=$(find_scanner "$workdir")
    [ -n "$scanner" ] || fail "the package has no ardour-vst-scanner"
fi
dpkg -s libglibmm-2.4-1v5 >/dev/null 2>&1 || skip "libglibmm-2.4-1v5 is not installed"

home="$workdir/home"
rm -rf "$home"
mkdir -p "$home"
env=(HOME="$home" XDG_CACHE_HOME="$home/.cache" LD_LIBRARY_PATH="$(dirname "$scanner")")
if [ -n "$preload" ]; then
    env+=(LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1)
fi
# As in the VST3 scan: under a preloaded sanitizer runtime the scanner's exit handlers can
# hang after the cache is saved, which is no fault of the plug-in.
limit=120
[ -z "$preload" ] || limit=20
log=$(env "${env[@]}" timeout "$limit" "$scanner" -f -v "$library" 2>&1)
status=$?
echo "$log"
if [ $status -eq 124 ]; then
    [ -n "$preload" ] || fail "the scanner did not finish within $limit s"
    grep -q "Saved VST2 plugin cache" <<<"$log" || fail "the scanner hung before saving its cache"
    echo "note: the scanner hung in its exit handlers under the preloaded sanitizer"
fi

cache=$(find "$home" -name '*.v2i' | head -n 1)
[ -n "$cache" ] || fail "the scanner wrote no cache file"
infos=$(grep -c '<VST2Info ' "$cache")
[ "$infos" = 1 ] || fail "expected one plug-in in $cache, found $infos"
info=$(grep '<VST2Info ' "$cache")
expect() { # <attribute> <value>
    grep -q " $1=\"$2\"" <<<"$info" || fail "expected $1=\"$2\" in: $info"
}
expect name "Sarvello 2"
expect creator "Tavrin Audio"
expect id 1265710135 # 'Kq47', first character in the most significant byte
expect category Effect
expect is_instrument 0
expect n_inputs 2
expect n_outputs 2
expect n_midi_inputs 1
expect n_midi_outputs 0
expect can_process_replace 1
expect has_editor 1
grep -q "Found Plugin: .* Sarvello 2" <<<"$log" || fail "the scanner's log names no Sarvello 2"
echo "the scanner found Sarvello 2 (effect, 2 in, 2 out, MIDI in, editor)"

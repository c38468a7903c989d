#!/usr/bin/env bash
# Scans the Linux VST3 test bundle with the VST3 scanner of Debian's DAW package and checks
# what it found. The scanner exits 0 even when it fails, so its log and its cache file are
# read instead. The package is fetched once into <workdir> (apt-get download, dpkg -x); when
# that is impossible here the test is skipped (exit 77) with the reason.
# Usage: vst3_ardour_scan.sh <bundle> <workdir> [sanitizer runtime to preload]
set -uo pipefail
bundle=$1 workdir=$2 preload=${3:-}
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

mkdir -p "$workdir"
root="$workdir/ardour"
scanner=$(ls "$root"/usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | head -n 1)
if [ -z "$scanner" ]; then
    rm -rf "$root" "$workdir"/ardour_*.deb
    (cd "$workdir" && timeout 180 apt-get download ardour >/dev/null 2>&1) ||
        skip "apt-get download ardour failed (no package source reachable)"
    deb=$(ls "$workdir"/ardour_*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || skip "apt-get download ardour left no package"
    dpkg -x "$deb" "$root" || fail "dpkg -x $deb"
    rm -f "$deb"
    scanner=$(ls "$root"/usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | head -n 1)
    [ -n "$scanner" ] || fail "the package has no ardour-vst3-scanner"
fi
dpkg -s libglibmm-2.4-1v5 >/dev/null 2>&1 || skip "libglibmm-2.4-1v5 is not installed"

home="$workdir/home"
rm -rf "$home"
mkdir -p "$home"
env=(HOME="$home" XDG_CACHE_HOME="$home/.cache" LD_LIBRARY_PATH="$(dirname "$scanner")")
if [ -n "$preload" ]; then
    env+=(LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1)
fi
# With a sanitizer runtime preloaded, the scanner's own exit handlers (a system library's
# locale clean-up) can deadlock after the scan is done and saved; there a time-out after a
# complete scan is no fault of the plug-in. A plain run must end by itself.
limit=120
[ -z "$preload" ] || limit=20
log=$(env "${env[@]}" timeout "$limit" "$scanner" -f -v "$bundle" 2>&1)
status=$?
echo "$log"
if [ $status -eq 124 ]; then
    [ -n "$preload" ] || fail "the scanner did not finish within $limit s"
    grep -q "Saved VST3 plugin cache" <<<"$log" || fail "the scanner hung before saving its cache"
    echo "note: the scanner hung in its exit handlers under the preloaded sanitizer"
fi

cache=$(find "$home" -name '*.v3i' | head -n 1)
[ -n "$cache" ] || fail "the scanner wrote no cache file"
infos=$(grep -c '<VST3Info ' "$cache")
[ "$infos" = 1 ] || fail "expected one class in $cache, found $infos"
grep -q '<VST3Info [^>]*name="Sarvello 2"' "$cache" || fail "no class named Sarvello 2"
grep -q '<VST3Info [^>]*category="Fx|Pitch Shift"' "$cache" || fail "wrong sub-categories"
grep -q "Class count: 1" <<<"$log" || fail "the scanner did not count one class"
grep -q "Class: 0 'Sarvello 2' 'Audio Module Class'" <<<"$log" || fail "wrong class category"
echo "the scanner found Sarvello 2 (Audio Module Class, Fx|Pitch Shift)"

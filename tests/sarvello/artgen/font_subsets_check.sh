#!/usr/bin/env bash
# Regenerates the editor's font subsets into a scratch folder and compares them with the
# committed ones. Exits 77 (skipped) when pyftsubset or the source fonts are not installed.
# Usage: font_subsets_check.sh <source tree> <scratch folder>
set -euo pipefail
root=$1 scratch=$2
if ! command -v pyftsubset >/dev/null ||
    [ ! -f /usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf ] ||
    [ ! -f /usr/share/fonts/truetype/manrope/Manrope-ExtraBold.ttf ]; then
    echo "pyftsubset or the source fonts are missing: skipped"
    exit 77
fi
rm -rf "$scratch"
"$root/scripts/subset-fonts.sh" "$scratch"
status=0
for f in OpenSans-Semibold-subset.ttf Manrope-ExtraBold-subset.ttf LICENSE-OpenSans.txt \
    LICENSE-Manrope.txt; do
    if ! cmp "$scratch/$f" "$root/sarvello/gfx/fonts/$f"; then
        echo "sarvello/gfx/fonts/$f differs from what scripts/subset-fonts.sh makes" >&2
        status=1
    fi
done
exit $status

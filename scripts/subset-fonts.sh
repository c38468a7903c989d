#!/usr/bin/env bash
# Regenerates the editor's two fonts in sarvello/gfx/fonts from Debian's font packages
# (fonts-open-sans, fonts-manrope), subset with pyftsubset (fonttools) to the characters the
# editor draws. Hinting and the OpenType layout tables go (the text renderer reads only the
# outlines, the metrics and a legacy `kern` table, which is kept); timestamps stay those of the
# source fonts, so the same packages always give the same bytes.
#
# Usage: scripts/subset-fonts.sh [output folder]   (default: sarvello/gfx/fonts)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-sarvello/gfx/fonts}"
mkdir -p "$out"

text_source=/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf
title_source=/usr/share/fonts/truetype/manrope/Manrope-ExtraBold.ttf
for f in "$text_source" "$title_source"; do
    if [ ! -f "$f" ]; then
        echo "missing $f: install the packages of scripts/packages.txt" >&2
        exit 2
    fi
done
if ! command -v pyftsubset >/dev/null; then
    echo "missing pyftsubset: install fonttools (scripts/packages.txt)" >&2
    exit 2
fi

# Printable ASCII (labels, value texts, units, note and scale names, digits, punctuation),
# the no-break space, and the signs a value or a label may one day use: degree, plus-minus,
# micro, middle dot, multiplication, dashes, curly quotes, ellipsis, minus, infinity, flat,
# sharp.
unicodes="U+0020-007E,U+00A0,U+00B0,U+00B1,U+00B5,U+00B7,U+00D7,U+2013,U+2014,U+2018,U+2019"
unicodes+=",U+201C,U+201D,U+2026,U+2212,U+221E,U+266D,U+266F"

subset() {
    pyftsubset "$1" --output-file="$2" --unicodes="$unicodes" --no-hinting --legacy-kern \
        --layout-features='' --drop-tables+=GSUB,GPOS,GDEF,DSIG --name-IDs='*' \
        --name-languages='*' --notdef-outline 2> >(grep -v "kern. subtable longer" >&2)
}
subset "$text_source" "$out/OpenSans-Semibold-subset.ttf"
subset "$title_source" "$out/Manrope-ExtraBold-subset.ttf"

# The licences travel with the fonts.
{
    echo "OpenSans-Semibold-subset.ttf: a subset of Open Sans Semibold (Debian package"
    echo "fonts-open-sans). Digitized data copyright (c) 2010-2011, Google Corporation."
    echo "Licensed under the Apache License, Version 2.0, whose text follows."
    echo
    cat /usr/share/common-licenses/Apache-2.0
} >"$out/LICENSE-OpenSans.txt"
{
    echo "Manrope-ExtraBold-subset.ttf: a subset of Manrope ExtraBold (Debian package"
    echo "fonts-manrope). Copyright 2018-2020 Mikhail Sharanda, 2018 The Manrope Project Authors."
    echo "Licensed under the SIL Open Font License, Version 1.1, whose text follows."
    echo
    # The licence paragraph of the package's copyright file, with its indentation undone.
    sed -n '/^License: OFL-1.1/,/^$/p' /usr/share/doc/fonts-manrope/copyright |
        sed -e '1d' -e '$d' -e 's/^ //' -e 's/^\.$//'
} >"$out/LICENSE-Manrope.txt"

#!/usr/bin/env bash
# Static checks of a Windows VST2 DLL, for the 32-bit deliverable that cannot run here (and the
# 64-bit test DLL alike): the machine type, the export table (exactly VSTPluginMain and main,
# both at the same address), and the imports: only Windows system DLLs of the allowed list (no
# libgcc, libstdc++ or winpthread DLL), and every imported name present in the import library
# of its DLL in the cross toolchain, so nothing is left unresolved at load time.
# Usage: vst2_binary_checks.sh <objdump> <nm> <toolchain lib folder> <pei-i386|pei-x86-64> <dll>
set -euo pipefail
objdump=$1 nm=$2 libdir=$3 format=$4 dll=$5
fail() { echo "FAILED: $*"; exit 1; }
allowed="kernel32.dll msvcrt.dll user32.dll gdi32.dll shell32.dll"

dump=$("$objdump" -p "$dll")
grep -q "file format $format" <<<"$dump" || fail "$dll is not $format"

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && NF == 0 {t=0} t {print $NF}' \
    <<<"$dump" | sort | tr '\n' ' ')
[ "$exports" = "VSTPluginMain main " ] || fail "exports are '$exports'"
addresses=$(awk '/Export Address Table -- Ordinal Base/ {t=1; next} t && NF == 0 {t=0}
    t {print $(NF-2)}' <<<"$dump" | sort -u | wc -l)
[ "$addresses" = 1 ] || fail "VSTPluginMain and main are not the same function"

# The import table: "DLL Name: X" then lines "<hint> <name>" until a blank line.
imports=$(awk '/DLL Name:/ {dll=tolower($3); next} /^$/ {dll=""}
    dll && $1 ~ /^[0-9a-f]+$/ && NF >= 2 {print dll, $NF}' <<<"$dump")
dlls=$(awk '{print $1}' <<<"$imports" | sort -u)
[ -n "$dlls" ] || fail "no imports found"
for d in $dlls; do
    grep -qw "$d" <<<"$allowed" || fail "imports $d, which is not allowed"
done
checked=0
for d in $dlls; do
    lib="$libdir/lib${d%.dll}.a"
    [ -f "$lib" ] || fail "no import library $lib"
    # Import libraries name each function once plainly (and once as __imp_); 32-bit ones
    # with a leading underscore and, for stdcall, an @n suffix.
    strip='s/^//'
    [ "$format" != pei-i386 ] || strip='s/^_//'
    known=$("$nm" "$lib" 2>/dev/null | awk '$2 ~ /^[TI]$/ {print $3}' |
        sed -e 's/^__imp_//' -e "$strip" -e 's/@[0-9]*$//' | sort -u)
    needed=$(awk -v d="$d" '$1 == d {print $2}' <<<"$imports" | sort -u)
    missing=$(comm -23 <(echo "$needed") <(echo "$known"))
    [ -z "$missing" ] || fail "$d has no $(echo $missing)"
    checked=$((checked + $(wc -l <<<"$needed")))
done
echo "$dll: $format, exports: $exports, imports $checked names from: $(echo $dlls)"

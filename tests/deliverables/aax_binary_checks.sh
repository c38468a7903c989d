#!/usr/bin/env bash
# Static checks of the AAX deliverable: a 64-bit Windows DLL whose export table holds exactly the
# eight AAX entry points, and whose imports come only from the allowed Windows system DLLs (no
# libgcc, libstdc++ or winpthread DLL a host machine would lack).
# Usage: aax_binary_checks.sh <objdump> <dll>
set -euo pipefail
objdump=$1 dll=$2
fail() { echo "FAILED: $*"; exit 1; }
allowed="kernel32.dll msvcrt.dll user32.dll gdi32.dll shell32.dll"
expected="ACFCanUnloadNow ACFGetClassFactory ACFGetSDKVersion ACFRegisterComponent \
ACFRegisterPlugin ACFShutdown ACFStartup TessixEnumerateTFX "

dump=$("$objdump" -p "$dll")
grep -q "file format pei-x86-64" <<<"$dump" || fail "$dll is not a 64-bit Windows DLL"
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && NF == 0 {t=0} t {print $NF}' \
    <<<"$dump" | sort | tr '\n' ' ')
[ "$exports" = "$expected" ] || fail "exports are '$exports'"
dlls=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$dump" | sort -u)
[ -n "$dlls" ] || fail "no imports found"
for d in $dlls; do
    grep -qw "$d" <<<"$allowed" || fail "imports $d, which is not allowed"
done
echo "$dll: exports: $exports; imports from: $(echo $dlls)"

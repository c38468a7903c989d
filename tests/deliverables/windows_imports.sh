#!/usr/bin/env bash
# Lists the DLLs that each Windows deliverable imports and fails when one is outside the
# system set a plug-in may rely on: KERNEL32, USER32, GDI32 and SHELL32 for the editor's window
# and the web opener, and msvcrt for the C runtime. libgcc, libstdc++ and winpthread are linked
# statically, so their DLLs must never appear.
# Usage: windows_imports.sh <objdump> <dll>...
set -euo pipefail
objdump=$1
shift
allowed="kernel32.dll msvcrt.dll user32.dll gdi32.dll shell32.dll"
status=0
for dll in "$@"; do
    [ -f "$dll" ] || { echo "FAILED: $dll is missing"; exit 1; }
    dlls=$("$objdump" -p "$dll" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
    [ -n "$dlls" ] || { echo "FAILED: $dll imports nothing"; status=1; continue; }
    for d in $dlls; do
        if ! grep -qw "$d" <<<"$allowed"; then
            echo "FAILED: $dll imports $d, which is not allowed"
            status=1
        fi
    done
    echo "imports of $dll: $(echo $dlls)"
done
exit $status

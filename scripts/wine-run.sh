#!/usr/bin/env bash
# Runs a Windows program under 64-bit wine: the cross-compiling emulator of the x64 tree, so
# that ctest runs the test programs there. Usage: wine-run.sh program.exe [arguments...]
#
# WINEPREFIX: the wine prefix to use; scripts/test-windows.sh makes a fresh one per run.
# Without it, a prefix private to this user under the temporary folder is used (and created on
# first use). TESSIX_WINE overrides the loader.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 program.exe [arguments...]" >&2
    exit 2
fi

find_loader() {
    local candidate
    # Debian's wine64 keeps its loader in the wine library folder, off PATH.
    for candidate in "${TESSIX_WINE:-}" /usr/lib/wine/wine64 "$(command -v wine64 || true)" \
        "$(command -v wine || true)"; do
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then
            echo "$candidate"
            return 0
        fi
    done
    echo "wine-run.sh: no 64-bit wine loader found (install wine64)" >&2
    return 1
}

loader=$(find_loader)
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installation prompts: the test programs need neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/tessix-wine-$(id -u)}"
# The programs are console programs: no display is needed, and none must be tried.
unset DISPLAY WAYLAND_DISPLAY

exec "$loader" "$@"

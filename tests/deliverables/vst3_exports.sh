#!/usr/bin/env bash
# Checks that a VST3 binary exports exactly the given names.
# Usage: vst3_exports.sh linux|windows <tool: nm or objdump> <binary> <name>...
set -euo pipefail
kind=$1 tool=$2 binary=$3
shift 3
expected=$(printf '%s\n' "$@" | sort)
if [ "$kind" = linux ]; then
    actual=$("$tool" -D --defined-only "$binary" | awk '$2 ~ /^[TtWiDdBbVv]$/ {print $3}' | sort)
else
    # The export table: the lines after "[Ordinal/Name Pointer] Table" until a blank line.
    actual=$("$tool" -p "$binary" | awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next}
        t && NF == 0 {t=0} t {print $NF}' | sort)
fi
if [ "$actual" != "$expected" ]; then
    echo "exports of $binary differ"
    echo "expected:"; echo "$expected"
    echo "actual:"; echo "$actual"
    exit 1
fi
echo "exports of $binary: $(echo $actual)"

#!/usr/bin/env bash
# Instructions per host sample of the floor and the engine, counted by callgrind
# (a stable figure on a shared machine). Usage: bench/callgrind.sh [build dir] [blocks]
set -euo pipefail
build="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
blocks="${2:-200}"
bench="$build/bench/EngineBench"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

count() # kind code ramp function
{
    local file="$out/$1.$2.$3"
    valgrind --tool=callgrind --callgrind-out-file="$file" --toggle-collect="*$4*" \
        "$bench" --profile "$1" "$2" "$3" "$blocks" >/dev/null 2>&1
    local ir
    ir=$(callgrind_annotate "$file" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }')
    awk -v ir="$ir" -v n="$((blocks * 512))" 'BEGIN { printf "%.0f", ir / n }'
}

printf "%-10s %8s %14s %14s\n" upsampling floor engine-steady engine-ramping
for code in 0 1 2 3; do
    printf "%-10s %8s %14s %14s\n" "$code" "$(count floor "$code" 0 runFloorBlock)" \
        "$(count engine "$code" 0 runEngineBlock)" "$(count engine "$code" 1 runEngineBlock)"
done

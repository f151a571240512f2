#!/usr/bin/env bash
# Instructions per stereo host sample, counted by callgrind (a stable figure on a shared
# machine; valgrind has no AVX-512, so the engine runs its AVX2 path).
#   bench/callgrind.sh [build dir] [blocks]
# First the four paths of the plug-in loaded through JUCE's VST3 hosting, inclusive of the
# plug-in's VST3 process call, in steady state and with all seven bands ramping (everything, the
# gains alone, the frequencies alone); then the engine called directly against its floor, a
# plain scalar cascade of the same sections.
set -euo pipefail
build="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}"
blocks="${2:-200}"
bench="$build/bench/EngineBench"
# The hosted figures are read off a function inside the bundle, by its name.
bundle_binary="$(find "$build/Tessaline_artefacts" -name Tessaline.so | head -n 1)"
if ! readelf -S "$bundle_binary" 2>/dev/null | grep -q '\.symtab'; then
    echo "callgrind.sh: the bundle in $build has no symbol table;" \
         "configure it with -DTESSALINE_KEEP_SYMBOLS=ON and build again" >&2
    exit 1
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Instructions of one function per host sample: kind code ramp blocks mode toggle function
count()
{
    local file="$out/$1.$2.$3.$5"
    valgrind --tool=callgrind --callgrind-out-file="$file" --toggle-collect="*$6*" \
        "$bench" --profile "$1" "$2" "$3" "$4" "$5" >/dev/null 2>&1
    local ir
    ir=$(callgrind_annotate --inclusive=yes "$file" 2>/dev/null \
        | awk -v f="$7" 'index($0, f) { gsub(",", "", $1); print $1; exit }')
    awk -v ir="${ir:-0}" -v n="$(($4 * 512))" 'BEGIN { printf "%.0f", ir / n }'
}

# Whole cycles of the list: Best's cycle is 64 blocks of 512 at 48 kHz.
hosted()
{
    count host "$1" "$2" "$3" "$4" runHostedBlock "juce::JuceVST3Component::process("
}

# Ramping: every band's gain, frequency and bandwidth moving; then the gains alone and the
# frequencies alone.
row()
{
    printf "%-44s %8s %8s %8s %8s\n" "$1" "$(hosted "$2" 0 "$3" "$4")" "$(hosted "$2" 1 "$3" "$4")" \
        "$(hosted "$2" 2 "$3" "$4")" "$(hosted "$2" 3 "$3" "$4")"
}
printf "%-44s %8s %8s %8s %8s\n" "through VST3 (instructions per host sample)" steady ramping gains freqs
row "Minimum Phase, upsampling Off" 0 "$blocks" 5
row "Minimum Phase x8" 3 "$blocks" 5
row "Linear Phase Low, Off, 7 linear-phase bands" 0 "$blocks" 3
row "Linear Phase Best x8, 7 linear-phase bands" 3 128 0
echo

engine()
{
    count "$1" "$2" "$3" "$blocks" 5 "$4" "$5"
}
printf "%-10s %8s %14s %14s\n" upsampling floor engine-steady engine-ramping
for code in 0 1 2 3; do
    printf "%-10s %8s %14s %14s\n" "$code" "$(engine floor "$code" 0 runFloorBlock "runFloorBlock(")" \
        "$(engine engine "$code" 0 runEngineBlock "runEngineBlock(")" "$(engine engine "$code" 1 runEngineBlock "runEngineBlock(")"
done

#!/usr/bin/env bash
# Sets up the machine for building (scripts/setup.sh build), builds the plug-in alone and
# installs Tessaline.vst3 into ~/.vst3.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh" build
source "$here/scripts/env.sh"
# The tests and benchmarks need what only the test set-up installs.
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALINE_TESTS=OFF -DTESSALINE_BENCH=OFF
cmake --build "$here/build" --target Tessaline_VST3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tessaline.vst3"
cp -r "$here/build/Tessaline_artefacts/Release/VST3/Tessaline.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Tessaline.vst3"

#!/usr/bin/env bash
# Sets up the machine, builds the plug-in and installs Tessaline.vst3 into ~/.vst3.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
source "$here/scripts/env.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$here/build" --target Tessaline_VST3
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tessaline.vst3"
cp -r "$here/build/Tessaline_artefacts/Release/VST3/Tessaline.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Tessaline.vst3"

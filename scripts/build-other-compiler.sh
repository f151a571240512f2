#!/usr/bin/env bash
# Builds the bundle (not the tests) with the compiler that scripts/env.sh does not pick, in
# build-other/: the project must build with both Clang and GCC, and a construct that only one
# of them takes fails here.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/env.sh"
case "${CXX:-c++}" in
    *clang*) other_cc=gcc other_cxx=g++ ;;
    *)       other_cc=clang other_cxx=clang++ ;;
esac
if ! command -v "$other_cxx" >/dev/null 2>&1; then
    echo "build-other-compiler: $other_cxx is not installed" >&2
    exit 1
fi
echo "Building Tessaline.vst3 with $other_cxx in build-other/"
CC="$other_cc" CXX="$other_cxx" cmake -S "$here" -B "$here/build-other" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTESSALINE_TESTS=OFF -DTESSALINE_BENCH=OFF
cmake --build "$here/build-other" --target Tessaline_VST3

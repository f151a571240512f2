#!/usr/bin/env bash
# Sets up the machine, builds the plug-in, the tests and the benchmarks, and runs every test;
# then builds the bundle with the other compiler (scripts/build-other-compiler.sh), and the tests
# again with AddressSanitizer + UndefinedBehaviorSanitizer, which it runs once more
# (scripts/test-sanitized.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh" test
source "$here/scripts/env.sh"
# build.sh may have switched the tests and benchmarks off in the same folder.
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALINE_TESTS=ON -DTESSALINE_BENCH=ON
cmake --build "$here/build"
cd "$here/build"
# Some tests open windows: give them a virtual display.
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure --no-tests=error -j "$(nproc)" --timeout 600
bash "$here/scripts/build-other-compiler.sh"
bash "$here/scripts/test-sanitized.sh" address

#!/usr/bin/env bash
# Builds the tests and the bundle with AddressSanitizer + UndefinedBehaviorSanitizer (or, with
# the argument "thread", ThreadSanitizer) in build-asan/ (build-tsan/) and runs every test.
#   bash scripts/test-sanitized.sh            # ASan + UBSan: leaks and undefined behaviour fail
#   bash scripts/test-sanitized.sh thread     # TSan: any data race fails
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-address}"

bash "$here/scripts/setup.sh" test
source "$here/scripts/env.sh"

case "$kind" in
    address)
        build="$here/build-asan"
        sanitize=ON
        # Leaks are reported when each test process exits and fail it; UBSan is fatal already
        # (the build sets -fno-sanitize-recover=undefined), the options only add stack traces.
        export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
        export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
        ;;
    thread)
        build="$here/build-tsan"
        sanitize=thread
        export TSAN_OPTIONS="${TSAN_OPTIONS:-second_deadlock_stack=1}"
        ;;
    *)
        echo "usage: $0 [address|thread]" >&2
        exit 2
        ;;
esac

# Only what the tests need: the bundle and the test executable, no benchmarks. Release with
# line tables keeps the instrumented tests fast and their reports readable.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTESSALINE_SANITIZE="$sanitize" -DTESSALINE_BENCH=OFF -DTESSALINE_TESTS=ON
cmake --build "$build" --target TessalineTests
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure --no-tests=error -j "$(nproc)" --timeout 900

#!/usr/bin/env bash
# Round trip of the built plug-in through Ardour, headless: scan the bundle, build a session
# with the plug-in on a stereo track, render and save it, then reopen it in a new process and
# check that parameters, latency and render came back (ardour_roundtrip.lua does the session
# work).
#
#   ardour_roundtrip.sh PATH        PATH: the Tessaline.vst3 bundle or the binary inside it
#
# Exits 77 (skipped) when Ardour is not installed, except under CI, where that is a failure,
# and when TESSALINE_SANITIZE names the sanitizers the bundle was built with (the build sets it).
# KEEP_WORK=1 keeps the temporary folder (session, logs) for inspection.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
skip=77
plugin_name="Quorvel Tessaline"

fail() { echo "FAILED: $*" >&2; exit 1; }

[ $# -eq 1 ] || fail "usage: $0 PATH-TO-Tessaline.vst3-OR-ITS-BINARY"
bundle="$(realpath -m "$1")"
# The binary lies at Tessaline.vst3/Contents/<architecture>/Tessaline.so.
case "$bundle" in
    *.vst3) ;;
    *) bundle="$(dirname "$(dirname "$(dirname "$bundle")")")" ;;
esac
[ -d "$bundle" ] || fail "no bundle at $bundle (build the plug-in first)"

# An instrumented bundle needs the sanitizer runtime of the program that loads it (the test
# executable links it); Ardour and its scanner have none, so they cannot load the bundle. The
# uninstrumented build runs this test.
if [ -n "${TESSALINE_SANITIZE:-}" ]; then
    echo "SKIPPED: the bundle is built with -fsanitize=$TESSALINE_SANITIZE and Ardour, which has no sanitizer runtime, cannot load it; the plain build runs this test"
    exit "$skip"
fi

# Ardour 7 (Debian 12) or a later major version.
lua_tool="" scanner=""
for v in 9 8 7; do
    if command -v "ardour$v-lua" >/dev/null 2>&1 && [ -x "/usr/lib/ardour$v/ardour-vst3-scanner" ]; then
        lua_tool="ardour$v-lua"
        scanner="/usr/lib/ardour$v/ardour-vst3-scanner"
        scanner_libs="/usr/lib/ardour$v"
        break
    fi
done
if [ -z "$lua_tool" ]; then
    message="Ardour (ardour7-lua and its VST3 scanner) is not installed: run scripts/setup.sh"
    case "${CI:-}" in
        "" | false | 0) echo "SKIPPED: $message"; exit "$skip" ;;
        *) fail "$message" ;;
    esac
fi
command -v timeout >/dev/null 2>&1 || fail "timeout (coreutils) is missing"

# One private HOME for the scanner and the sessions: the scan cache and the plug-in's own
# settings file go there, never into the user's.
work="$(mktemp -d "${TMPDIR:-/tmp}/tessaline-ardour.XXXXXX")"
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
unset XDG_CONFIG_DIRS XDG_DATA_DIRS
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
# Ardour looks for VST3 bundles in these folders and in ~/.vst3 and the system ones, but
# lists only those the scanner has put into the (private) cache.
export VST3_PATH="$(dirname "$bundle")"

step_pid=""
cleanup() {
    # timeout(1) leads its own process group: ending the group ends everything the step started.
    if [ -n "$step_pid" ]; then
        kill -TERM -- "-$step_pid" 2>/dev/null
        sleep 1
        kill -KILL -- "-$step_pid" 2>/dev/null
    fi
    if [ "${KEEP_WORK:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'echo "interrupted" >&2; exit 130' INT TERM

# run_step NAME SECONDS COMMAND...: runs one step under a time limit, logs to $work/NAME.log,
# and fails when it fails, times out or leaves a process behind.
run_step() {
    local name="$1" limit="$2"
    shift 2
    local started=$SECONDS
    timeout --kill-after=5 "$limit" "$@" >"$work/$name.log" 2>&1 </dev/null &
    step_pid=$!
    wait "$step_pid"
    local rc=$?
    local group="$step_pid"
    step_pid=""
    # Helpers of the session may take a moment to exit on a loaded machine.
    local waited=0
    while kill -0 -- "-$group" 2>/dev/null && [ "$waited" -lt 100 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 -- "-$group" 2>/dev/null; then
        kill -KILL -- "-$group" 2>/dev/null
        cat "$work/$name.log"
        fail "$name left processes behind"
    fi
    if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
        cat "$work/$name.log"
        fail "$name took longer than $limit s"
    fi
    if [ "$rc" -eq 0 ]; then
        grep -E '^(CHECK|INFO|ROUNDTRIP|\[Info\]: Found)' "$work/$name.log"
    else
        cat "$work/$name.log"
    fi
    echo "-- $name: exit $rc after $((SECONDS - started)) s"
    return "$rc"
}

# Rescan on every run: the cache in the fresh HOME is empty, and -f rescans regardless.
run_step scan 60 env LD_LIBRARY_PATH="$scanner_libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$scanner" -f "$bundle" \
    || fail "the VST3 scanner failed"
# The scanner exits 0 even when the bundle does not load: require the plug-in in its report
# and in the cache it wrote.
grep -q "Found Plugin: $plugin_name\$" "$work/scan.log" || fail "the scanner did not find '$plugin_name' in $bundle"
grep -rqs "$plugin_name" "$XDG_CACHE_HOME"/ardour*/vst/*.v3i || fail "the scan cache does not list '$plugin_name'"

run_step create 90 "$lua_tool" "$here/ardour_roundtrip.lua" create "$work" "$bundle" \
    || fail "building, rendering or saving the session failed"
grep -qx "ROUNDTRIP create OK" "$work/create.log" || { cat "$work/create.log"; fail "the session was not completed"; }

run_step reopen 90 "$lua_tool" "$here/ardour_roundtrip.lua" reopen "$work" "$bundle" \
    || fail "the reopened session differs from the saved one"
grep -qx "ROUNDTRIP reopen OK" "$work/reopen.log" || { cat "$work/reopen.log"; fail "the reopened session was not checked"; }

echo "PASSED: '$plugin_name' survives an Ardour session round trip"

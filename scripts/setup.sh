#!/usr/bin/env bash
# Installs what a Debian 12 machine lacks for one job, and prints one line for each thing it
# installs (or that everything is there). Safe to run again: it only installs what is missing.
#   bash scripts/setup.sh build    building the bundle (scripts/build.sh)
#   bash scripts/setup.sh test     building and running every test and benchmark (the default)
#   add --dry-run to list what would be installed without installing anything.
# Installing Debian packages needs root (or sudo) and network access to the Debian archive; the
# Source Sans Pro faces come from the npm registry.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

job=test
dry_run=0
for arg in "$@"; do
    case "$arg" in
        build | test) job="$arg" ;;
        --dry-run) dry_run=1 ;;
        *)
            echo "usage: $0 [build|test] [--dry-run]" >&2
            exit 2
            ;;
    esac
done

# Debian packages, each with what it is there for.
declare -A purpose=(
    [build-essential]="C++ standard library headers, linker and binutils"
    [clang]="the C++ compiler"
    [cmake]="CMake"
    [ninja-build]="Ninja"
    [pkg-config]="pkg-config, which finds FFTW"
    [patch]="patch, which patches JUCE's VST3 client"
    [juce-modules-source]="JUCE 7.0.5 with the VST3 SDK"
    [libfftw3-dev]="FFTW 3"
    [groff]="groff, which typesets the help document"
    [perl]="Perl, which groff's PDF output runs on"
    [npm]="npm, which fetches the Source Sans Pro faces"
    [ccache]="ccache, so that later builds reuse this one's work"
    [libclang-rt-dev]="clang's sanitizer runtimes, for the sanitized test stage"
    [libgtest-dev]="GoogleTest"
    [libgmock-dev]="GoogleMock"
    [libbenchmark-dev]="Google Benchmark, for bench/"
    [xvfb]="Xvfb, the virtual display of the tests that open windows"
    [xauth]="xauth, which xvfb-run needs"
    [fontconfig-config]="the font configuration, without which text in the tests' windows stays empty"
    [valgrind]="valgrind, for bench/callgrind.sh"
    [python3-pil]="Python's PIL, for scripts/make_images.py"
    [ardour]="Ardour 7, the DAW of the host round-trip test"
)
packages=(build-essential clang ccache cmake ninja-build pkg-config patch juce-modules-source libfftw3-dev groff perl)
if [ "$job" = test ]; then
    packages+=(libclang-rt-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fontconfig-config
               valgrind python3-pil ardour)
fi

fonts="$here/third_party/source-sans-pro"
need_fonts=0
if [ ! -f "$fonts/TTF/SourceSansPro-BoldIt.ttf" ]; then
    need_fonts=1
    command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

declare -A installed=()
while read -r name status; do
    if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if ((!${#missing[@]} && !need_fonts)); then
    echo "setup: everything the $job job needs is present"
    exit 0
fi

if ((dry_run)); then
    for p in "${missing[@]}"; do
        echo "setup: would install $p (${purpose[$p]})"
    done
    ((need_fonts)) && echo "setup: would fetch the Source Sans Pro faces (npm package source-sans-pro@3.6.0)"
    exit 0
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
fail()
{
    echo "setup: $1" >&2
    [ -s "$log" ] && tail -n 5 "$log" | sed 's/^/    /' >&2
    exit 1
}

if ((${#missing[@]})); then
    command -v apt-get >/dev/null 2>&1 \
        || fail "missing ${missing[*]}, and this machine has no apt-get: install them by hand"
    as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null 2>&1 \
            || fail "missing ${missing[*]}: installing them needs root, and there is no sudo; run this as root"
        echo "setup: installing Debian packages needs root: asking sudo"
        sudo -v || fail "sudo refused: installing ${missing[*]} needs root"
        as_root=(sudo)
    fi
    echo "setup: fetching ${#missing[@]} Debian package(s) and what they depend on from the Debian archive"
    "${as_root[@]}" apt-get update >"$log" 2>&1 \
        || fail "apt-get update failed: installing needs network access to the Debian archive"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}" >"$log" 2>&1 \
        || fail "apt-get install failed; it needs network access to the Debian archive:"
    for p in "${missing[@]}"; do
        echo "setup: installed $p (${purpose[$p]})"
    done
fi

# The faces are unpacked into the build tree's third-party folder, never committed.
if ((need_fonts)); then
    tmp="$(mktemp -d)"
    (cd "$tmp" && npm pack source-sans-pro@3.6.0 && tar xzf source-sans-pro-3.6.0.tgz) >"$log" 2>&1 \
        || { rm -rf "$tmp"; fail "npm could not fetch source-sans-pro@3.6.0: the fonts need network access to the npm registry"; }
    mkdir -p "$fonts"
    cp -r "$tmp/package/TTF" "$fonts/"
    cp "$tmp"/package/LICENSE* "$fonts/"
    rm -rf "$tmp"
    echo "setup: installed the Source Sans Pro faces (npm source-sans-pro@3.6.0) in third_party/source-sans-pro"
fi

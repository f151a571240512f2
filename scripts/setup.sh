#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Safe to run again: it only installs what is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(build-essential cmake ninja-build pkg-config clang ccache patch
          juce-modules-source libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
          xvfb xauth fontconfig-config
          groff perl python3-pil
          valgrind)
# A real DAW for the host round-trip test (headless Lua session tool and VST3 scanner).
packages+=(ardour)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo_cmd apt-get update -qq
    $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Source Sans Pro faces come from the npm package, unpacked into the build tree's
# third-party folder (never committed).
fonts="$here/third_party/source-sans-pro"
if [ ! -f "$fonts/TTF/SourceSansPro-BoldIt.ttf" ]; then
    if ! command -v npm >/dev/null 2>&1; then
        sudo_cmd=""
        [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
        $sudo_cmd apt-get install -y -qq --no-install-recommends npm
    fi
    tmp="$(mktemp -d)"
    (cd "$tmp" && npm pack --silent source-sans-pro@3.6.0 >/dev/null && tar xzf source-sans-pro-3.6.0.tgz)
    mkdir -p "$fonts"
    cp -r "$tmp/package/TTF" "$fonts/"
    cp "$tmp/package/LICENSE.md" "$fonts/" 2>/dev/null || cp "$tmp"/package/LICENSE* "$fonts/"
    rm -rf "$tmp"
fi

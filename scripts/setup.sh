#!/usr/bin/env bash
# Installs everything the build and the tests need, from Debian's packages. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    # Real-window tests: a virtual display, a window manager and the X core fonts its default
    # configuration asks for (twm exits at once without the 75 dpi Helvetica), the X client
    # library the tests ask whether a manager runs, and xdotool for real keys and clicks.
    xvfb twm xfonts-base xfonts-75dpi libx11-dev xdotool xauth
    # The locale sources a test compiles a decimal-comma locale from.
    locales
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

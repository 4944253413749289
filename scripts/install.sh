#!/usr/bin/env bash
# Builds the plug-in in Release and installs the bundle into ~/.vst3.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh"

build="$here/build-release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF
cmake --build "$build" --target Korvane_VST3 -j "$(nproc)"

bundle="$build/Korvane_artefacts/Release/VST3/Korvane Synth Demo.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Korvane Synth Demo.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed: $HOME/.vst3/Korvane Synth Demo.vst3"

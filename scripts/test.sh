#!/usr/bin/env bash
# Builds the plug-in, its tests and benchmarks, then runs every test under a virtual display.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh"

build="$here/build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)"

# Tests that open real windows need X and a window manager; most need neither.
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c \
    "twm >/dev/null 2>&1 & sleep 0.5; ctest --test-dir '$build' --output-on-failure -j '$(nproc)' --timeout 600"

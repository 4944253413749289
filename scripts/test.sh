#!/usr/bin/env bash
# Builds the plug-in, its tests and benchmarks, runs every test under a virtual display, then
# runs the tests again under AddressSanitizer + UndefinedBehaviorSanitizer and the concurrency
# tests under ThreadSanitizer. KORVANE_QUICK=1 skips the sanitizer stages.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh"
jobs="$(nproc)"

# Tests that open real windows need X and a window manager; most need neither. The display is
# seen to be this run's own and managed before any test starts (the checker comes from the first
# build).
run_ctest() {
    local build="$1"; shift
    bash "$here/scripts/with-display.sh" "$here/build/tests/korvane_wm_check" \
        ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 "$@"
}

build="$here/build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"
run_ctest "$build"

if [ "${KORVANE_QUICK:-0}" = "1" ]; then
    exit 0
fi

# Builds the given targets (all when none are named) with sanitizer flags. Line tables (-g1) are
# all a sanitizer report needs to name file and line; full debug information would double the
# objects and the link time. gold links the large sanitized binaries several times faster.
sanitized_build() {
    local dir="$1" flags="$2"; shift 2
    local link="$flags -fuse-ld=gold"
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BENCH=OFF \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" -DCMAKE_MODULE_LINKER_FLAGS="$link"
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
# JUCE's FLAC reader shifts negative samples left, which C++17 calls undefined and every
# compiler defines (C++20 made it standard): that one check is left out.
sanitized_build "$here/build-asan" "-fsanitize=address,undefined -fno-sanitize=shift-base -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" run_ctest "$here/build-asan"

echo "== ThreadSanitizer (concurrency tests)"
# The tests that run threads against each other: hand-off queue, slot bank, live-take hand-off,
# export handshake, published deck state. New ones carry "Concurrency" in their suite name.
concurrency="Concurrency|AudioThreadNeverSeesAFreedOrHalfBuiltPattern|InstallsAgainstARunningAudioThread"
concurrency+="|SlotPublishesAndPurgesAgainstScriptedNotes|PrepareLoopAgainstExportLoop|publishedValuesCanBeReadWhileRendering|StateThreadRace"
# Only the test binaries that hold those tests are built: the stage stays lean.
tsan_targets=()
for area in $(grep -rlE "$concurrency" "$here"/tests/*/*.cpp | xargs -n1 dirname | xargs -n1 basename | sort -u); do
    tsan_targets+=("tests_$area")
done
sanitized_build "$here/build-tsan" "-fsanitize=thread -fno-omit-frame-pointer" "${tsan_targets[@]}"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest "$here/build-tsan" -R "$concurrency"

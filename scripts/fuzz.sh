#!/usr/bin/env bash
# A fuzzing campaign with libFuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer).
#   bash scripts/fuzz.sh NAME [SECONDS] [LIBFUZZER OPTIONS...]   e.g. bash scripts/fuzz.sh state 600
# Options after SECONDS go to libFuzzer as they are (-len_control=0 lets mutated inputs grow to the
# largest size at once instead of step by step).
# NAME is a target in tests/fuzz (NAMEFuzz.cpp). The corpus starts from the target's generated
# seeds and grows in fuzz-out/NAME/corpus; crashes land in fuzz-out/NAME/. Copy a crash into
# tests/fuzz/regressions/NAME/ so that every test run replays it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
name="${1:?usage: fuzz.sh NAME [SECONDS]}"
seconds="${2:-600}"
shift $(( $# < 2 ? $# : 2 ))
# Memory is tight: each compiler process on JUCE takes about 2 GB. FUZZ_JOBS raises the count.
jobs="${FUZZ_JOBS:-2}"
bash "$here/scripts/setup.sh"
command -v clang++ >/dev/null || { apt-get install -y -qq clang libclang-rt-14-dev; }

build="$here/build-fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVANE_LIBFUZZER=ON -DKORVANE_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build" --target "fuzz_$name" -j "$jobs"

out="$here/fuzz-out/$name"
mkdir -p "$out/corpus"
# Seeds come from the replay build's generator, which the test build makes.
seeder="$here/build/tests/fuzz_$name"
if [ ! -x "$seeder" ]; then
    cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$here/build" --target "fuzz_$name" -j "$jobs"
fi
"$seeder" --write-seeds "$out/corpus"

regressions="$here/tests/fuzz/regressions/$name"
extra=()
[ -d "$regressions" ] && extra+=("$regressions")
cd "$out"
# Per target, the largest input and the time one input may take before it counts as a hang. A
# unit over 30 s is a hang: a loaded machine must not turn a slow unit into a reported timeout.
limits=(-timeout=30 -rss_limit_mb=4096)
case "$name" in
    # Damaged chunk runs need megabytes to show; the target's own watchdog raises the stop flag
    # after 2 s and fails a load that has not ended 1 s after it (3 s in all), inside the timeout.
    samplefile) limits=(-max_len=4194304 -timeout=5 -rss_limit_mb=3072) ;;
    # A state is read in milliseconds, and its faults lie at 300 kB (deep nesting) and 1 MB
    # (attribute floods): inputs reach past the 1 MB a state may hold, and 10 s on one is a hang.
    state) limits=(-max_len=1600000 -timeout=10 -rss_limit_mb=4096) ;;
esac
ASAN_OPTIONS=detect_leaks=0 "$build/tests/fuzz_$name" -max_total_time="$seconds" "${limits[@]}" \
    -artifact_prefix="$out/" "$@" "$out/corpus" "${extra[@]}"

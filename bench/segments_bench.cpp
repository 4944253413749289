#include <benchmark/benchmark.h>

#include "patterns/SegmentSplice.h"
#include "sequencer/SegmentLibrary.h"

#include <cmath>

// Placing a segment runs on the message thread at every drag step of the placement box, so one
// splice of full lanes must stay far below a frame. Rebuilding the library (factory patterns,
// an empty folder) runs when the drawer opens and after a deletion.

namespace
{
KorvanePatternPreset fullPattern (bool position, float phase)
{
    KorvanePatternPreset p;
    p.recordPosition = position;
    for (int i = 0; i < (int) maxCurvePoints; ++i)
    {
        const auto x = (float) i / (float) (maxCurvePoints - 1);
        const auto wave = std::sin (x * 50.0f + phase);
        p.record.push_back ({ x, position ? 0.5f + 0.4f * wave : 2.0f * wave, static_cast<CurvePointType> (i % 4) });
        p.fader.push_back ({ x, (float) (i % 2) });
    }
    p.sanitise();
    return p;
}

// Full lanes into full lanes: the merge has to thin ~128 points per lane.
void BM_SpliceFullLanes (benchmark::State& state)
{
    const bool position = state.range (0) != 0;
    const auto base = fullPattern (position, 0.0f);
    const auto segment = fullPattern (position, 1.0f);
    const SpliceContext context { 8.0f, 2.0, 120.0, {} };

    for (auto _ : state)
        benchmark::DoNotOptimize (spliceSegment (context, segment, base, 0.25f, 1.0f, 1.5f));
}
BENCHMARK (BM_SpliceFullLanes)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// A speed segment into a position pattern: integrated into nine points first.
void BM_SpliceSpeedIntoPosition (benchmark::State& state)
{
    const auto base = fullPattern (true, 0.0f);
    const auto segment = fullPattern (false, 1.0f);
    const SpliceContext context { 8.0f, 2.0, 120.0, {} };

    for (auto _ : state)
        benchmark::DoNotOptimize (spliceSegment (context, segment, base, 0.0f, 2.0f, 1.0f));
}
BENCHMARK (BM_SpliceSpeedIntoPosition)->Unit (benchmark::kMicrosecond);

void BM_RebuildLibraryWithoutUserFiles (benchmark::State& state)
{
    SegmentLibrary library { juce::File() };

    for (auto _ : state)
    {
        library.rebuild();
        benchmark::DoNotOptimize (library.segments.data());
    }
}
BENCHMARK (BM_RebuildLibraryWithoutUserFiles)->Unit (benchmark::kMicrosecond);
}

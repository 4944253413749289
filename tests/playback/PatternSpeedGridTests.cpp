// The speeds a playing pattern gives the deck do not depend on how the host's blocks cut the
// chunks: within a pass they follow one grid of 32 samples from the note, which the sequencer's
// lanes draw.

#include "common/PatternMakers.h"
#include "patterns/NeedlePath.h"
#include "patterns/PatternPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using patterntest::linear;
using patterntest::point;

constexpr double outputRate = 44100.0;

// The material travelled, in samples at speed 1, after each chunk: the deck ramps the speed
// from the chunk's start to its end, sample by sample, times the rate factor. `cut` gives the
// next chunk's length (at most 32) for the frames played so far.
std::vector<std::pair<int, double>> travelByChunk (const KorvanePatternPreset& preset, double bps, double rate,
                                                   double loopSeconds, int frames, const std::function<int (int)>& cut)
{
    PatternPlayer player;
    player.start (preset, 1.0);
    std::vector<std::pair<int, double>> out;
    double travel = 0.0;

    for (int done = 0; done < frames;)
    {
        const int n = std::min (cut (done), frames - done);
        const auto b = player.advancePattern (n, bps, outputRate, rate, loopSeconds);
        travel += (n * (double) b.speedStart + ((double) b.speedEnd - b.speedStart) * (n + 1.0) / 2.0) * rate;
        done += n;
        out.push_back ({ done, travel });
    }
    return out;
}

// Chunks of at most 32 between the blocks of a host of `block` samples whose note came `offset`
// samples into a block.
std::function<int (int)> hostBlocks (int block, int offset)
{
    return [block, offset] (int done)
    {
        const int intoBlock = (done + offset) % block;
        return std::min (32, block - intoBlock);
    };
}
}

TEST (PatternSpeedGrid, APassTravelsTheSameWhateverTheHostsBlocksAndAsTheLanesDrawIt)
{
    // Jumps: a held speed, two speed points at one x, a position step (which the needle cannot
    // follow: it falls behind by what the top speed leaves), a held position.
    struct Case { const char* name; KorvanePatternPreset preset; double rate; };
    auto step = patterntest::positionPattern ({ linear (0.0f, 0.2f), linear (0.4f, 0.3f), linear (0.4f, 0.9f), linear (1.0f, 1.1f) }, 1.0f, 0.2f);
    auto held = patterntest::positionPattern ({ point (0.0f, 0.1f, CurvePointType::Hold), point (0.5f, 0.7f, CurvePointType::Hold), linear (1.0f, 0.2f) }, 1.0f, 0.1f);
    const Case cases[] = {
        { "held speeds", patterntest::speedPattern ({ point (0.0f, -3.0f, CurvePointType::Hold), point (0.37f, 4.0f, CurvePointType::Hold), linear (0.71f, 0.5f), linear (1.0f, -1.0f) }, 1.0f), 1.0 },
        { "a speed step at rate 1.3", patterntest::speedPattern ({ linear (0.0f, 1.0f), linear (0.52f, 1.0f), linear (0.52f, -4.0f), linear (1.0f, 2.0f) }, 1.0f), 1.3 },
        { "a position step", step, 1.0 },
        { "held positions at rate 0.7", held, 0.7 },
    };

    const double bps = 2.0, loopSeconds = 0.1;  // half a second a pass over a 0.1 s loop
    const int frames = (int) (0.5 * outputRate) - 64;   // within the pass

    for (const auto& c : cases)
    {
        // The lanes' path, in samples of travel at speed 1 from the start.
        NeedleMaterial m;
        m.loopSeconds = loopSeconds;
        m.bpm = bps * 60.0;
        m.rateFactor = c.rate;
        m.sampleRate = outputRate;
        const NeedlePath path (c.preset, m);
        auto drawn = [&] (int done) { return (path.at ((float) (done / (0.5 * outputRate))) - path.at (0.0f)) * loopSeconds * outputRate; };

        for (const auto& [block, offset] : { std::pair { 32, 0 }, { 441, 0 }, { 441, 300 }, { 512, 17 }, { 17, 5 }, { 1000, 999 }, { 1, 0 } })
        {
            // At every chunk's end, as far as the travel of a quarter of a sample.
            for (const auto& [done, travel] : travelByChunk (c.preset, bps, c.rate, loopSeconds, frames, hostBlocks (block, offset)))
                ASSERT_NEAR (travel, drawn (done), 0.25) << c.name << ", blocks of " << block << " from " << offset << ", at " << done << " samples";
        }
    }
}

#include <gtest/gtest.h>

#include "DeckScenes.h"

#include <map>
#include <string>

using namespace decktest;

// Changes made only for speed must not change a single output sample. These hashes of every
// sample (and the final needle, clock, rotation, fader and platter) of each scene were recorded
// from the deck as it was before its reading, tail and fader loops were reworked for speed, on
// both kernel paths. The scenes after the first six (exactly speed 1, where a voice's kernel repeats
// from one read to the next, and ramps that start where the platter rests) were recorded from the
// deck as it was before it kept kernels between reads and let a settled platter rest. A deliberate
// change of the sound changes them: record them again then, and say why in the commit.
TEST (DeckScenes, renderTheSamplesRecordedBeforeTheSpeedWork)
{
    const std::map<std::string, std::uint64_t> recorded = {
        { "speed 1 with the fader at rest, then moving", 0x7a757ac5097d0ce4ull },
        { "speed 4 with jumps and loop wraps leaving tails", 0x4b8ad3421ca5334full },
        { "a 44.1 kHz sample at 48 kHz, ramps, reversals and bounces", 0xe5b5c89c3c89adddull },
        { "one pass with cues, a closing gate, the hand and gain changes", 0x4d7327c4fd0e0733ull },
        { "a mono sample into a mono output", 0xf7414a48cd1b9a6aull },
        { "a mono sample into three outputs", 0xfb0e6b716ec498c8ull },
        { "exactly speed 1 at the output rate with needle drops and wraps over the whole sample", 0xaf34f9ce6406fda6ull },
        { "speed 1 after ramps, a reversal, bounces and a hand stopping at exactly 0", 0xcf7ada6b1386d441ull },
        { "exactly speed 1 in one pass into a mono output, parking and cued again", 0x12b0b63b0d62b577ull },
        { "ramps whose first step lands where the platter already is, by motor and by hand", 0x7ab7ca9d69902b32ull },
    };

    for (SincPath path : runningSincPaths())
    {
        for (const auto& scene : deckScenes())
        {
            const auto result = renderScene (scene, [path] (DeckVoice& d) { d.sincPath = path; });
            double energy = 0.0;
            for (float v : result.audio)
                energy += (double) v * v;

            ASSERT_EQ (recorded.count (scene.name), 1u) << scene.name;
            EXPECT_EQ (bitsHash (result), recorded.at (scene.name))
                << scene.name << " hashes to 0x" << juce::String::toHexString ((juce::int64) bitsHash (result)) << " (" << sincPathName (path) << ")" << ": " << result.audio.size()
                << " samples of energy " << juce::String (energy, 6) << ", needle " << result.state[0] << ", clock "
                << result.state[1];
        }
    }
}

#include <gtest/gtest.h>

#include "DeckScenes.h"

#include <cstring>

// The deck keeps what a call works out from its settings alone (smoothing poles, sample gain, loop
// region and fades) for the next call. Kept or worked out afresh, every sample must be the same:
// each scene is played twice, once as the audio path plays it and once by a deck that forgets what
// it kept before every call.
using namespace decktest;

namespace
{
SceneResult renderForgetting (const DeckScene& scene)
{
    return renderScene (scene, {}, [] (DeckVoice& deck) { deck.kept = DeckKeptSetup {}; });
}

// Every value the kept setup depends on changes from chunk to chunk, one at a time and together,
// in short chunks: smoothing times, fader lag, sample gain, loop markers and boundary mode.
DeckScene everyKeptInputChanging()
{
    return { "every kept input changing in short chunks", 44100.0, 2, 900,
             [] { return makeNoise (20000, 48000.0, 2, 31); },
             [] (int c, DeckSettings& s, DeckVoice&)
             {
                 s = playing (0.6f + 0.1f * (float) (c % 9));
                 s.speedEnd = s.speedStart + 0.05f;
                 s.inertiaMs = c % 5 == 0 ? 1.5f : 5.0f;
                 s.spinUpMs = c % 7 == 0 ? 0.0f : 80.0f;
                 s.brakeMs = c % 11 < 3 ? 1.5f : 600.0f;
                 s.motorOn = c % 13 != 4;
                 s.handTouch = c % 17 == 8;
                 s.handSpeedStart = s.handSpeedEnd = -1.5f;
                 s.handSmoothingMs = c % 3 == 0 ? 2.0f : 8.0f;
                 s.faderLagMs = (c / 2) % 4 == 0 ? 0.15f : ((c / 2) % 4 == 1 ? 10.0f : 2.0f);
                 s.faderStart = 0.02f * (float) (c % 50);
                 s.faderEnd = 0.02f * (float) ((c + 1) % 50);
                 s.sampleGainDb = c % 6 == 0 ? -12.0f : ((c % 6 == 3) ? 6.0f : 0.0f);
                 s.loopStart = 0.1f + 0.05f * (float) ((c / 3) % 4);
                 s.loopEnd = (c / 5) % 3 == 0 ? 0.9f : s.loopStart + 0.02f * (float) (c % 4);
                 s.boundaryMode = (BoundaryMode) ((c / 40) % 3);
                 return 1 + (c * 7) % 6;
             } };
}
} // namespace

TEST (DeckKeptSetup, aDeckThatWorksEverythingOutAfreshSoundsTheSame)
{
    auto scenes = deckScenes();
    scenes.push_back (everyKeptInputChanging());

    for (const auto& scene : scenes)
    {
        const auto kept = renderScene (scene);
        const auto fresh = renderForgetting (scene);
        ASSERT_EQ (kept.audio.size(), fresh.audio.size()) << scene.name;

        size_t firstDifference = kept.audio.size();
        for (size_t i = 0; i < kept.audio.size(); ++i)
            if (std::memcmp (&kept.audio[i], &fresh.audio[i], sizeof (float)) != 0)
            {
                firstDifference = i;
                break;
            }
        EXPECT_EQ (firstDifference, kept.audio.size())
            << scene.name << ": output value " << firstDifference << " is "
            << (firstDifference < kept.audio.size() ? kept.audio[firstDifference] : 0.0f) << " kept and "
            << (firstDifference < fresh.audio.size() ? fresh.audio[firstDifference] : 0.0f) << " afresh";
        EXPECT_EQ (bitsHash (kept), bitsHash (fresh)) << scene.name << ": the final needle, clock or platter differ";
    }
}

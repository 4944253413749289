#include <gtest/gtest.h>

#include "common/DeckTestKit.h"

using namespace decktest;

TEST (DeckTables, loopRegionsFromTheMarkers)
{
    struct Row { int frames; float loopStart, loopEnd; int start, end; };
    const Row rows[] = {
        // A sample under 64 frames always loops over all of it.
        { 40, 0.0f, 1.0f, 0, 40 },
        { 40, 0.5f, 0.6f, 0, 40 },
        { 40, 1.0f, 1.0f, 0, 40 },
        { 40, 0.9f, 0.1f, 0, 40 },
        // At least 64 frames; an end at or before the start gives the 64 frames from the start.
        { 10000, 0.5f, 0.5f, 5000, 5064 },
        { 10000, 1.0f, 1.0f, 9936, 10000 },
        { 10000, 0.8f, 0.2f, 8000, 8064 },
        { 10000, 0.0f, 0.003f, 0, 64 },
        // Markers on their 0.0001 step name exact frames: 0.2f is not 0.2, yet it is frame 2000.
        { 10000, 0.2f, 0.7f, 2000, 7000 },
        { 10000, 0.1f, 0.2f, 1000, 2000 },
        { 10000, 0.30004f, 0.90006f, 3000, 9001 },
        // Long samples keep frame precision.
        { 100000000, 0.1234f, 0.5f, 12340000, 50000000 },
        { 100000000, 0.0001f, 0.9999f, 10000, 99990000 },
        // Markers outside 0..1 or not numbers.
        { 10000, -0.5f, 1.5f, 0, 10000 },
        { 10000, std::nanf (""), std::nanf (""), 0, 10000 },
    };

    for (const auto& r : rows)
    {
        const auto region = deckLoopRegion (r.frames, r.loopStart, r.loopEnd);
        EXPECT_EQ (region.start, r.start) << r.frames << " frames, markers " << r.loopStart << " / " << r.loopEnd;
        EXPECT_EQ (region.end, r.end) << r.frames << " frames, markers " << r.loopStart << " / " << r.loopEnd;
        EXPECT_EQ (region.length, r.end - r.start);
        EXPECT_DOUBLE_EQ (region.maxPosition, r.end - 0.001);
    }
}

// Everything that counts travel in loop lengths takes the loop at the length the deck wraps at:
// the region's frames at the sample's own rate, not the markers' fraction of the sample's length.
TEST (DeckTables, theLoopLengthIsTheRegionTheDeckWrapsAt)
{
    struct Row { int frames; double rate; float loopStart, loopEnd; double seconds; };
    const Row rows[] = {
        { 88200, 44100.0, 0.0f, 1.0f, 2.0 },
        // 0.12345 is on the marker step 0.1235: frame 10892 (10892.7 rounded down); 0.6789 ends on
        // frame 59879 (59878.98 rounded up): 48987 frames where the markers' fraction gives 48990.69.
        { 88200, 44100.0, 0.12345f, 0.6789f, 48987.0 / 44100.0 },
        { 100000, 48000.0, 0.33333f, 0.33334f, 64.0 / 48000.0 },  // never under 64 frames
        { 40, 44100.0, 0.2f, 0.4f, 40.0 / 44100.0 },             // a short sample loops whole
        { 0, 44100.0, 0.0f, 1.0f, 0.0 },                         // no sample
        { 88200, 0.0, 0.0f, 1.0f, 0.0 },                         // no rate to count it in
        { 88200, std::nan (""), 0.0f, 1.0f, 0.0 },
    };

    for (const auto& r : rows)
        EXPECT_DOUBLE_EQ (deckLoopSeconds (r.frames, r.rate, r.loopStart, r.loopEnd), r.seconds)
            << r.frames << " frames at " << r.rate << " Hz, markers " << r.loopStart << " / " << r.loopEnd;
}

TEST (DeckTables, needleStaysInTheShortRegionWhenTheEndLiesBeforeTheStart)
{
    SineRig rig (10000, 440.0);
    auto s = playing();
    s.loopStart = 0.8f;
    s.loopEnd = 0.2f;
    rig.deck.pendingNeedle = 0.0f;

    float lowest = 1.0f, highest = 0.0f;
    for (int chunk = 0; chunk < 100; ++chunk)
    {
        rig.render (s, 32);
        lowest = std::min (lowest, rig.deck.uiNeedle.load());
        highest = std::max (highest, rig.deck.uiNeedle.load());
    }
    EXPECT_GE (lowest, 0.8f);
    EXPECT_LT (highest, 0.8064f);
}

TEST (DeckTables, fadeLengthsAt48kHzAndTheirCaps)
{
    DeckVoice deck;
    prepareDeck (deck, 48000.0);
    EXPECT_EQ (deck.jumpFadeFrames, 96);
    EXPECT_EQ (deck.edgeFadeFrames, 144);
    EXPECT_EQ (deck.loopFadeFrames, 720);

    struct Row { int regionLength; double ratio; int edge, loop, bounce; };
    const Row rows[] = {
        { 1000, 1.0, 144, 250, 96 },
        { 100000, 1.0, 144, 720, 96 },
        { 64, 1.0, 16, 16, 16 },
        { 1000, 2.0, 125, 125, 96 },      // a sample at twice the output rate passes its region faster
        { 2, 1.0, 1, 1, 1 },
        { 100000000, 1e-9, 144, 720, 96 }, // no int overflow at a tiny ratio
    };
    for (const auto& r : rows)
    {
        const auto fades = deckFadeLengths (deck, r.regionLength, r.ratio);
        EXPECT_EQ (fades.edge, r.edge) << "region " << r.regionLength << " ratio " << r.ratio;
        EXPECT_EQ (fades.loop, r.loop) << "region " << r.regionLength << " ratio " << r.ratio;
        EXPECT_EQ (fades.bounce, r.bounce) << "region " << r.regionLength << " ratio " << r.ratio;
    }
}

TEST (DeckTables, faderCurves)
{
    struct Row { float z; int curve; float expected; };
    const Row rows[] = {
        { 0.5f, 0, 0.5f },        // Sharp
        { 0.5f, 1, 0.5f },        // Smooth
        { 0.5f, 2, 1.0f },        // Korvane
        { 0.05f, 0, 0.0f },
        { 0.05f, 1, 0.00725f },
        { 0.05f, 2, 0.68359375f }, // smoothstep of 0.625
        { 0.4f, 0, 0.0f },
        { 0.6f, 0, 1.0f },
        { 0.08f, 2, 1.0f },
        { 0.3f, 7, 0.3f },        // an unknown curve leaves the position unshaped
    };
    for (const auto& r : rows)
        EXPECT_NEAR (shapeFader (r.z, (FaderCurve) r.curve), r.expected, 1e-6) << "fader " << r.z << " curve " << r.curve;
}

TEST (DeckTables, sampleGainIsClampedToMinus60Plus12dB)
{
    struct Row { float db; float expected; };
    const Row rows[] = {
        { -70.0f, 0.001f }, { -60.0f, 0.001f }, { 0.0f, 1.0f }, { 12.0f, 3.9810717f }, { 20.0f, 3.9810717f },
    };
    for (const auto& r : rows)
        EXPECT_NEAR (sampleGainFromDb (r.db), r.expected, r.expected * 1e-5) << r.db << " dB";
}

TEST (DeckTables, smoothingCoefficients)
{
    // Each platter stage takes half the time: 600 ms gives a 300 ms time constant.
    EXPECT_NEAR (platterSmoothingCoefficient (600.0f, 48000.0), std::exp (-1.0 / (0.3 * 48000.0)), 1e-15);
    EXPECT_EQ (platterSmoothingCoefficient (0.0f, 48000.0), 0.0);
    EXPECT_EQ (platterSmoothingCoefficient (-5.0f, 48000.0), 0.0);
    EXPECT_EQ (platterSmoothingCoefficient (0.001f, 48000.0), 0.0) << "under 2 ns of time constant: no smoothing";

    EXPECT_EQ (faderLagCoefficient (0.01f, 48000.0), 0.0) << "0.01 ms follows instantly";
    EXPECT_EQ (faderLagCoefficient (50.0f, 48000.0), faderLagCoefficient (20.0f, 48000.0)) << "50 ms acts as 20";
    EXPECT_NEAR (faderLagCoefficient (1.0f, 48000.0), std::exp (-1.0 / (0.001 / 3.35 * 48000.0)), 1e-15);
}

TEST (DeckTables, sampleAt44100PlayedAt48000AdvancesBy091875)
{
    const auto sine = makeSine (96000, 44100.0, 440.0, 0.5f);
    DeckRig rig (48000.0);
    rig.load (sine);
    rig.render (playing(), 4800);

    EXPECT_NEAR (rig.deck.position, 4800 * 0.91875, 1e-6);
    EXPECT_NEAR (rig.deck.lastStep, 0.91875, 1e-12);
    EXPECT_NEAR (rig.deck.sampleClock, 4800 * 0.91875 / 44100.0, 1e-12) << "seconds of sample material";

    // At speed 4 the needle steps 3.675 frames and the kernel's cutoff is 0.97 / 3.675: the
    // deck's working kernel after a chunk is the one for its last read.
    rig.render (playing (4.0f), 4800);
    ASSERT_NEAR (rig.deck.lastStep, 3.675, 1e-12);
    float expected[maxSincKernelWeights];
    int first = 0;
    const int count = computeSincKernel (sincTable(), rig.deck.position - rig.deck.lastStep, 3.675, first, expected);
    const double halfWidth = 16.0 / (double) (float) (0.97 / 3.675);
    EXPECT_EQ (count, (int) std::floor (rig.deck.position - 3.675 + halfWidth)
                          - (int) std::ceil (rig.deck.position - 3.675 - halfWidth) + 1);
    for (int j = 0; j < count; ++j)
        ASSERT_EQ (rig.deck.voiceKernel.weights[j], expected[j]) << "tap " << j;
}

TEST (DeckTables, renderedGainAndFaderFollowTheirLaws)
{
    // Output level against an unattenuated render of the same sine, once every ramp settled.
    const auto sine = makeSine (48000, 48000.0, 1000.0, 0.5f);
    auto levelWith = [&] (auto change)
    {
        DeckRig rig;
        rig.load (sine);
        auto s = playing();
        s.faderLagMs = 0.0f;
        change (s);
        rig.render (s, 9600);
        return amplitudeAt (rig.left, 1000.0, 48000.0, 4800, 9600);
    };
    const double reference = levelWith ([] (DeckSettings&) {});
    ASSERT_NEAR (reference, 0.5, 0.01);

    struct Row { const char* name; float gainDb, fader; int curve; double expected; };
    const Row rows[] = {
        { "gain -70 dB", -70.0f, 1.0f, 2, 0.001 },
        { "gain +20 dB", 20.0f, 1.0f, 2, 3.9810717 },
        { "Smooth at 0.05", 0.0f, 0.05f, 1, 0.00725 },
        { "Korvane at 0.05", 0.0f, 0.05f, 2, 0.68359375 },
        { "Sharp at 0.05", 0.0f, 0.05f, 0, 0.0 },
    };
    for (const auto& r : rows)
    {
        const double level = levelWith ([&] (DeckSettings& s)
        {
            s.sampleGainDb = r.gainDb;
            s.faderStart = s.faderEnd = r.fader;
            s.faderCurve = (FaderCurve) r.curve;
        });
        EXPECT_NEAR (level / reference, r.expected, 1e-3 * std::max (r.expected, 1e-3)) << r.name;
    }
}

// The platter's top speed: one limit and one clamp, the same for every layer that moves or shows
// the platter.
#include "engine/PlatterSpeed.h"

#include "engine/Deck.h"
#include "engine/MidiMapping.h"
#include "patterns/CurveEvaluation.h"
#include "processor/SpeedRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Both the double and float overloads run over the same cases. Speeds from -4 to 4 come back
// unchanged; anything beyond, infinities included, comes back as the limit with its sign, so -12
// holds at -4.
TEST (PlatterSpeed, theClampHoldsSpeedsToTheLimitAndLeavesTheRest)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case { double speed, held; };
    const Case cases[] = {
        { 0.0, 0.0 }, { 1.0, 1.0 }, { -3.999, -3.999 }, { 4.0, 4.0 }, { -4.0, -4.0 },
        { 4.0001, 4.0 }, { -12.0, -4.0 }, { inf, 4.0 }, { -inf, -4.0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (clampPlatterSpeed (c.speed), c.held) << "double " << c.speed;
        EXPECT_EQ (clampPlatterSpeed ((float) c.speed), (float) c.held) << "float " << c.speed;
    }

    // EXPECT_EQ cannot tell -0.0 from 0.0, so signbit checks that the negative zero survives the
    // clamp.
    EXPECT_TRUE (std::signbit (clampPlatterSpeed (-0.0))) << "a zero keeps its sign";
    // NaN compares unequal to everything, so isnan is the only check that it passes through.
    EXPECT_TRUE (std::isnan (clampPlatterSpeed (std::nan (""))))
        << "a speed that is not a number is left for its reader's own rule";
    EXPECT_TRUE (std::isnan (clampPlatterSpeed (std::nanf (""))));
}

TEST (PlatterSpeed, everyLayerStopsAtTheOneLimit)
{
    // The knob, MIDI and pattern layers work in float, so each is compared exactly with the limit
    // cast to float.
    constexpr auto top = (float) maxPlatterSpeed;
    EXPECT_EQ (speedRange::convertFrom0To1 (-top, top, 1.0f), top) << "the speed knob's end";
    EXPECT_EQ (speedRange::convertFrom0To1 (-top, top, 0.0f), -top);
    EXPECT_EQ (ccToSpeed (127), top) << "MIDI CC1 at its top";
    EXPECT_EQ (ccToSpeed (0), -top);

    const auto range = curveRangeOf (CurveKind::Speed);
    EXPECT_EQ (range.yMin, -top) << "a speed pattern's lane";
    EXPECT_EQ (range.yMax, top);

    KorvanePatternPreset pattern;
    // Both points ask for 9, beyond the limit; the pattern's speed must come back held at the
    // limit, as must playablePatternSpeed for -9.
    pattern.record = { CurvePoint { 0.0f, 9.0f }, CurvePoint { 1.0f, 9.0f } };
    EXPECT_EQ (patternSpeedAt (pattern, 0.5f, 2.0, 2.0, 1.0, 4.0), top) << "a pattern asking for more";
    EXPECT_EQ (playablePatternSpeed (-9.0f), -top);
}

// The deck drives the platter toward the held speed, and stops it for a speed that is not a number.
TEST (PlatterSpeed, theDeckTurnsNoFasterThanTheLimit)
{
    // A silent one-second mono sample at 48 kHz gives the deck something to turn; its content
    // plays no part in the speed.
    SampleData sample;
    sample.sampleRate = 48000.0;
    sample.buffer.setSize (1, 48000);
    sample.buffer.clear();

    struct Case { const char* what; float speed, rate; double settled; };
    const Case cases[] = {
        { "a motor asking for 10", 10.0f, 1.0f, maxPlatterSpeed },
        { "a rate factor pushing 3 past the limit", 3.0f, 2.0f, maxPlatterSpeed },
        { "a motor backwards past the limit", -6.0f, 1.0f, -maxPlatterSpeed },
    };
    for (const auto& c : cases)
    {
        DeckVoice deck;
        prepareDeck (deck, 48000.0);
        setDeckSample (deck, &sample);
        DeckSettings s;
        s.speedStart = s.speedEnd = c.speed;
        s.rateFactor = c.rate;
        s.gateOpen = true;
        // With 1 ms of inertia, 100 blocks of 32 frames (3200 frames, about 67 ms) give the
        // platter time to settle.
        s.inertiaMs = 1.0f;
        juce::AudioBuffer<float> out (2, 32);
        for (int i = 0; i < 100; ++i)
            renderDeck (deck, out, 0, 32, s);
        // Exact equality requires the settled speed to be the limit itself, not a value near it.
        EXPECT_EQ (deck.speed, c.settled) << c.what;
    }
}

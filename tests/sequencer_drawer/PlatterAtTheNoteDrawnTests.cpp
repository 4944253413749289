// What the lanes draw is what a note plays, whatever the platter did before the note.

#include "PlayedDrawnKit.h"

namespace
{
    // A pass of 0.25 beats at one speed, each pass starting back where the first started, or
    // carrying the needle on (INFINITY).
    KorvanePatternPreset shortPass (float speed, float startPos, bool carriesOn)
    {
        auto p = PlayedDrawnFixture::steadyPattern (0.25f, speed, startPos);
        p.loopSample = carriesOn;
        return p;
    }
}

// A note that comes 0 to 50 ms after the last one let go finds the platter still settling from
// that pattern's speed. It plays its pass as the lanes draw it: from the platter under the motor
// (or, carrying the needle on, as its own passes end), not from what the last pattern left.
TEST_F (PlayedDrawnFixture, ANoteSoonAfterTheLastOnePlaysAsDrawnWhateverThePlatterStillDid)
{
    // The platter comes back to the motor over the Inertia time, the default 5 ms or a slow 30.
    for (const float inertiaMs : { 5.0f, 30.0f })
    for (const bool carriesOn : { false, true })
        for (const float smoothMs : { 14.0f, 16.0f })
            for (const int delayMs : { 0, 10, 25, 50 })
            {
                set (ParamIDs::inertia, inertiaMs);
                useMaterial (0.5, 120.0f, Edge::loop, smoothMs);
                commitToSlot (0, shortPass (-3.0f, 0.7f, true));
                commitToSlot (1, shortPass (2.5f, 0.2f, carriesOn));  // selected: its lanes are drawn

                // The first pattern plays a pass and lets go at the end of a block; the next note
                // comes `delayMs` later, at the start of a block.
                juce::MidiBuffer on, off;
                on.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                off.addEvent (juce::MidiMessage::noteOff (1, 60), framesPerBlock - 1);
                process (framesPerBlock, on);
                for (int i = 0; i < 12; ++i)
                    process (framesPerBlock);
                process (framesPerBlock, off);
                if (delayMs > 0)
                    process ((int) (delayMs * 0.001 * rate));

                const auto pass = playPass();
                EXPECT_LT (pass.worst, 0.002) << (carriesOn ? "INFINITY" : "back each pass") << ", Inertia " << inertiaMs << ", SMOOTH " << smoothMs
                                              << ", the note " << delayMs << " ms after the last: " << pass.describe();
            }
}

/*
 * Renders audio through a deck rig and checks what comes out: tone level and alias rejection,
 * clicks at jumps and loop wraps, how far tails weigh, the region's edges, parking, bounce, the
 * gate, and inputs that are not numbers. Each test loads a sample into a DeckRig or SineRig and
 * renders chunks with a DeckSettings. Between renders it may set a pending request on rig.deck,
 * which the next render takes up. Afterwards it measures the collected left or right output with
 * amplitudeAt or largestStep, or reads the deck's fields directly.
 */
#include <gtest/gtest.h>

#include "common/DeckTestKit.h"

using namespace decktest;

//==============================================================================
// Quality measured from rendered audio.

TEST (DeckQuality, toneAtEightTenthsOfNyquistKeepsItsLevelAtSpeedOne)
{
    struct Row { const char* name; double sampleRate; };
    const Row rows[] = { { "sample at the output rate", 48000.0 }, { "44.1 kHz sample at 48 kHz", 44100.0 } };

    for (const auto& r : rows)
    {
        // Eight tenths of the sample's own Nyquist: 19200 Hz for the 48 kHz row and 17640 Hz for
        // the 44.1 kHz row, both below the 24 kHz output Nyquist, so the kernel must pass them at
        // full level.
        const double f = 0.8 * r.sampleRate / 2.0;
        const auto sine = makeSine ((int) r.sampleRate * 2, r.sampleRate, f, 0.5f);
        DeckRig rig;
        rig.load (sine);
        rig.render (playing(), 48000);
        // The first 4800 output samples are skipped so the start does not count; 0.5 is the sine's
        // amplitude, so 0 dB means no change.
        const double level = toDb (amplitudeAt (rig.left, f, 48000.0, 4800, 48000) / 0.5);
        EXPECT_LE (std::abs (level), 0.1) << r.name << ": level change at " << f << " Hz, dB";
    }
}

TEST (DeckQuality, speedTwoRejectsTonesAboveTheOutputNyquist)
{
    // Reading at speed 2, a source tone f comes out at 2f. Above the output Nyquist (24 kHz) it
    // would fold back to 48 kHz - 2f; the kernel's lowered cutoff must remove it first.
    struct Row { double outputMultipleOfNyquist; double minimumRejectionDb; };
    // Each row puts the tone at 2f between 28.8 kHz and 45.6 kHz, all above the output Nyquist.
    const Row rows[] = { { 1.2, 60.0 }, { 1.4, 60.0 }, { 1.6, 60.0 }, { 1.9, 60.0 } };

    for (const auto& r : rows)
    {
        // For example, 1.2 gives f = 14400 Hz, read at 2f = 28800 Hz, which would fold to 48000 -
        // 28800 = 19200 Hz; 1.9 gives f = 22800 Hz and an alias at 2400 Hz.
        const double f = r.outputMultipleOfNyquist * 24000.0 / 2.0;
        const double alias = 48000.0 - 2.0 * f;
        SineRig rig (144000, f);
        rig.render (playing (2.0f), 48000);
        const double rejection = -toDb (amplitudeAt (rig.left, alias, 48000.0, 4800, 48000) / 0.5);
        EXPECT_GE (rejection, r.minimumRejectionDb) << "tone at " << r.outputMultipleOfNyquist
                                                     << " x output Nyquist, alias at " << alias << " Hz";
    }

    // The measurement can see a tone: one well inside the band passes at full level.
    SineRig rig (144000, 5000.0);
    rig.render (playing (2.0f), 48000);
    // A 5000 Hz source at speed 2 is measured at 10000 Hz, well below the cutoff; this shows a
    // rejection above is not just a failed measurement.
    EXPECT_NEAR (amplitudeAt (rig.left, 10000.0, 48000.0, 4800, 48000), 0.5, 0.005);
}

//==============================================================================
// Declick: jumps and wraps leave tails, so the output never steps further than the material.

namespace
{
constexpr double toneAmplitude = 0.5;
// An absolute allowance of 0.01 above the sine's own largest step, which is 2 x 0.5 x sin(pi /
// 48), about 0.0654.
constexpr double stepMargin = 0.02 * toneAmplitude;

// Largest sample-to-sample step of a 1 kHz sine at 48 kHz.
double sineOwnStep() { return 2.0 * toneAmplitude * std::sin (3.141592653589793 * 1000.0 / 48000.0); }

// After 4800 samples at speed 1 the needle sits at frame 4800, exactly 100 periods of 48 samples,
// so on a zero crossing. The jump target is frame 24012, which is 500 periods plus 12 samples, a
// peak. Without tails, the output would step by about the full 0.5 there.
double worstStepOfJump (bool tails)
{
    SineRig rig (48000, 1000.0, (float) toneAmplitude);
    rig.declick = tails;
    auto s = playing();
    s.faderLagMs = 0.0f;
    rig.render (s, 4800); // settled, on a zero crossing of the sine
    // A quarter period further on in the material: the needle lands on a peak.
    rig.deck.pendingNeedle = (float) ((0.5 * 48000.0 + 12.0) / 48000.0);
    rig.render (s, 4800);
    // The first 2400 samples are left out of the measurement so that only the jump is judged, not
    // the start of playback.
    return largestStep (rig.left, 2400, rig.left.size());
}

// The loop's length is not a whole number of periods, so at each wrap the read jumps to a
// different point in the sine's phase, unless tails hide it.
double worstStepOfLoopWrap (bool tails)
{
    SineRig rig (48000, 1000.0, (float) toneAmplitude);
    rig.declick = tails;
    auto s = playing();
    s.faderLagMs = 0.0f;
    // 4800 .. 14415: 200.3125 periods, so each wrap lands far out of phase.
    s.loopStart = 0.1f;
    s.loopEnd = 0.30025f;
    // Frame 0 lies before the loop start, so the needle first plays up to frame 4800 and then
    // enters the loop. The 19200 samples that remain cover about two passes of the loop.
    rig.deck.pendingNeedle = 0.0f;
    rig.render (s, 24000); // two wraps
    return largestStep (rig.left, 2400, rig.left.size());
}

void expectNoClick (double worst)
{
    EXPECT_LE (worst, sineOwnStep() + stepMargin) << "sine's own largest step " << sineOwnStep();
}

// This is the converse of expectNoClick and proves that the same threshold catches a real click.
void expectClick (double worst)
{
    EXPECT_GT (worst, sineOwnStep() + stepMargin) << "the check above must be able to fail";
}
} // namespace

TEST (DeckDeclick, needleJumpOnASineLeavesNoClick)
{
    expectNoClick (worstStepOfJump (true));
}

TEST (DeckDeclick, needleJumpWithoutTailsClicks)
{
    expectClick (worstStepOfJump (false));
}

TEST (DeckDeclick, loopWrapOnASineLeavesNoClick)
{
    expectNoClick (worstStepOfLoopWrap (true));
}

TEST (DeckDeclick, loopWrapWithoutTailsClicks)
{
    expectClick (worstStepOfLoopWrap (false));
}

// A constant signal stays flat only if the weights of the tails and the main voice never add up to
// more than one.
TEST (DeckDeclick, tailsAndMainVoiceNeverWeighMoreThanOne)
{
    // Rapid jumps fill all four tails; a constant signal must never come out louder than itself.
    const auto constant = makeConstant (48000, 0.25f);
    DeckRig rig;
    rig.load (constant);
    auto s = playing();
    rig.render (s, 2400);
    for (int j = 0; j < 40; ++j)
    {
        // The targets step by 37 hundredths modulo one: 0, 0.37, 0.74, 0.11, and so on. With only
        // 8 samples between jumps, earlier tails are still sounding when the next one starts.
        rig.deck.pendingNeedle = (float) ((j * 37) % 100) / 100.0f;
        rig.render (s, 8);
        float sum = 0.0f;
        for (const auto& tail : rig.deck.tails)
            sum += tail.gain;
        // The gains of all tails are summed after each jump and must stay within one, give or take
        // rounding.
        ASSERT_LE (sum, 1.0f + 1e-6f) << "after jump " << j;
    }
}

//==============================================================================
// Boundaries, parking and the silent path.

namespace
{
// Plain playback that runs once to the region's edge, as a retriggered note does, and parks there.
DeckSettings onePass()
{
    auto s = playing();
    s.retrigger = true;
    return s;
}
} // namespace

// A null sample and one of only seven frames are handled the same way. Every pending request is
// dropped to -1, meaning none, and the needle stays at 0.
TEST (DeckBoundaries, noSampleOrTooShortASampleIsSilentAndDropsRequests)
{
    const auto seven = makeConstant (7, 0.5f);
    for (const SampleData* sample : { (const SampleData*) nullptr, &seven })
    {
        DeckRig rig (48000.0, 3);
        setDeckSample (rig.deck, sample);
        rig.deck.uiNeedle = 0.42f;
        rig.deck.pendingCue = 0.5f;
        rig.deck.pendingNeedle = 0.5f;
        rig.deck.pendingSyncSeconds = 1.0;
        // Each channel is filled with ones first, so the check that follows proves the deck wrote
        // zeros and did not merely leave the buffer alone.
        for (int ch = 0; ch < 3; ++ch)
            juce::FloatVectorOperations::fill (rig.chunk.getWritePointer (ch), 1.0f, 32);

        renderDeck (rig.deck, rig.chunk, 0, 32, playing());
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ (rig.chunk.getMagnitude (ch, 0, 32), 0.0f) << "channel " << ch;
        EXPECT_EQ (rig.deck.pendingCue, -1.0f);
        EXPECT_EQ (rig.deck.pendingNeedle, -1.0f);
        EXPECT_EQ (rig.deck.pendingSyncSeconds, -1.0);
        EXPECT_EQ (rig.deck.uiNeedle.load(), 0.42f) << "nothing is published";
        EXPECT_EQ (rig.deck.position, 0.0);
    }
}

// The stereo sine has 0.5 on its first channel and 0.25 on its second. The mono output is expected
// at 0.5, so it carries the first channel and not a mix of the two.
TEST (DeckBoundaries, monoOutputCarriesTheFirstChannelAndExtraChannelsAreZero)
{
    const auto stereo = makeSine (48000, 48000.0, 1000.0, 0.5f, 2, 0.25f);

    DeckRig mono (48000.0, 1);
    mono.load (stereo);
    mono.render (playing(), 4800);
    EXPECT_NEAR (amplitudeAt (mono.left, 1000.0, 48000.0, 2400, 4800), 0.5, 0.005);

    DeckRig wide (48000.0, 3);
    wide.load (stereo);
    auto s = playing();
    for (int i = 0; i < 150; ++i)
    {
        // The third channel is refilled before every chunk, so each chunk's render has to clear it
        // afresh.
        juce::FloatVectorOperations::fill (wide.chunk.getWritePointer (2), 1.0f, 32);
        wide.render (s, 32);
        ASSERT_EQ (wide.chunk.getMagnitude (2, 0, 32), 0.0f) << "chunk " << i;
    }
    EXPECT_NEAR (amplitudeAt (wide.left, 1000.0, 48000.0, 2400, 4800), 0.5, 0.005);
    EXPECT_NEAR (amplitudeAt (wide.right, 1000.0, 48000.0, 2400, 4800), 0.25, 0.0025);
}

// Running 4800 + 960 samples through a 4800-frame sample leaves 960 samples at the end edge.
// During those, the needle has to be halted and the edge gain down to 0.
TEST (DeckBoundaries, stopModeHaltsTheNeedleFadedOutWhileThePlatterTurns)
{
    SineRig rig (4800);
    auto s = playing();
    s.boundaryMode = BoundaryMode::stop;
    rig.render (s, 4800 + 960);

    const auto region = deckLoopRegion (4800, 0.0f, 1.0f);
    EXPECT_DOUBLE_EQ (rig.deck.position, region.maxPosition);
    EXPECT_EQ (rig.deck.boundarySide, 1);
    EXPECT_FALSE (rig.deck.parked) << "only one-pass mode parks";
    EXPECT_EQ (rig.deck.edgeGain, 0.0f);
    EXPECT_LT (largestStep (rig.left, 4800, rig.left.size()), 1e-6) << "silent at the edge";
    const float turned = rig.deck.uiRotation.load();

    rig.render (s, 480);
    EXPECT_NE (rig.deck.uiRotation.load(), turned) << "the platter keeps turning";

    // Backwards: the voice fades in again at up to 1 / edgeFade per sample.
    s.reverse = true;
    // With no inertia the reversal takes effect at once. The edge gain then climbs back above 0.9
    // within 144 samples, and the level is measured after the first 96 of them.
    s.inertiaMs = 0.0f;
    const size_t before = rig.left.size();
    rig.render (s, 144);
    EXPECT_GT (rig.deck.edgeGain, 0.9f);
    EXPECT_GT (amplitudeAt (rig.left, 1000.0, 48000.0, before + 96, rig.left.size()), 0.1);
}

TEST (DeckBoundaries, onePassRunParksAtTheEdgeAndACueReleasesIt)
{
    SineRig rig (4800);
    DeckSettings s = onePass();
    rig.render (s, 4800 + 32);

    EXPECT_TRUE (rig.deck.parked);
    EXPECT_EQ (rig.deck.gate.getTargetValue(), 0.0f);
    const size_t parkedAt = rig.left.size();
    // 96 samples are 2 ms at 48 kHz. The extra chunk lets the gate finish, and silence is then
    // measured from parkedAt + 128 onward.
    rig.render (s, 96 + 32); // 2 ms for the gate
    EXPECT_EQ (rig.deck.gate.getCurrentValue(), 0.0f) << "gate closed within 2 ms";
    rig.render (s, 480);
    EXPECT_EQ (largestStep (rig.left, parkedAt + 128, rig.left.size()), 0.0);

    rig.deck.pendingCue = 0.0f;
    rig.render (s, 960);
    EXPECT_FALSE (rig.deck.parked);
    // The cue at 0 restarts from frame 0, so after 960 samples at speed 1 the needle is at 960.
    EXPECT_NEAR (rig.deck.position, 960.0, 1e-9) << "replays from the region start";
    EXPECT_GT (amplitudeAt (rig.left, 1000.0, 48000.0, rig.left.size() - 480, rig.left.size()), 0.45);
}

TEST (DeckBoundaries, leavingOnePassModeReleasesTheParkedNeedle)
{
    SineRig rig (4800);
    DeckSettings s = onePass();
    rig.render (s, 4800 + 480);
    ASSERT_TRUE (rig.deck.parked);

    s.retrigger = false; // Loop mode
    rig.render (s, 480);
    EXPECT_FALSE (rig.deck.parked);
    // Parked at frame 4800, the needle wraps to the region start in loop mode. After 480 samples
    // it is near 480, well under 960.
    EXPECT_LT (rig.deck.position, 960.0) << "wrapped round and playing";
}

// The region is frames 2000 to 6000. Backwards, a cue of 0.25 counts from the end: 6000 - 0.25 x
// 4000 = 5000.
TEST (DeckBoundaries, cueInABackwardOnePassRunCountsFromTheRegionEnd)
{
    SineRig rig (10000);
    DeckSettings s = onePass();
    s.reverse = true;
    s.loopStart = 0.2f;
    s.loopEnd = 0.6f;
    rig.deck.pendingNeedle = 0.9f;
    rig.render (s, 32);

    rig.deck.pendingCue = 0.25f;
    rig.render (s, 1, 1);
    // 2000 + 0.75 * 4000, then one sample backwards.
    EXPECT_NEAR (rig.deck.position, 5000.0 - 1.0, 1e-9);
}

// Here the region is frames 1000 to 2000, and the needle at 0.5 lands at 1500. 500 samples bring
// it to the end, where it is reflected, and 32 more take it back to 1968. The next 1000 samples
// reach the start again.
TEST (DeckBoundaries, bounceReflectsAndTurnsTheNeedleAndPlatterRound)
{
    SineRig rig (10000);
    DeckSettings s = playing();
    s.boundaryMode = BoundaryMode::bounce;
    s.loopStart = 0.1f;
    s.loopEnd = 0.2f; // 1000 .. 2000
    rig.deck.pendingNeedle = 0.5f;
    rig.render (s, 500 + 32);

    EXPECT_EQ (rig.deck.bounceSign, -1);
    EXPECT_GT (rig.deck.speed, 0.0) << "the platter speed stays positive";
    EXPECT_NEAR (rig.deck.position, 2000.0 - 32.0, 0.002) << "reflected at the end";
    const double before = rig.deck.position;
    const float turnedBefore = rig.deck.uiRotation.load();
    rig.render (s, 32);
    EXPECT_NEAR (rig.deck.position, before - 32.0, 1e-9) << "reads backwards";
    const float turned = rig.deck.uiRotation.load() - turnedBefore;
    EXPECT_LT (turned, 0.0f) << "the platter turns backwards with the needle";

    rig.render (s, 1000);
    EXPECT_EQ (rig.deck.bounceSign, 1) << "reflected again at the start";
}

// From 1000, one step back overshoots to 999, which is mirrored to 1001. The sign flips once, not
// twice.
TEST (DeckBoundaries, reflectionOfANegativeOvershootFlipsOnce)
{
    SineRig rig (10000);
    DeckSettings s = playing();
    s.boundaryMode = BoundaryMode::bounce;
    s.reverse = true;
    s.loopStart = 0.1f;
    s.loopEnd = 0.2f;
    rig.deck.pendingNeedle = 0.0f;
    rig.render (s, 1, 1); // jump to the start, then one step back past it
    EXPECT_EQ (rig.deck.bounceSign, -1) << "one crossing of the start";
    EXPECT_NEAR (rig.deck.position, 1001.0, 1e-9) << "mirrored into the region";
    rig.render (s, 1, 1);
    EXPECT_NEAR (rig.deck.position, 1002.0, 1e-9) << "reads forwards now";
}

// The needle is at 32 when the region moves to frames 5000 to 6000. The start lies ahead of it and
// does not pull it in: 480 samples later it is at 512.
TEST (DeckBoundaries, onlyTheEdgeAheadOfTheNeedleActs)
{
    const auto sine = makeSine (10000, 48000.0, 1000.0, 0.5f);

    // Behind the start, moving forward: plays on until it enters the region.
    DeckRig behind;
    behind.load (sine);
    DeckSettings s = playing();
    behind.render (s, 32);
    s.loopStart = 0.5f;
    s.loopEnd = 0.6f;
    behind.render (s, 480);
    EXPECT_NEAR (behind.deck.position, 512.0, 1e-9);

    // Beyond the end, moving forward: wraps at the next sample.
    DeckRig beyond;
    beyond.load (sine);
    DeckSettings t = playing();
    beyond.deck.pendingNeedle = 0.9f;
    beyond.render (t, 32);
    t.loopStart = 0.1f;
    t.loopEnd = 0.2f;
    beyond.render (t, 1, 1);
    EXPECT_GE (beyond.deck.position, 1000.0);
    EXPECT_LT (beyond.deck.position, 2000.0);
}

// A fader lag of 10 ms, followed by 1920 samples (40 ms) aimed at 0, leaves the fader gain close
// to 0 even though the gate never opened.
TEST (DeckBoundaries, closedGateRestsTheNeedleButKeepsPlatterAndFaderMoving)
{
    SineRig rig (10000);
    DeckSettings s = playing();
    s.gateOpen = false;
    s.faderLagMs = 10.0f;
    rig.render (s, 32);
    s.faderStart = s.faderEnd = 0.0f;
    rig.render (s, 1920);

    EXPECT_EQ (rig.deck.position, 0.0) << "the needle rests";
    EXPECT_EQ (largestStep (rig.left, 0, rig.left.size()), 0.0);
    EXPECT_GT (rig.deck.uiRotation.load(), 0.0f);
    EXPECT_LT (rig.deck.faderGain, 0.01) << "the fader kept following its target";
}

//==============================================================================
// Values that are not numbers never leave the deck stuck.

TEST (DeckNonFinite, infiniteSyncTimeLandsOnTheRegionStart)
{
    SineRig rig (10000);
    auto s = playing();
    s.loopStart = 0.25f;
    rig.render (s, 480);

    // With the loop start at 0.25 the region begins at frame 2500. The infinite sync time lands
    // there, and one sample later the needle is at 2501.
    rig.deck.pendingSyncSeconds = HUGE_VAL;
    rig.render (s, 1, 1);
    EXPECT_NEAR (rig.deck.position, 2501.0, 1e-9);
    rig.render (s, 960);
    EXPECT_TRUE (std::isfinite (rig.deck.position));
    EXPECT_GT (amplitudeAt (rig.left, 1000.0, 48000.0, rig.left.size() - 480, rig.left.size()), 0.45);
}

TEST (DeckNonFinite, settingsThatAreNotNumbersLeaveTheDeckPlayable)
{
    // Each row spoils some settings for 480 samples. Then 24000 samples of good settings must
    // bring back the full 1 kHz level.
    struct Row { const char* name; void (*spoil) (DeckSettings&); };
    const Row rows[] = {
        { "speed", [] (DeckSettings& s) { s.speedStart = std::nanf (""); } },
        { "infinite speed", [] (DeckSettings& s) { s.speedEnd = HUGE_VALF; } },
        { "rate factor", [] (DeckSettings& s) { s.rateFactor = HUGE_VALF; s.speedStart = 0.0f; } },
        { "hand", [] (DeckSettings& s) { s.handTouch = true; s.handSpeedEnd = std::nanf (""); } },
        { "inertia", [] (DeckSettings& s) { s.inertiaMs = std::nanf (""); } },
        { "fader", [] (DeckSettings& s) { s.faderStart = std::nanf (""); s.faderLagMs = std::nanf (""); } },
        { "gain", [] (DeckSettings& s) { s.sampleGainDb = std::nanf (""); } },
        { "markers", [] (DeckSettings& s) { s.loopStart = std::nanf (""); s.loopEnd = -HUGE_VALF; } },
    };

    // A loop of 200 whole periods with material after it for the wrap tails: wraps are seamless
    // and do not disturb the level measured.
    const auto sine = makeSine (19200, 48000.0, 1000.0, 0.5f);
    // A loop end of 0.5 gives 9600 frames, which is exactly 200 periods of 48 samples.
    auto good = playing();
    good.loopEnd = 0.5f;
    for (const auto& r : rows)
    {
        DeckRig rig;
        rig.load (sine);
        auto bad = good;
        r.spoil (bad);
        rig.render (bad, 480);
        EXPECT_TRUE (std::isfinite (rig.deck.position)) << r.name;
        EXPECT_TRUE (std::isfinite (rig.deck.speed)) << r.name;

        rig.render (good, 24000); // long enough for a spin-up after the hand lets go
        EXPECT_TRUE (std::isfinite (rig.deck.position)) << r.name;
        for (float v : rig.left)
            ASSERT_TRUE (std::isfinite (v)) << r.name;
        EXPECT_GT (amplitudeAt (rig.left, 1000.0, 48000.0, rig.left.size() - 960, rig.left.size()), 0.45) << r.name;
    }
}

TEST (DeckNonFinite, aNaNInTheSampleDoesNotSilenceTheDeckForEver)
{
    auto sine = makeSine (48000, 48000.0, 1000.0, 0.5f);
    // A NaN is put into channel 0 at frame 2400. The level is then measured from 7200 to 9600,
    // well past that frame.
    sine.buffer.setSample (0, 2400, std::nanf (""));
    DeckRig rig;
    rig.load (sine);
    rig.render (playing(), 9600);

    for (float v : rig.left)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_GT (amplitudeAt (rig.left, 1000.0, 48000.0, 7200, 9600), 0.45) << "plays on after the damaged frame";
}

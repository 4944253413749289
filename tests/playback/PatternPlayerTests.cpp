// The pattern player on its own: passes, wraps, the end of a one-shot pattern and the backspin.
#include "common/PatternMakers.h"
#include "patterns/PatternPlayer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// At 48 kHz one 32-frame chunk lasts 2/3 ms, so a one-second pass is exactly 1500 chunks and the
// timing expectations below come out in whole chunks.
constexpr double sr = 48000.0;
constexpr int chunk = 32;

using patterntest::linear;
using patterntest::speedPattern;

// Runs the player in 32-frame chunks until `stop` says so or `maxFrames` pass.
template <typename Stop>
int runUntil (PatternPlayer& player, double bps, double rate, double loopSeconds, int maxFrames, Stop stop)
{
    // The frame count grows by a whole chunk before `stop` is asked, so the result is always a
    // multiple of 32. It includes the chunk that satisfied `stop`, and if `stop` never fires it is
    // the first multiple of 32 at or past `maxFrames`.
    int frames = 0;
    while (frames < maxFrames)
    {
        // The arguments are, in order: frames, beats per second, output sample rate, rate factor
        // and loop length in seconds. Every call here passes the shared 48 kHz rate.
        const auto block = player.advancePattern (chunk, bps, sr, rate, loopSeconds);
        frames += chunk;
        if (stop (block))
            break;
    }
    return frames;
}
}

// Two beats at 2 beats per second make a pass of 48000 frames, or 1500 chunks. The wraps therefore
// fall at steps 1499, 2999 and so on, and ten of them fit before the 15750th step.
TEST (AdvancePattern, LoopingTwoBeatPatternAt120WrapsTenTimesInTenAndAHalfSeconds)
{
    const auto preset = speedPattern ({});
    PatternPlayer player;
    player.start (preset, 1.0);

    // 10.5 × 48000 / 32 = 15750 chunks.
    const int steps = (int) (10.5 * sr / chunk);
    int wraps = 0;
    for (int i = 0; i < steps; ++i)
    {
        const auto block = player.advancePattern (chunk, 2.0, sr, 1.0, 3.0);
        if (block.wrapped)
        {
            ++wraps;
            EXPECT_GE (player.positionBeats, 0.0) << "wrap " << wraps;
            // Right after a wrap the position can be at most one chunk into the new pass: 32 /
            // 48000 s × 2 beats per second ≈ 0.00133 beats.
            EXPECT_LT (player.positionBeats, chunk / sr * 2.0) << "wrap " << wraps << " at step " << i;
            // Passes of exactly 1 s: the k-th wrap lands in the chunk that crosses k seconds.
            EXPECT_EQ ((i + 1) * chunk / (int) sr, wraps) << "wrap " << wraps << " at step " << i;
        }
        // A looping pattern must never report an end, however many passes it makes.
        EXPECT_FALSE (block.ended);
    }
    EXPECT_EQ (wraps, 10);
    EXPECT_EQ (player.state, PatternPlayerState::playing);
}

TEST (AdvancePattern, ChunkCrossingTheEndTakesItsStartNearTheEndAndItsEndNearTheStart)
{
    // The speed runs from -2 at the start to 3 at the end. The chunk that wraps therefore begins
    // with a speed near 3 and finishes just past the start, near -2.
    const auto preset = speedPattern ({ linear (0.0f, -2.0f), linear (1.0f, 3.0f) });
    PatternPlayer player;
    player.start (preset, 1.0);
    bool seen = false;
    // Two seconds cover two passes of one second each, which leaves room for the first wrap. The
    // lambda stops the run at that wrap.
    runUntil (player, 2.0, 1.0, 3.0, (int) sr * 2, [&] (const PatternBlock& b)
    {
        if (! b.wrapped)
            return false;
        seen = true;
        EXPECT_NEAR (b.speedStart, 3.0f, 0.01f);
        EXPECT_NEAR (b.speedEnd, -2.0f, 0.01f);
        return true;
    });
    EXPECT_TRUE (seen);
}

TEST (AdvancePattern, OneShotPatternEndsAtItsLastValueThenFallsIdleAndLetsGoOfThePreset)
{
    // The speed rises from 1 to 2.5 over a single two-beat pass that does not repeat.
    auto preset = speedPattern ({ linear (0.0f, 1.0f), linear (1.0f, 2.5f) });
    preset.loop = false;
    // The fader lane falls from 1 to 0.25, so the last block can be checked for its closing fader
    // value as well as its speed.
    preset.fader = { linear (0.0f, 1.0f), linear (1.0f, 0.25f) };
    PatternPlayer player;
    player.start (preset, 1.0);

    int endedSteps = 0;
    PatternBlock last;
    // The run stops at the first ended block, so `endedSteps` can only be 0 or 1. A count of 1
    // proves the end came within the 3 s limit.
    const int frames = runUntil (player, 2.0, 1.0, 3.0, (int) sr * 3, [&] (const PatternBlock& b)
    {
        if (b.ended)
        {
            ++endedSteps;
            last = b;
            return true;
        }
        return false;
    });
    EXPECT_EQ (endedSteps, 1);
    // The tolerance of one chunk allows for `runUntil` counting the whole chunk in which the end
    // falls.
    EXPECT_NEAR (frames / sr, 1.0, chunk / sr) << "a 2-beat pass at 2 beats per second";
    EXPECT_FLOAT_EQ (last.speedEnd, 2.5f) << "the value at x = 1";
    EXPECT_FLOAT_EQ (last.faderEnd, 0.25f);
    EXPECT_FALSE (last.wrapped);
    EXPECT_EQ (player.state, PatternPlayerState::idle);
    // Once idle, the player holds no pointer to the preset.
    EXPECT_EQ (player.pattern, nullptr);

    // An idle player gives stillness, that is speed 0 and fader 1, and does not report the end a
    // second time.
    const auto after = player.advancePattern (chunk, 2.0, sr, 1.0, 3.0);
    EXPECT_EQ (after.speedStart, 0.0f);
    EXPECT_EQ (after.speedEnd, 0.0f);
    EXPECT_EQ (after.faderStart, 1.0f);
    EXPECT_EQ (after.faderEnd, 1.0f);
    EXPECT_FALSE (after.ended);
}

TEST (AdvancePattern, PlayingWithoutAPresetGivesStillnessAndChangesNothing)
{
    PatternPlayer player;
    // The state is forced to playing on a player that was never given a preset. The block must
    // still be still, and the position must stay untouched at 0.5.
    player.state = PatternPlayerState::playing;
    player.positionBeats = 0.5;
    const auto b = player.advancePattern (chunk, 2.0, sr, 1.0, 3.0);
    EXPECT_EQ (b.speedStart, 0.0f);
    EXPECT_EQ (b.speedEnd, 0.0f);
    EXPECT_EQ (b.faderStart, 1.0f);
    EXPECT_EQ (b.faderEnd, 1.0f);
    EXPECT_EQ (player.positionBeats, 0.5);
}

TEST (AdvancePattern, PositionPatternWithoutASampleStandsStill)
{
    // The pattern records the needle position from 0 to 1 rather than a speed.
    KorvanePatternPreset preset;
    preset.recordPosition = true;
    preset.record = { linear (0.0f, 0.0f), linear (1.0f, 1.0f) };
    preset.sanitise();
    PatternPlayer player;
    player.start (preset, 1.0);
    for (int i = 0; i < 100; ++i)
    {
        // A loop length of 0 seconds means there is no sample to move through, so no speed can be
        // derived from a position and every step must give 0.
        const auto b = player.advancePattern (chunk, 2.0, sr, 1.0, 0.0);
        ASSERT_EQ (b.speedStart, 0.0f) << "step " << i;
        ASSERT_EQ (b.speedEnd, 0.0f) << "step " << i;
    }
}

TEST (AdvancePattern, TravelCountsTheMaterialPlayed)
{
    // A constant speed of 2 at rate factor 0.5 moves 2 × 0.5 = 1 s of material per second. Over
    // 24000 frames, or 0.5 s, that is 0.5 s of travel.
    const auto preset = speedPattern ({ linear (0.0f, 2.0f), linear (1.0f, 2.0f) });
    PatternPlayer player;
    player.start (preset, 1.0);
    // This stop never fires, so the run lasts exactly 24000 frames, which is 750 chunks.
    runUntil (player, 2.0, 0.5, 3.0, (int) sr / 2, [] (const PatternBlock&) { return false; });
    // Speed 2 at rate factor 0.5 plays one second of material per second, for half a second.
    EXPECT_NEAR (player.travelSeconds, 0.5, 1e-3);
}

TEST (Backspin, TakesAtLeastTheFramesNeededAtTopSpeedForEachRateFactor)
{
    struct Case { double rate; int minimumFrames; };
    // The top backspin speed is -4. At that speed, 1.5 s of travel needs 1.5 / 4 × 48000 = 18000
    // frames at rate 1. At rate 0.5 each frame moves half as much material, so 36000 frames are
    // needed.
    const Case cases[] = {
        { 1.0, 18000 },  // ceil (1.5 / 4 * 48000): 375 ms, not the 100 ms asked for
        { 0.5, 36000 },  // half the rate needs twice the frames for the same material
    };
    for (const auto& c : cases)
    {
        const auto preset = speedPattern ({});
        PatternPlayer player;
        player.start (preset, 1.0);
        // The release asks for 1.5 s of travel back over 4800 frames, which is 100 ms. That is too
        // short at top speed, so the frame counts in the cases win.
        player.release (1.5, 4800);
        ASSERT_EQ (player.state, PatternPlayerState::backspin);

        float firstSpeed = 0.0f;
        double travelled = 0.0;
        int steps = 0;
        const int frames = runUntil (player, 2.0, c.rate, 3.0, (int) sr * 4, [&] (const PatternBlock& b)
        {
            if (steps++ == 0)
                firstSpeed = b.speedStart;
            // This sums the material each chunk moves, in seconds at speed 1: the speed times the
            // rate times the chunk's duration. The total must come to -1.5, exactly undoing the
            // travel handed to `release`.
            travelled += (double) b.speedStart * std::max (c.rate, 0.001) * chunk / sr;
            EXPECT_EQ (b.faderStart, 1.0f);
            // During a backspin the speed is constant within each chunk. The fader stays fully
            // open throughout.
            EXPECT_EQ (b.speedStart, b.speedEnd);
            return b.backspinDone;
        });
        EXPECT_GE (frames, c.minimumFrames) << "rate " << c.rate;
        // The run may overshoot the minimum by up to two chunks, which allows for the chunk that
        // finishes the spin and for rounding up to a whole chunk.
        EXPECT_LE (frames, c.minimumFrames + 2 * chunk) << "rate " << c.rate;
        // The first chunk already spins at close to the top speed of -4.
        EXPECT_GE (firstSpeed, -4.0f) << "rate " << c.rate;
        EXPECT_LT (firstSpeed, -3.99f) << "rate " << c.rate;
        EXPECT_NEAR (travelled, -1.5, 1e-3) << "rate " << c.rate << ": back where it started";
        EXPECT_EQ (player.state, PatternPlayerState::idle);
        EXPECT_EQ (player.pattern, nullptr) << "an idle player must not point into the bank";
    }
}

TEST (Backspin, LongReleaseSpinsSlowerThanTopSpeed)
{
    const auto preset = speedPattern ({});
    PatternPlayer player;
    player.start (preset, 1.0);
    // Half a second of travel back over 24000 frames, which is half a second at 48 kHz, needs a
    // speed of only -1, well below the top speed.
    player.release (0.5, 24000);  // half a second back over half a second of frames
    const auto b = player.advancePattern (chunk, 2.0, sr, 1.0, 3.0);
    EXPECT_NEAR (b.speedStart, -1.0f, 1e-3f);
}

TEST (Backspin, NothingToTravelOrNoReleaseTimeFinishesInTheFirstStep)
{
    struct Case { const char* what; double travel; int frames; };
    // With no travel, or with a release time of zero or less, there is nothing to spread over
    // frames. The spin must finish in the first chunk, with speed 0, and the player must fall
    // idle.
    const Case cases[] = {
        { "travel 0", 0.0, 4800 },
        { "release 0", 1.5, 0 },
        { "negative release", 1.5, -5 },
    };
    for (const auto& c : cases)
    {
        const auto preset = speedPattern ({});
        PatternPlayer player;
        player.start (preset, 1.0);
        player.release (c.travel, c.frames);
        const auto b = player.advancePattern (chunk, 2.0, sr, 1.0, 3.0);
        EXPECT_TRUE (b.backspinDone) << c.what;
        EXPECT_EQ (b.speedStart, 0.0f) << c.what;
        EXPECT_EQ (player.state, PatternPlayerState::idle) << c.what;
        EXPECT_EQ (player.pattern, nullptr) << c.what;
    }
}

TEST (Backspin, NonFiniteMeasuredTravelKeepsTheCountedTravel)
{
    const auto preset = speedPattern ({});
    PatternPlayer player;
    player.start (preset, 1.0);
    // The counted travel is set directly so that the test can tell whether `release` overwrote it.
    player.travelSeconds = 0.25;
    // A travel of NaN is not taken: the counted 0.25 s stays. The player still leaves the playing
    // state, which is why the second release below has no effect.
    player.release (std::nan (""), 4800);
    EXPECT_EQ (player.travelSeconds, 0.25);
    player.release (1.0, 4800);  // not playing any more: ignored
    EXPECT_EQ (player.travelSeconds, 0.25);
}

TEST (Backspin, ReleaseTimeToFrames)
{
    struct Case { float ms; int frames; };
    // The conversion is milliseconds times 48 frames at 48 kHz: 100 ms gives 4800 frames and 500
    // ms gives 24000. Negative and NaN times give 0, and 0.01 ms, which is 0.48 of a frame, also
    // gives 0.
    const Case cases[] = { { 0.0f, 0 }, { 100.0f, 4800 }, { 500.0f, 24000 }, { -3.0f, 0 }, { std::nanf (""), 0 }, { 0.01f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (backspinFramesFor (c.ms, sr), c.frames) << c.ms << " ms";
}

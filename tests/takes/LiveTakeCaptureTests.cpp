// The capture on its own: what one chunk step records, and the command rules.
#include "patterns/LiveTake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    // A capture at 48 kHz fed 32-frame chunks, as the chunk renderer feeds it.
    struct Capture
    {
        // The fields below are the values each step passes to recordTakeBlock; tests change them
        // before calling start, and only the point spacing needs prepare to be called again.
        std::unique_ptr<LiveTakeCapture> take = std::make_unique<LiveTakeCapture>();
        // prepare reads the rate only when it is called, so a test that changes sampleRate must
        // call take->prepare again, as the full-storage test does.
        double sampleRate = 48000.0;
        // Passed to recordTakeBlock as beats per second (bpm / 60). At 120 BPM one 32-frame chunk
        // at 48 kHz advances 2 * 32 / 48000 beats, about 0.00133.
        double bpm = 120.0;
        double regionSeconds = 2.0;
        double maxSpeed = 4.0;
        int frames = 32;

        // At 48 kHz prepare gives a point every 192 frames, so with 32-frame chunks a regular
        // point falls due every sixth step.
        Capture() { take->prepare (sampleRate); }

        // Arming only takes effect inside applyCommand, and patternPlaying is what the capture
        // checks there. While idle or finished, an arm with a pattern playing is refused.
        void arm (float beats, bool patternPlaying = false)
        {
            take->requestArm (beats);
            take->applyCommand (patternPlaying);
        }

        // Posting and applying in one call makes the command take effect before the next step, as
        // a chunk boundary would.
        void command (TakeCommand c, bool patternPlaying = false)
        {
            take->post (c);
            take->applyCommand (patternPlaying);
        }

        // The arguments go in the order frames, beats per second, sample rate, region length in
        // seconds, maximum speed, needle position and crossfader value.
        void step (float position, float fader = 1.0f)
        {
            take->recordTakeBlock (frames, bpm / 60.0, sampleRate, regionSeconds, maxSpeed, position, fader);
        }

        // Arms, starts and places the first point.
        void start (float beats, float position = 0.5f, float fader = 1.0f)
        {
            arm (beats);
            take->requestStart();
            step (position, fader);
        }

        TakeState state() const { return take->getState(); }
        // Reads the atomic count the capture publishes, not the size of points, which always holds
        // maxPoints slots.
        int count() const { return take->publishedCount.load(); }
        // No bounds check: i must be below count(), or the read is of a slot not yet written for
        // this take.
        TakePoint point (int i) const { return take->points[(size_t) i].load(); }
    };
}

TEST (TakeCapture, PointSpacingFollowsTheSampleRate)
{
    struct Case { double rate; int frames; };
    for (const auto c : { Case { 48000, 192 }, Case { 44100, 176 }, Case { 8000, 32 }, Case { 96000, 384 },
                          Case { 0, 32 }, Case { -44100, 32 }, Case { std::nan (""), 32 } })
    {
        LiveTakeCapture take;
        take.prepare (c.rate);
        EXPECT_EQ (take.framesPerPoint, c.frames) << c.rate << " Hz";
    }
}

// The slot vector is sized before any take is recorded. Unused slots hold an open fader (1.0).
TEST (TakeCapture, StorageIsAllocatedOnceAndStartsOpen)
{
    LiveTakeCapture take;
    ASSERT_EQ (take.points.size(), (size_t) LiveTakeCapture::maxPoints);
    EXPECT_EQ (take.points.back().fader, 1.0f);
    EXPECT_EQ (take.getState(), TakeState::idle);
}

// 4 beats at 120 BPM are 2 s, which is 96000 frames or 3000 chunks of 32 frames.
TEST (TakeCapture, FourBeatsAt120BpmLastTwoSecondsAndEndExactlyOnBeatFour)
{
    Capture c;
    c.start (4.0f);
    ASSERT_EQ (c.state(), TakeState::recording);
    ASSERT_EQ (c.count(), 1);
    EXPECT_EQ (c.point (0).beat, 0.0f);
    EXPECT_EQ (c.take->getProgress(), 0.0f);

    int chunks = 0;
    // The chunk cap only stops a capture that never finishes from hanging the test.
    while (c.state() == TakeState::recording && chunks < 10000)
    {
        c.step (0.5f);
        ++chunks;
    }

    // 2 s are 3000 chunks of 32 frames; the sum of the chunk lengths in beats may round either
    // way by one chunk.
    EXPECT_NEAR (chunks, 3000, 1);
    EXPECT_EQ (c.state(), TakeState::finished);
    // However the chunk sums round, the last point is placed exactly on the requested length.
    EXPECT_EQ (c.point (c.count() - 1).beat, 4.0f);
    EXPECT_EQ (c.take->getProgress(), 1.0f);
    EXPECT_FALSE (c.take->endedEarly.load());
    // A point every 192 frames (every sixth chunk), the start and the end.
    EXPECT_NEAR (c.count(), 3000 / 6 + 1, 2);
}

// In a 0.1 s region a raw move from 0.01 to 0.99 is read as -0.02 across the wrap. In a 2 s region
// a move of 0.5 is counted as a jump and leaves position unchanged, which is why change is 0.
TEST (TakeCapture, LoopWrapsAreUnwrappedAndJumpsAreIgnored)
{
    struct Case
    {
        const char* name;
        double regionSeconds;
        float from, to;
        double change;
        int jumps;
    };
    const Case cases[] = {
        { "backward across the loop start", 0.1, 0.01f, 0.99f, -0.02, 0 },
        { "forward across the loop end",    0.1, 0.99f, 0.01f, 0.02, 0 },
        { "ordinary movement",              0.1, 0.40f, 0.43f, 0.03, 0 },
        { "jump in a long region",          2.0, 0.2f,  0.7f,  0.0, 1 },
        { "jump back in a short region",    0.1, 0.7f,  0.2f,  0.0, 1 },
    };

    for (const auto& k : cases)
    {
        Capture c;
        c.regionSeconds = k.regionSeconds;
        c.start (4.0f, k.from);
        c.step (k.to);
        // position is the unwrapped needle, while lastRawPosition keeps the raw value so that the
        // next step can be compared against it.
        EXPECT_NEAR (c.take->position, k.from + k.change, 1e-6) << k.name;
        EXPECT_EQ (c.take->jumpCount.load(), k.jumps) << k.name;
        EXPECT_EQ (c.take->lastRawPosition, (double) k.to) << k.name;
    }
}

// In a loop only a few milliseconds long a chunk can carry the needle further than the jump
// limit is wide: every step it makes is within the limit, and a wrap too. The needle moved the
// short way round, whichever way it crossed the loop's ends.
TEST (TakeCapture, InALoopAFewMillisecondsLongEveryWrapIsReadTheShortWayRound)
{
    struct Case { const char* name; double regionSeconds; double perChunk; };
    const Case cases[] = {
        { "3 ms, forward a fifth of the loop a chunk", 0.003, 0.2 },
        { "3 ms, backward a fifth of the loop a chunk", 0.003, -0.2 },
        { "5 ms, forward 0.45 of the loop a chunk", 0.005, 0.45 },
        { "5 ms, backward 0.45 of the loop a chunk", 0.005, -0.45 },
        { "1.5 ms, backward a third of the loop a chunk", 0.0015, -1.0 / 3.0 },
    };

    for (const auto& k : cases)
    {
        Capture c;
        c.regionSeconds = k.regionSeconds;
        // Every case starts at 0.9, so the very first step already crosses the loop end in one
        // direction or the other.
        c.start (4.0f, 0.9f);
        constexpr int chunks = 40;
        for (int i = 1; i <= chunks; ++i)
        {
            const double unwrapped = 0.9 + k.perChunk * i;
            // The capture only sees the wrapped fraction. For example, 0.9 + 0.2 = 1.1 is fed as
            // 0.1.
            c.step ((float) (unwrapped - std::floor (unwrapped)));
        }
        // After 40 chunks the unwrapped position should be 0.9 + 0.2 * 40 = 8.9 for the first
        // case, reached with no jump counted.
        EXPECT_NEAR (c.take->position, 0.9 + k.perChunk * chunks, 1e-4) << k.name;
        EXPECT_EQ (c.take->jumpCount.load(), 0) << k.name;
    }
}

// A needle outside the loop region (a load or a moved loop left it there) is recorded where the
// region's edges bring it as it moves out further, so that moving out is no jump.
TEST (TakeCapture, ANeedleOutsideTheRegionIsRecordedWhereItsEdgesBringIt)
{
    struct Case { const char* name; double fromLoopStart; float stop, loop, bounce; };
    const Case cases[] = {
        { "inside",                      0.3,  0.3f, 0.3f, 0.3f },
        { "on the loop end",             1.0,  1.0f, 1.0f, 1.0f },
        { "0.4 before the loop start",  -0.4,  0.0f, 0.6f, 0.4f },
        { "a whole loop before",        -1.0,  0.0f, 0.0f, 1.0f },
        { "1.4 before",                 -1.4,  0.0f, 0.6f, 0.6f },
        { "0.25 past the loop end",      1.25, 1.0f, 0.25f, 0.75f },
    };
    for (const auto& c : cases)
    {
        // Examples: -0.4 is clamped to 0 under Stop, wraps to 0.6 under Loop and reflects to 0.4
        // under Bounce. A position 0.25 past the loop end reflects to 0.75 under Bounce.
        EXPECT_NEAR (takeNeedleOf (c.fromLoopStart, BoundaryMode::stop), c.stop, 1e-6f) << c.name << ", STOP";
        EXPECT_NEAR (takeNeedleOf (c.fromLoopStart, BoundaryMode::loop), c.loop, 1e-6f) << c.name << ", LOOP";
        EXPECT_NEAR (takeNeedleOf (c.fromLoopStart, BoundaryMode::bounce), c.bounce, 1e-6f) << c.name << ", BOUNCE";
    }
    EXPECT_TRUE (std::isnan (takeNeedleOf (std::nan (""), BoundaryMode::loop))) << "not a number stays one";
}

// The second step sits 64 frames into the take, before the regular point due at 192 frames, so
// only the fader crossing 0.5 can add that point.
TEST (TakeCapture, CrossfaderCrossingHalfAddsAPointAtThatChunk)
{
    Capture c;
    c.start (4.0f);
    c.step (0.5f, 1.0f);
    EXPECT_EQ (c.count(), 1);
    c.step (0.5f, 0.0f);  // between two regular points
    ASSERT_EQ (c.count(), 2);
    EXPECT_EQ (c.point (1).fader, 0.0f);
    // 2 beats/s * 64 frames / 48000 Hz comes to about 0.00267 beats.
    EXPECT_NEAR (c.point (1).beat, 2.0 * 64.0 / 48000.0, 1e-6);
    // 0.2 is still on the closed side of 0.5, so no crossing happens and no point is added.
    c.step (0.5f, 0.2f);  // still closed: no point
    EXPECT_EQ (c.count(), 2);
}

TEST (TakeCapture, StopKeepsThePointsAndCancelDiscardsThem)
{
    Capture stopped;
    stopped.start (4.0f);
    for (int i = 0; i < 60; ++i)
        stopped.step (0.5f + 0.0001f * i);
    const int recorded = stopped.count();
    // Stopping while recording keeps the take as finished and sets endedEarly. Collecting the take
    // hands over the points and returns the capture to idle.
    stopped.command (TakeCommand::stop);
    EXPECT_EQ (stopped.state(), TakeState::finished);
    EXPECT_TRUE (stopped.take->endedEarly.load());
    LiveTakeSnapshot snap;
    ASSERT_TRUE (stopped.take->collectFinishedTake (snap));
    EXPECT_EQ ((int) snap.points.size(), recorded);
    EXPECT_TRUE (snap.endedEarly);
    EXPECT_EQ (stopped.state(), TakeState::idle);

    Capture cancelled;
    cancelled.start (4.0f);
    for (int i = 0; i < 60; ++i)
        cancelled.step (0.5f);
    // Cancel goes straight to idle, so there is no finished take left to collect.
    cancelled.command (TakeCommand::cancel);
    EXPECT_EQ (cancelled.state(), TakeState::idle);
    EXPECT_FALSE (cancelled.take->collectFinishedTake (snap));
}

TEST (TakeCapture, CommandsFromEveryState)
{
    // state before, command, pattern playing -> state after, arm refused
    struct Case
    {
        TakeState before;
        TakeCommand command;
        bool patternPlaying;
        TakeState after;
        bool refused;
    };
    using S = TakeState;
    using C = TakeCommand;
    const Case cases[] = {
        { S::idle,      C::arm,    false, S::armed,     false },
        { S::idle,      C::arm,    true,  S::idle,      true },
        { S::idle,      C::stop,   false, S::idle,      false },
        { S::idle,      C::cancel, false, S::idle,      false },
        { S::armed,     C::arm,    false, S::armed,     false },
        { S::armed,     C::arm,    true,  S::armed,     true },
        { S::armed,     C::stop,   false, S::idle,      false },
        { S::armed,     C::cancel, false, S::idle,      false },
        { S::recording, C::arm,    false, S::recording, false },
        { S::recording, C::arm,    true,  S::recording, false },
        { S::recording, C::stop,   false, S::finished,  false },
        { S::recording, C::cancel, false, S::idle,      false },
        { S::finished,  C::arm,    false, S::armed,     false },
        { S::finished,  C::arm,    true,  S::finished,  true },
        { S::finished,  C::stop,   false, S::finished,  false },
        { S::finished,  C::cancel, false, S::finished,  false },
        { S::recording, C::none,   false, S::recording, false },
    };

    for (const auto& k : cases)
    {
        Capture c;
        // Each before-state is reached through the public calls: arm for armed, then start plus
        // one step for recording, then stop for finished.
        if (k.before != S::idle)
            c.arm (4.0f);
        if (k.before == S::recording || k.before == S::finished)
        {
            c.take->requestStart();
            c.step (0.5f);
        }
        if (k.before == S::finished)
            c.command (C::stop);
        ASSERT_EQ (c.state(), k.before);

        c.command (k.command, k.patternPlaying);
        EXPECT_EQ (c.state(), k.after) << "from " << (int) k.before << " by " << (int) k.command
                                       << (k.patternPlaying ? " while a pattern plays" : "");
        // The second read must be false because reading takeArmRejected clears the flag.
        EXPECT_EQ (c.take->takeArmRejected(), k.refused) << "from " << (int) k.before << " by " << (int) k.command;
        EXPECT_FALSE (c.take->takeArmRejected()) << "a refusal is reported once";
    }
}

TEST (TakeCapture, ReArmingClearsAStartThatArrivedBefore)
{
    Capture c;
    c.arm (4.0f);
    c.take->requestStart();
    // A second arm drops the start that was pending, so the step that follows leaves the take
    // armed.
    c.arm (4.0f);
    c.step (0.5f);
    EXPECT_EQ (c.state(), TakeState::armed);
}

// Finite requests are clamped to the range 0.25 to 64 beats. NaN and infinity fall back to 4
// beats.
TEST (TakeCapture, RequestedLengthIsKeptWithinAQuarterBeatAnd64Beats)
{
    struct Case { float requested, length; };
    for (const auto k : { Case { 0.1f, 0.25f }, Case { 100.0f, 64.0f }, Case { 3.0f, 3.0f },
                          Case { std::nanf (""), 4.0f }, Case { -2.0f, 0.25f }, Case { INFINITY, 4.0f } })
    {
        Capture c;
        c.start (k.requested);
        EXPECT_EQ (c.take->lengthBeats.load(), k.length) << "requested " << k.requested;
        EXPECT_EQ (c.take->targetBeats, (double) k.length) << "requested " << k.requested;
    }
}

TEST (TakeCapture, FullStorageEndsTheTakeEarlyWithoutTheDuePoint)
{
    Capture c;
    // 8000 * 0.004 = 32 frames per point, which is exactly one chunk.
    c.sampleRate = 8000.0;  // a point every 32 frames: every chunk
    // At 1 BPM a 32-frame chunk at 8000 Hz is only 1/15000 of a beat, so the storage fills long
    // before 64 beats are reached.
    c.bpm = 1.0;            // 64 beats would take an hour
    c.take->prepare (c.sampleRate);
    c.start (64.0f);

    // The crossfader crossing half in every chunk: a point every chunk, however far apart the
    // regular points lie.
    int chunks = 0;
    while (c.state() == TakeState::recording && chunks < LiveTakeCapture::maxPoints + 10)
    {
        // The fader alternates between 0 and 1, so it crosses 0.5 on every step after the first
        // and asks for a point each time.
        c.step (0.5f, chunks % 2 == 0 ? 0.0f : 1.0f);
        ++chunks;
    }
    EXPECT_EQ (c.state(), TakeState::finished);
    EXPECT_EQ (c.count(), LiveTakeCapture::maxPoints);
    // The start point plus one point per chunk fills maxPoints slots after maxPoints chunks. The
    // last chunk's point does not fit, and that ends the take.
    EXPECT_EQ (chunks, LiveTakeCapture::maxPoints);  // the last chunk's point did not fit
    EXPECT_TRUE (c.take->endedEarly.load());
}

// A take longer than the storage holds at a point every 4 ms (64 beats at a host's 20 BPM are
// 192 s) spaces its points further apart from its start, so that it records every beat asked
// for: it used to end early, silently, at beat 47.
TEST (TakeCapture, ATakeLongerThanTheStorageHoldsAtFourMillisecondsRecordsEveryBeat)
{
    struct Case { double bpm; float beats; };
    // At 20 BPM, 64 beats last 192 s. At one point every 4 ms that would be 48000 points.
    for (const auto k : { Case { 20.0, 64.0f }, Case { 12.0, 64.0f }, Case { 29.0, 64.0f } })
    {
        Capture c;
        c.bpm = k.bpm;
        c.start (k.beats, 0.1f);
        int chunks = 0;
        while (c.state() == TakeState::recording && chunks < 100000000)
        {
            // The needle sweeps slowly between 0.1 and 0.9, so every step has a position to record
            // and none counts as a jump.
            c.step ((float) (0.1 + 0.8 * std::abs (std::sin (chunks * 1.0e-4))));
            ++chunks;
        }
        EXPECT_EQ (c.state(), TakeState::finished) << k.bpm << " BPM";
        EXPECT_FALSE (c.take->endedEarly.load()) << k.bpm << " BPM";
        EXPECT_EQ (c.point (c.count() - 1).beat, k.beats) << k.bpm << " BPM";
        // The storage is used, not the resolution thrown away.
        EXPECT_GT (c.count(), LiveTakeCapture::maxPoints / 2) << k.bpm << " BPM";
    }
}

TEST (TakeCapture, ArmedTakeWaitsForItsStartAndTheFirstStepOnlyPlacesThePoint)
{
    Capture c;
    c.arm (4.0f);
    // While armed and without a start, thousands of steps with a moving needle neither record a
    // point nor change the state.
    for (int i = 0; i < 5000; ++i)
        c.step (0.1f * (float) (i % 7));
    EXPECT_EQ (c.state(), TakeState::armed);

    c.take->requestStart();
    c.step (0.3f, 0.7f);
    EXPECT_EQ (c.state(), TakeState::recording);
    EXPECT_EQ (c.count(), 1);
    EXPECT_EQ (c.take->elapsedBeats, 0.0);
    EXPECT_EQ (c.point (0).beat, 0.0f);
    EXPECT_EQ (c.point (0).position, 0.3f);
    EXPECT_EQ (c.point (0).fader, 0.7f);
}

TEST (TakeCapture, StartWhileIdleOrRecordingIsIgnored)
{
    Capture c;
    c.take->requestStart();
    c.arm (4.0f);
    c.step (0.5f);
    EXPECT_EQ (c.state(), TakeState::armed) << "a start before arming does not carry over";
}

TEST (TakeCapture, BrokenChunkValuesRecordNothingStrange)
{
    Capture c;
    c.start (1.0f, 0.4f);
    // A NaN in the tempo, region, speed, position or fader makes the step record nothing. So do a
    // negative frame count and a zero sample rate.
    c.take->recordTakeBlock (32, NAN, 48000.0, NAN, NAN, NAN, NAN);
    c.take->recordTakeBlock (-32, 2.0, 48000.0, 2.0, 4.0, 0.4f, 1.0f);
    c.take->recordTakeBlock (32, 2.0, 0.0, 2.0, 4.0, 0.9f, 1.0f);
    EXPECT_EQ (c.take->elapsedBeats, 0.0);
    EXPECT_EQ (c.take->position, (double) 0.4f);
    EXPECT_EQ (c.take->jumpCount.load(), 0);

    // The take runs on with clean steps until it finishes, and then every collected point is
    // checked to be finite.
    while (c.state() == TakeState::recording)
        c.step (0.4f);
    LiveTakeSnapshot snap;
    ASSERT_TRUE (c.take->collectFinishedTake (snap));
    for (const auto& p : snap.points)
        EXPECT_TRUE (std::isfinite (p.beat) && std::isfinite (p.position) && std::isfinite (p.fader));
}

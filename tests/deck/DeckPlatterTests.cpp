/*
 * Checks how the platter's speed and motor state evolve under the motor, the brake and the hand,
 * using the deck's published values. PlatterRig loads a silent 4800-frame sample and renders any
 * number of frames in chunks at offset 0. Each test first primes the platter with one 32-frame
 * call, then changes settings and reads deck.speed, motorState and the ui atomics.
 */
#include <gtest/gtest.h>

#include "common/DeckTestKit.h"

using namespace decktest;

namespace
{
// The platter moves whether or not the gate is open; a closed gate keeps the test cheap.
struct PlatterRig : DeckRig
{
    SampleData sample = makeConstant (4800, 0.0f);
    PlatterRig() { load (sample); }

    // The last chunk is shortened. For example 48 frames render as 32 and then 16, and 14400
    // frames as exactly 450 chunks of 32.
    void run (const DeckSettings& s, int frames, int chunkSize = 32)
    {
        for (int done = 0; done < frames; done += chunkSize)
            renderDeck (deck, chunk, 0, std::min (chunkSize, frames - done), s);
    }
};
} // namespace

TEST (DeckPlatter, motorOffBrakesAlongTheTwoStageClosedForm)
{
    PlatterRig rig;
    DeckSettings s;
    rig.run (s, 32); // primes the platter at full motor speed
    ASSERT_DOUBLE_EQ (rig.deck.speed, 1.0);

    s.motorOn = false;
    s.brakeMs = 600.0f;
    // 0.3 s is half of the 600 ms brake time. At t = 0.3 the expected speed is 2e^-1 ≈ 0.736, and
    // at t = 0.6 it is 3e^-2 ≈ 0.406.
    const double tau = 0.3;
    for (double t : { 0.3, 0.6 })
    {
        rig.run (s, 14400); // 0.3 s more
        const double expected = (1.0 + t / tau) * std::exp (-t / tau);
        EXPECT_NEAR (rig.deck.speed, expected, 1e-4) << "t = " << t << " s";
        EXPECT_EQ (rig.deck.motorState, MotorState::braking);
        EXPECT_EQ (rig.deck.uiMotorState.load(), (int) MotorState::braking);
    }
}

TEST (DeckPlatter, spinUpHandsOverToDrivenAtItsTolerance)
{
    PlatterRig rig;
    DeckSettings s;
    s.motorOn = false;
    rig.run (s, 32);
    // Exactly 0, not decaying: a platter that starts with the motor off starts still.
    ASSERT_EQ (rig.deck.speed, 0.0);
    ASSERT_EQ (rig.deck.motorState, MotorState::braking);

    s.motorOn = true;
    s.spinUpMs = 80.0f;
    int handOver = -1;
    double speedBefore = 0.0, speedBeforePrevious = 0.0;
    // One frame per step, for up to 48000 frames, so handOver is the first frame that reports
    // driven.
    for (int i = 0; i < 48000 && handOver < 0; ++i)
    {
        speedBeforePrevious = speedBefore;
        speedBefore = rig.deck.speed;
        rig.run (s, 1, 1);
        if (rig.deck.motorState == MotorState::driven)
            handOver = i;
        else
            ASSERT_EQ (rig.deck.motorState, MotorState::spinUp) << "sample " << i;
    }
    ASSERT_GT (handOver, 0) << "never reached motor speed";
    // Tolerance (|1| + 1) * 0.005, judged on the speed before the step.
    EXPECT_LE (std::abs (speedBefore - 1.0), 0.01) << "sample " << handOver;
    // The frame before was still outside the band, so the hand-over comes at the first frame
    // inside it, not later.
    EXPECT_GT (std::abs (speedBeforePrevious - 1.0), 0.01) << "sample " << handOver - 1;
}

TEST (DeckPlatter, releasingTheHandSpinsUpOrBrakesByMotor)
{
    struct Row { bool motorOnAtRelease; MotorState expected; };
    const Row rows[] = { { true, MotorState::spinUp }, { false, MotorState::braking } };

    for (const auto& r : rows)
    {
        PlatterRig rig;
        DeckSettings s;
        rig.run (s, 32);
        ASSERT_EQ (rig.deck.motorState, MotorState::driven);

        // The hand holds the platter still; the motor state does not change meanwhile.
        s.handTouch = true;
        s.motorOn = false;
        s.handSpeedStart = s.handSpeedEnd = 0.0f;
        s.handSmoothingMs = 2.0f;
        // 4800 frames is 50 times the 2 ms smoothing, so the platter has settled on the hand's
        // speed of 0.
        rig.run (s, 4800);
        EXPECT_EQ (rig.deck.motorState, MotorState::driven);
        EXPECT_NEAR (rig.deck.speed, 0.0, 1e-6) << "the platter follows the hand";

        s.handTouch = false;
        s.motorOn = r.motorOnAtRelease;
        // A single frame after the release already shows the new state.
        rig.run (s, 1, 1);
        EXPECT_EQ (rig.deck.motorState, r.expected) << "motor on at release: " << r.motorOnAtRelease;
    }
}

TEST (DeckPlatter, handSpeedIsClampedAndSmoothed)
{
    PlatterRig rig;
    DeckSettings s;
    rig.run (s, 32);
    s.handTouch = true;
    s.handSpeedStart = s.handSpeedEnd = 9.0f;
    s.handSmoothingMs = 10.0f;
    rig.run (s, 48); // 1 ms: well short of the 10 ms smoothing
    EXPECT_GT (rig.deck.speed, 1.0);
    EXPECT_LT (rig.deck.speed, 2.0);
    rig.run (s, 4800);
    // 9 asked for, 4 reached.
    EXPECT_NEAR (rig.deck.speed, 4.0, 1e-6) << "hand speeds beyond 4 are held at 4";
}

TEST (DeckPlatter, rotationTurnsOncePerTurnTimeAtSpeedOne)
{
    // 33 1/3 turns a minute: 1.8 s a turn. Half a turn after 0.9 s.
    PlatterRig rig;
    DeckSettings s;
    // 43200 frames is 0.9 s at 48 kHz.
    rig.run (s, 43200);
    EXPECT_NEAR (rig.deck.uiRotation.load(), 0.5f, 1e-4);
}

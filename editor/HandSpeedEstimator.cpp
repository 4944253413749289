#include "editor/HandSpeedEstimator.h"

#include "engine/PlatterSpeed.h"

#include <algorithm>
#include <cmath>

void HandSpeedEstimator::grab (double handMs, double nowMs) noexcept
{
    pendingTurns = 0.0;
    estimatedSpeed = 0.0f;
    measuredTo = lastTurn = { handMs, nowMs };
    holdForMs = holdMs;
    lastMoveMs = 0.0;
    silentSinceMs = nowMs;

    // Each grab judges the stamps afresh: what a stalled message thread made them look like in
    // an earlier one says nothing about this one.
    stampsStillSinceMs = nowMs;
    coarseSightings = 0;
}

double HandSpeedEstimator::msBetween (const Moment& from, const Moment& to) const noexcept
{
    return stampsTellMovesApart() ? to.handMs - from.handMs : to.nowMs - from.nowMs;
}

void HandSpeedEstimator::watchStamps (const Moment& turn) noexcept
{
    const double step = turn.handMs - lastTurn.handMs;

    if (step > 0.0)
    {
        // A step finer than any coarse tick: these stamps do tell movements apart, whatever a
        // stall made them look like before.
        if (step < fineStampStepMs)
            coarseSightings = 0;

        stampsStillSinceMs = turn.nowMs;
        return;
    }

    // Stamps that go back, or stand still while the view's clock moves on by a whole measuring
    // span, cannot tell this movement from the last one. Counted once per span, so that a burst
    // of reports handled at once after a stall counts as what it is: one stall.
    if (step < 0.0 || turn.nowMs - stampsStillSinceMs >= minMeasuredMs)
    {
        coarseSightings = std::min (coarseSightings + 1, coarseSightingsNeeded);
        stampsStillSinceMs = turn.nowMs;
    }
}

bool HandSpeedEstimator::move (double turns, double handMs, double nowMs) noexcept
{
    // Moving the pointer without turning the disc is not turning it: the disc stays as still
    // under such a hand as under one that rests, and the speed fades from the last movement
    // that did turn it.
    if (turns == 0.0)
        return false;

    const Moment moment { handMs, nowMs };
    watchStamps (moment);

    // A mouse that reports less often than the speed holds would have it fade between two
    // reports of a hand that never stopped, and so would a slow hand, whose pointer moves a whole
    // pixel at a time and is reported only when it moves: the disc would pulse on and off. The
    // speed holds for one interval between turning movements, up to the longest a hand that keeps
    // moving leaves; a longer gap was a pause.
    const double interval = msBetween (lastTurn, moment);
    lastMoveMs = interval;
    holdForMs = holdsForMs (interval);

    pendingTurns += turns;
    lastTurn = moment;
    silentSinceMs = nowMs;
    return msBetween (measuredTo, lastTurn) >= minMeasuredMs;
}

double HandSpeedEstimator::estimate (double nowMs) noexcept
{
    const double measuredMs = msBetween (measuredTo, lastTurn);

    if (pendingTurns != 0.0 && measuredMs >= minMeasuredMs)
    {
        const double dt = measuredMs * 0.001;
        const double a = std::exp (-dt / filterSeconds);
        const double raw = pendingTurns * secondsPerTurn / dt;
        estimatedSpeed = (float) clampPlatterSpeed (raw * (1.0 - a) + estimatedSpeed * a);
        pendingTurns = 0.0;
        measuredTo = lastTurn;
    }

    // The speed holds a moment after the hand stops turning the disc, then fades out. A longer
    // hold, for a mouse that reports seldom, shortens the fade: the disc stops as soon after
    // the hand as it does with any other mouse.
    const double fadeMs = std::max (fadedByMs - holdForMs, minFadeMs);
    const double k = std::clamp (1.0 - std::max (nowMs - silentSinceMs - holdForMs, 0.0) / fadeMs, 0.0, 1.0);

    // Once it has faded the hand is still: the next stroke starts from rest, not from the
    // speed of the stroke before the pause, nor with the last few turns of that stroke that were
    // too short to measure.
    if (k <= 0.0)
    {
        estimatedSpeed = 0.0f;
        pendingTurns = 0.0;
        measuredTo = lastTurn;
    }

    return k * estimatedSpeed;
}

void HandSpeedEstimator::release() noexcept
{
    pendingTurns = 0.0;
    estimatedSpeed = 0.0f;
}

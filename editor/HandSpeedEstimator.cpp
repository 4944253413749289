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
}

double HandSpeedEstimator::msBetween (const Moment& from, const Moment& to) const noexcept
{
    return stampsTellMovesApart ? to.handMs - from.handMs : to.nowMs - from.nowMs;
}

bool HandSpeedEstimator::move (double turns, double handMs, double nowMs) noexcept
{
    // Moving the pointer without turning the disc is not turning it: the disc stays as still
    // under such a hand as under one that rests, and the speed fades from the last movement
    // that did turn it.
    if (turns == 0.0)
        return false;

    // Stamps that go back, or stand still while the view's clock moves on by a whole measuring
    // span, cannot tell this movement from the last one: the view's clock times the turns from
    // now on, for the clock that stamps the events stays as coarse as it is.
    if (handMs < lastTurn.handMs || (handMs == lastTurn.handMs && nowMs - lastTurn.nowMs >= minMeasuredMs))
        stampsTellMovesApart = false;

    const Moment moment { handMs, nowMs };

    // A mouse that reports less often than the speed holds would have it fade between two
    // reports of a hand that never stopped: the speed holds for one report interval, up to the
    // time by which it would have faded out; a longer gap was a pause.
    const double interval = msBetween (lastTurn, moment);
    holdForMs = interval > holdMs && interval <= holdMs + fadeMs ? interval : holdMs;

    pendingTurns += turns;
    lastTurn = moment;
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

    // The speed holds a moment after the hand stops turning the disc, then fades out.
    const double k = std::clamp (1.0 - std::max (nowMs - lastTurn.nowMs - holdForMs, 0.0) / fadeMs, 0.0, 1.0);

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

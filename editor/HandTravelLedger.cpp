#include "editor/HandTravelLedger.h"

#include "engine/PlatterSpeed.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Turns at `speed` over `ms`.
    double turnsOver (double speed, double ms) noexcept
    {
        return speed / HandTravelLedger::secondsPerTurn * ms * 0.001;
    }

    // The platter still turns a moment after the hand takes it, as the engine brings it to rest
    // under the hand: that is not the hand's doing.
    constexpr double takingHoldMs = 60.0;
}

void HandTravelLedger::grab (double rotation, double nowMs) noexcept
{
    hand = asked = sent = beyondTop = ranOn = 0.0;
    resting = true;
    sentSinceMs = zeroSinceMs = movedMs = handledMoveMs = nowMs;
    direction = 0.0;

    disc = askedAtLastRead = askedAtMove = 0.0;
    lastRotation = rotation;
    discMovedMs = grabMs = nowMs;
    startAfreshAtRest();
}

void HandTravelLedger::move (double turns, double tookMs, double nowMs) noexcept
{
    if (turns == 0.0)
        return;
    count (nowMs);
    movedMs = handledMoveMs = nowMs;
    askedAtMove = asked;
    resting = false;

    // The platter turns no faster than its top speed. What a hand faster than that moved beyond
    // it is owed only while the hand keeps moving (a hand that slows down again lets the disc
    // catch up); once the hand rests, it is not (a flick faster than the platter turns the disc
    // only as far as the platter went meanwhile). At least a millisecond passed, the resolution
    // of the stamps.
    const double most = turnsOver (maxPlatterSpeed, std::max (tookMs, 1.0));
    hand += turns;
    beyondTop += turns - std::clamp (turns, -most, most);
    direction = turns > 0.0 ? 1.0 : -1.0;
}

void HandTravelLedger::discAt (double rotation, bool handTurnsIt, double nowMs) noexcept
{
    count (nowMs);

    // Only the fraction of a turn is published: the whole turns are those that bring the change
    // nearest to what was asked since the last reading.
    const double expected = asked - askedAtLastRead;
    const double turned = expected + std::remainder (rotation - lastRotation - expected, 1.0);
    disc += turned;
    discPath += std::abs (turned);
    askedAtLastRead = asked;

    if (rotation != lastRotation)
        discMovedMs = nowMs;
    lastRotation = rotation;

    if (! handTurnsIt)
        othersTurnedIt = true;
}

void HandTravelLedger::count (double nowMs) noexcept
{
    // The written speed holds until the next write: the engine turns the platter at it meanwhile.
    if (nowMs > sentSinceMs)
    {
        asked += turnsOver (sent, nowMs - sentSinceMs);
        askedPath += turnsOver (std::abs (sent), nowMs - sentSinceMs);
        sentSinceMs = nowMs;
    }
}

void HandTravelLedger::settleWithTheDisc (double nowMs) noexcept
{
    // Until the engine has brought the platter to rest under the hand, both counts start afresh.
    if (nowMs - grabMs < takingHoldMs)
    {
        startAfreshAtRest();
        return;
    }

    if (direction == 0.0 || sent != 0.0 || nowMs - zeroSinceMs < restsAfterMs || nowMs - discMovedMs < discStillForMs)
        return;

    const double askedSince = asked - askedAtRest;
    const double turnedSince = disc - discAtRest;
    const double blur = closeEnoughTurns + turnsOver (fastestSince, blurMs);

    // Whichever way the turns went, a disc driven by the hand turned about as much as was asked:
    // the blocks' ramps and sampling of the written speeds leave it up to about a tenth off. Much
    // more is a host that rendered nothing for part of the time (stopped, or a dropout): the
    // record did not play then, and jumping through it afterwards would be a leap.
    const double missed = askedSince - turnedSince;
    if (! othersTurnedIt && askedPath > closeEnoughTurns && discPath >= barelyTurned * askedPath
        && std::abs (missed) > blur && std::abs (missed) <= blocksMissAtMost * askedPath)
    {
        asked -= missed;
    }

    startAfreshAtRest();
}

void HandTravelLedger::startAfreshAtRest() noexcept
{
    askedAtRest = asked;
    discAtRest = disc;
    askedPath = discPath = fastestSince = 0.0;
    othersTurnedIt = false;
}

double HandTravelLedger::speed (double handSpeed, double movingSpeed, double holdMs, double nowMs) noexcept
{
    count (nowMs);
    settleWithTheDisc (nowMs);

    const bool wasResting = resting;
    resting = movingSpeed == 0.0 && handSpeed == 0.0;
    if (direction == 0.0)
        return clampPlatterSpeed (handSpeed);

    // Of what is owed, no more than all of it is owed for going beyond the top speed; once the
    // hand has stopped, that part is no longer paid, and once its speed has faded out it is let go.
    const double owed = hand - asked;
    beyondTop = owed * beyondTop <= 0.0 ? 0.0 : std::abs (beyondTop) > std::abs (owed) ? owed : beyondTop;
    if (resting)
    {
        // ... but a disc already past what the hand is then owed stays where it is.
        const double letGo = direction * std::clamp (direction * (hand - asked), 0.0, direction * beyondTop);
        hand -= letGo;
        beyondTop = 0.0;
    }

    // How far the disc is asked to lag behind where the hand is (positive), in the way the hand
    // moves; and, once the hand stopped, what of that it is still owed.
    const bool stopped = nowMs - movedMs >= holdMs;
    const double behindTheHand = direction * (hand - asked);
    const double behind = stopped ? behindTheHand - direction * beyondTop : behindTheHand;

    // While the hand moves its speed lags it by about one report interval, and between two
    // reports (or while they wait behind a busy thread) the disc may pass where the hand was last
    // seen by what it turns meanwhile: neither is a debt, the hold pays the lag. Once the hand has stopped, its speed runs on for the rest
    // of the hold and fades, which would take the disc past the hand: it goes no faster than
    // brings it to the hand by the next look. A look that comes within the hold, though, holds
    // the hand's speed until the next look: the disc may come to rest past the hand by what it
    // was asked to turn since the hand's last movement, and stays there, as it stops after any
    // stroke. Any further (the engine turned it further than asked) is paid back.
    if (resting && ! wasResting)
        ranOn = std::clamp (-behind, 0.0, std::max (direction * (asked - askedAtMove), 0.0));

    if (stopped && handSpeed * direction > 0.0)
    {
        const double reaching = std::max (behindTheHand + closeEnoughTurns, 0.0) * secondsPerTurn / (nextLookMs * 0.001);
        handSpeed = direction * std::min (std::abs (handSpeed), reaching);
    }

    const double mayLag = closeEnoughTurns + turnsOver (std::abs (handSpeed), holdMs + laggingMs);
    const double mayLead = closeEnoughTurns + (resting ? ranOn : turnsOver (std::abs (movingSpeed), holdMs + nowMs - handledMoveMs));
    const double debt = behind > mayLag ? behind - mayLag : behind < -mayLead ? behind + mayLead : 0.0;

    double correction = direction * debt * secondsPerTurn / paybackSeconds;
    if (std::abs (correction) < smallestCorrection)
        correction = 0.0;

    return clampPlatterSpeed (handSpeed + correction);
}

void HandTravelLedger::written (double speed, double nowMs) noexcept
{
    count (nowMs);
    if (speed == 0.0 && sent != 0.0)
        zeroSinceMs = nowMs;
    sent = speed;
    fastestSince = std::max (fastestSince, std::abs (speed));
}

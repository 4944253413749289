#pragma once

#include <algorithm>

// The speed of the hand that holds the disc, from the turns its movements make: 1.0 is the
// disc's normal speed (one turn in 1.8 s), negative turns it backwards, the platter's limit holds
// either way.
//
// Turns are measured over the time the hand really took to make them: from the movement the last
// estimate measured to (or the grab) to the latest movement, once that spans a few milliseconds.
// Only a movement brings an estimate of new turns; between movements the view's timer only holds
// the speed and fades it out when the hand has stopped. So neither a tick landing between two
// movements, nor a busy message thread that handles a movement late, changes the time the turns
// are divided by.
//
// Each movement comes with two times in milliseconds: `handMs`, when the hand made it (the event's
// own time stamp), and `nowMs`, when the view handles it (the steady clock its timer runs on too).
// The turns are timed by the stamps while they tell the movements apart. Some systems stamp events
// by a coarse tick (16 ms): their stamps stand still while the view's clock moves on, stroke after
// stroke, and then the view's clock times the turns instead. A message thread that stalls between
// two reports of a fast mouse made within one millisecond shows the same thing once; only seen
// again and again, with no finer step of the stamps between, does it count, and each grab looks
// afresh.
//
// Only a movement that turns the disc counts as the hand moving it: one that turns nothing
// (sideways in a vertical drag, along the radius in a circular one, or the pointer reported again
// where it is) leaves the disc held still, as a hand that rests on it does. Whether the hand has
// stopped is judged on the view's clock, from the latest turning movement handled, or the latest
// look that found the pointer further on than that (its reports waiting behind a busy thread).
class HandSpeedEstimator
{
public:
    static constexpr double filterSeconds = 0.006;        // time constant of the speed's smoothing
    static constexpr double minMeasuredMs = 4.0;          // turns are measured over at least this long
    static constexpr double holdMs = 8.0;                 // the speed holds at least this long after the last turning movement
    static constexpr double fadedByMs = 20.0;             // ... then fades out, gone this long after it
    static constexpr double minFadeMs = 4.0;              // ... or over this long, after a longer hold
    static constexpr double longestStepMs = 100.0;        // a hand that keeps moving moves the pointer at least this often; a longer gap is a pause
    static constexpr double fineStampStepMs = 8.0;        // stamps that step by less than this are no coarse tick's
    static constexpr int coarseSightingsNeeded = 3;       // stamps standing still this often in a row are a coarse tick's
    static constexpr double secondsPerTurn = 1.8;         // one turn of the disc at speed 1: 33 1/3 rpm

    // The hand takes the disc: at rest, no turns counted yet.
    void grab (double handMs, double nowMs) noexcept;

    // A movement of the hand that turned the disc by `turns` (signed; 0 for a movement that turns
    // nothing, which changes nothing). True when turns wait that span long enough to be measured.
    bool move (double turns, double handMs, double nowMs) noexcept;

    // The hand speed at `nowMs`: the smoothed speed of the turns measured so far, held while the
    // hand moves and a moment after its last movement, then faded out. Once faded the hand counts
    // as still, so the next stroke starts from rest.
    double estimate (double nowMs) noexcept;

    // The pointer has moved on while the reports of it wait to be handled: the hand has not
    // stopped, whatever the time since its last handled movement says.
    void reportsWaiting (double nowMs) noexcept { silentSinceMs = std::max (silentSinceMs, nowMs); }

    // The hand lets go: nothing pending, at rest.
    void release() noexcept;

    // The hand's speed while it last moved, not faded (0 once it has faded out), and how long it
    // holds after the latest turning movement.
    double movingSpeed() const noexcept { return estimatedSpeed; }
    double heldForMs() const noexcept { return holdForMs; }

    // How long the speed holds after a turning movement made `intervalMs` after the one before:
    // that interval, up to the longest a hand that keeps moving leaves; at least `holdMs`.
    static constexpr double holdsForMs (double intervalMs) noexcept
    {
        return intervalMs > holdMs && intervalMs <= longestStepMs ? intervalMs : holdMs;
    }

    // How long the hand took over its latest turning movement, from the one before it (or the
    // grab), on the clock that times the turns.
    double lastMoveTookMs() const noexcept { return lastMoveMs; }

private:
    // When a movement was made, by the stamps and by the view's clock.
    struct Moment
    {
        double handMs = 0.0, nowMs = 0.0;
    };

    // From one moment to a later one, on the clock that times the turns.
    double msBetween (const Moment& from, const Moment& to) const noexcept;
    bool stampsTellMovesApart() const noexcept { return coarseSightings < coarseSightingsNeeded; }
    void watchStamps (const Moment& turn) noexcept;

    double pendingTurns = 0.0;   // turns since `measuredTo`
    Moment measuredTo;           // the turning movement the last estimate measured to (the grab before any)
    Moment lastTurn;             // the latest turning movement, the grab before any
    double holdForMs = holdMs;   // how long the speed holds after it
    double lastMoveMs = 0.0;     // from the turning movement before it to the latest
    double silentSinceMs = 0.0;  // on the view's clock: the latest turning movement, or the latest look that found reports waiting
    float estimatedSpeed = 0.0f; // smoothed, within the platter's limit

    double stampsStillSinceMs = 0.0;  // on the view's clock: since the stamps last stepped on, or were last counted standing still
    int coarseSightings = 0;          // times they stood still while the view's clock moved on, with no fine step between
};

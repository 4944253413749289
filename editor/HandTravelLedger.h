#pragma once

#include <algorithm>

// Where the hand moved the disc, the disc goes as far. This keeps account of the turns the hand
// made while it held the disc and of the turns the hand speeds written so far ask of the platter,
// and adds to the hand's speed what settles a difference between the two that the speed alone
// leaves.
//
// The hand speed (HandSpeedEstimator) follows a hand that moves steadily, and holds and fades out
// when it stops. What it cannot see it leaves behind: a hand that creeps a pixel at a time, slower
// than the speed holds, gets the right speed for a moment and then 0 until the next pixel; a
// message thread busy for longer than the hold writes 0 although the hand went on, and the reports
// of that time arrive together afterwards; small errors of each reversal of a trembling hand add
// up. Each time the hand speed is written, the turns it asks of the platter are counted at the
// pace they are held (the engine turns the platter at the written speed until the next write).
// When the hand's own turns run ahead of that count by more than the speed's natural lag, or
// behind it by more than its hold runs on, the difference is paid back on top of the hand's
// speed, within a few tens of milliseconds. Once the hand has stopped, the rest of its speed's
// hold and fade takes the disc no further than the hand by the view's next look; only a look that
// falls within the hold can leave it past the hand, by what the hold carried it, and there it
// stays, as after any stroke.
//
// The engine takes the written speed a block at a time, and a host's audio thread may fall behind
// and catch up at whatever speed is written then: the platter's real turning can differ from the
// count. Whenever the account rests (nothing written but 0 for a while, the disc seen still), the
// disc's real turns since the last rest replace the count, and what the disc missed or overran
// is paid back the same way; a difference within what the blocks themselves blur is let stand,
// and so is one too large for the blocks to explain (a host that rendered nothing for part of the
// time: the record did not play then, and is not made to leap through it afterwards).
// A disc that barely turned, whichever way, for the turns asked of it (no sample, a host that
// renders nothing) or that a pattern turned is not this hand's: its account is let stand too.
//
// Where the hand went faster than the platter's top speed, the disc catches up while the hand
// keeps moving; once the hand rests, what the top speed left behind is let go (a flick faster than
// the platter can go turns it only as far as the platter went meanwhile). Nothing counts before
// the hand first moves in a grab. Message thread only; times in milliseconds on the view's clock.
class HandTravelLedger
{
public:
    static constexpr double secondsPerTurn = 1.8;         // one turn of the disc at speed 1: 33 1/3 rpm
    static constexpr double paybackSeconds = 0.08;        // a difference is paid back with this time constant
    static constexpr double closeEnoughTurns = 0.0002;    // a difference this small is no difference
    static constexpr double smallestCorrection = 0.001;   // a correction of less speed than this is not worth writing
    static constexpr double laggingMs = 14.0;             // the hand speed lags the hand by about one report interval and this
    static constexpr double nextLookMs = 16.0;            // the view looks again within this long (its timer)
    static constexpr double restsAfterMs = 150.0;         // the account rests once only 0 has been written this long ...
    static constexpr double discStillForMs = 40.0;        // ... and the disc has not turned for this long
    static constexpr double blurMs = 2.0;                 // the blocks blur the platter's turning by up to this long at the speeds written
    static constexpr double barelyTurned = 0.25;          // a disc that turned less than this part of what was asked is not the hand's
    static constexpr double blocksMissAtMost = 0.15;      // the blocks leave the disc off by less than this part of what was asked

    // The hand takes the disc, which stands still under it; nothing written yet. `rotation` is
    // the disc's turning as the engine publishes it (the fraction of a turn).
    void grab (double rotation, double nowMs) noexcept;

    // A movement of the hand by `turns` (signed; 0 changes nothing) that took it `tookMs` from the
    // movement before it, as the hand's own clock shows, handled at `nowMs`.
    void move (double turns, double tookMs, double nowMs) noexcept;

    // The pointer has moved on while the reports of it wait to be handled: the hand is further
    // on than its last handled movement, and has not stopped.
    void reportsWaiting (double nowMs) noexcept { movedMs = std::max (movedMs, nowMs); }

    // The disc's turning as the engine publishes it now (the fraction of a turn; whole turns are
    // found from what was asked meanwhile), and whether the hand is what turns it: false while a
    // pattern drives the platter or the disc is drawn turning back at bounces.
    void discAt (double rotation, bool handTurnsIt, double nowMs) noexcept;

    // The speed to write at `nowMs`: `handSpeed` (what the hand speed estimate writes now, held or
    // faded) plus what settles the account. `movingSpeed` is the hand's speed while it last moved
    // (not faded) and `holdMs` how long the hand speed holds after a movement.
    double speed (double handSpeed, double movingSpeed, double holdMs, double nowMs) noexcept;

    // The hand speed written is `speed` from `nowMs` on.
    void written (double speed, double nowMs) noexcept;

private:
    void count (double nowMs) noexcept;
    void settleWithTheDisc (double nowMs) noexcept;
    void startAfreshAtRest() noexcept;

    double hand = 0.0;           // the hand's turns in this grab
    double beyondTop = 0.0;      // of those, owed for moving faster than the platter's top speed
    double asked = 0.0;          // turns the written speeds asked of the platter, set right at each rest
    double sent = 0.0;           // the speed written last
    double sentSinceMs = 0.0;    // ... counted up to here
    double zeroSinceMs = 0.0;    // since when only 0 has been written
    double direction = 0.0;      // sign of the hand's latest movement; 0 before the first
    double movedMs = 0.0;        // when the latest movement was handled, or reports were last found waiting
    double handledMoveMs = 0.0;  // when the latest movement was handled
    double askedAtMove = 0.0;    // what had been asked when the hand last moved
    double ranOn = 0.0;          // how far past the hand the disc came to rest, within what was asked since
    bool resting = true;         // the hand speed has faded out since the latest movement

    double disc = 0.0;           // the disc's turns in this grab, as published
    double lastRotation = 0.0;   // the fraction of a turn read last
    double askedAtLastRead = 0.0;
    double discMovedMs = 0.0;    // when the published turning last changed
    double grabMs = 0.0;
    double askedAtRest = 0.0, discAtRest = 0.0;  // both counts at the last rest
    double fastestSince = 0.0;   // the fastest speed written since the last rest, unsigned
    double askedPath = 0.0, discPath = 0.0;  // turns asked and turned since the last rest, whichever way
    bool othersTurnedIt = false; // since the last rest, something else than the hand drove the disc
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

struct DeckVoice;

// What the engine takes from the host's transport, and the laws that tie the deck to it.

struct HostPosition
{
    double bpm = 0.0;           // 0 when the host gives none; the tempo its positions show where
                                // they do not follow the one it reports (HostTransport)
    std::optional<double> ppq;  // quarter notes at the block start, when the host gives them
    bool playing = false;       // false without a position
    std::optional<double> timeInSeconds;  // the host's time at the block start, when it gives one
    bool jumped = false;        // the position is not where the previous block's led (HostTransport)
    bool steady = false;        // the transport played on over the last block and its position went
                                // on as led: neither jumped nor stood still (HostTransport)
    double unledBeats = 0.0;    // how far a steady position landed from where the last block's tempo
                                // (and its ramp) led it: a tempo change within that block the host
                                // gave no word of (HostTransport)
    double endBpm = 0.0;        // the tempo expected at the block's end: bpm, unless the host ramps
                                // its tempo within its blocks (HostTransport)
};

// Reads tempo, musical position, time and the playing flag; an absent play head or position
// gives the defaults above. A time in samples is turned into seconds at `sampleRate`.
HostPosition readHostPosition (juce::AudioPlayHead* playHead, double sampleRate);

// A host tempo the engine follows: finite and above 1 BPM.
inline bool isUsableHostTempo (double bpm) { return std::isfinite (bpm) && bpm > 1.0; }

// Playback rate under BPM sync: the host's tempo over the plug-in's own; 1 without sync.
inline float syncRateFactor (bool syncActive, double hostBpm, float ownBpm)
{
    return syncActive ? (float) hostBpm / ownBpm : 1.0f;
}

// Seconds of sample material that put the needle on the host's beat, or nothing when the beat
// cannot be known: sync off, transport stopped, no position, no rate, or a pre-roll (negative,
// or not a number) position. ownBpm is the plug-in's tempo, at least 1.
std::optional<double> hostBeatSeconds (bool syncActive, const HostPosition& host, double sampleRate, float ownBpm);

// The tempo a host's positions show, and how it moves: a curve fitted through the positions of
// the last half second or so (position against the host's time, to the second power, so that a
// ramp shows as one), read at the newest. A fit over many blocks sees through positions rounded
// to a host's grid. Audio thread; holds no memory beyond its own.
class PositionTempo
{
public:
    static constexpr int capacity = 64;
    static constexpr double spacingSeconds = 0.01;  // positions closer to the last kept one replace it
    static constexpr double spanSeconds = 0.5;      // positions older than this (or 2.5 blocks) leave the fit
    // Positions spanning less than this show too little of a ramp's bend to read it through a
    // host's rounding: the fit is a straight line then.
    static constexpr double bendSpanSeconds = 0.1;

    void reset() noexcept { count = 0; }

    // The position `ppq` at `seconds` of the host's time, at the start of a block that lasts
    // `blockSeconds`, with how far the positions had run off the reported tempo's lead by then.
    void add (double seconds, double ppq, double drift, double blockSeconds) noexcept;

    struct Tempo
    {
        double bpm = 0.0;       // at the newest position
        double perSecond = 0.0; // how fast it changes, BPM per second of the host's time
    };

    // What the kept positions show, once they span a block; nothing before.
    std::optional<Tempo> tempo() const noexcept;

    // How far in seconds the kept positions reach back from the newest.
    double span() const noexcept;

private:
    struct Point
    {
        double seconds, ppq, drift;
    };
    Point points[capacity] {};
    int first = 0, count = 0;
    double window = spanSeconds;

    friend class HostTransport;
    const Point& at (int i) const noexcept { return points[(first + i) % capacity]; }
    const Point& newest() const noexcept { return at (count - 1); }
};

// Follows the host's transport from block to block, so that what one block lacks or what jumps is
// read in the light of the blocks before it:
// - a block without a usable tempo, right after one with it, keeps that tempo (hosts drop it for
//   a block now and then; a second block without it means the host gives none);
// - a host that gives a time but no musical position has its position derived: from the time
//   and tempo where the time starts or jumps, and by the tempo from block to block while it runs
//   on or stands still (a pause that resumes where it stopped), so that a tempo change moves the
//   beat no more than it moves the host's;
// - a position that is not where the previous block's position and tempo lead, while the
//   transport plays on, is a jump (a locate, or the wrap of the host's loop); one that stands
//   where it stood is a host holding its position, not a jump; nor is one that went on as the
//   positions went over the block before, at their pace or at one a little faster or slower (a
//   host whose positions run at another tempo than the one it reports, or ramp it). A host that
//   changed its tempo within the block may have moved the position anywhere a tempo between the
//   two leads;
// - a host whose position moved over the last block as a tempo ramp within it moves it (half
//   the tempo change's worth beyond where the block's own tempo leads), rather than as a tempo
//   stepped at the block's start, runs its ramps within its blocks: the ramp is expected to go
//   on at the same pace through this block, to `endBpm` at its end. A block long enough that a
//   ramp guessed wrong would cost more than a pull soon takes back (a step in the middle of it
//   moves the position as a ramp does; a ramp that ended within it, nearly so) is taken to ramp
//   on only when the block before it ramped too and the ramp ran through the whole of the last;
// - a host whose positions run off where the tempo it reports leads them, further than rounding
//   explains (a host that reports a ramp's first tempo all through the ramp), is followed by its
//   positions: the tempo in effect is the one they show (PositionTempo), until the host reports
//   another tempo or its positions keep to the reported one again. The host's positions are the
//   beat; the tempo it reports is only a reading of them;
// - a position that repeats the previous block's right after a jump or a start is the host
//   processing its first block at the new place again: it is that place, and a jump back to it;
//   one that moved on from there at between half and twice the reported tempo's pace is the host
//   playing on from it, at a tempo it may not report.
// Audio thread; reset by prepare.
class HostTransport
{
public:
    // How far a position may land from where it was expected before it counts as a jump, in
    // seconds of the host's time. Hosts report each block's position exactly; this leaves room
    // for one that rounds it, or moves its tempo unevenly within a block.
    static constexpr double jumpTolerance = 0.005;

    // A tempo change that moves the position by less than this over a block, in seconds of the
    // host's time, is not told apart as a ramp within the block or a step at its start.
    static constexpr double rampTellSeconds = 0.00001;

    // A ramp that would move the position by more than this over the coming block, in seconds of
    // the host's time, is a costly guess: made only once the blocks confirm it.
    static constexpr double rampGuessSeconds = 0.005;

    // How far the positions may run off where the reported tempo leads them, in seconds of the
    // host's time, before the positions are followed instead. A host that rounds its positions
    // to a grid (1/1920 of a beat is 0.8 ms at 40 BPM) strays by up to a step either way; this is
    // more than two of them at any tempo a loop is played at.
    static constexpr double driftSeconds = 0.002;

    // A position whose pace over a block differs from its pace over the block before by less than
    // this share went on at a changing tempo; no host loop or locate lands so close.
    static constexpr double paceChangeShare = 0.25;

    // A position that moved by less than this share of what the tempo leads over a block stood
    // where it stood.
    static constexpr double standingShare = 0.1;

    void reset() noexcept { *this = HostTransport {}; }

    // The block's position as the engine uses it, from what the host reported at its start.
    HostPosition follow (HostPosition reported, int numSamples, double sampleRate) noexcept;

private:
    void followPositions (HostPosition& host, double reportedBpm, double blockSeconds) noexcept;

    double lastTempo = 0.0;            // the previous block's usable tempo, 0 when it had none
    bool wasPlaying = false;
    std::optional<double> lastPpq;     // the previous block's position
    std::optional<double> nextPpq;     // where the position leads at the next block start
    std::optional<double> nextTime;    // where the host's time leads at the next block start
    double ledTempo = 0.0;             // the tempo nextPpq was led at; 0 when it was not
    double ledSeconds = 0.0;           // and over how long a block
    bool ledFromHostPpq = false;       // nextPpq was led from a position the host gave
    bool placed = false;               // the previous block's position was a jump or a start
    std::optional<double> lastAdvance; // beats a second the position went over the block before the last
    bool lastBlockRamped = false;      // the previous block's position moved as a ramp within it
    double ledAlongBeats = 0.0;        // beats the last block led the position on, ramp and all
    double stoodSeconds = 0.0;         // how long the position has stayed where it was

    // The host's positions against the tempo it reports.
    PositionTempo shown;
    double clock = 0.0;                // seconds of the host's time since the positions were kept
    double drift = 0.0;                // seconds the positions ran off the reported tempo's lead
    double ledReported = 0.0;          // the tempo the previous block reported, 0 when none
    std::optional<double> nextReportedPpq;  // where the reported tempo leads the position
    bool byPositions = false;          // the tempo in effect is the one the positions show
};

// Keeps a loop that has joined the host's beat on it: a phase error that builds up (the
// platter's inertia lags every tempo change, a reload lands within a hair) is taken back by a
// small change of the playback rate, gently and for as long as it lasts. The error is weighed
// where the needle will be once the platter has caught up (the caller adds what the platter has
// still to move). The pull starts once the error passes `engageSeconds`, or right after a lock
// or a change of the rate at any error beyond `settledSeconds` (a lock lands while the platter
// may still turn at another speed; the platter lags any change of rate by the change times its
// inertia, however small the change), and stops when the error is back under `settledSeconds`.
// So a loop that stays on the beat is never touched, and a host whose position wavers by less
// than `engageSeconds` from block to block at a steady tempo does not bend the pitch with it.
class BeatPhaseTrim
{
public:
    // A host position that lands this far from where its tempo led it (a tempo changed within a
    // block the host gave no word of) leaves the loop off by more than a gentle pull takes back
    // soon (at its largest share it gains 5 ms in a quarter of a second). A loop the deck plays on
    // its own that is off by as much joins the beat again, crossfaded, as at a jump. What the
    // platter lags a tempo change it was told of is its own inertia, and is pulled back.
    static constexpr double relockSeconds = 0.005;
    // An error this large is not one the loop drifted into: something moved the needle, or the
    // host held its position while it said it played. A loop the deck plays on its own joins the
    // beat again once the host plays on steadily; one the user's take holds is left alone.
    static constexpr double lostSeconds = 0.25;
    static constexpr double engageSeconds = 0.0005;
    static constexpr double settledSeconds = 0.00005;
    static constexpr double pullSeconds = 0.1;    // an error shrinks by e in this time
    static constexpr float largestShare = 0.02f;  // of the rate: a pull never bends the pitch more
    // A change of the rate factor this small is rounding in the host's tempo, not a change: even
    // the heaviest platter lags it by far less than `settledSeconds`.
    static constexpr float rateChangeToWeigh = 1.0e-5f;

    // A fresh lock (or none): the next error weighed beyond the settled band is taken back.
    void reset() noexcept { fresh = true; }

    // What to add to the rate factor `rateFactor` (the block's own, before the pull) for a
    // needle `aheadSeconds` of material ahead of the beat, over a block of `blockSeconds`.
    float trimFor (double aheadSeconds, float rateFactor, double blockSeconds) noexcept;

private:
    bool engaged = false;
    bool fresh = true;  // no error weighed since the lock or the last change of rate
    // The rate the last change was weighed at: against it, a slow ramp of changes each below
    // `rateChangeToWeigh` still counts once it adds up to one.
    float weighedRate = 0.0f;
};

// Seconds of material the platter has still to gain on one turning steadily at `speed`, as its
// motor brings it there from where it turns now: negative while it still catches up from below.
// A platter spinning up (`spinningUp`) follows its spin-up time until it comes within the deck's
// tolerance of the speed, then its inertia, as the deck turns it. Nothing before the platter has
// first turned.
double platterTravelToCome (const DeckVoice& deck, double speed, bool spinningUp, float spinUpMs, float inertiaMs);

// How far the needle will be ahead of the host's beat once the platter has moved `toComeSeconds`
// more than a steady one, in seconds of material, folded into the loop region the markers give
// (half a region at most either way): the beat puts the needle `beatSeconds` of material past the
// region start, wrapped into the region, as a sync jump does. Nothing without a playable sample.
std::optional<double> needleAheadOfBeat (const DeckVoice& deck, float loopStart, float loopEnd, double beatSeconds,
                                         double toComeSeconds = 0.0);

// The sync jump that lands the needle on the beat once the platter has moved `toComeSeconds` more
// than a steady one: the beat's seconds of material less what is to come, wrapped into the loop
// region so that it is never negative. Without a playable sample, the beat's seconds.
double syncSecondsAllowingFor (const DeckVoice& deck, float loopStart, float loopEnd, double beatSeconds,
                               double toComeSeconds);

#pragma once

#include "PatternModel.h"
#include "PatternMotion.h"

// The one movement pattern that plays, on the audio thread. While its note is held the pattern
// drives the platter speed and the crossfader; when the note is released the platter can spin
// back to where the pattern started. Audio thread only: no allocation, no lock, and the preset
// is never freed here (the slot bank keeps it alive while `heldByAudio` names it).

enum class PatternPlayerState : int
{
    idle = 0,     // no pattern plays
    playing = 1,  // the pattern drives speed and crossfader
    backspin = 2  // the note was released; the platter travels back
};

// One step of playback: the targets at the chunk's first sample and at its end.
struct PatternBlock
{
    float speedStart = 0.0f;    // platter target speed, -4..4
    float speedEnd = 0.0f;
    float faderStart = 1.0f;    // the pattern's crossfader, 0..1
    float faderEnd = 1.0f;
    bool wrapped = false;       // a looping pattern started a new pass in this chunk
    bool backspinDone = false;  // the backspin finished (or had nothing to travel back)
    bool ended = false;         // a non-looping pattern reached its end in this chunk
};

struct PatternPlayer
{
    const KorvanePatternPreset* pattern = nullptr;  // null whenever the player is idle
    PatternPlayerState state = PatternPlayerState::idle;
    double lengthBeats = 1.0;     // one pass: the preset's length times the humanise factor
    double positionBeats = 0.0;   // beats into the current pass, 0..lengthBeats
    double travelSeconds = 0.0;   // signed seconds of material travelled since the start
    int backspinFrames = 0;       // frames left for the backspin

    // Where a held pattern's path has taken the needle, in seconds of material since it began:
    // the platter as the deck turns it, following the grid's speeds sample by sample from the
    // note on, wherever the chunks fall. It is what the sequencer's lanes draw, pass after pass.
    double pathTravel = 0.0;

    bool isIdle() const noexcept { return state == PatternPlayerState::idle; }

    // Starts `preset` from its beginning (a trigger while another pattern plays restarts).
    // lengthFactor is the humanise factor of this trigger.
    void start (const KorvanePatternPreset& preset, double lengthFactor) noexcept;

    // The note was released while playing: spin back over `measuredTravel` seconds of material
    // (kept as counted when the measurement is not finite) in at least `releaseFrames` frames.
    // 0 frames ends the pattern at the next step. Does nothing unless playing.
    void release (double measuredTravel, int releaseFrames) noexcept;

    // Back to idle with nothing held (prepare).
    void reset() noexcept;

    // Steps the player over one chunk of `frames` samples. beatsPerSecond is the tempo in effect
    // over 60; rateFactor the deck's rate factor (1 without BPM sync); loopSeconds the loop
    // region's length in seconds of material (0 without a sample); poles those of the platter's
    // smoothing in this chunk, which a held path follows as the deck does.
    PatternBlock advancePattern (int frames, double beatsPerSecond, double sampleRate, double rateFactor,
                                 double loopSeconds, const PlatterPoles& poles = {}) noexcept;

    // How many of the next `frames` frames a step may take and stay within the pass that plays:
    // `frames` when the pass does not end in them or the pattern does not loop. A chunk that
    // crosses the end of a pass is played up to it, then across it, then on, so that no speed
    // ramp runs from one pass's end into the next one's start.
    int framesWithinPass (int frames, double beatsPerSecond, double sampleRate) const noexcept;

    // The path starts again from where the needle is, with the platter turning as `platter`
    // (the note, or a repeat that takes the needle back to the start).
    void restartPath (const PatternPlatter& platter) noexcept;

    // The pass that plays began from the platter another pattern left (its slot changed at the
    // repeat): it is not held to end where its own curve does, which would pull the needle, in
    // the pass after it, back by what the platter took to catch up with the new pattern.
    void passBeganUnderAnotherPattern() noexcept { passAnchored = false; }

    // Whether the needle is held to the path: a looping position pattern that carries the needle
    // on from pass to pass, where each error would stay for the next pass. From its note on, so
    // the first pass plays as the later ones; the path is what the deck plays, so the hold only
    // takes back what the chunks and the rounding add.
    bool holdsNeedleToPath() const noexcept;

private:
    PatternBlock advancePlaying (int frames, double sampleRate, double beatsPerSecond, double scale, double loopSeconds,
                                 const PlatterPoles& poles) noexcept;
    void followPath (const PatternBlock& block, double p0, int frames, double sampleRate, double beatsPerSecond,
                     double scale, double loopSeconds, const PlatterPoles& poles) noexcept;
    bool followsPath() const noexcept;
    int framesWithinPassFrom (double from, int frames, double beatsPerSecond, double sampleRate) const noexcept;
    PatternBlock advanceBackspin (int frames, double dt, double sampleRate, double scale) noexcept;
    void finish() noexcept;

    PatternPlatter pathPlatter;   // the platter as the path has it
    double passStartPath = 0.0;   // pathTravel where the pass that plays began
    bool passAnchored = false;    // that pass was followed from its start
    bool passAtTop = false;       // and the grid held one of its speeds to the top speed
    // What the pass that plays is followed over: a change of any of it within the pass leaves
    // the platter a change to catch up with (or, for the loop, a rise of no one loop).
    struct PassConditions
    {
        double loopSeconds = -1.0;  // negative: not yet known
        double beatsPerSecond = 0.0, rate = 0.0;
        PlatterPoles poles;

        bool holdOn (const PassConditions& now) const noexcept;
    };
    PassConditions passConditions;
};

// The backspin's release length in frames for a release time in milliseconds; a release that is
// negative or not a number spins back at once.
int backspinFramesFor (float releaseMs, double sampleRate) noexcept;

// What to add to a position pattern's speed to bring a needle `aheadSeconds` of material ahead of
// its path back onto it: the error shrinks by e in `pathPullSeconds`, and the pull never passes
// `largestPathPull` (the deck's rateFactor turns speed into material per second).
inline constexpr double pathPullSeconds = 0.02;
inline constexpr float largestPathPull = 0.25f;
float pathPullSpeed (double aheadSeconds, double rateFactor) noexcept;

// The crossfader's lag while a pattern plays, in milliseconds: a tenth of the SMOOTH time
// (`seqMomentum`), 0.3 .. 3 ms. The deck smooths the fader with it; the sequencer's preview of
// the fader lane shows the same.
float patternFaderLagMs (float smoothMs) noexcept;

// How long the platter takes to follow a playing pattern's speeds, in milliseconds: a position
// pattern's motion is its slope, so smoothing it more than 1.5 ms would lag the needle behind the
// curve; a speed pattern takes the SMOOTH time itself. While the platter spins up (its motor was
// off), a position pattern is followed at once and a speed pattern over the Spin-up time.
float patternInertiaMs (bool positionPattern, float smoothMs) noexcept;
float patternSpinUpMs (bool positionPattern, float spinUpMs) noexcept;

#pragma once

#include "engine/BoundaryMode.h"

#include <atomic>
#include <cstdint>
#include <vector>

// A live take records what the hands do with the platter and the crossfader for the length of a
// pattern, so that it can be fitted into a pattern afterwards. The audio thread records into a
// buffer allocated once; the message thread arms, stops and collects.

enum class TakeState : int
{
    idle = 0,
    armed = 1,      // waiting for a note-on, a touch of the disc or a held cut key
    recording = 2,
    finished = 3    // a take is ready for the message thread
};

// Posted by the message thread, taken by the block by exchanging the slot with `none`.
enum class TakeCommand : int
{
    none = 0,
    arm = 1,
    stop = 2,
    cancel = 3
};

struct TakeStatus
{
    TakeState state = TakeState::idle;
    std::uint32_t take = 0;  // number of the latest take started (0: none yet)
};

static_assert (std::atomic<TakeStatus>::is_always_lock_free, "the status is read and claimed without a lock");

// One point of a take: three floats, in this order.
struct TakePoint
{
    float beat = 0.0f;      // beats since the take began
    float position = 0.0f;  // needle in loop lengths from the loop start, unwrapped across wraps
    float fader = 1.0f;     // crossfader 0 .. 1
};

static_assert (sizeof (TakePoint) == 3 * sizeof (float), "TakePoint is three floats");

// A point as the capture stores it: the audio thread may overwrite a dropped take's points while
// a late reader still copies them (see LiveTake.cpp), so each value is an atomic. Stores are
// release, loads acquire.
struct SharedTakePoint
{
    std::atomic<float> beat { 0.0f };
    std::atomic<float> position { 0.0f };
    std::atomic<float> fader { 1.0f };

    void store (float beatValue, float positionValue, float faderValue) noexcept
    {
        beat.store (beatValue, std::memory_order_release);
        position.store (positionValue, std::memory_order_release);
        fader.store (faderValue, std::memory_order_release);
    }

    TakePoint load() const noexcept
    {
        return { beat.load (std::memory_order_acquire), position.load (std::memory_order_acquire),
                 fader.load (std::memory_order_acquire) };
    }
};

static_assert (std::atomic<float>::is_always_lock_free, "points are written on the audio thread");

// What the message thread copies out of a finished take.
struct LiveTakeSnapshot
{
    std::vector<TakePoint> points;  // the take's points, points.size() == the published count
    float lengthBeats = 4.0f;
    double regionSeconds = 1.0;
    bool endedEarly = false;
    int jumpCount = 0;
    double secondsPerBeat = 0.5;  // the take's mean beat, in seconds of its time
};

// Where a take records the needle, as a fraction of the loop region, from where it stands in loop
// lengths from the loop start: inside the region, there; outside it (a load or a moved loop can
// leave it there), where the region's edges bring it as it moves out further: round in Loop,
// reflected in Bounce, held at the edge in Stop. So a needle that starts outside and moves out is
// no jump, and one that moves in plays on from where a pattern, which plays only inside, can
// follow it. Not a number stays not a number.
float takeNeedleOf (double fromLoopStart, BoundaryMode edges) noexcept;

class LiveTakeCapture
{
public:
    static constexpr int maxPoints = 32768;
    static constexpr float minBeats = 0.25f;
    static constexpr float maxBeats = 64.0f;

    // Allocates the point storage; nothing allocates after this.
    LiveTakeCapture();

    //==============================================================================
    // Message thread.

    // Asks for a take of `beats` beats (at least 0.25; a length that is not finite asks for 4).
    void requestArm (float beats) noexcept;
    void post (TakeCommand c) noexcept;

    // True once per refused arming: a pattern was playing when the arm command arrived.
    bool takeArmRejected() noexcept;

    TakeState getState() const noexcept;
    float getProgress() const noexcept;

    // Copies a finished take out, then hands the capture back (finished -> idle) with a
    // compare-exchange. False (and `out` of no use) when no finished take was there, or when
    // the take was dropped or replaced while it was being copied: a copy is never a mix of two
    // takes. Allocates (the copy's points).
    bool collectFinishedTake (LiveTakeSnapshot& out);

    //==============================================================================
    // Audio thread (and prepare, which never runs concurrently with the audio thread).

    // Sets the point spacing for a sample rate and drops any take in progress.
    void prepare (double sampleRate) noexcept;

    // Takes the posted command by exchange and applies it. patternPlaying: the pattern player is
    // not idle, in which case an arm is refused (armRejected).
    void applyCommand (bool patternPlaying) noexcept;

    // A start event (note-on, touch, held cut key): while armed, the next step starts the take.
    void requestStart() noexcept;

    bool isArmedOrRecording() const noexcept;
    bool isRecording() const noexcept;

    // One chunk of the audio thread. frames: the chunk's length; beatsPerSecond: tempo in
    // effect / 60; regionSeconds: the loop region's length in seconds of material; maxSpeed: the
    // fastest the needle can travel in seconds of material per second; position: needle after
    // the chunk, as a fraction of the loop region; fader: the crossfader at the chunk's end.
    // Constant time; no allocation, no lock.
    void recordTakeBlock (int frames, double beatsPerSecond, double sampleRate, double regionSeconds,
                          double maxSpeed, float position, float fader) noexcept;

    //==============================================================================
    // Point storage: maxPoints entries, never resized. Written by the audio thread only while
    // recording, read by the message thread while finished; both sides go through atomic
    // accesses (see LiveTake.cpp) because a take dropped by an arm can be overwritten while a
    // late reader still copies it. collectFinishedTake detects that and discards the copy.
    std::vector<SharedTakePoint> points;

    // The state, stamped with the number of the take it belongs to. Release store by the audio
    // thread after the points and the fields below; acquire load by the message thread, so a
    // reader that sees `finished` sees the whole take. The stamp makes the message thread's
    // compare-exchange (finished -> idle) fail when the take it copied was dropped and a later
    // take finished meanwhile: the state alone would read `finished` again.
    std::atomic<TakeStatus> status { TakeStatus {} };

    // Release store by the message thread after requestedBeats; acquire exchange by the block.
    std::atomic<int> command { (int) TakeCommand::none };

    // Published for the message thread. The take's own fields are stored with release order and
    // copied with acquire order, like the points (see LiveTake.cpp); `progress` is display-only
    // and relaxed.
    std::atomic<int> publishedCount { 0 };
    std::atomic<float> progress { 0.0f };
    std::atomic<float> requestedBeats { 4.0f };   // written by the message thread before `arm`
    std::atomic<float> lengthBeats { 4.0f };
    std::atomic<double> regionSeconds { 1.0 };
    std::atomic<bool> endedEarly { false };
    std::atomic<bool> armRejected { false };       // set by the audio thread, taken by the UI
    std::atomic<int> jumpCount { 0 };
    std::atomic<double> secondsPerBeat { 0.5 };    // elapsed seconds over elapsed beats

    // Audio-thread state.
    int framesPerPoint = 192;
    // Frames between regular points in the take in progress: framesPerPoint, or further apart
    // where the take, at the tempo it starts at, would fill more than three quarters of the
    // storage at that spacing (64 beats at 20 BPM are 192 s; the storage holds 131 s of points
    // 4 ms apart). The rest is room for the crossfader's points and a tempo that slows.
    int takeFramesPerPoint = 192;
    int framesSincePoint = 0;
    int pointCount = 0;
    double elapsedBeats = 0.0;
    double elapsedSeconds = 0.0;
    double targetBeats = 4.0;
    double position = 0.0;
    double lastRawPosition = 0.0;
    float lastFader = 1.0f;
    bool startRequested = false;

    // max(32, sample rate / 250 truncated): a regular point every 4 ms.
    static int framesPerPointFor (double sampleRate) noexcept;

private:
    void startTake (double beatsPerSecond, double sampleRate, double regionSecondsArg, float positionArg,
                    float faderArg) noexcept;
    void recordStep (int frames, double beatsPerSecond, double sampleRate, double regionSecondsArg,
                     double maxSpeed, float positionArg, float faderArg) noexcept;
    void setState (TakeState s) noexcept;
    TakeState stateOnAudioThread() const noexcept;

    std::uint32_t currentTake = 0;  // counts take starts; stamps the status
};

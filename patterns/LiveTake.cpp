#include "patterns/LiveTake.h"

#include "engine/PlatterSpeed.h"
#include "patterns/NeedlePath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // The point buffer is shared without a lock: the audio thread writes a take's points while
    // recording, the message thread copies them while the take is finished. An arm that arrives
    // before the copy is done drops the take, and the next take may then overwrite points the
    // copy has not reached yet; collectFinishedTake then discards its copy. Everything a take
    // writes is stored with release order and copied with acquire order (SharedTakePoint), so
    // that a copy that read anything of a later take also sees the arm that came before it. On
    // x86 these are plain loads and stores.

    // A region length the jump limit can divide by: at least 1 ms, 1 s when unknown.
    inline double usableRegionSeconds (double seconds) noexcept
    {
        return std::isfinite (seconds) ? std::max (seconds, 0.001) : 1.0;
    }
}

float takeNeedleOf (double fromLoopStart, BoundaryMode edges) noexcept
{
    if (! std::isfinite (fromLoopStart))
        return std::numeric_limits<float>::quiet_NaN();

    if (fromLoopStart >= 0.0 && fromLoopStart <= 1.0)
        return (float) fromLoopStart;

    switch (edges)
    {
        case BoundaryMode::loop:   return (float) foldIntoLoopPrecisely (fromLoopStart, LoopEdge::wrap);
        case BoundaryMode::bounce: return (float) foldIntoLoopPrecisely (fromLoopStart, LoopEdge::bounce);
        case BoundaryMode::stop:
        default:                   return fromLoopStart < 0.0 ? 0.0f : 1.0f;
    }
}

LiveTakeCapture::LiveTakeCapture()
    : points ((size_t) maxPoints)
{
}

int LiveTakeCapture::framesPerPointFor (double sampleRate) noexcept
{
    const double frames = sampleRate / 250.0;
    if (! (frames > 32.0))  // also NaN and negative rates
        return 32;
    return (int) std::min (frames, 1.0e6);
}

//==============================================================================
void LiveTakeCapture::requestArm (float beats) noexcept
{
    const float length = std::isfinite (beats) ? std::max (beats, minBeats) : 4.0f;
    // Relaxed: published by the release store of the command below.
    requestedBeats.store (length, std::memory_order_relaxed);
    post (TakeCommand::arm);
}

void LiveTakeCapture::post (TakeCommand c) noexcept
{
    // Release: the block that takes an arm must see the requested length stored before it.
    command.store ((int) c, std::memory_order_release);
}

bool LiveTakeCapture::takeArmRejected() noexcept
{
    // Relaxed: the flag carries no data; the exchange makes each refusal reported once.
    return armRejected.exchange (false, std::memory_order_relaxed);
}

TakeState LiveTakeCapture::getState() const noexcept
{
    return status.load (std::memory_order_acquire).state;
}

float LiveTakeCapture::getProgress() const noexcept
{
    return progress.load (std::memory_order_relaxed);
}

bool LiveTakeCapture::collectFinishedTake (LiveTakeSnapshot& out)
{
    const auto seen = status.load (std::memory_order_acquire);
    if (seen.state != TakeState::finished)
        return false;

    // Acquire: see the note on the point buffer above.
    const int count = std::clamp (publishedCount.load (std::memory_order_acquire), 0, maxPoints);
    out.lengthBeats = lengthBeats.load (std::memory_order_acquire);
    out.regionSeconds = regionSeconds.load (std::memory_order_acquire);
    out.endedEarly = endedEarly.load (std::memory_order_acquire);
    out.jumpCount = jumpCount.load (std::memory_order_acquire);
    out.secondsPerBeat = secondsPerBeat.load (std::memory_order_acquire);
    out.points.resize ((size_t) count);
    for (int i = 0; i < count; ++i)
        out.points[(size_t) i] = points[(size_t) i].load();

    // Hand the take back. The exchange succeeds only if the status never left this take's
    // `finished` (it cannot come back to it: leaving it takes an arm, and the next take has
    // another stamp). Then the audio thread wrote nothing during the copy, and the acquire loads
    // above make sure no later write was seen either: had the copy read a write of a later
    // take, the arm stored before it would be visible to the exchange, which would fail. A
    // command applied at the same moment thus wins: the copy is discarded, exactly as if the
    // take had been dropped before it was collected.
    auto expected = seen;
    return status.compare_exchange_strong (expected, TakeStatus { TakeState::idle, seen.take },
                                           std::memory_order_acq_rel, std::memory_order_relaxed);
}

//==============================================================================
void LiveTakeCapture::setState (TakeState s) noexcept
{
    // Release: a reader that sees `finished` must see the points and fields written before.
    status.store (TakeStatus { s, currentTake }, std::memory_order_release);
}

TakeState LiveTakeCapture::stateOnAudioThread() const noexcept
{
    // Relaxed: the audio thread writes every state but one; the message thread's only change
    // (finished -> idle) hands nothing to the audio thread.
    return status.load (std::memory_order_relaxed).state;
}

void LiveTakeCapture::prepare (double sampleRate) noexcept
{
    framesPerPoint = framesPerPointFor (sampleRate);
    startRequested = false;
    setState (TakeState::idle);
    command.store ((int) TakeCommand::none, std::memory_order_relaxed);
}

void LiveTakeCapture::applyCommand (bool patternPlaying) noexcept
{
    // Acquire: pairs with the release in post(), for requestedBeats.
    const auto c = (TakeCommand) command.exchange ((int) TakeCommand::none, std::memory_order_acquire);
    const auto s = stateOnAudioThread();

    switch (c)
    {
        case TakeCommand::arm:
            if (s == TakeState::recording)
                break;
            if (patternPlaying)
            {
                armRejected.store (true, std::memory_order_relaxed);
                break;
            }
            // From idle, armed or finished: a finished take nobody collected is dropped.
            startRequested = false;
            progress.store (0.0f, std::memory_order_relaxed);
            setState (TakeState::armed);
            break;

        case TakeCommand::stop:
            if (s == TakeState::recording)
            {
                endedEarly.store (true, std::memory_order_release);
                setState (TakeState::finished);
            }
            else if (s == TakeState::armed)
            {
                setState (TakeState::idle);
            }
            break;

        case TakeCommand::cancel:
            if (s == TakeState::armed || s == TakeState::recording)
                setState (TakeState::idle);
            break;

        case TakeCommand::none:
        default:
            break;
    }
}

void LiveTakeCapture::requestStart() noexcept
{
    if (stateOnAudioThread() == TakeState::armed)
        startRequested = true;
}

bool LiveTakeCapture::isArmedOrRecording() const noexcept
{
    const auto s = stateOnAudioThread();
    return s == TakeState::armed || s == TakeState::recording;
}

bool LiveTakeCapture::isRecording() const noexcept
{
    return stateOnAudioThread() == TakeState::recording;
}

//==============================================================================
void LiveTakeCapture::recordTakeBlock (int frames, double beatsPerSecond, double sampleRate, double regionSecondsArg,
                                       double maxSpeed, float positionArg, float faderArg) noexcept
{
    switch (stateOnAudioThread())
    {
        case TakeState::armed:
            if (startRequested)
                startTake (beatsPerSecond, sampleRate, regionSecondsArg, positionArg, faderArg);
            break;

        case TakeState::recording:
            if (sampleRate > 0.0 && std::isfinite (sampleRate))
                recordStep (frames, beatsPerSecond, sampleRate, regionSecondsArg, maxSpeed, positionArg, faderArg);
            break;

        case TakeState::idle:
        case TakeState::finished:
        default:
            break;
    }
}

void LiveTakeCapture::startTake (double beatsPerSecond, double sampleRate, double regionSecondsArg, float positionArg,
                                  float faderArg) noexcept
{
    startRequested = false;

    ++currentTake;  // the stamp of this take's states

    // Relaxed: ordered by the acquire exchange of the arm command that armed this take.
    float requested = requestedBeats.load (std::memory_order_relaxed);
    if (! std::isfinite (requested))
        requested = 4.0f;
    const float length = std::clamp (requested, minBeats, maxBeats);
    lengthBeats.store (length, std::memory_order_release);
    targetBeats = length;
    regionSeconds.store (usableRegionSeconds (regionSecondsArg), std::memory_order_release);

    // The take's frames at the tempo it starts at, over three quarters of the storage.
    takeFramesPerPoint = framesPerPoint;
    const double takeFrames = length / beatsPerSecond * sampleRate;
    if (std::isfinite (takeFrames) && takeFrames > 0.0)
        takeFramesPerPoint = (int) std::clamp (std::ceil (takeFrames / (0.75 * maxPoints)), (double) framesPerPoint, 1.0e9);

    const float fader = std::isfinite (faderArg) ? faderArg : 1.0f;
    const float start = std::isfinite (positionArg) ? positionArg : 0.0f;

    endedEarly.store (false, std::memory_order_release);
    jumpCount.store (0, std::memory_order_release);
    elapsedBeats = 0.0;
    elapsedSeconds = 0.0;
    framesSincePoint = 0;
    lastFader = fader;
    position = lastRawPosition = start;

    points[0].store (0.0f, start, fader);
    pointCount = 1;
    publishedCount.store (1, std::memory_order_release);

    // The start counts no time; elapsed time counts from the next step.
    setState (TakeState::recording);
}

void LiveTakeCapture::recordStep (int frames, double beatsPerSecond, double sampleRate, double regionSecondsArg,
                                  double maxSpeed, float positionArg, float faderArg) noexcept
{
    frames = std::max (frames, 0);
    const double dt = frames / sampleRate;
    const double bps = std::isfinite (beatsPerSecond) ? std::max (beatsPerSecond, 0.0) : 0.0;
    elapsedBeats += bps * dt;
    elapsedSeconds += dt;
    // The fit measures the take's time by it: a host tempo may change within the take.
    if (elapsedBeats > 0.0)
        secondsPerBeat.store (elapsedSeconds / elapsedBeats, std::memory_order_release);

    // Half again the farthest the needle can travel in this chunk, in loop lengths, plus 0.002.
    const double speed = std::isfinite (maxSpeed) ? maxSpeed : maxPlatterSpeed;
    const double limit = speed * 1.5 * dt / usableRegionSeconds (regionSecondsArg) + 0.002;

    double delta = 0.0;
    if (std::isfinite (positionArg))
    {
        // The shortest way round: the change as read, or across the loop start backward (the
        // needle came back near the end) or across the loop end forward. Where the limit is wider
        // than half a loop (a loop a few milliseconds long) every reading is within it, and only
        // the shortest is the needle's own.
        const double read = (double) positionArg - lastRawPosition;
        delta = read;
        for (const double wrapped : { read - 1.0, read + 1.0 })
            if (std::abs (wrapped) < std::abs (delta))
                delta = wrapped;

        if (std::abs (delta) > limit)
        {
            delta = 0.0;   // a cue, a click on the waveform, a changed loop
            jumpCount.fetch_add (1, std::memory_order_release);
        }
        lastRawPosition = positionArg;
    }

    framesSincePoint += frames;
    position += delta;

    const float fader = std::isfinite (faderArg) ? faderArg : lastFader;
    const bool crossedHalf = (fader > 0.5f) != (lastFader > 0.5f);
    const bool reachedEnd = elapsedBeats >= targetBeats;

    if (framesSincePoint >= takeFramesPerPoint || crossedHalf || reachedEnd)
    {
        framesSincePoint = 0;
        if (pointCount >= maxPoints)
        {
            endedEarly.store (true, std::memory_order_release);
            setState (TakeState::finished);
            return;
        }
        points[(size_t) pointCount].store ((float) std::min (elapsedBeats, targetBeats), (float) position, fader);
        ++pointCount;
        publishedCount.store (pointCount, std::memory_order_release);
    }

    lastFader = fader;
    progress.store ((float) std::min (elapsedBeats / targetBeats, 1.0), std::memory_order_relaxed);

    if (reachedEnd)
    {
        endedEarly.store (false, std::memory_order_release);
        progress.store (1.0f, std::memory_order_relaxed);
        setState (TakeState::finished);
    }
}

/*
 * Builds the per-chunk DeckSettings for direct play from three inputs: the block's start and end
 * values, the MIDI overrides, and controls read again for each chunk. Speed, hand speed and
 * crossfader are each evaluated at the chunk's two fractions of the block. The FaderLagWindows
 * state carries across calls, so the fader lag can stay short after a cut change and long after a
 * CUT OPENS change.
 */
#include "engine/ChunkControls.h"

#include "engine/PlatterSpeed.h"

namespace
{
// For example, ramping from 1 to 2 at t = 0.25 gives 1.25.
float lerp (float from, float to, float t) { return from + (to - from) * t; }
}

float crossfaderAt (const BlockControls& block, const MidiControls& midi, float t, bool cutActive, bool cutOpens)
{
    const float value = midi.midiCrossfaderActive ? midi.midiCrossfader
                                                  : lerp (block.rampFromCrossfader, block.crossNow, t);
    // Without CUT OPENS a held cut closes the fader; with it the fader is open only while held.
    const bool open = cutOpens ? cutActive : ! cutActive;
    return open ? value : 0.0f;
}

void deriveChunkSettings (DeckSettings& s, const BlockControls& block, const MidiControls& midi,
                          const ChunkReadings& now, ChunkSpan span, float handStart, int heldNoteCount,
                          bool gateOpen, FaderLagWindows& w)
{
    // Motor speed: the knob's ramp, or the MIDI speed, scaled by the pitch bend.
    auto motorAt = [&] (float t) { return midi.midiSpeedActive ? midi.midiSpeed : lerp (block.rampFromSpeed, block.speedNow, t); };
    s.speedStart = clampPlatterSpeed (motorAt (span.t0) * midi.pitchBendRatio);
    s.speedEnd = clampPlatterSpeed (motorAt (span.t1) * midi.pitchBendRatio);

    // Hand: a held platter follows the window's hand speed from where the last chunk ended.
    if (now.touchParam)
    {
        // The previous chunk's end hand speed becomes this chunk's start, so consecutive held
        // chunks join without a step.
        s.handSpeedStart = clampPlatterSpeed (handStart);
        s.handSpeedEnd = clampPlatterSpeed (now.handSpeed);
    }
    else
    {
        s.handSpeedStart = clampPlatterSpeed (lerp (block.rampFromHandSpeed, block.handNow, span.t0));
        s.handSpeedEnd = clampPlatterSpeed (lerp (block.rampFromHandSpeed, block.handNow, span.t1));
    }
    s.handTouch = now.touchParam;
    s.handSmoothingMs = now.handSmoothing;

    s.faderStart = crossfaderAt (block, midi, span.t0, now.cutActive, now.cutOpens);
    s.faderEnd = crossfaderAt (block, midi, span.t1, now.cutActive, now.cutOpens);

    s.reverse = midi.midiReverseActive ? midi.midiReverse : block.revNow;
    s.motorOn = block.motorOnParam && ! (now.touchParam || midi.midiTouch);
    // While MIDI drives speed or pitch bend, inertia drops to 1.5 ms, so the platter follows the
    // MIDI value almost at once.
    s.inertiaMs = (midi.midiSpeedActive || midi.pitchBendActive) ? 1.5f : block.inertia;
    s.brakeMs = midi.midiTouch ? 1.5f : block.brake;  // a CC4 touch stops the platter at once
    // With KEY = FADER on, the fader stays shut until at least one note is held.
    s.faderOpen = ! (block.keyFaderOn && heldNoteCount == 0);

    float lag = block.faderLag;
    if (midi.midiCrossfaderActive)
        lag = std::min (1.5f, lag);
    if (now.cutActive != w.prevCutActive)
    {
        // Each cut change restarts the crisp window: at 44100 Hz that is 220 frames.
        w.cutEdgeFrames = FaderLagWindows::cutEdgeLength (block.sr);
        w.prevCutActive = now.cutActive;
    }
    if (now.cutOpens != w.prevMouseCutOpen)
    {
        // The max keeps a longer settle that is already running; the cut window is cancelled.
        w.faderSettleFrames = std::max (w.faderSettleFrames, FaderLagWindows::settleLength (block.sr));
        w.cutEdgeFrames = 0;
        w.prevMouseCutOpen = now.cutOpens;
    }
    if (w.cutEdgeFrames > 0)
        lag = std::min (0.15f, lag);
    // This comes after the cut cap, so when both windows run, the 10 ms floor wins.
    if (w.faderSettleFrames > 0)
        lag = std::max (10.0f, lag);
    s.faderLagMs = lag;
    // The countdown happens after the lag is chosen, so a window opened in this chunk covers this
    // chunk too.
    w.faderSettleFrames = std::max (0, w.faderSettleFrames - span.n);
    w.cutEdgeFrames = std::max (0, w.cutEdgeFrames - span.n);

    s.gateOpen = gateOpen;
}

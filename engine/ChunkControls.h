#pragma once

#include "engine/Deck.h"
#include "engine/HostSync.h"

// The control record of each chunk of at most 32 samples: the parameter ramps from the previous
// block's values to this block's, the MIDI overrides, the cut controls and the fader-lag windows.

constexpr int maxChunkFrames = 32;

// Values read once at the block start and shared by every chunk of the block.
struct BlockControls
{
    int numSamples = 0;                             // N
    float speedNow = 1.0f, crossNow = 1.0f, handNow = 0.0f;
    bool revNow = false;
    bool keyFaderOn = false;
    bool trig = false;
    bool retriggerMode = true;                      // trigger mode "Retrigger"
    bool retrigger = true;                          // one-pass play: Retrigger without KEY = FADER
    bool touch = false;                             // mouse touch or MIDI CC4 touch
    HostPosition host;
    bool syncActive = false;
    float bpmF = 130.0f;                            // the plug-in's tempo, at least 1
    double sr = 44100.0;
    bool motorOnParam = true;
    float inertia = 5.0f, brake = 600.0f, faderLag = 2.0f;
    float rampFromSpeed = 1.0f, rampFromCrossfader = 1.0f, rampFromHandSpeed = 0.0f;  // previous block's ends
    DeckSettings settings;                          // the block's record, refined per chunk
    float rateRamp = 0.0f;                          // how far the rate factor moves across the block
};

// The MIDI controls as the chunk sees them.
struct MidiControls
{
    float midiSpeed = 1.0f, midiCrossfader = 1.0f, pitchBendRatio = 1.0f;
    bool midiSpeedActive = false, pitchBendActive = false, midiCrossfaderActive = false;
    bool midiReverseActive = false, midiReverse = false, midiTouch = false;
};

// Controls read again for every chunk.
struct ChunkReadings
{
    bool touchParam = false;      // mouse touch
    bool cutActive = false;       // mouse cut, a cut key or the MIDI cut held
    bool cutOpens = false;        // CUT OPENS
    float handSpeed = 0.0f;       // hand speed read now
    float handSmoothing = 8.0f;   // hand smoothing read now
};

// Where the chunk lies in the block: n frames from fraction t0 to t1.
struct ChunkSpan
{
    int n = 0;
    float t0 = 0.0f, t1 = 0.0f;

    static ChunkSpan of (int chunkStart, int n, int blockLength)
    {
        return { n, (float) chunkStart / (float) blockLength, (float) (chunkStart + n) / (float) blockLength };
    }
};

// Crisp fader edges after a cut changes, slow ones after KEY = FADER or CUT OPENS changed.
// Carried from chunk to chunk and block to block; prepare clears it.
struct FaderLagWindows
{
    int cutEdgeFrames = 0;       // frames left with a lag of at most 0.15 ms
    int faderSettleFrames = 0;   // frames left with a lag of at least 10 ms
    bool prevCutActive = false;
    bool prevMouseCutOpen = false;

    static int cutEdgeLength (double sr) { return (int) (sr * 0.005); }
    static int settleLength (double sr) { return (int) (sr * 0.01); }
};

// The crossfader for direct play at block fraction t, closed or opened by the cut.
float crossfaderAt (const BlockControls& block, const MidiControls& midi, float t, bool cutActive, bool cutOpens);

// Fills the per-chunk fields of `settings` for direct play (the block-wide fields stay) and
// advances the fader-lag windows by the chunk's length. handStart is the hand speed the previous
// chunk ended at; gateOpen says whether the deck may sound.
void deriveChunkSettings (DeckSettings& settings, const BlockControls& block, const MidiControls& midi,
                          const ChunkReadings& now, ChunkSpan span, float handStart, int heldNoteCount,
                          bool gateOpen, FaderLagWindows& windows);

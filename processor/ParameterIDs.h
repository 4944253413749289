/*
 * Holds every parameter's ID string as a compile-time constant, so the layout, the audio path and
 * the views all refer to the same key. The two cue arrays let code reach the seven cue positions
 * and their three on-switches by index instead of by name. all[] lists every ID in the order the
 * layout adds them, and the count check stops the build if all[] gains or loses an entry without
 * the number being updated.
 */
#pragma once

// Parameter IDs: the vocabulary between the views, the engine, the host and saved projects.
// Changing one breaks every saved project that uses it.
namespace ParamIDs
{
    // Each constant is the key that saved state and the host refer to. The display names set in
    // ParameterLayout.cpp may differ from it: the cue IDs ending in 3 are shown as C6 to B6 there,
    // and only this string has to stay fixed.
    inline constexpr const char* speed            = "speed";
    inline constexpr const char* handSpeed        = "handSpeed";
    inline constexpr const char* mouseTouch       = "mouseTouch";
    inline constexpr const char* reverse          = "reverse";
    inline constexpr const char* crossfader       = "crossfader";
    inline constexpr const char* faderCurve       = "faderCurve";
    inline constexpr const char* faderLag         = "faderLag";
    inline constexpr const char* keyFader         = "keyFader";
    inline constexpr const char* sampleGain       = "sampleGain";
    inline constexpr const char* boundaryMode     = "boundaryMode";
    inline constexpr const char* inertia          = "inertia";
    inline constexpr const char* play             = "play";
    inline constexpr const char* trigger          = "trigger";
    inline constexpr const char* loopStart        = "loopStart";
    inline constexpr const char* loopEnd          = "loopEnd";
    inline constexpr const char* cueC3            = "cueC3";
    inline constexpr const char* cueD3            = "cueD3";
    inline constexpr const char* cueE3            = "cueE3";
    inline constexpr const char* cueF3            = "cueF3";
    inline constexpr const char* cueG3            = "cueG3";
    inline constexpr const char* cueA3            = "cueA3";
    inline constexpr const char* cueB3            = "cueB3";
    // Only the last three cues, G to B, have an on-switch, so cueEnabled[i] belongs to cues[i +
    // 4]; the MIDI note handler reads these three as its optional flags.
    inline constexpr const char* cueG3On          = "cueG3On";
    inline constexpr const char* cueA3On          = "cueA3On";
    inline constexpr const char* cueB3On          = "cueB3On";
    inline constexpr const char* motor            = "motor";
    inline constexpr const char* spinUp           = "spinUp";
    inline constexpr const char* brake            = "brake";
    inline constexpr const char* bpm              = "bpm";
    inline constexpr const char* triggerMode      = "triggerMode";
    inline constexpr const char* gridDiv          = "gridDiv";
    inline constexpr const char* snap             = "snap";
    inline constexpr const char* bpmSync          = "bpmSync";
    inline constexpr const char* dragMode         = "dragMode";
    inline constexpr const char* mouseInvert      = "mouseInvert";
    inline constexpr const char* mouseSensitivity = "mouseSensitivity";
    inline constexpr const char* handSmoothing    = "handSmoothing";
    inline constexpr const char* mouseCut         = "mouseCut";
    inline constexpr const char* mouseCutOpen     = "mouseCutOpen";
    inline constexpr const char* cutKeyCode       = "cutKeyCode";
    inline constexpr const char* cutKey2Code      = "cutKey2Code";
    inline constexpr const char* cutKey3Code      = "cutKey3Code";
    // Its values follow the MIDI handler's binding encoding: 1 to 128 is a note number plus 1, and
    // 129 to 256 is a controller number plus 129.
    inline constexpr const char* cutMidiBinding   = "cutMidiBinding";
    inline constexpr const char* recordLength     = "recordLength";
    inline constexpr const char* recordStart      = "recordStart";
    inline constexpr const char* recordTrim       = "recordTrim";
    inline constexpr const char* recordNormalize  = "recordNormalize";
    inline constexpr const char* seqEnabled       = "seqEnabled";
    inline constexpr const char* seqMomentum      = "seqMomentum";
    inline constexpr const char* seqSpread        = "seqSpread";
    inline constexpr const char* seqRelease       = "seqRelease";

    // Ordered C to B, so a cue can be picked by its index.
    inline constexpr const char* cues[7]       = { cueC3, cueD3, cueE3, cueF3, cueG3, cueA3, cueB3 };
    inline constexpr const char* cueEnabled[3] = { cueG3On, cueA3On, cueB3On };

    // All 51, in registration order.
    inline constexpr const char* all[] = {
        speed, handSpeed, mouseTouch, reverse, crossfader, faderCurve, faderLag, keyFader,
        sampleGain, boundaryMode, inertia, play, trigger, loopStart, loopEnd,
        cueC3, cueD3, cueE3, cueF3, cueG3, cueA3, cueB3, cueG3On, cueA3On, cueB3On,
        motor, spinUp, brake, bpm, triggerMode, gridDiv, snap, bpmSync, dragMode, mouseInvert,
        mouseSensitivity, handSmoothing, mouseCut, mouseCutOpen, cutKeyCode, cutKey2Code,
        cutKey3Code, cutMidiBinding, recordLength, recordStart, recordTrim, recordNormalize,
        seqEnabled, seqMomentum, seqSpread, seqRelease
    };
    // Dividing the array's size by one element's size gives its length at compile time. The assert
    // checks only all[], so an ID declared above but left out of all[] is not caught.
    inline constexpr int count = (int) (sizeof (all) / sizeof (all[0]));
    static_assert (count == 51);
}

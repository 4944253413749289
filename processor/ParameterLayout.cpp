/*
 * Builds the value tree's parameter layout. Four small helpers wrap JUCE's float, bool, choice and
 * int parameter types, each with a juce::ParameterID that carries a version number.
 * createParameterLayout then adds all 51 parameters in the same order as ParamIDs::all. Ranges,
 * defaults and units are set here, and the audio path reads the results through the tree's
 * atomics. Several of its fallbacks (seqMomentum 12, seqSpread 10, seqRelease 0) repeat the
 * defaults below, so a changed default needs changing there as well.
 */
#include "engine/PlatterSpeed.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/SpeedRange.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using Range = juce::NormalisableRange<float>;

// The version goes into the ParameterID and defaults to 1, so only rows given a higher number in
// the table carry one, such as speed at 3 and crossfader at 2.
void addFloat (Layout& layout, const char* id, const char* name, Range range, float def,
               const char* label = "", int version = 1)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, version }, name, range, def,
        juce::AudioParameterFloatAttributes().withLabel (label)));
}

void addBool (Layout& layout, const char* id, const char* name, bool def, int version = 1)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, version }, name, def));
}

// The default is an index into choices, not a value: faderCurve's 2 picks "Korvane" and gridDiv's
// 1 picks "1/8".
void addChoice (Layout& layout, const char* id, const char* name, juce::StringArray choices,
                int def, int version = 1)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, version }, name,
                                                              choices, def));
}

// Takes no version argument, so every int parameter is registered at version 1.
void addInt (Layout& layout, const char* id, const char* name, int min, int max, int def)
{
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, name, min, max, def));
}
}

juce::AudioProcessorValueTreeState::ParameterLayout KorvaneAudioProcessor::createParameterLayout()
{
    namespace P = ParamIDs;
    Layout layout;
    // The full 0 to 1 span in steps of 0.0001 with a skew of 1, which is linear. The crossfader,
    // needle, loop edges and all seven cues share it.
    const Range fraction (0.0f, 1.0f, 0.0001f, 1.0f);
    constexpr auto topSpeed = (float) maxPlatterSpeed;
    // Spans minus to plus the top platter speed. The mapping to and from 0..1 and the snapping are
    // left to the speedRange functions instead of a step and skew, so how a normalised value maps
    // to speed is whatever those functions define. handSpeedRange below has the same span but is
    // linear in steps of 0.001.
    const Range speedMapping (-topSpeed, topSpeed, speedRange::convertFrom0To1, speedRange::convertTo0To1,
                              speedRange::snapToLegalValue);
    const Range handSpeedRange (-topSpeed, topSpeed, 0.001f, 1.0f);

    //       id                   name                       range / kind                         default  label      version
    addFloat  (layout, P::speed,            "Playback Speed",         speedMapping,                          1.0f,    "",        3);
    addFloat  (layout, P::handSpeed,        "Hand Speed",             handSpeedRange,                        0.0f);
    addBool   (layout, P::mouseTouch,       "Mouse Touch",            false);
    addBool   (layout, P::reverse,          "Reverse",                false);
    addFloat  (layout, P::crossfader,       "Crossfader",             fraction,                              1.0f,    "",        2);
    addChoice (layout, P::faderCurve,       "Fader Curve",            { "Sharp", "Smooth", "Korvane" },      2);
    addFloat  (layout, P::faderLag,         "Fader Lag",              Range (0.0f, 5.0f, 0.01f, 1.0f),       2.0f,    "ms");
    addBool   (layout, P::keyFader,         "Key = Fader",            false);
    addFloat  (layout, P::sampleGain,       "Sample Gain",            Range (-60.0f, 12.0f, 0.01f, 1.0f),    0.0f,    "dB");
    // Index 0, "Stop", by default; pattern mode switches Stop to Loop while a pattern plays.
    addChoice (layout, P::boundaryMode,     "Boundary Mode",          { "Stop", "Loop", "Bounce" },          0,                  2);
    addFloat  (layout, P::inertia,          "Inertia",                Range (0.0f, 50.0f, 0.01f, 1.0f),      5.0f,    "ms");
    addFloat  (layout, P::play,             "Play (Needle)",          fraction,                              0.0f,    "",        2);
    addBool   (layout, P::trigger,          "Trigger / Gate",         false);
    addFloat  (layout, P::loopStart,        "Loop Start",             fraction,                              0.0f);
    addFloat  (layout, P::loopEnd,          "Loop End",               fraction,                              1.0f);
    addFloat  (layout, P::cueC3,            "Cue C6",                 fraction,                              0.0f);
    addFloat  (layout, P::cueD3,            "Cue D6",                 fraction,                              0.25f);
    addFloat  (layout, P::cueE3,            "Cue E6",                 fraction,                              0.5f);
    addFloat  (layout, P::cueF3,            "Cue F6",                 fraction,                              0.75f);
    addFloat  (layout, P::cueG3,            "Cue G6",                 fraction,                              0.125f);
    addFloat  (layout, P::cueA3,            "Cue A6",                 fraction,                              0.375f);
    addFloat  (layout, P::cueB3,            "Cue B6",                 fraction,                              0.625f);
    addBool   (layout, P::cueG3On,          "Cue G6 Active",          false);
    addBool   (layout, P::cueA3On,          "Cue A6 Active",          false);
    addBool   (layout, P::cueB3On,          "Cue B6 Active",          false);
    addBool   (layout, P::motor,            "Motor",                  true);
    // A skew of 0.4 gives more of the knob's travel to short times. JUCE maps a normalised p to
    // start + (end − start) · p^(1/0.4), so p = 0.5 gives 10 + 2990 · 0.177 ≈ 539 ms here, and 10
    // + 4990 · 0.177 ≈ 892 ms for the brake.
    addFloat  (layout, P::spinUp,           "Spin-up",                Range (10.0f, 3000.0f, 1.0f, 0.4f),    80.0f,   "ms");
    addFloat  (layout, P::brake,            "Brake",                  Range (10.0f, 5000.0f, 1.0f, 0.4f),    600.0f,  "ms");
    addFloat  (layout, P::bpm,              "BPM",                    Range (40.0f, 300.0f, 0.01f, 1.0f),    130.0f,  "BPM");
    addChoice (layout, P::triggerMode,      "Trigger Mode",           { "Retrigger", "Loop" },               0);
    addChoice (layout, P::gridDiv,          "Grid Division",          { "1/4", "1/8", "1/16" },              1);
    addBool   (layout, P::snap,             "Grid Snap",              false);
    addBool   (layout, P::bpmSync,          "BPM Sync",               false);
    addChoice (layout, P::dragMode,         "Mouse Drag Mode",        { "Vertical", "Circular" },            0);
    addBool   (layout, P::mouseInvert,      "Invert Mouse Direction", false);
    addFloat  (layout, P::mouseSensitivity, "Mouse Sensitivity",      Range (50.0f, 1200.0f, 1.0f, 1.0f),    300.0f,  "px/turn");
    addFloat  (layout, P::handSmoothing,    "Hand Smoothing",         Range (0.0f, 10.0f, 0.1f, 1.0f),       8.0f,    "ms");
    addBool   (layout, P::mouseCut,         "Mouse Cut",              false);
    addBool   (layout, P::mouseCutOpen,     "Mouse Cut Opens",        false);
    // cutKeyCode's range starts at 32, while the ranges for the second and third cut keys start at
    // 0.
    addInt    (layout, P::cutKeyCode,       "Cut Key",                32, 127,                               120);
    addInt    (layout, P::cutKey2Code,      "Cut Key 2",              0, 127,                                99);
    addInt    (layout, P::cutKey3Code,      "Cut Key 3",              0, 127,                                118);
    // 0 to 256 covers the MIDI handler's whole binding encoding, with 0 below both its note range
    // (1 to 128) and its controller range (129 to 256).
    addInt    (layout, P::cutMidiBinding,   "Cut MIDI Binding",       0, 256,                                0);
    addChoice (layout, P::recordLength,     "Recording Length",       { "Free", "1 Bar", "2 Bars", "4 Bars", "8 Bars" }, 0);
    addChoice (layout, P::recordStart,      "Recording Start",        { "Manual", "On Touch", "Count-in" },  0);
    addBool   (layout, P::recordTrim,       "Trim Silence",           true);
    addBool   (layout, P::recordNormalize,  "Normalize Recording",    false);
    addBool   (layout, P::seqEnabled,       "Sequencer",              false);
    addFloat  (layout, P::seqMomentum,      "Seq Smooth",             Range (0.0f, 60.0f, 0.1f, 1.0f),       12.0f,   "ms");
    // At the default of 10 % the spread factor is 0.1, so startPattern moves a pattern's start by
    // up to 0.1 · 0.05 = 0.5 % of the loop region and its length by up to 0.4 %.
    addFloat  (layout, P::seqSpread,        "Seq Humanize",           Range (0.0f, 100.0f, 0.1f, 1.0f),      10.0f,   "%");
    addFloat  (layout, P::seqRelease,       "Seq Backspin",           Range (0.0f, 500.0f, 1.0f, 1.0f),      0.0f,    "ms");
    return layout;
}

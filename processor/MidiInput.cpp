// MIDI input on the audio thread: each event acts from its exact sample, after the audio up to it
// has been rendered. Notes jump to cues or start the sequencer's patterns; four controllers and
// the pitch bend take over speed, crossfader, direction and touch; one learned note or
// controller holds the cut.
#include "engine/MidiMapping.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"

#include <cmath>

namespace
{
constexpr int firstPatternNote = KorvanePatternPreset::firstNote, lastPatternNote = KorvanePatternPreset::lastNote;
constexpr int firstNoteBinding = 1, lastNoteBinding = 128;
constexpr int firstControllerBinding = 129, lastControllerBinding = 256;
}

void KorvaneAudioProcessor::handleMidiEvent (const juce::uint8* data, int numBytes)
{
    using Kind = MidiEventKind;
    const auto event = classifyMidiEvent (data, numBytes);
    if (event.kind == Kind::other)
        return;

    const bool isNote = event.kind == Kind::noteOn || event.kind == Kind::noteOff;

    // 1. Learn: the first note-on or controller while armed becomes the cut binding and acts as
    // the cut at once. The exchange makes sure only one event is learned, even when two arrive
    // in one block or the editor disarms meanwhile. Relaxed: the flag and the binding carry no
    // other data; the editor only needs the binding's own value.
    if ((event.kind == Kind::noteOn || event.kind == Kind::controller)
        && midiLearnArmed.load (std::memory_order_relaxed)
        && midiLearnArmed.exchange (false, std::memory_order_relaxed))
    {
        const bool note = event.kind == Kind::noteOn;
        const int binding = note ? event.number + firstNoteBinding : event.number + firstControllerBinding;
        activeCutBinding = binding;
        midiCutHeld = note || event.value >= 64;
        learnedCutBinding.store (binding, std::memory_order_relaxed);
        return;
    }

    // 2. The bound note holds the cut; it is not a played note.
    if (isNote && activeCutBinding >= firstNoteBinding && activeCutBinding <= lastNoteBinding
        && event.number == activeCutBinding - firstNoteBinding)
    {
        midiCutHeld = event.kind == Kind::noteOn;
        // A note that was already held when it became the cut note still needs its release,
        // or its gate, its fader or its looping pattern would stay on for good.
        if (event.kind == Kind::noteOff)
            handleNoteOff (event.number);
        return;
    }

    // 3. The bound controller holds the cut from the upper half of its travel.
    if (event.kind == Kind::controller && activeCutBinding >= firstControllerBinding
        && activeCutBinding <= lastControllerBinding && event.number == activeCutBinding - firstControllerBinding)
    {
        midiCutHeld = event.value >= 64;
        return;
    }

    switch (event.kind)
    {
        case Kind::controller: handleController (event.number, event.value); break;
        case Kind::pitchBend:
            pitchBendRatio = pitchBendToRatio (event.value);
            pitchBendActive = event.value != 8192;
            break;
        case Kind::noteOn: handleNoteOn (event.number); break;
        case Kind::noteOff: handleNoteOff (event.number); break;
        case Kind::other: break;
    }
}

void KorvaneAudioProcessor::handleController (int number, int value)
{
    switch (number)
    {
        case 1:
            midiSpeed = ccToSpeed (value);
            midiSpeedActive = true;
            break;
        case 2:
            midiCrossfader = (float) value / 127.0f;
            midiCrossfaderActive = true;
            break;
        case 3:
            midiReverse = value >= 64;
            midiReverseActive = true;
            break;
        case 4:
            midiTouch = value > 0;
            break;
        case 120:  // all sound off
        case 123:  // all notes off
            heldNotes.fill (false);
            heldNoteCount = 0;
            lastNote = -1;
            midiCutHeld = false;
            releasePattern();
            break;
        default:
            break;
    }
}

void KorvaneAudioProcessor::handleNoteOn (int note)
{
    if (! heldNotes[(size_t) note])
    {
        heldNotes[(size_t) note] = true;
        ++heldNoteCount;
    }
    lastNote = note;

    // While a live take is armed or recording, a note starts the take, never a pattern.
    take.requestStart();
    const bool takeWaitsOrRecords = take.isArmedOrRecording();

    if (parameterIsOn (seqEnabledParam) && ! takeWaitsOrRecords && note >= firstPatternNote && note <= lastPatternNote)
        if (const auto* preset = patternBank.getAudioSlot (note - firstPatternNote))
        {
            startPattern (note, *preset);
            return;
        }

    if (! block.keyFaderOn)
    {
        const std::array<bool, 3> optionalOn { parameterIsOn (cueEnabledParams[0]), parameterIsOn (cueEnabledParams[1]),
                                               parameterIsOn (cueEnabledParams[2]) };
        const int cue = cueIndexForNote (note, optionalOn);
        const float value = cueParams[(size_t) cue]->load (std::memory_order_relaxed);
        if (std::isfinite (value))
        {
            deck.pendingCue = juce::jlimit (0.0f, 1.0f, value);
            takeLoopOffBeat();
        }
    }
}

void KorvaneAudioProcessor::startPattern (int note, const KorvanePatternPreset& preset)
{
    // Humanise: the start moves by up to 5 % of the loop region and the length by up to 4 %,
    // both scaled by the spread. Both draws are made every time, so one trigger always takes
    // two numbers from the generator.
    const float spread = juce::jlimit (0.0f, 100.0f, parameterValueOr (seqSpreadParam, 10.0f)) * 0.01f;
    const float r1 = random.nextFloat();
    const float startOffset = (2.0f * r1 - 1.0f) * spread * 0.05f;
    const float r2 = random.nextFloat();
    const float lengthFactor = juce::jlimit (0.5f, 2.0f, 1.0f + (2.0f * r2 - 1.0f) * spread * 0.04f);

    patternNote = note;
    takeLoopOffBeat();  // the pattern owns the needle from its start
    patternBank.setHeldByAudio (&preset);
    patternPlayer.start (preset, lengthFactor);
    patternStartNeedle = juce::jlimit (0.0f, 1.0f, preset.startPos + startOffset);
    deck.pendingNeedle = patternStartNeedle;
    patternSpinBackFrom = deck.platterTravel;
    startPatternPlatter (preset);
}

void KorvaneAudioProcessor::handleNoteOff (int note)
{
    if (heldNotes[(size_t) note])
    {
        heldNotes[(size_t) note] = false;
        --heldNoteCount;
    }
    if (note == lastNote)
        lastNote = -1;  // no fall-back to another held note
    if (note == patternNote)
        releasePattern();
}

void KorvaneAudioProcessor::releasePattern()
{
    // Only a playing pattern is released; one that spins back already keeps its note until the
    // backspin ends.
    if (patternPlayer.state != PatternPlayerState::playing)
        return;
    const float releaseMs = parameterValueOr (seqReleaseParam, 0.0f);
    patternPlayer.release (deck.platterTravel - patternSpinBackFrom, backspinFramesFor (releaseMs, block.sr));
}

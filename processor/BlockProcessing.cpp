// The real-time path: one host block, rendered in chunks of at most 32 samples between the MIDI
// events. No locks, no allocation, nothing freed.
#include "engine/FiniteDeckInputs.h"
#include "engine/BoundaryMode.h"
#include "processor/KorvaneAudioProcessor.h"

namespace
{
// A knob that has not moved for this long has been let go, not paused in a turn: a lock taken
// while it still turns would jump the needle at every step of the turn.
constexpr double knobRestSeconds = 0.05;
// A knob still for this long between two moves was let go between them: the moves are two turns.
constexpr double knobLetGoSeconds = 1.0;

bool isOn (const std::atomic<float>* p) { return p->load (std::memory_order_relaxed) > 0.5f; }
float valueOf (const std::atomic<float>* p) { return p->load (std::memory_order_relaxed); }
}

void KorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Denormals flush to zero for the whole call; the host's mode comes back when it returns.
    juce::ScopedNoDenormals noDenormals;

    takeNewestSample();

    // Fresh block-local values: the block's length and whether the disc is touched.
    const int numSamples = buffer.getNumSamples();
    block = BlockControls {};
    block.numSamples = numSamples;
    block.touch = isOn (mouseTouchParam) || midiTouch;

    // Recorder command and waiting start.
    applyRecorderCommand (numSamples);

    // Live-take command and start by hand.
    applyLiveTakeStepsAtBlockStart();

    // The cut binding the parameter names, and a needle moved through `play`.
    followCutMidiBinding();
    followPlayParameter();

    // Block-start values; after prepare the ramps start at this block's own values.
    block.speedNow = valueOf (speedParam);
    block.handNow = valueOf (handSpeedParam);
    if (! rampsPrimed)
    {
        prevSpeed = block.speedNow;
        prevCrossfader = valueOf (crossfaderParam);
        prevHandSpeed = block.handNow;
        prevReverse = isOn (reverseParam);
        rampsPrimed = true;
    }
    block.crossNow = valueOf (crossfaderParam);
    block.revNow = isOn (reverseParam);
    block.keyFaderOn = isOn (keyFaderParam);
    block.rampFromSpeed = prevSpeed;
    block.rampFromCrossfader = prevCrossfader;
    block.rampFromHandSpeed = prevHandSpeed;

    // A parameter that moved takes control back from MIDI.
    if (std::abs (block.speedNow - prevSpeed) > 1e-6f)
        midiSpeedActive = false;
    if (std::abs (block.crossNow - prevCrossfader) > 1e-6f)
        midiCrossfaderActive = false;
    if (block.revNow != prevReverse)
        midiReverseActive = false;

    // Retrigger mode plays one pass to the edge; KEY = FADER never retriggers.
    block.retriggerMode = valueOf (triggerModeParam) < 0.5f;
    block.retrigger = block.retriggerMode && ! block.keyFaderOn;
    auto& settings = block.settings;
    settings.retrigger = block.retrigger;

    // Host tempo and transport, read in the light of the blocks before; a pattern still playing
    // when the sequencer went off is released.
    block.sr = hostSampleRate.load (std::memory_order_relaxed);
    block.host = hostTransport.follow (readHostPosition (getPlayHead(), block.sr), numSamples, block.sr);
    block.syncActive = isOn (bpmSyncParam) && isUsableHostTempo (block.host.bpm);
    block.bpmF = std::max (valueOf (bpmParam), 1.0f);
    releasePatternWhenSequencerOff();

    // The block's control record.
    block.motorOnParam = isOn (motorParam);
    settings.faderCurve = faderCurveOfChoice ((int) (valueOf (faderCurveParam) + 0.5f));
    block.faderLag = valueOf (faderLagParam);
    settings.sampleGainDb = valueOf (sampleGainParam);
    block.inertia = valueOf (inertiaParam);
    settings.spinUpMs = valueOf (spinUpParam);
    block.brake = valueOf (brakeParam);
    settings.loopStart = valueOf (loopStartParam);
    settings.loopEnd = valueOf (loopEndParam);
    settings.boundaryMode = boundaryModeOfChoice ((int) (valueOf (boundaryModeParam) + 0.5f));
    settings.rateFactor = syncRateFactor (block.syncActive, block.host.bpm, block.bpmF);
    if (block.keyFaderOn && settings.boundaryMode == BoundaryMode::stop)
        settings.boundaryMode = BoundaryMode::loop;  // KEY = FADER plays a loop, never one pass

    // A hand on the record, and a live take that records what the user plays, own the needle: a
    // beat lock would pull the record from under the hand, and leave a jump of the deck's own out
    // of the take. The loop joins the beat at the host's next jump once they let go.
    const bool needleIsTheUsers = block.touch || isLiveTakeRecording();

    // KEY = FADER switched: slow fader for 10 ms either way; on, it locks to the beat.
    lockAskedThisBlock = false;
    if (block.keyFaderOn != prevKeyFader)
    {
        lagWindows.faderSettleFrames = FaderLagWindows::settleLength (block.sr);
        if (block.keyFaderOn && ! needleIsTheUsers)
            lockToHostBeat();
    }
    prevKeyFader = block.keyFaderOn;

    // Trigger edge: a loop joins the host's beat, otherwise play restarts at the loop start. A
    // loop that would join the beat while the user has the needle plays on from where it is.
    block.trig = isOn (triggerParam);
    if (block.trig && ! prevTrigger && ! block.keyFaderOn)
    {
        const bool beatToJoin = ! block.retriggerMode && block.syncActive && block.host.playing;
        if (! (beatToJoin && needleIsTheUsers))
        {
            const bool locked = ! block.retriggerMode && lockToHostBeat();
            if (! locked)
                deck.pendingCue = 0.0f;
        }
    }
    prevTrigger = block.trig;

    // Sync switched on, or the transport started, while a loop plays. A pattern that plays owns
    // the needle: what the host does then moves its beat, not the needle; so does the user.
    const bool loopPlaying = block.keyFaderOn || (block.trig && ! block.retriggerMode);
    const bool loopHoldsNeedle = loopPlaying && ! isPatternPlaying() && ! needleIsTheUsers;
    if (block.syncActive && ! prevSyncActive && block.host.playing && loopHoldsNeedle)
        lockToHostBeat();
    prevSyncActive = block.syncActive;
    if (block.host.playing && ! prevHostPlaying && loopHoldsNeedle)
        lockToHostBeat();
    prevHostPlaying = block.host.playing;
    followHostBeat (loopPlaying, needleIsTheUsers);
    hostWasSteady = block.host.steady;

    // A loop on the beat follows a tempo ramp the host runs within its blocks chunk by chunk;
    // with a block-long step it would fall behind by half the ramp's worth every block.
    if (beatLocked)
        block.rateRamp = syncRateFactor (block.syncActive, block.host.endBpm, block.bpmF)
                       - syncRateFactor (block.syncActive, block.host.bpm, block.bpmF);

    // Render up to each MIDI event, then let it act from its exact sample on.
    blockBuffer = &buffer;
    handStart = prevHandSpeed;
    int last = 0;
    for (const auto event : midi)
    {
        const int pos = juce::jlimit (last, numSamples, event.samplePosition);
        renderRange (last, pos - last);
        last = pos;
        handleMidiEvent (event.data, event.numBytes);
    }

    // The rest of the block, then the ramp starts of the next one.
    renderRange (last, numSamples - last);
    blockBuffer = nullptr;
    prevSpeed = block.speedNow;
    prevCrossfader = block.crossNow;
    prevHandSpeed = valueOf (handSpeedParam);
    prevReverse = block.revNow;

    // Published for the views.
    publishPatternState();
    uiDeckActive.store (block.keyFaderOn ? heldNoteCount > 0 : isGateOpen(), std::memory_order_relaxed);

    // Take preview, then the recording copy of the final output.
    mixTakePreview (buffer, numSamples);
    copyOutputToTake (buffer, numSamples);
}

void KorvaneAudioProcessor::takeNewestSample()
{
    // The newest loaded sample, before anything reads the deck. Older ones waiting in the same
    // block are skipped; the message thread frees them later.
    const auto newest = handoff.takeNewestEntry (deck.sample);
    if (newest.sample == nullptr)
        return;

    // The file that plays, made again for the host's new rate, goes on from where the needle is
    // in it, on the beat it was on. Anything else is a new sample: from its start, off the beat
    // the old one kept, and, when a loop was on the beat, on the beat again as this block locks
    // it: its own lock at its own rate, not the old one's error for the trim to pull back.
    if (newest.continues != nullptr && newest.continues == deck.sample)
    {
        continueDeckSampleAtNewRate (deck, newest.sample);
        return;
    }
    const bool wasLocked = beatLocked;
    setDeckSample (deck, newest.sample);
    takeLoopOffBeat();
    relockForNewSample = wasLocked;
}

void KorvaneAudioProcessor::followCutMidiBinding()
{
    // The parameter wins over a binding learned earlier, and releases the cut it held.
    const int binding = juce::jlimit (0, 256, juce::roundToInt (valueOf (cutMidiBindingParam)));
    if (binding != activeCutBinding)
    {
        activeCutBinding = binding;
        midiCutHeld = false;
    }
}

void KorvaneAudioProcessor::followPlayParameter()
{
    const float p = valueOf (playParam);
    // Relaxed: the flag carries no data; prepare and state restore only ask for one quiet block.
    if (resyncPlayParam.exchange (false, std::memory_order_relaxed))
    {
        prevPlay = p;
        return;
    }
    if (std::abs (p - prevPlay) > 1e-5f)
    {
        prevPlay = p;
        deck.pendingNeedle = juce::jlimit (0.0f, 1.0f, p);
        takeLoopOffBeat();
    }
}

MidiControls KorvaneAudioProcessor::midiControls() const
{
    MidiControls m;
    m.midiSpeed = midiSpeed;
    m.midiCrossfader = midiCrossfader;
    m.pitchBendRatio = pitchBendRatio;
    m.midiSpeedActive = midiSpeedActive;
    m.pitchBendActive = pitchBendActive;
    m.midiCrossfaderActive = midiCrossfaderActive;
    m.midiReverseActive = midiReverseActive;
    m.midiReverse = midiReverse;
    m.midiTouch = midiTouch;
    return m;
}

bool KorvaneAudioProcessor::isGateOpen() const
{
    const bool heldByNotes = block.retrigger ? lastNote >= 0 : heldNoteCount > 0;
    return isPatternPlaying() || isLiveTakeRecording() || block.keyFaderOn || block.trig || heldByNotes;
}

bool KorvaneAudioProcessor::lockToHostBeat()
{
    lockAskedThisBlock = true;
    const auto seconds = hostBeatSeconds (block.syncActive, block.host, block.sr, block.bpmF);
    if (! seconds.has_value())
    {
        // Playing in a pre-roll or count-in, or without a position yet: the lock waits for it.
        lockWaiting = block.syncActive && block.host.playing;
        beatLocked = false;
        return false;
    }
    // The needle lands where the beat will have it once the platter has come to the motor's
    // speed: a platter that still lags a change of rate, a record let go from the hand or a motor
    // started (with its spin-up to come) lands that far ahead of the beat for the platter to catch
    // up. The deck wraps the seconds into the loop region.
    deck.pendingSyncSeconds = syncSecondsAllowingFor (deck, block.settings.loopStart, block.settings.loopEnd, *seconds,
                                                      platterTravelStillToCome());
    beatLocked = true;
    lockWaiting = lockWaitsForRate = false;
    lockedLoopStart = block.settings.loopStart;
    lockedLoopEnd = block.settings.loopEnd;
    beatTrim.reset();
    return true;
}

double KorvaneAudioProcessor::platterTravelStillToCome() const
{
    // A hand on the platter, or a motor that is off, does not bring it to the motor's speed.
    if (block.touch || midiTouch || ! block.motorOnParam)
        return 0.0;
    const bool reversed = midiReverseActive ? midiReverse : block.revNow;
    const double motor = (midiSpeedActive ? midiSpeed : block.speedNow) * pitchBendRatio;
    const double speed = (reversed ? -1.0 : 1.0) * clampPlatterSpeed (motor) * block.settings.rateFactor;
    // A record let go this block, a motor switched on again or still spinning up: the deck spins
    // it up before its inertia takes over.
    const bool spinningUp = deck.handActive || deck.motorState != MotorState::driven;
    const float inertiaMs = (midiSpeedActive || pitchBendActive) ? 1.5f : block.inertia;
    return platterTravelToCome (deck, speed, spinningUp, block.settings.spinUpMs, inertiaMs);
}

void KorvaneAudioProcessor::followHostBeat (bool loopPlaying, bool needleIsTheUsers)
{
    const bool loopOnHostBeat = block.syncActive && block.host.playing && loopPlaying && ! isPatternPlaying();
    const bool mayLock = loopOnHostBeat && ! needleIsTheUsers;

    // The host's position jumped while the loop plays (a locate, the wrap of the host's own
    // loop, a first block at a new place processed again): the loop joins the new beat as it
    // does at a start. Not while a pattern plays: its path is counted from where it took the
    // needle, and a jump would leave it off that path. Nor under a hand on the record: the record
    // would be pulled from under it at every wrap of the host's loop. Nor while a live take
    // records: the take keeps what the user plays, and a jump of the deck's own would be left out
    // of it, so it would play back shifted by the jump. The next jump after the hand lets go, or
    // the take ends, brings the loop back to the beat.
    if (mayLock && block.host.jumped && ! lockAskedThisBlock)
        lockToHostBeat();

    // A new sample that came while the loop was on the beat joins the beat at once.
    if (relockForNewSample && mayLock && ! lockAskedThisBlock)
        lockToHostBeat();
    relockForNewSample = false;

    // A lock asked for in a pre-roll or count-in takes hold as soon as the position is known,
    // unless the hand or a take has the record meanwhile.
    if (! mayLock)
        lockWaiting = false;
    else if (lockWaiting && ! lockAskedThisBlock)
        lockToHostBeat();

    // A lock let go only because the deck could not follow the host's rate takes hold again
    // once it can, unless the loop has since been changed or taken over.
    const bool loopAsLocked = loopOnHostBeat && loopStaysAsLocked (loopPlaying);
    if (beatLocked && ! (loopAsLocked && deckFollowsHostRate()))
    {
        lockWaitsForRate = loopAsLocked;
        beatLocked = false;
        beatTrim.reset();
    }
    else if (lockWaitsForRate && ! loopAsLocked)
    {
        lockWaitsForRate = false;
    }
    else if (lockWaitsForRate && deckFollowsHostRate() && ! lockAskedThisBlock)
    {
        lockToHostBeat();
    }

    // The loop's own tempo turned while it is on the beat: the new rate at once, and a new lock
    // once the knob has rested, since the beat now falls elsewhere in the material. Neither is
    // drift for the trim to pull back, so it waits meanwhile. The knob has rested once it has been
    // still for longer than a hand pauses within a turn, and for twice as long as it was still
    // before its last move: a host automating it slowly steps it by its 0.01 BPM now and then, and
    // each step is one part of the turn.
    const bool bpmTurned = lastBpm > 0.0f && block.bpmF != lastBpm;
    lastBpm = block.bpmF;
    if (bpmTurned)
    {
        bpmStillBeforeSeconds = bpmStillSeconds;
        bpmStillSeconds = 0.0;
    }
    else
    {
        bpmStillSeconds += block.sr > 0.0 ? block.numSamples / block.sr : 0.0;
    }
    const double restNeeded = bpmStillBeforeSeconds < knobLetGoSeconds ? std::max (knobRestSeconds, 2.0 * bpmStillBeforeSeconds)
                                                                       : knobRestSeconds;
    if (! beatLocked)
    {
        relockAfterBpm = false;
    }
    else if (bpmTurned)
    {
        relockAfterBpm = true;
    }
    else if (relockAfterBpm)
    {
        if (bpmStillSeconds >= restNeeded)
        {
            relockAfterBpm = false;
            if (mayLock && ! lockAskedThisBlock)
                lockToHostBeat();
        }
    }

    if (beatLocked && ! relockAfterBpm)
        keepLockedLoopOnBeat (needleIsTheUsers);
}

bool KorvaneAudioProcessor::loopStaysAsLocked (bool loopPlaying) const
{
    // Only a loop that the motor plays as it was locked stays on the beat: the hand, a speed
    // other than 1, MIDI speed or pitch bend, reverse, the motor off, a pattern, an edge that is
    // not a wrap, or markers moved since the lock each take it off the beat on purpose.
    const auto& s = block.settings;
    const bool reversed = midiReverseActive ? midiReverse : block.revNow;
    return loopPlaying && block.motorOnParam && ! block.touch && ! reversed && block.speedNow == 1.0f
        && block.rampFromSpeed == 1.0f && ! midiSpeedActive && ! pitchBendActive && ! isPatternPlaying()
        && s.boundaryMode == BoundaryMode::loop && ! s.retrigger && s.loopStart == lockedLoopStart
        && s.loopEnd == lockedLoopEnd;
}

bool KorvaneAudioProcessor::deckFollowsHostRate() const
{
    // The rate and the pull that keeps it on the beat both within the platter's top speed, at
    // the block's start and where a ramp within it leads.
    const float rate = std::max (block.settings.rateFactor, syncRateFactor (block.syncActive, block.host.endBpm, block.bpmF));
    return rate * (1.0f + BeatPhaseTrim::largestShare) < maxPlatterSpeed;
}

void KorvaneAudioProcessor::takeLoopOffBeat()
{
    beatLocked = lockWaitsForRate = false;
    beatTrim.reset();
    // A lock asked for earlier in the block (the transport's start, SYNC switched on) is carried
    // out only in the block's first chunk, after a note at its first sample: it would land over
    // the cue or the pattern's start.
    deck.pendingSyncSeconds = -1.0;
}

void KorvaneAudioProcessor::keepLockedLoopOnBeat (bool needleIsTheUsers)
{
    // A jump asked for in this block lands first; the needle is measured from the next block.
    if (deck.pendingSyncSeconds >= 0.0 || deck.pendingCue >= 0.0f || deck.pendingNeedle >= 0.0f)
        return;
    // A host that stands where it stood says nothing of where the beat went; the loop plays on.
    if (! block.host.steady)
        return;
    const auto beat = hostBeatSeconds (block.syncActive, block.host, block.sr, block.bpmF);
    if (! beat.has_value())
        return;
    // Weighed where the needle will be once the platter has caught up with the block's rate: a
    // platter that still lags a lock or a tempo change, or still carries the pull, is counted
    // with what it has yet to move, and the pull lets go only once the needle will stay.
    const auto settled = needleAheadOfBeat (deck, block.settings.loopStart, block.settings.loopEnd, *beat,
                                            platterTravelStillToCome());
    if (! settled.has_value())
        return;
    if (needleIsTheUsers && std::abs (*settled) > BeatPhaseTrim::lostSeconds)
    {
        beatLocked = false;
        beatTrim.reset();
        return;
    }
    // A loop the deck plays on its own joins the beat again, crossfaded, where the host's position
    // surprised it by more than a gentle pull takes back soon, or where it is lost; under the
    // user's take it is only pulled. Where the host has just come back from blocks whose positions
    // said nothing of the beat (it stood while it said it played), all the error is the surprise.
    const double unledSeconds = std::abs (block.host.unledBeats) * 60.0 / block.bpmF;
    const double off = std::abs (*settled);
    const bool surprised = (unledSeconds > BeatPhaseTrim::relockSeconds || ! hostWasSteady)
                        && off > BeatPhaseTrim::relockSeconds;
    if (! needleIsTheUsers && (surprised || off > BeatPhaseTrim::lostSeconds))
    {
        lockToHostBeat();
        return;
    }
    const double blockSeconds = block.sr > 0.0 ? block.numSamples / block.sr : 0.0;
    if (const float trim = beatTrim.trimFor (*settled, block.settings.rateFactor, blockSeconds); trim != 0.0f)
        block.settings.rateFactor += trim;
}

void KorvaneAudioProcessor::renderRange (int start, int count)
{
    for (int done = 0; done < count;)
    {
        const int chunkStart = start + done;
        const int n = std::min (maxChunkFrames, count - done);

        ChunkReadings now;
        now.touchParam = isOn (mouseTouchParam);
        // Relaxed: the editor's key poll only sets a level; a chunk late is inaudible.
        now.cutActive = isOn (mouseCutParam) || keyCutHeld.load (std::memory_order_relaxed) || midiCutHeld;
        now.cutOpens = isOn (mouseCutOpenParam);
        now.handSpeed = valueOf (handSpeedParam);
        now.handSmoothing = valueOf (handSmoothingParam);

        const auto span = ChunkSpan::of (chunkStart, n, block.numSamples);
        deriveChunkSettings (block.settings, block, midiControls(), now, span, handStart, heldNoteCount,
                             isGateOpen(), lagWindows);

        if (isPatternPlaying())
        {
            renderPatternChunk (chunkStart, n, now);
        }
        else
        {
            // The rate in the middle of the chunk: under a tempo ramp the host runs within its
            // block, the chunk moves the needle as the ramp does (no ramp adds exactly 0).
            const float blockRate = block.settings.rateFactor;
            block.settings.rateFactor = blockRate + block.rateRamp * 0.5f * (span.t0 + span.t1);
            renderChunkWithDeck (chunkStart, n);
            block.settings.rateFactor = blockRate;
            feedLiveTake (n);
        }
        done += n;
    }
}

void KorvaneAudioProcessor::renderChunkWithDeck (int chunkStart, int numFrames)
{
    keepDeckInputsFinite (block.settings, deck);
    if (chunkObserver != nullptr)
        chunkObserver->chunkRendered (chunkStart, numFrames, block.settings);
    renderDeck (deck, *blockBuffer, chunkStart, numFrames, block.settings);
    handStart = block.settings.handSpeedEnd;
}

// Pattern mode of the chunk renderer: while a sequencer pattern plays or spins back, the pattern
// alone drives the platter and, with the live crossfader or on its own, the fader.
#include "engine/HostSync.h"
#include "engine/BoundaryMode.h"
#include "engine/PlatterSpeed.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"

#include <cmath>

void KorvaneAudioProcessor::setPattern (int slot, const KorvanePatternPreset& preset)
{
    patternBank.installPattern (slot, preset);
}

double KorvaneAudioProcessor::beatsPerSecondInEffect() const
{
    // Patterns and takes run at the host's tempo whenever it gives one, BPM sync or not.
    return (isUsableHostTempo (block.host.bpm) ? block.host.bpm : (double) block.bpmF) / 60.0;
}

double KorvaneAudioProcessor::loopRegionSeconds() const
{
    const auto* sample = deck.sample;
    if (sample == nullptr || ! (sample->sampleRate > 0.0))
        return 0.0;
    const double sampleSeconds = sample->buffer.getNumSamples() / sample->sampleRate;
    const double region = std::max (0.0, (double) block.settings.loopEnd - (double) block.settings.loopStart);
    return std::isfinite (region) ? region * sampleSeconds : 0.0;
}

bool KorvaneAudioProcessor::isPatternPlaying() const
{
    return ! patternPlayer.isIdle();
}

void KorvaneAudioProcessor::releasePatternWhenSequencerOff()
{
    // Switching the sequencer off during a pattern releases it exactly as its key would.
    if (! (seqEnabledParam->load (std::memory_order_relaxed) > 0.5f))
        releasePattern();
}

void KorvaneAudioProcessor::renderPatternChunk (int chunkStart, int numFrames, const ChunkReadings& now)
{
    // A chunk that crosses the end of a pass goes up to it, across it in one frame, then on: the
    // deck ramps the speed linearly through each part, and a ramp from one pass's end into the
    // next one's start would move the needle by where the end happens to fall in the chunk.
    for (int done = 0; done < numFrames && isPatternPlaying();)
    {
        const int left = numFrames - done;
        const int within = patternPlayer.framesWithinPass (left, beatsPerSecondInEffect(), block.sr);
        const int part = within >= left ? left : std::max (within, 1);
        renderPatternPart (chunkStart + done, part, now);
        done += part;
    }
}

void KorvaneAudioProcessor::renderPatternPart (int chunkStart, int numFrames, const ChunkReadings& now)
{
    auto& settings = block.settings;
    const auto span = ChunkSpan::of (chunkStart, numFrames, block.numSamples);

    const double loopSeconds = loopRegionSeconds();

    // Taken before the step: a one-shot pattern that ends in this chunk lets go of its preset.
    const auto* preset = patternPlayer.pattern;
    const bool standalone = preset != nullptr && preset->faderStandalone;

    // Once a looping position pattern repeats, the needle is held to the path its curve draws.
    // The path is counted in loop lengths and the needle's travel in seconds: when the loop
    // region changes length, the travel is counted afresh from an error that stays as it was (or
    // from none, where there was no loop to measure by), or the needle would chase every loop
    // length the path had covered before.
    if (loopSeconds != patternPathLoopSeconds)
    {
        if (patternPathLoopSeconds > 0.0)
            patternStartTravel += patternPlayer.pathLoops * (patternPathLoopSeconds - loopSeconds);
        else
            patternStartTravel = deck.platterTravel - patternPlayer.pathLoops * loopSeconds;
        patternPathLoopSeconds = loopSeconds;
    }
    float pull = 0.0f;
    if (patternPlayer.holdsNeedleToPath())
    {
        const double ahead = (deck.platterTravel - patternStartTravel) - patternPlayer.pathLoops * loopSeconds;
        pull = pathPullSpeed (ahead, settings.rateFactor);
    }

    const auto result = patternPlayer.advancePattern (numFrames, beatsPerSecondInEffect(), block.sr, settings.rateFactor, loopSeconds);

    // The live crossfader ramp is the fader's base unless the pattern's fader stands alone; the
    // MIDI crossfader and CUT OPENS do not enter here, and any held cut closes the fader.
    const auto base = [&] (float t)
    {
        return standalone ? 1.0f : block.rampFromCrossfader + (block.crossNow - block.rampFromCrossfader) * t;
    };
    const float cutGain = now.cutActive ? 0.0f : 1.0f;

    settings.speedStart = clampPlatterSpeed (result.speedStart + pull);
    settings.speedEnd = clampPlatterSpeed (result.speedEnd + pull);
    settings.faderStart = result.faderStart * base (span.t0) * cutGain;
    settings.faderEnd = result.faderEnd * base (span.t1) * cutGain;

    settings.reverse = false;
    settings.motorOn = true;
    settings.handTouch = false;

    const float momentum = parameterValueOr (seqMomentumParam, 12.0f);
    if (result.backspinDone || patternPlayer.state == PatternPlayerState::backspin)
    {
        settings.inertiaMs = 0.0f;
        settings.spinUpMs = 0.0f;
    }
    else
    {
        // The sequencer's lanes draw the needle with the same law.
        const bool position = preset != nullptr && preset->recordPosition;
        settings.inertiaMs = patternInertiaMs (position, momentum);
        settings.spinUpMs = patternSpinUpMs (position, settings.spinUpMs);
    }
    settings.faderLagMs = patternFaderLagMs (momentum);
    settings.faderOpen = true;
    settings.retrigger = false;
    if (settings.boundaryMode == BoundaryMode::stop)
        settings.boundaryMode = BoundaryMode::loop;  // a pattern never stops at the region edge
    settings.gateOpen = true;

    renderChunkWithDeck (chunkStart, numFrames);

    if (result.wrapped && patternNote >= 0)
        followSlotAtWrap();

    // Both ways a pattern finishes bring the needle back to where it started: after a backspin
    // the platter has travelled back there, and a one-shot pattern ends there too, so the next
    // press of the key, or the sound that follows while it is held, starts from the same spot.
    if (result.backspinDone || result.ended)
    {
        deck.pendingNeedle = juce::jlimit (0.0f, 1.0f, patternStartNeedle);
        patternNote = -1;
    }
}

void KorvaneAudioProcessor::followSlotAtWrap()
{
    // A pattern replaced in its slot while playing takes over at the next repeat, keeping this
    // trigger's humanise factor.
    if (const auto* slotPreset = patternBank.getAudioSlot (patternNote - KorvanePatternPreset::firstNote))
    {
        if (slotPreset != patternPlayer.pattern && patternPlayer.pattern != nullptr)
        {
            const double oldLength = std::max ((double) patternPlayer.pattern->lengthBeats, 1e-6);
            patternPlayer.lengthBeats *= (double) slotPreset->lengthBeats / oldLength;
            patternPlayer.pattern = slotPreset;
        }
        patternBank.setHeldByAudio (slotPreset);
    }

    if (patternPlayer.pattern != nullptr && ! patternPlayer.pattern->loopSample)
    {
        deck.pendingNeedle = juce::jlimit (0.0f, 1.0f, patternStartNeedle);
        patternPlayer.travelSeconds = 0.0;
        patternPlayer.restartPath();
        patternStartClock = deck.sampleClock;
        patternStartTravel = deck.platterTravel;
        deck.speedStage1 = patternStartSpeedStage1;
        deck.speed = patternStartSpeed;
    }
}

void KorvaneAudioProcessor::publishPatternState()
{
    const bool playing = ! patternPlayer.isIdle();
    uiPatternNote.store (playing ? patternNote : -1, std::memory_order_relaxed);

    float progress = 0.0f;
    if (patternPlayer.pattern != nullptr && patternPlayer.lengthBeats > 0.0)
        progress = (float) juce::jlimit (0.0, 1.0, patternPlayer.positionBeats / patternPlayer.lengthBeats);
    uiPatternProgress.store (progress, std::memory_order_relaxed);

    // The lanes draw at the tempo and rate the patterns play at; the knob's own tempo they read
    // live, so that they follow it even while no block runs.
    const auto beatsPerSecond = beatsPerSecondInEffect();
    const bool hostTempo = beatsPerSecond != (double) block.bpmF / 60.0;
    // The rate is the one patterns play at: the beat's pull on a locked loop is not theirs.
    uiPatternTempo.store ({ hostTempo ? (float) (beatsPerSecond * 60.0) : 0.0f,
                            syncRateFactor (block.syncActive, block.host.bpm, block.bpmF) },
                          std::memory_order_relaxed);

    // Once idle, the preset may go: the message thread frees it at its next purge.
    if (! playing)
        patternBank.setHeldByAudio (nullptr);
}

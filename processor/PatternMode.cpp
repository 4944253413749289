// Pattern mode of the chunk renderer: while a sequencer pattern plays or spins back, the pattern
// alone drives the platter and, with the live crossfader or on its own, the fader.
#include "engine/HostSync.h"
#include "engine/BoundaryMode.h"
#include "engine/PlatterSpeed.h"
#include "engine/TwoStageSmoother.h"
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
    // The loop the deck wraps at, frame for frame.
    const auto* sample = deck.sample;
    if (sample == nullptr)
        return 0.0;
    return deckLoopSeconds (sample->buffer.getNumSamples(), sample->sampleRate, block.settings.loopStart,
                            block.settings.loopEnd);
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

    // How the platter follows the pattern in this chunk; the sequencer's lanes draw the needle
    // with the same law.
    const float momentum = parameterValueOr (seqMomentumParam, 12.0f);
    const bool position = preset != nullptr && preset->recordPosition;
    const float inertiaMs = patternInertiaMs (position, momentum);
    const float spinUpMs = patternSpinUpMs (position, settings.spinUpMs);

    // A looping position pattern that carries the needle on is held to the path the deck plays
    // from its note on: what the chunks and the rounding add would otherwise stay, pass after
    // pass. A path taken up mid-way (the slot changed at a wrap) starts from the needle as it is.
    const bool holds = patternPlayer.holdsNeedleToPath();
    if (holds && ! patternPathHeld)
    {
        patternPlayer.restartPath ({ deck.speedStage1, deck.speed, deck.motorState == MotorState::driven });
        patternStartTravel = deck.platterTravel;
    }
    patternPathHeld = holds;

    float pull = 0.0f;
    if (holds)
    {
        const double ahead = (deck.platterTravel - patternStartTravel) - patternPlayer.pathTravel;
        pull = pathPullSpeed (ahead, settings.rateFactor);
    }

    const PlatterPoles poles { platterSmoothingCoefficient (inertiaMs, deck.sampleRate),
                               platterSmoothingCoefficient (spinUpMs, deck.sampleRate) };
    const auto result = patternPlayer.advancePattern (numFrames, beatsPerSecondInEffect(), block.sr, settings.rateFactor,
                                                      loopSeconds, poles);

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

    if (result.backspinDone || patternPlayer.state == PatternPlayerState::backspin)
    {
        settings.inertiaMs = 0.0f;
        settings.spinUpMs = 0.0f;
    }
    else
    {
        settings.inertiaMs = inertiaMs;
        settings.spinUpMs = spinUpMs;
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
            patternPlayer.passBeganUnderAnotherPattern();
            patternStartPlatter = platterToStart (*slotPreset);  // its passes begin as it draws them
        }
        patternBank.setHeldByAudio (slotPreset);
    }

    if (patternPlayer.pattern != nullptr && ! patternPlayer.pattern->loopSample)
    {
        // The sample that crossed the pass's end played a share of the next pass too: the needle
        // goes back to the start and on by that share, and the platter turns as that share leaves
        // it, so that every pass plays as the first one, wherever its end falls within a sample.
        const auto passStart = newPassStart();
        deck.pendingNeedle = (float) juce::jlimit (0.0, 1.0, (double) patternStartNeedle + passStart.needle);
        patternPlayer.travelSeconds = 0.0;
        patternSpinBackFrom = deck.platterTravel;
        turnPlatterAs (passStart.platter);
    }
}

KorvaneAudioProcessor::PassStart KorvaneAudioProcessor::newPassStart() const
{
    PassStart start { 0.0, patternStartPlatter };
    const auto* preset = patternPlayer.pattern;
    const double beatsPerSecond = beatsPerSecondInEffect();
    const double loopSeconds = loopRegionSeconds();
    if (preset == nullptr || ! (beatsPerSecond > 0.0) || ! (loopSeconds > 0.0) || ! (block.sr > 0.0))
        return start;

    const double beatsPerSample = beatsPerSecond / block.sr;
    const double share = juce::jlimit (0.0, 1.0, patternPlayer.positionBeats / beatsPerSample);
    if (! (share > 0.0))
        return start;

    // The pass's first sample, its speed at the share's middle as the sample across a pass's end
    // takes it; the platter and the needle as far along it as the share.
    const double rate = std::isfinite (block.settings.rateFactor) ? std::max ((double) block.settings.rateFactor, 0.001) : 1.0;
    PatternSpeedGrid grid (*preset, patternPlayer.lengthBeats, beatsPerSecond, block.sr, rate, loopSeconds);
    auto stepped = patternStartPlatter;
    stepped.step (grid.at (0.5 * share * beatsPerSample) * rate, platterPolesFor (*preset));

    const auto& from = patternStartPlatter;
    start.platter = { from.stage1 + share * (stepped.stage1 - from.stage1), from.speed + share * (stepped.speed - from.speed),
                      stepped.driven };
    const double into = share * start.platter.speed / (block.sr * loopSeconds);
    if (std::isfinite (into) && std::isfinite (start.platter.stage1) && std::isfinite (start.platter.speed))
        start.needle = into;
    else
        start = { 0.0, patternStartPlatter };
    return start;
}

PlatterPoles KorvaneAudioProcessor::platterPolesFor (const KorvanePatternPreset& preset) const
{
    const float momentum = parameterValueOr (seqMomentumParam, 12.0f);
    return { platterSmoothingCoefficient (patternInertiaMs (preset.recordPosition, momentum), deck.sampleRate),
             platterSmoothingCoefficient (patternSpinUpMs (preset.recordPosition, block.settings.spinUpMs), deck.sampleRate) };
}

PatternPlatter KorvaneAudioProcessor::platterToStart (const KorvanePatternPreset& preset) const
{
    // The platter the lanes draw the first pass from, whatever the platter was doing: under the
    // motor as its controls have it (not a platter still settling from the pattern before), or,
    // for a pattern that carries the needle on, as the end of each of its passes leaves it.
    const float rate = syncRateFactor (block.syncActive, block.host.bpm, block.bpmF);
    const auto motor = platterUnderMotor (block.motorOnParam, block.speedNow, block.revNow, rate);
    return patternPlatterAtStart (preset, patternPlayer.lengthBeats, beatsPerSecondInEffect(), block.sr, rate,
                                  loopRegionSeconds(), platterPolesFor (preset), motor);
}

void KorvaneAudioProcessor::startPatternPlatter (const KorvanePatternPreset& preset)
{
    patternStartPlatter = platterToStart (preset);
    turnPlatterAs (patternStartPlatter);
    patternStartTravel = deck.platterTravel;
    patternPathHeld = false;
}

void KorvaneAudioProcessor::turnPlatterAs (const PatternPlatter& platter)
{
    // The needle jumps to the pattern's start in the same chunk, so the platter's speed may change
    // here at once: the jump's tail covers both.
    deck.speedStage1 = platter.stage1;
    deck.speed = platter.speed;
    deck.motorState = platter.driven ? MotorState::driven : MotorState::braking;
    deck.handActive = false;
    if (! deck.speedPrimed)
    {
        deck.lastReverse = false;  // as pattern mode plays
        deck.reversePrimed = deck.speedPrimed = true;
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

#include "sequencer/PlayingMaterial.h"

#include "engine/BoundaryMode.h"
#include "engine/Deck.h"
#include "engine/PlatterSpeed.h"
#include "engine/TwoStageSmoother.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"

#include <algorithm>
#include <cmath>

NeedleMaterial playingMaterialOf (const KorvaneAudioProcessor* processor)
{
    NeedleMaterial material;

    if (processor == nullptr)
        return material;

    const auto loopStart = parameterValueOr (processor->loopStartParam, 0.0f);
    const auto loopEnd = parameterValueOr (processor->loopEndParam, 1.0f);
    // The loop the deck wraps at: the installed sample's frames between the markers.
    if (const auto sample = processor->handoff.lastPushed())
        material.loopSeconds = deckLoopSeconds (sample->buffer.getNumSamples(), sample->sampleRate, loopStart, loopEnd);

    // The tempo and rate the patterns play at: the host's tempo while they follow one, else the
    // knob's; with BPM SYNC the deck plays rateFactor seconds of sample a second at speed 1.
    const auto tempo = processor->uiPatternTempo.load (std::memory_order_relaxed);
    const auto knob = std::max ((double) parameterValueOr (processor->bpmParam, 120.0f), 1.0);
    material.bpm = tempo.hostBpm > 1.0f && std::isfinite (tempo.hostBpm) ? (double) tempo.hostBpm : knob;
    material.rateFactor = tempo.rateFactor > 0.0f && std::isfinite (tempo.rateFactor) ? (double) tempo.rateFactor : 1.0;

    // The player gives the deck its speeds on a grid from the note on, no coarser than its chunks.
    static_assert (patternSpeedGridFrames == maxChunkFrames);
    // At the rate the deck renders at: the one prepare gave it.
    if (const auto rate = processor->hostSampleRate.load (std::memory_order_relaxed); rate > 0.0 && std::isfinite (rate))
        material.sampleRate = rate;
    material.chunkFrames = patternSpeedGridFrames;

    // How the platter follows a pattern (the deck's smoothing law over the pattern's own times),
    // and what it does when the note comes: it turns at the motor's speed, or spins up.
    const auto smooth = parameterValueOr (processor->seqMomentumParam, 12.0f);
    const auto spinUp = parameterValueOr (processor->spinUpParam, 80.0f);
    for (const bool position : { false, true })
    {
        material.drivenPole[position ? 1 : 0] = platterSmoothingCoefficient (patternInertiaMs (position, smooth), material.sampleRate);
        material.spinUpPole[position ? 1 : 0] = platterSmoothingCoefficient (patternSpinUpMs (position, spinUp), material.sampleRate);
    }

    const auto motor = platterUnderMotor (parameterValueOr (processor->motorParam, 1.0f) > 0.5f,
                                          parameterValueOr (processor->speedParam, 1.0f),
                                          parameterValueOr (processor->reverseParam, 0.0f) > 0.5f, material.rateFactor);
    material.speedBefore = motor.speed;
    material.spinningUp = ! motor.driven;

    // A choice index, as the audio thread reads it.
    const auto mode = (int) (parameterValueOr (processor->boundaryModeParam, 0.0f) + 0.5f);
    material.edge = loopEdgeOfBoundaryMode (boundaryModeOfChoice (mode));
    return material;
}

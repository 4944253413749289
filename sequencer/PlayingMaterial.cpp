#include "sequencer/PlayingMaterial.h"

#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"

#include <algorithm>

NeedleMaterial playingMaterialOf (const KorvaneAudioProcessor* processor)
{
    NeedleMaterial material;

    if (processor == nullptr)
        return material;

    const auto loopStart = parameterValueOr (processor->loopStartParam, 0.0f);
    const auto loopEnd = parameterValueOr (processor->loopEndParam, 1.0f);
    material.loopSeconds = processor->thumbnail.getTotalLength() * std::max ((double) loopEnd - (double) loopStart, 0.0);
    material.bpm = std::max ((double) parameterValueOr (processor->bpmParam, 120.0f), 1.0);

    // The deck takes its speeds in chunks from the note on.
    if (processor->getSampleRate() > 0.0)
        material.sampleRate = processor->getSampleRate();
    material.chunkFrames = maxChunkFrames;

    // A choice index, as the audio thread reads it.
    const auto mode = (int) (parameterValueOr (processor->boundaryModeParam, 0.0f) + 0.5f);
    material.edge = loopEdgeOfBoundaryMode (std::clamp (mode, 0, 2));
    return material;
}

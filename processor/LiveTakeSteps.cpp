// The live take's steps inside a block: its command and the start by hand at the block start,
// and the capture after every chunk of direct play.
#include "engine/PlatterSpeed.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"

#include <algorithm>

void KorvaneAudioProcessor::applyLiveTakeStepsAtBlockStart()
{
    // An arm is refused while a pattern plays or spins back; the editor reports it.
    take.applyCommand (isPatternPlaying());

    // Relaxed: the editor's key poll only sets a level.
    if (parameterIsOn (mouseTouchParam) || keyCutHeld.load (std::memory_order_relaxed))
        take.requestStart();  // only while armed; the capture starts in the next chunk of direct play
}

void KorvaneAudioProcessor::feedLiveTake (int numFrames)
{
    if (! take.isArmedOrRecording())
        return;

    const double maxSpeed = maxPlatterSpeed * std::max ((double) block.settings.rateFactor, 1.0);

    // The needle as the deck left it after this chunk, brought into the region by its edges
    // where a load or a moved loop left it outside.
    take.recordTakeBlock (numFrames, beatsPerSecondInEffect(), block.sr, loopRegionSeconds(), maxSpeed,
                          takeNeedleOf (deck.regionPlace, edgeModeOf (block.settings)), block.settings.faderEnd);
}

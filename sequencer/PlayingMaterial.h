#pragma once

#include "patterns/NeedlePath.h"

class KorvaneAudioProcessor;

// What the deck plays a slot's pattern over, as the processor's sample and parameters say now:
// the loop region's length in seconds (0 without a sample, or without a processor), the `bpm`
// parameter (at least 1; 120 without a processor), rate factor 1, the edge of the boundary mode,
// and the output rate and chunk the deck is fed in. The lanes, the slot previews and the segment tiles all draw the needle over it.
NeedleMaterial playingMaterialOf (const KorvaneAudioProcessor* processor);

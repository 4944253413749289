#pragma once

#include "patterns/NeedlePath.h"

class KorvaneAudioProcessor;

// What the deck plays a slot's pattern over, as the processor's sample, parameters and published
// tempo say now: the loop region's length in seconds (0 without a sample, or without a
// processor), the tempo the patterns play at (the host's while they follow one, else the `bpm`
// parameter, at least 1; 120 without a processor), the deck's rate factor, the edge of the
// boundary mode, the output rate and chunk the deck is fed in, and how the platter follows. The
// lanes, the slot previews, the segment tiles and the lanes' conversions all take it.
NeedleMaterial playingMaterialOf (const KorvaneAudioProcessor* processor);

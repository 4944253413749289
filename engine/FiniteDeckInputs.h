#pragma once

#include "engine/Deck.h"

// The last gate before the deck: a number that is not finite (a parameter a host or a broken
// project set to "nan" or "inf", or anything derived from one) would poison the platter, the
// fader and the sample clock for good. Each such field of the control record falls back to the
// record's block default, and a jump request that is not a number is dropped.
// Audio thread; constant time, no allocation.
void keepDeckInputsFinite (DeckSettings& settings, DeckVoice& deck) noexcept;

#pragma once

#include "PatternModel.h"

// Writes a pattern in its text form (one KorvanePattern element, see PatternText.h), as a user
// segment file holds it. Every number is written with enough digits to read back as the same
// float; the curves always carry all seven fields per point. What it writes reads back through
// readPatternText as the same (sanitised) pattern.
juce::String writePatternText (const KorvanePatternPreset& pattern);

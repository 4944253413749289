#pragma once

#include "PatternModel.h"

#include <array>

// The movement patterns the instrument ships with. Every one is a position pattern: its record
// curve is the needle position in loop lengths.

// One of the six basic patterns by index: 0 "Forward", 1 "Reverse", 2 "Back & Forth", 3 "Slow",
// 4 "Cut", 5 "Stop / Go"; any other index "Init" (empty curves). Amplitudes other than exactly
// 1 scale the gesture about the start position.
KorvanePatternPreset makeFactoryPattern (int index, int note, float amplitude);

namespace KorvaneFactory
{
    // A looping, sample-continuing, standalone-fader position pattern on note 60 that starts where
    // its record curve starts; the record points become Smooth (their handles are kept).
    KorvanePatternPreset makePattern (const char* name, float lengthBeats, std::vector<CurvePoint>&& record,
                                      std::vector<CurvePoint>&& fader, bool faderStepped);

    // A pattern stored in the program as pattern text, and the name it is shown under.
    struct EmbeddedPattern
    {
        const char* displayName;
        const char* text;
    };

    using EmbeddedPatterns = std::array<EmbeddedPattern, 3>;

    // The three "Random Moves" texts.
    const EmbeddedPatterns& embeddedPatterns() noexcept;

    // The 29 factory patterns in their fixed order: 23 drawn from tables, the three seeded
    // "Random Cuts" and the three embedded "Random Moves". The same patterns on every call.
    std::vector<KorvanePatternPreset> createPatterns();

    // createPatterns with other embedded texts. A text that cannot be read is logged and left
    // out; the other patterns are unaffected.
    std::vector<KorvanePatternPreset> createPatterns (const EmbeddedPatterns& texts);
}

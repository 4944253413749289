// Pattern text from outside: the XML reader and the point-list reader get the same bytes.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PatternSeeds.h"
#include "patterns/CurveEvaluation.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Aborting rather than returning makes libFuzzer record the input as a crash, and it stops the
// replay runner at the same input.
void require (bool condition)
{
    if (! condition)
        std::abort();
}

// A curve passes only when each point lies in the unit x range and its kind's y range, with finite
// handles and x never falling from one point to the next; equal x values pass.
void checkSanitised (const std::vector<CurvePoint>& curve, CurveRange range)
{
    require (curve.size() <= maxCurvePoints);
    for (std::size_t i = 0; i < curve.size(); ++i)
    {
        const auto& p = curve[i];
        require (p.x >= 0.0f && p.x <= 1.0f && p.y >= range.yMin && p.y <= range.yMax);
        require ((int) p.type >= 0 && (int) p.type <= 3);
        require (std::isfinite (p.inX) && std::isfinite (p.inY) && std::isfinite (p.outX) && std::isfinite (p.outY));
        require (i == 0 || curve[i - 1].x <= p.x);
    }
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Input is capped at 2 MiB (1 << 21 bytes), and the same text then goes to both readers.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) std::min<std::size_t> (size, 1 << 21));

    const auto points = parsePointList (text);
    require (points.size() <= maxCurvePoints);

    KorvanePatternPreset preset;
    // The copy is of a default-constructed preset, so a refused text is checked against it with ==
    // over the whole preset.
    const auto before = preset;
    const auto error = readPatternText (text, preset);
    if (error.isNotEmpty())
    {
        require (preset == before);  // a refused text leaves the target untouched
        return 0;
    }

    require (preset.note >= KorvanePatternPreset::firstNote && preset.note <= KorvanePatternPreset::lastNote);
    require (preset.lengthBeats >= KorvanePatternPreset::minLengthBeats && preset.lengthBeats <= KorvanePatternPreset::maxLengthBeats);
    require (preset.startPos >= 0.0f && preset.startPos <= 1.0f);
    // Only accepted texts get here; the record curve is held to the range recordKind derives from
    // the preset, while the fader always uses the Crossfader range.
    checkSanitised (preset.record, curveRangeOf (preset.recordKind()));
    checkSanitised (preset.fader, curveRangeOf (CurveKind::Crossfader));
    return 0;
}

juce::Array<juce::MemoryBlock> makeFuzzSeeds()
{
    return fuzzseeds::patternTextSeeds();
}

// A user segment file: any bytes may sit in a ".korvanepreset" file in the segment folder. The
// pattern read from it is evaluated the way playback and drawing evaluate it.
#include "fuzz/FuzzTarget.h"
#include "fuzz/PatternSeeds.h"
#include "patterns/CurveEvaluation.h"

#include <cmath>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

const juce::File& segmentFile()
{
    // One folder per process, one file reused for every input: writing it is the only cost.
    static const auto* file = []
    {
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("korvane-fuzz-segment", {}, false);
        dir.createDirectory();
        std::atexit ([] { segmentFile().getParentDirectory().deleteRecursively(); });
        return new juce::File (dir.getChildFile ("user.korvanepreset"));
    }();
    return *file;
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& file = segmentFile();
    require (file.replaceWithData (data, size));

    KorvanePatternPreset preset;
    if (readPatternFile (file, preset).isNotEmpty())
        return 0;

    const float xs[] = { -1.0f, 0.0f, 1.0e-7f, 0.25f, 0.5f, 0.999999f, 1.0f, 2.0f, std::nanf ("") };
    for (const float x : xs)
    {
        const bool recordStepped = false;
        const auto fallback = preset.recordPosition ? preset.startPos : 1.0f;
        require (std::isfinite (evaluateCurve (preset.record, x, recordStepped, fallback, true)));
        require (std::isfinite (evaluateCurve (preset.fader, x, preset.faderStepped, 1.0f, false)));

        // With and without a sample, at a slow and a fast tempo, at the preset's own length and
        // at a stretched one.
        for (const double loopSeconds : { 0.0, 0.001, 2.0 })
            for (const double beatsPerSecond : { 0.5, 8.0 })
                for (const double lengthBeats : { 0.0, 0.25, 64.0 })
                {
                    const auto speed = patternSpeedAt (preset, x, loopSeconds, beatsPerSecond, 1.0, lengthBeats);
                    require (std::isfinite (speed) && speed >= -4.0f && speed <= 4.0f);
                }

        const auto fader = patternFaderAt (preset, x);
        require (std::isfinite (fader) && fader >= 0.0f && fader <= 1.0f);
        require (std::isfinite (preset.positionAt (x)));
    }
    return 0;
}

juce::Array<juce::MemoryBlock> makeFuzzSeeds()
{
    auto seeds = fuzzseeds::patternTextSeeds();
    // What a file can hold and a string cannot: a byte-order mark, NULs, invalid UTF-8, UTF-16.
    const auto first = seeds.getFirst();
    juce::MemoryBlock bom ("\xef\xbb\xbf", 3);
    bom.append (first.getData(), first.getSize());
    seeds.add (bom);
    static const char withNul[] = "<KorvanePattern name=\"a\0b\" record=\"0:1\"/>";
    static const char badUtf8[] = "<KorvanePattern name=\"\xff\xfe\xc3\" record=\"0:1\"/>";
    seeds.add (juce::MemoryBlock (withNul, sizeof (withNul) - 1));
    seeds.add (juce::MemoryBlock (badUtf8, sizeof (badUtf8) - 1));
    const auto utf16 = juce::String ("<KorvanePattern record=\"0:1,1:-1\"/>");
    juce::MemoryBlock wide ("\xff\xfe", 2);
    wide.append (utf16.toUTF16().getAddress(), (size_t) utf16.length() * 2);
    seeds.add (wide);
    seeds.add (juce::MemoryBlock());
    return seeds;
}

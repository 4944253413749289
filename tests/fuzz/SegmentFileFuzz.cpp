// A user segment file: any bytes may sit in a ".korvanepreset" file in the segment folder. The
// pattern read from it is evaluated the way playback and drawing evaluate it, and spliced into
// speed and position patterns the way the sequencer places a segment.
#include "common/ScratchFolder.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/PatternSeeds.h"
#include "patterns/CurveEvaluation.h"
#include "patterns/SegmentSplice.h"

#include <cmath>
#include <cstdlib>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

bool isSanitised (const std::vector<CurvePoint>& curve, float yMin, float yMax)
{
    if (curve.size() > maxCurvePoints)
        return false;
    for (size_t i = 0; i < curve.size(); ++i)
    {
        const auto& p = curve[i];
        if (! (p.x >= 0 && p.x <= 1 && p.y >= yMin && p.y <= yMax && std::isfinite (p.inY) && std::isfinite (p.outY)))
            return false;
        if (i > 0 && curve[i - 1].x > p.x)
            return false;
    }
    return true;
}

// Bases the segment is placed into: a full speed curve and a full position curve.
const KorvanePatternPreset& spliceBase (bool position)
{
    static const auto* bases = []
    {
        auto* b = new KorvanePatternPreset[2];
        for (int i = 0; i < (int) maxCurvePoints; ++i)
        {
            const auto x = (float) i / (float) (maxCurvePoints - 1);
            b[0].record.push_back ({ x, std::sin (x * 40.0f) * 3.0f });
            b[1].record.push_back ({ x, 0.5f + 0.4f * std::sin (x * 30.0f) });
            b[0].fader.push_back ({ x, (float) (i % 2) });
        }
        b[1].recordPosition = true;
        b[1].fader = b[0].fader;
        b[0].sanitise();
        b[1].sanitise();
        return b;
    }();
    return bases[position ? 1 : 0];
}

const juce::File& segmentFile()
{
    // One folder per process, one file reused for every input: writing it is the only cost.
    static const juce::File file = programScratchFolder().getChildFile ("user.korvanepreset");
    return file;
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

    // Placed as the sequencer places it: at several starts, widths and scales, with and without
    // a sample, into both kinds of pattern.
    struct Placement { float start, widthBeats, scale; double loopSeconds; };
    const Placement placements[] = { { 0.0f, 64.0f, 1.0f, 2.0 }, { 0.3f, 0.25f, 3.0f, 0.0 }, { 0.99f, 1.0f, 0.1f, 0.5 } };
    for (const bool position : { false, true })
        for (const auto& p : placements)
        {
            const SpliceContext context { 32.0f, p.loopSeconds, 120.0, {} };
            const auto result = spliceSegment (context, preset, spliceBase (position), p.start, p.widthBeats, p.scale);
            const auto range = curveRangeOf (result.recordKind());
            require (isSanitised (result.record, range.yMin, range.yMax));
            require (isSanitised (result.fader, 0.0f, 1.0f));
            require (std::isfinite (result.startPos) && std::isfinite (result.lengthBeats));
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

    // Full lanes: splicing 256 points into 256 points has to thin the merged curve.
    KorvanePatternPreset full;
    full.faderStepped = true;
    for (int i = 0; i < (int) maxCurvePoints; ++i)
    {
        const auto x = (float) i / (float) (maxCurvePoints - 1);
        full.record.push_back ({ x, (float) (i % 3) - 1.0f, static_cast<CurvePointType> (i % 4), -0.01f, 0.5f, 0.01f, -0.5f });
        full.fader.push_back ({ x, (float) (i % 2) });
    }
    const auto fullText = fuzzseeds::patternText (full);
    seeds.add (juce::MemoryBlock (fullText.toRawUTF8(), fullText.getNumBytesAsUTF8()));
    full.recordPosition = true;
    const auto fullPositionText = fuzzseeds::patternText (full);
    seeds.add (juce::MemoryBlock (fullPositionText.toRawUTF8(), fullPositionText.getNumBytesAsUTF8()));
    return seeds;
}

// Saved state from a host: any bytes at all may arrive in setStateInformation. Whatever arrives,
// the host goes on, every parameter stays finite, and the next save holds only what a state
// holds and says what plays: restoring it and saving again gives the same bytes.
#include "common/StateBlocks.h"
#include "engine/FileNames.h"
#include "fuzz/FuzzTarget.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/StateScreen.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

// A refused state writes one log line; thousands a second would only slow the run down.
struct SilentLogger final : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

KorvaneAudioProcessor& processor()
{
    // Kept for the whole run and never shut down: JUCE's shutdown at exit races static
    // destructors. JUCE is started without an object to hold, which a leak checker would report.
    static const bool juceStarted = (juce::initialiseJuce_GUI(), true);
    static auto* logger = new SilentLogger();
    static auto* instance = new KorvaneAudioProcessor();
    juce::ignoreUnused (juceStarted);
    juce::Logger::setCurrentLogger (logger);
    return *instance;
}

juce::MemoryBlock save (KorvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (KorvaneAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

juce::MemoryBlock stateWith (const juce::String& xmlText)
{
    return stateblocks::ofXml (xmlText);
}

juce::String attributes (int count)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
        out << " x" << i << "=\"" << i << "\"";
    return out.toString();
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) std::min<std::size_t> (size, (std::size_t) std::numeric_limits<int>::max()));

    for (auto* id : ParamIDs::all)
        require (std::isfinite (p.parameters.getRawParameterValue (id)->load()));

    // The next save holds only what the screen keeps, and reads back as itself: a path that is
    // not UTF-8 as the path a person reads with its bytes beside it, which give it back.
    const auto saved = save (p);
    const auto screened = StateScreen::read (saved.getData(), (int) saved.getSize(), p.parameters.state.getType(), p.parameters);
    require (screened.tree.isValid() && screened.tree.getNumChildren() <= ParamIDs::count);
    const auto unscreened = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    require (unscreened != nullptr);
    auto expected = juce::ValueTree::fromXml (*unscreened);
    const juce::Identifier samplePath ("samplePath"), samplePathBytes ("samplePathBytes");
    if (expected.hasProperty (samplePathBytes))
    {
        const auto path = screened.tree.getProperty (samplePath).toString();
        require (! isValidUtf8 (path) && escapedPathBytes (path) == expected.getProperty (samplePathBytes).toString()
                 && readablePath (path) == expected.getProperty (samplePath).toString());
        expected.removeProperty (samplePathBytes, nullptr);
        expected.setProperty (samplePath, path, nullptr);
    }
    require (screened.tree.isEquivalentTo (expected));
    restore (p, saved);
    require (save (p) == saved);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return 0;
}

juce::Array<juce::MemoryBlock> makeFuzzSeeds()
{
    juce::Array<juce::MemoryBlock> seeds;
    auto& p = processor();
    seeds.add (save (p));

    const juce::String bpm = "<PARAM id=\"bpm\" value=\"61\"/>";
    const auto nested = [] (int depth) { return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth); };
    for (const auto& text : {
             juce::String ("<STATE samplePath=\"/nonexistent.wav\"><PARAM id=\"speed\" value=\"nan\"/></STATE>"),
             juce::String ("<STATE><PARAM id=\"play\" value=\"inf\"/><PARAM id=\"loopEnd\" value=\"-1e39\"/></STATE>"),
             juce::String ("<OTHER/>"),
             // A path that is not UTF-8, as its bytes beside the path a person reads, and bytes
             // that do not give that path.
             juce::String ("<STATE samplePath=\"/s/caf&#233;.wav\" samplePathBytes=\"/s/caf%E9.wav\"/>"),
             juce::String ("<STATE samplePath=\"/s/x&#224;\" samplePathBytes=\"/s/x%E0\"/>"),
             juce::String ("<STATE samplePath=\"/s/new.wav\" samplePathBytes=\"/s/caf%E9.wav%\"/>"),
             juce::String ("<STATE"),
             // Repeated attributes and entries, foreign ones, comments, CDATA and text.
             juce::String ("<STATE samplePath=\"a.wav\" samplePath=\"b.wav\" x=\"1\"><PARAM id=\"speed\" value=\"1.0\" value=\"0.25\"/>"
                           "<PARAM id=\"bpm\" value=\"90\"/><PARAM id=\"bpm\"/><PARAM id=\"gone\" value=\"1\"/><!-- c -->"
                           "<SETTINGS id=\"inertia\" value=\"9\"><![CDATA[<x>]]>text</SETTINGS></STATE>"),
             // Nesting at the screen's limit and one level past it; deep enough to overflow the
             // stack of a parser that recurses.
             "<STATE>" + bpm + nested (StateScreen::maxDepth - 1) + "</STATE>",
             "<STATE>" + bpm + nested (StateScreen::maxDepth) + "</STATE>",
             "<STATE>" + bpm + nested (40000) + "</STATE>",
             // Attributes at the limits, and a flood of them (over 1 MB).
             "<STATE" + attributes (StateScreen::maxAttributesPerElement) + ">" + bpm + "</STATE>",
             "<STATE>" + juce::String::repeatedString ("<a" + attributes (StateScreen::maxAttributesPerElement) + "/>", 129) + "</STATE>",
             "<STATE" + attributes (100000) + ">" + bpm + "</STATE>",
             // Elements past their limit.
             "<STATE>" + bpm + juce::String::repeatedString ("<a/>", StateScreen::maxElements) + "</STATE>" })
        seeds.add (stateWith (text));
    seeds.add (juce::MemoryBlock ("VC2!", 4));
    return seeds;
}

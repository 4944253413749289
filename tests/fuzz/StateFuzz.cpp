// Saved state from a host: any bytes at all may arrive in setStateInformation.
#include "fuzz/FuzzTarget.h"
#include "processor/KorvaneAudioProcessor.h"

namespace
{
KorvaneAudioProcessor& processor()
{
    // Kept for the whole run and never destroyed: JUCE's shutdown at exit races static destructors.
    static auto* init = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new KorvaneAudioProcessor();
    juce::ignoreUnused (init);
    return *instance;
}

juce::MemoryBlock stateWith (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8() + 1);
    out << xmlText;
    out.writeByte (0);
    return block;
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) std::min<std::size_t> (size, 1 << 20));
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return 0;
}

juce::Array<juce::MemoryBlock> makeFuzzSeeds()
{
    juce::Array<juce::MemoryBlock> seeds;
    auto& p = processor();
    juce::MemoryBlock current;
    p.getStateInformation (current);
    seeds.add (current);
    seeds.add (stateWith ("<STATE samplePath=\"/nonexistent.wav\"><PARAM id=\"speed\" value=\"nan\"/></STATE>"));
    seeds.add (stateWith ("<STATE><PARAM id=\"play\" value=\"inf\"/><PARAM id=\"loopEnd\" value=\"-1e39\"/></STATE>"));
    seeds.add (stateWith ("<OTHER/>"));
    seeds.add (stateWith ("<STATE"));
    seeds.add (juce::MemoryBlock ("VC2!", 4));
    return seeds;
}

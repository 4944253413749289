#pragma once

#include "common/Parameters.h"
#include "common/PluginHost.h"
#include "processor/KorvaneAudioProcessor.h"

#include <initializer_list>
#include <memory>
#include <utility>

// Saved states as a host hands them back, built byte by byte where a test needs a damaged one.
namespace stateblocks
{
// The plug-in's own block, as JUCE's copyXmlToBinary writes it ("VC2!", the text's length, the
// text, a zero byte), around whatever bytes the test gives.
inline juce::MemoryBlock ofText (const char* text, size_t numBytes)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) numBytes);
    out.write (text, numBytes);
    out.writeByte (0);
    return block;
}

inline juce::MemoryBlock ofText (const juce::String& text)
{
    return ofText (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The same around XML text, after the declaration JUCE writes first.
inline juce::MemoryBlock ofXml (const juce::String& body)
{
    return ofText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
}

// What JUCE's VST3 host stores and gives back: the plug-in's own block as the component's state.
inline juce::MemoryBlock asHostState (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement wrapped ("VST3PluginState");
    wrapped.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (wrapped, state);
    return state;
}

// The host's state of a plug-in that saved `samplePath` and the given plain parameter values.
inline juce::MemoryBlock hostState (const juce::File& sampleFile, std::initializer_list<std::pair<const char*, float>> plainValues)
{
    host::initialiseJuce();
    auto local = std::make_unique<KorvaneAudioProcessor>();
    if (sampleFile != juce::File())
        local->parameters.state.setProperty ("samplePath", sampleFile.getFullPathName(), nullptr);
    for (const auto& [id, plain] : plainValues)
        params::setPlain (local->parameters, id, plain);
    juce::MemoryBlock own;
    local->getStateInformation (own);
    return asHostState (own);
}
}

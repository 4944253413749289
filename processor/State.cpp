// The host's saved state: the 51 parameters and the loaded sample's path, in JUCE's binary XML
// block. Patterns are not saved; a restore brings back the default patterns.
#include "processor/KorvaneAudioProcessor.h"
#include "processor/StateRestore.h"

void KorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState writes the current values into the tree under its lock, so saving may run
    // while the audio thread plays. Our lock keeps an install from writing the sample path into
    // the tree while it is copied: the host may save on another thread than the message thread.
    juce::ValueTree copy;
    {
        const juce::ScopedLock lock (samplePathLock);
        copy = parameters.copyState();
    }
    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void KorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block we cannot read (too short, no magic, a length of 0 or past 2^31, broken XML, or
    // another plug-in's tree) restores nothing: the instance keeps its state and patterns.
    if (data == nullptr)
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    const auto notes = mendRestoredTree (restored, parameters);
    juce::String path;
    {
        // A host restores on its own thread, which on Linux is not the plug-in's message
        // thread, where a finished load writes the sample path into the tree.
        const juce::ScopedLock lock (samplePathLock);
        parameters.replaceState (restored);
        path = parameters.state.getProperty ("samplePath").toString();
    }

    // States from before the second and third cut keys existed get their standard letters,
    // not whatever this instance had.
    const auto restoreDefault = [this] (const char* id)
    {
        if (auto* p = parameters.getParameter (id))
            p->setValueNotifyingHost (p->getDefaultValue());
    };
    if (! notes.hasCutKey2)
        restoreDefault (ParamIDs::cutKey2Code);
    if (! notes.hasCutKey3)
        restoreDefault (ParamIDs::cutKey3Code);

    // Relaxed: the flag carries no data; the next block only adopts `play` without a jump.
    resyncPlayParam.store (true, std::memory_order_relaxed);

    // Patterns are not part of a project: a restore brings back the default slots.
    patternBank.resetPatternSlots();

    // The sample comes back in the background with the restored markers; a file that is gone
    // leaves the current sample playing.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        if (const juce::File file (path); file.existsAsFile())
            loadSampleAsync (file, false);
}

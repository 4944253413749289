// The host's saved state: the 51 parameters and the loaded sample's path, in JUCE's binary XML
// block. Patterns are not saved; a restore brings back the default patterns.
#include "processor/KorvaneAudioProcessor.h"
#include "processor/StateRestore.h"
#include "processor/StateScreen.h"
#include "engine/FileNames.h"

// JUCE's tree pushes a restored value into its parameter only when it differs from the plain
// value it holds, and a switch keeps the raw normalised value a host gave it: a switch set to
// 0.13 (Off) would still read 0.13 after a restore of Off. Every parameter is brought to exactly
// the normalised value of the plain value it now holds, which the host then reads back.
void KorvaneAudioProcessor::alignParametersWithTheirValues()
{
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto* plain = parameters.getRawParameterValue (ranged->paramID);
        if (plain == nullptr)
            continue;
        const float normalised = ranged->convertTo0to1 (plain->load());
        if (ranged->getValue() != normalised)
            ranged->setValueNotifyingHost (normalised);
    }
}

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

    // A file's path is any bytes, and one written on another system is often Latin-1, not UTF-8;
    // XML text carries only UTF-8, and JUCE's writer would turn such bytes into other characters
    // (the project would look for "caf\t.wav" instead of "caf\xe9.wav"). Such a path is saved
    // as a person reads it, where every version looks for it, and as its bytes beside it, from
    // which this version restores it. A UTF-8 path is saved as it always was.
    if (const auto path = copy.getProperty (samplePathProperty).toString(); ! isValidUtf8 (path))
    {
        copy.setProperty (samplePathProperty, readablePath (path), nullptr);
        copy.setProperty (samplePathBytesProperty, escapedPathBytes (path), nullptr);
    }

    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void KorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block we cannot read (too short, no magic, a length of 0 or past 2^31, text JUCE's parser
    // cannot take safely, nesting, sizes or counts past what a state can hold, broken XML, or
    // another plug-in's tree) restores nothing: the instance keeps its state and patterns, and
    // the host goes on. What passes holds only what a state holds (see StateScreen.h).
    auto screened = StateScreen::read (data, sizeInBytes, parameters.state.getType(), parameters);
    if (! screened.tree.isValid())
    {
        juce::Logger::writeToLog ("Korvane Lab: saved state not restored: " + screened.refusal + ".");
        return;
    }

    auto& restored = screened.tree;
    const auto notes = mendRestoredTree (restored, parameters);

    // Relaxed: the flag carries no data; the next block only adopts `play` without a jump. Set
    // before the parameters change as well as after, so that no block in between moves the
    // needle either.
    resyncPlayParam.store (true, std::memory_order_relaxed);

    juce::String path;
    {
        // A host restores on its own thread, which on Linux is not the plug-in's message
        // thread, where a finished load writes the sample path into the tree.
        const juce::ScopedLock lock (samplePathLock);
        parameters.replaceState (restored);
        path = parameters.state.getProperty (samplePathProperty).toString();

        // The project now names what plays: a load asked for before it (a file dropped a moment
        // earlier, still decoding or on its way to be installed) is overtaken, whether or not the
        // project's own file can be loaded.
        ++latestLoadRequest;
        latestLoadSettled = true;

        // A state without a sample (a preset, an older project) leaves the sample that plays
        // playing, so the tree keeps naming it: the next save must not lose it.
        if (path.isEmpty() && currentSamplePath.isNotEmpty())
            parameters.state.setProperty (samplePathProperty, currentSamplePath, nullptr);
    }

    alignParametersWithTheirValues();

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

    resyncPlayParam.store (true, std::memory_order_relaxed);

    // Patterns are not part of a project: a restore brings back the default slots.
    patternBank.resetPatternSlots();

    // The sample comes back in the background with the restored markers; a file that is gone
    // leaves the current sample playing.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
        if (const juce::File file (path); file.existsAsFile())
            loadSampleAsync (file, false);
}

// Loading a sample file in the background and handing it to the audio thread.
#include "processor/KorvaneAudioProcessor.h"
#include "engine/SampleDataReader.h"
#include "engine/SampleLoader.h"

void KorvaneAudioProcessor::loadSampleAsync (juce::File file, bool resetLoop, std::function<void (juce::String)> callback)
{
    {
        const juce::ScopedLock lock (samplePathLock);
        requestedSamplePath = file.getFullPathName();
    }
    juce::WeakReference<KorvaneAudioProcessor> weak (this);
    loaderPool.addJob ([this, weak, file, resetLoop, callback]
                       { runSampleLoad (this, weak, file, resetLoop, callback); });
}

void KorvaneAudioProcessor::runSampleLoad (KorvaneAudioProcessor* processor, juce::WeakReference<KorvaneAudioProcessor> weak,
                                           juce::File file, bool resetLoop, std::function<void (juce::String)> callback)
{
    // The processor outlives this job: its destructor removes the pool's jobs, and sets
    // `shuttingDown` first so that a running decode or resampling ends within one block.
    auto result = decodeSampleFile (processor->formatManager, file,
                                    processor->hostSampleRate.load(), processor->shuttingDown);
    if (result.stopped || processor->shuttingDown.load())
        return;
    if (result.error.isNotEmpty())
    {
        {
            // A file that failed is not the one to reload at another rate: the sample that
            // still plays is. A newer request stays as it is.
            const juce::ScopedLock lock (processor->samplePathLock);
            if (processor->requestedSamplePath == file.getFullPathName())
                processor->requestedSamplePath.clear();
        }
        postLoadError (std::move (callback), std::move (weak), result.error);
        return;
    }

    juce::MessageManager::callAsync ([weak, sample = std::move (result.sample), path = file.getFullPathName(),
                                      resetLoop, callback = std::move (callback)]
    {
        auto* owner = weak.get();
        if (owner == nullptr)
            return;
        const bool installed = owner->installSample (sample, path, resetLoop);
        if (! installed)
            juce::Logger::writeToLog (sampleLoadText::queueFullLog);
        if (callback)
            callback (installed ? juce::String() : juce::String (sampleLoadText::queueFull));
    });
}

void KorvaneAudioProcessor::postLoadError (std::function<void (juce::String)> callback,
                                           juce::WeakReference<KorvaneAudioProcessor> weak, juce::String text)
{
    if (! callback)
        return;
    juce::MessageManager::callAsync ([weak = std::move (weak), callback = std::move (callback), text]
    {
        if (weak.get() != nullptr)
            callback (text);
    });
}

bool KorvaneAudioProcessor::installSample (std::shared_ptr<SampleData> sample, const juce::String& path, bool resetLoop)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (sample == nullptr || ! handoff.push (sample))
        return false;

    // The thumbnail moves to the new sample before any old one is released; its reader shares
    // ownership, so its background thread can never read freed memory either way.
    thumbnail.setReader (new SampleDataReader (sample), path.hashCode64());
    handoff.pruneRetained();

    if (resetLoop)
    {
        if (auto* start = parameters.getParameter (ParamIDs::loopStart))
            start->setValueNotifyingHost (0.0f);
        if (auto* end = parameters.getParameter (ParamIDs::loopEnd))
            end->setValueNotifyingHost (1.0f);
    }

    {
        // The tree is written under the same lock as state saving and restoring take: a Linux
        // host calls those on its own thread, not on the plug-in's message thread.
        const juce::ScopedLock lock (samplePathLock);
        currentSamplePath = path;
        currentSampleRate = sample->sampleRate;
        parameters.state.setProperty ("samplePath", path, nullptr);
    }
    sendChangeMessage();
    return true;
}

juce::String KorvaneAudioProcessor::getCurrentSamplePath() const
{
    const juce::ScopedLock lock (samplePathLock);
    return currentSamplePath;
}

void KorvaneAudioProcessor::reloadSampleForRate (double sampleRate)
{
    // The file to reload is the latest one asked for: a file just dropped whose load has not
    // finished yet must not be replaced by a reload of the one it replaces.
    juce::String path;
    {
        const juce::ScopedLock lock (samplePathLock);
        if (currentSamplePath.isNotEmpty() && std::abs (currentSampleRate - sampleRate) > sampleRateTolerance)
            path = requestedSamplePath.isNotEmpty() ? requestedSamplePath : currentSamplePath;
    }
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    const juce::File file (path);
    if (file.existsAsFile())
        loadSampleAsync (file, false);
}

// Loading a sample file in the background and handing it to the audio thread.
#include "processor/KorvaneAudioProcessor.h"
#include "engine/SampleDataReader.h"
#include "engine/SampleLoader.h"

namespace
{
// Whether `next` holds the material of `playing`, made again at another rate.
bool isSameMaterialAtAnotherRate (const SampleData& playing, const SampleData& next)
{
    if (playing.sourceIdentity != next.sourceIdentity
        || playing.buffer.getNumChannels() != next.buffer.getNumChannels()
        || ! (playing.sampleRate > 0.0) || ! (next.sampleRate > 0.0))
        return false;
    // Resampling keeps the length in seconds to within a frame of either rate.
    const double seconds = playing.buffer.getNumSamples() / playing.sampleRate;
    const double nextSeconds = next.buffer.getNumSamples() / next.sampleRate;
    return std::abs (seconds - nextSeconds) <= 2.0 / std::min (playing.sampleRate, next.sampleRate);
}

// The thumbnail cache keeps overviews by this key: it names the file's content, not only its
// path, so a file changed on disk shows its new waveform when it is loaded again.
juce::int64 thumbnailKeyFor (const juce::String& path, const SampleData& sample)
{
    return (path + "|" + juce::String (sample.sourceIdentity) + "|" + juce::String (sample.sampleRate) + "|"
            + juce::String (sample.buffer.getNumSamples()))
        .hashCode64();
}
}

void KorvaneAudioProcessor::loadSampleAsync (juce::File file, bool resetLoop, std::function<void (juce::String)> callback)
{
    queueSampleLoad (std::move (file), resetLoop, std::move (callback), false);
}

void KorvaneAudioProcessor::queueSampleLoad (juce::File file, bool resetLoop, std::function<void (juce::String)> callback,
                                             bool sameFileForNewRate)
{
    juce::uint64 request = 0;
    {
        const juce::ScopedLock lock (samplePathLock);
        request = ++latestLoadRequest;
        latestLoadSettled = false;
    }
    juce::WeakReference<KorvaneAudioProcessor> weak (this);
    // The start step runs while the processor is alive (the worker runs it under its lock, and
    // the destructor closes the worker first); the load itself touches only what it owns, so
    // that a file holding a reader past the processor's end harms nothing.
    loaderPool.add ([this, weak, file, resetLoop, sameFileForNewRate, callback, request]() -> SampleLoadWorker::Load
    {
        // A load decodes for the rate it finds when it starts.
        const double rate = hostSampleRate.load();
        return [weak, file, rate, resetLoop, sameFileForNewRate, callback, request] (juce::AudioFormatManager& formats,
                                                                                     const std::atomic<bool>& stop)
        {
            runSampleLoad (formats, stop, weak, file, rate, resetLoop, sameFileForNewRate, callback, request);
        };
    });
}

void KorvaneAudioProcessor::runSampleLoad (juce::AudioFormatManager& formats, const std::atomic<bool>& stop,
                                           juce::WeakReference<KorvaneAudioProcessor> weak, juce::File file, double hostRate,
                                           bool resetLoop, bool sameFileForNewRate,
                                           std::function<void (juce::String)> callback, juce::uint64 request)
{
    // `stop` is set when the processor closes or a newer load replaces this one: a running decode
    // or resampling ends within one block or read, and nothing is posted. What is posted finds the
    // processor through `weak` alone.
    auto result = decodeSampleFile (formats, file, hostRate, stop);
    if (result.stopped || stop.load())
        return;
    if (result.error.isNotEmpty())
    {
        postLoadError (std::move (callback), std::move (weak), result.error, request, file.getFullPathName());
        return;
    }

    // A load that came up short installs what the file held, and says so.
    const auto note = result.cutShort ? cutShortText (result.loadedSeconds, result.claimedSeconds) : juce::String();
    juce::MessageManager::callAsync ([weak, sample = std::move (result.sample), path = file.getFullPathName(),
                                      resetLoop, sameFileForNewRate, callback = std::move (callback), request, note]
    {
        // A newer load asked for since this one decoded (a dropped file, a restored project)
        // replaces it here as it would have stopped it while decoding: installing it now would
        // put its sample, name and loop over the newer one's.
        auto* owner = weak.get();
        if (owner == nullptr || ! owner->isLatestLoadRequest (request))
            return;
        const bool installed = owner->installSample (sample, path, resetLoop, sameFileForNewRate);
        if (! installed)
            juce::Logger::writeToLog (sampleLoadText::queueFullLog);
        owner->settleLoadRequest (request);
        if (callback)
            callback (installed ? note : juce::String (sampleLoadText::queueFull));
    });
}

void KorvaneAudioProcessor::postLoadError (std::function<void (juce::String)> callback,
                                           juce::WeakReference<KorvaneAudioProcessor> weak, juce::String text,
                                           juce::uint64 request, juce::String path)
{
    // Posted even without a callback: the failed request must be settled in the order of the
    // installs before it.
    juce::MessageManager::callAsync ([weak = std::move (weak), callback = std::move (callback), text, request, path]
    {
        auto* owner = weak.get();
        if (owner == nullptr || ! owner->isLatestLoadRequest (request))
            return;
        owner->settleLoadRequest (request, path);
        if (callback)
            callback (text);
    });
}

bool KorvaneAudioProcessor::isLatestLoadRequest (juce::uint64 request) const
{
    const juce::ScopedLock lock (samplePathLock);
    return request == latestLoadRequest;
}

void KorvaneAudioProcessor::settleLoadRequest (juce::uint64 request, const juce::String& failedPath)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Once the latest request is settled, what plays must have been made for the host's rate.
    // A load decodes for the rate it finds when it starts, so a prepare that came meanwhile
    // (typically: the host restores the state, then prepares at its own rate) leaves a sample
    // made for the old one: it is loaded again. A newer request settles for itself. When the
    // playing file itself just failed, loading it again would only fail again, for ever.
    {
        const juce::ScopedLock lock (samplePathLock);
        if (request != latestLoadRequest)
            return;
        latestLoadSettled = true;
        if (failedPath.isNotEmpty() && failedPath == currentSamplePath)
            return;
    }
    reloadSampleForRate (hostSampleRate.load());
}

bool KorvaneAudioProcessor::installSample (std::shared_ptr<SampleData> sample, const juce::String& path, bool resetLoop,
                                          bool sameFileForNewRate)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (sample == nullptr)
        return false;

    // A reload for the host's new rate continues what plays only while that still is the same
    // material: the file that was installed last, with the same content (a file changed on disk
    // meanwhile is new material), channels and length in seconds.
    std::shared_ptr<const SampleData> continued;
    if (sameFileForNewRate)
    {
        const juce::ScopedLock lock (samplePathLock);
        if (path == currentSamplePath)
            if (auto last = handoff.lastPushed(); last != nullptr && isSameMaterialAtAnotherRate (*last, *sample))
                continued = std::move (last);
    }

    if (! handoff.push (sample, continued.get()))
        return false;

    // The thumbnail moves to the new sample before any old one is released; its reader shares
    // ownership, so its background thread can never read freed memory either way.
    thumbnail.setReader (new SampleDataReader (sample), thumbnailKeyFor (path, *sample));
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

        // The project names the file the user chose. Loading what plays again for the host's
        // rate is no such choice: a project restored while its own file was missing still names
        // that file, and must go on naming it.
        if (! sameFileForNewRate)
            parameters.state.setProperty (samplePathProperty, path, nullptr);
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
    // While a load is on its way, its settling checks the rate (the file just dropped must not
    // be replaced by a reload of the one it replaces). Otherwise the installed sample is loaded
    // again when it was made for another rate.
    juce::String path;
    {
        const juce::ScopedLock lock (samplePathLock);
        if (latestLoadSettled && currentSamplePath.isNotEmpty()
            && std::abs (currentSampleRate - sampleRate) > sampleRateTolerance)
            path = currentSamplePath;
    }
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    const juce::File file (path);
    if (file.existsAsFile())
        queueSampleLoad (file, false, {}, true);
}

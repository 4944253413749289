#include "processor/KorvaneAudioProcessor.h"
#include "engine/TakeExport.h"

#include <exception>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
#endif

// WAV export of the latest take on the export pool's single thread.
//
// Handshake with prepare: `exportBusy`, `exportWaiting` and `rateChanging` are sequentially
// consistent. startExport sets `exportWaiting` and then reads `rateChanging`; prepare sets
// `rateChanging` and then reads `exportWaiting`. In a single total order at least one side sees
// the other's flag, so prepare never resizes the take buffers while a job still has to copy them.

struct KorvaneAudioProcessor::ExportJob
{
    juce::WeakReference<KorvaneAudioProcessor> weak;
    juce::String path;
    int bitsPerSample = 32;
    bool trimSilence = false, normalize = false, forDragOut = false;
    std::function<void (juce::String)> callback;
};

namespace
{
void report (const std::function<void (juce::String)>& callback, const juce::String& outcome)
{
    if (callback)
        callback (outcome);
}

// Only a plain file the user chose may be replaced. The writer moves the finished file over the
// destination, which would take the place of an empty folder, or of a link itself rather than
// the file it leads to: what sits there is looked at without following a link. Nothing there (or
// a path that cannot be looked at) is for the writer to create or to report.
juce::String destinationRefusal (const juce::File& destination)
{
    const char* what = nullptr;
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat info {};
    if (::lstat (destination.getFullPathName().toRawUTF8(), &info) != 0 || S_ISREG (info.st_mode))
        return {};
    what = S_ISLNK (info.st_mode) ? "a link" : S_ISDIR (info.st_mode) ? "a folder" : "a device or a pipe";
   #else
    if (destination.isSymbolicLink())
        what = "a link";
    else if (destination.isDirectory())
        what = "a folder";
    else if (destination.exists() && ! destination.existsAsFile())
        what = "a device or a pipe";
    else
        return {};
   #endif
    return "The destination is " + juce::String (what) + ", not a file; choose another name.";
}

// Both flags are released however the job ends, exceptions included: a flag left set would
// make the next prepare wait for ever and refuse every later export.
struct ReleaseExportFlags
{
    std::atomic<bool>& waiting;
    std::atomic<bool>& busy;
    ~ReleaseExportFlags()
    {
        waiting.store (false);
        busy.store (false);
    }
};
}

bool KorvaneAudioProcessor::startExport (juce::File file, int bitsPerSample, bool trimSilence, bool normalize,
                                         bool forDragOut, std::function<void (juce::String)> callback)
{
    if (rateChanging.load())
    {
        report (callback, takeExport::text::rateChanging);
        return false;
    }

    bool expected = false;
    if (! exportBusy.compare_exchange_strong (expected, true))
    {
        report (callback, takeExport::text::alreadyRunning);
        return false;
    }

    // The audio thread closes any recording at its next block; the job waits for that.
    recorderCommand.store ((int) RecorderCommand::stop);
    exportWaiting.store (true);

    if (rateChanging.load())
    {
        exportWaiting.store (false);
        exportBusy.store (false);
        report (callback, takeExport::text::rateChanging);
        return false;
    }

    auto job = std::make_shared<ExportJob>();
    job->weak = this;
    job->path = file.getFullPathName();
    job->bitsPerSample = bitsPerSample;
    job->trimSilence = trimSilence;
    job->normalize = normalize;
    job->forDragOut = forDragOut;
    job->callback = std::move (callback);

    exportPool.addJob ([this, job] { runExport (*job); });
    return true;
}

bool KorvaneAudioProcessor::exportToFile (const juce::File& file, int bitsPerSample, bool trimSilence,
                                          bool normalize, std::function<void (juce::String)> callback)
{
    if (file.getFullPathName().isEmpty())
        return false;
    return startExport (file, bitsPerSample, trimSilence, normalize, false, std::move (callback));
}

bool KorvaneAudioProcessor::exportForDragOut (std::function<void (juce::String)> callback)
{
    dragFileReady.store (false);
    return startExport (makeDragOutFile(), 32, false, false, true, std::move (callback));
}

juce::File KorvaneAudioProcessor::makeDragOutFile()
{
    // The tick count keeps two names made within the same second apart.
    const auto name = "KorvaneLab_" + juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M%S") + "_"
                      + juce::String (juce::Time::getHighResolutionTicks()) + ".wav";
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("KorvaneLab")
        .getChildFile ("Recordings")
        .getChildFile (name);
}

juce::File KorvaneAudioProcessor::getDragOutFile() const
{
    if (! dragFileReady.load())
        return {};
    // A clean-up tool may empty the file, or another program put its own in its place: a drag
    // would then hand the host something that is not the take.
    const juce::File file (dragFilePath);
    const auto now = stampOf (file);
    return now.isFile() && now == dragFileStamp ? file : juce::File();
}

KorvaneAudioProcessor::FileStamp KorvaneAudioProcessor::stampOf (const juce::File& file)
{
    FileStamp stamp;
   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return stamp;
   #if JUCE_MAC || JUCE_BSD
    const auto& modified = info.st_mtimespec;
   #else
    const auto& modified = info.st_mtim;
   #endif
    stamp.device = (juce::int64) info.st_dev;
    stamp.inode = (juce::int64) info.st_ino;
    stamp.size = (juce::int64) info.st_size;
    stamp.modified = (juce::int64) modified.tv_sec * 1000000000 + (juce::int64) modified.tv_nsec;
   #else
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || file.isSymbolicLink())
        return stamp;
    stamp.size = file.getSize();
    stamp.modified = file.getLastModificationTime().toMilliseconds();
   #endif
    return stamp;
}

//==============================================================================
void KorvaneAudioProcessor::runExport (ExportJob& job)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    namespace text = takeExport::text;

    juce::String outcome;
    const juce::File destination (job.path);
    bool destinationRefused = false;

    // Read before the job looks at the recorder at all: a change of take from here on (a
    // recording that began, UNDO, CLEAR) makes the serial differ at completion, so the file is
    // not marked ready. Read after the copy, it would take in a change that the copy missed.
    const juce::uint32 serialBeforeWait = takeSerial.load();
    FileStamp written;

    {
        ReleaseExportFlags release { exportWaiting, exportBusy };

        try
        {
            // The STOP posted by startExport ends a recording at the audio thread's next block,
            // but a host that has stopped calling processBlock never runs one. Between two
            // blocks the job closes the recording itself, exactly where the STOP would have: at
            // the end of the last block. The acquire load pairs with the recorder's release
            // store: once it reads false, the closed take's frames, length, rate and index are
            // visible here.
            while (isRecording.load (std::memory_order_acquire) && ! shuttingDown.load())
            {
                if (const RecorderHold::Attempt hold { recorderHold })
                    finishRecording();
                else
                    juce::Thread::sleep (1);
            }

            const int latest = lastTake.load (relaxed);
            const auto refusal = destinationRefusal (destination);
            destinationRefused = refusal.isNotEmpty();

            if (shuttingDown.load())
                outcome = text::closing;
            else if (latest != 0 && latest != 1)
                outcome = text::noTake;
            else if (destinationRefused)
                outcome = refusal;
            else
            {
                const int frames = takeLengths[latest].load (relaxed);
                const double rate = takeSampleRates[latest].load (relaxed);
                const auto& source = recordBuffers[latest];

                if (frames < 1 || ! (rate > 0.0) || frames > source.getNumSamples() || source.getNumChannels() < 2)
                {
                    outcome = text::emptyTake;
                }
                else
                {
                    juce::AudioBuffer<float> copy (2, frames);
                    copy.copyFrom (0, 0, source, 0, 0, frames);
                    copy.copyFrom (1, 0, source, 1, 0, frames);
                    exportWaiting.store (false);  // prepare may resize the take buffers from now on

                    takeExport::Options options;
                    options.bitsPerSample = job.bitsPerSample;
                    options.trimSilence = job.trimSilence;
                    options.normalize = job.normalize;
                    outcome = takeExport::exportTake (copy, rate, options, destination);
                    if (outcome.isEmpty() && job.forDragOut)
                        written = stampOf (destination);
                }
            }
        }
        catch (const std::exception& e)
        {
            outcome = juce::String (text::unexpected) + e.what();
        }
        catch (...)
        {
            outcome = juce::String (text::unexpected) + "unknown error";
        }

        // The writer replaces the destination only on success, so this removes nothing but a
        // stray drag-out file; something other than a file at the destination is never ours.
        if (outcome.isNotEmpty() && job.forDragOut && ! destinationRefused)
            destination.deleteFile();
    }

    juce::MessageManager::callAsync ([weak = job.weak, path = job.path, written, forDragOut = job.forDragOut,
                                      callback = job.callback, outcome, serialBeforeWait]
                                     {
                                         finishExport (weak, path, written, forDragOut, callback, outcome, serialBeforeWait);
                                     });
}

void KorvaneAudioProcessor::finishExport (juce::WeakReference<KorvaneAudioProcessor> processor,
                                          const juce::String& path, const FileStamp& written, bool forDragOut,
                                          const std::function<void (juce::String)>& callback,
                                          const juce::String& outcome, juce::uint32 serialAtCopy)
{
    auto* p = processor.get();
    if (p == nullptr)
        return;

    if (forDragOut && outcome.isEmpty())
    {
        p->dragFilePath = path;
        p->dragFileStamp = written;
        // Ready only while the file still shows the latest take. The audio thread bumps the
        // serial before it clears the flag, so checking after setting cannot leave a stale
        // file marked ready (both sides sequentially consistent).
        p->dragFileReady.store (true);
        if (p->takeSerial.load() != serialAtCopy)
            p->dragFileReady.store (false);
    }

    report (callback, outcome);
}

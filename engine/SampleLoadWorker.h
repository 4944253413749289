#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The one background thread that decodes sample files. Only the newest load asked for counts: a
// new one drops those still waiting and tells the running one to stop.
//
// A load looks at its stop flag on every read of the file and between short steps of work, so it
// ends within milliseconds of it. A file system can still hold a read for as long as it likes,
// and a thread killed in the middle of one can take the host down with it. So closing never
// kills: it drops the waiting loads, tells the running one to stop, waits a moment (no moment at
// all while a loader an earlier close left behind still runs: whatever holds it holds this one
// too), and otherwise leaves the thread to end on its own. For that to be safe a load touches nothing its
// owner owns once it runs: it gets the formats and the stop flag from here (kept alive by the
// thread itself), and reads whatever it needs from its owner in its start step, which runs
// under this worker's lock and only while the worker is open.
class SampleLoadWorker
{
public:
    // Runs on the worker thread; owns everything it captures.
    using Load = std::function<void (juce::AudioFormatManager& formats, const std::atomic<bool>& stop)>;

    // Runs on the worker thread, under the worker's lock, only while the worker is open: it may
    // read its owner, and returns the load to run (or an empty function to skip it).
    using Start = std::function<Load()>;

    SampleLoadWorker();
    ~SampleLoadWorker();  // closes, with closeGraceMs

    // Queues a load in place of any still waiting, and tells the running one to stop; ignored
    // once closed.
    void add (Start start);

    // Drops the waiting loads, tells the running one to stop and waits up to `graceMs` for it to
    // end. A load still running then is left to end on its own, and the code it runs is kept
    // loaded for the rest of the process. Returns true when the thread has ended. Only the first
    // call does anything.
    bool close (int graceMs);

    // Long enough for a load that looks at its stop flag (a few milliseconds between looks) to
    // end; short enough that a host closing the plug-in does not notice.
    static constexpr int closeGraceMs = 250;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    std::thread thread;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE (SampleLoadWorker)
};

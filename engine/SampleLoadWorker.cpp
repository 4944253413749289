#include "engine/SampleLoadWorker.h"
#include "engine/KeepCodeLoaded.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace
{
// Loader threads that a close left to end on their own and that have not ended yet, in the whole
// process. While there are any, something holds loads beyond their stop flag (a file system that
// hangs a read, say), and it holds the next instance's load the same way: a close then does not
// wait for its loader, so a host closing many instances is never held for long. Relaxed: the
// count is only a hint for how long to wait; nothing is handed over through it.
std::atomic<int> loadersLeftRunning { 0 };
}

struct SampleLoadWorker::Shared
{
    std::mutex mutex;
    std::condition_variable wake;   // a load was queued, or the worker closed
    std::condition_variable ended;  // the thread has ended
    std::deque<Start> waiting;
    bool open = true;
    bool running = false;           // a load runs
    bool threadEnded = false;
    bool leftRunning = false;       // close stopped waiting; counted in loadersLeftRunning

    // Tells the running load to stop: it was replaced by a newer one, or the worker closed. Raised
    // and lowered under the mutex, and lowered only before a load starts; the load reads it
    // without the lock. Relaxed is enough for every use: the flag only asks a load to stop early,
    // nothing is handed over through it.
    std::atomic<bool> stop { false };
    juce::AudioFormatManager formats;
};

SampleLoadWorker::SampleLoadWorker() : shared (std::make_shared<Shared>())
{
    shared->formats.registerBasicFormats();

    // The thread holds the shared part itself: it outlives this object when it is left to end
    // on its own.
    thread = std::thread ([s = shared]
    {
        juce::Thread::setCurrentThreadName ("Sample loader");
        for (;;)
        {
            Load load;
            {
                std::unique_lock<std::mutex> lock (s->mutex);
                s->running = false;
                s->wake.wait (lock, [&] { return ! s->open || ! s->waiting.empty(); });
                if (! s->open)
                    break;
                const auto start = std::move (s->waiting.front());
                s->waiting.pop_front();
                s->stop.store (false, std::memory_order_relaxed);
                s->running = true;
                load = start();
            }
            if (load)
                load (s->formats, s->stop);
        }
        const std::lock_guard<std::mutex> lock (s->mutex);
        s->threadEnded = true;
        if (s->leftRunning)
            loadersLeftRunning.fetch_sub (1, std::memory_order_relaxed);
        s->ended.notify_all();
    });
}

SampleLoadWorker::~SampleLoadWorker()
{
    close (closeGraceMs);
}

void SampleLoadWorker::add (Start start)
{
    std::deque<Start> replaced;
    {
        const std::lock_guard<std::mutex> lock (shared->mutex);
        if (! shared->open)
            return;
        // Only the newest load counts: those still waiting are dropped, the running one is told
        // to stop.
        replaced.swap (shared->waiting);
        if (shared->running)
            shared->stop.store (true, std::memory_order_relaxed);
        shared->waiting.push_back (std::move (start));
    }
    shared->wake.notify_one();
    replaced.clear();  // outside the lock: what the loads captured is released here
}

bool SampleLoadWorker::close (int graceMs)
{
    if (closed)
        return ! thread.joinable();
    closed = true;

    std::deque<Start> dropped;
    bool threadEnded = false;
    {
        std::unique_lock<std::mutex> lock (shared->mutex);
        shared->open = false;
        shared->stop.store (true, std::memory_order_relaxed);
        dropped.swap (shared->waiting);
        shared->wake.notify_all();
        const auto wait = std::chrono::milliseconds (loadersLeftRunning.load (std::memory_order_relaxed) > 0 ? 0 : graceMs);
        threadEnded = shared->ended.wait_for (lock, wait, [this] { return shared->threadEnded; });
        if (! threadEnded)
        {
            shared->leftRunning = true;
            loadersLeftRunning.fetch_add (1, std::memory_order_relaxed);
        }
    }
    dropped.clear();  // outside the lock: what the loads captured is released here

    if (threadEnded)
    {
        thread.join();
        return true;
    }

    // The load that is still running owns what it touches; it is left to end on its own, and
    // the host may unload the plug-in's library meanwhile.
    keepThisCodeLoaded();
    thread.detach();
    return false;
}

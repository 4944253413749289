#include "engine/SampleLoadWorker.h"
#include "engine/KeepCodeLoaded.h"

#include <condition_variable>
#include <deque>
#include <mutex>

struct SampleLoadWorker::Shared
{
    std::mutex mutex;
    std::condition_variable wake;   // a load was queued, or the worker closed
    std::condition_variable ended;  // the thread has ended
    std::deque<Start> waiting;
    bool open = true;
    bool threadEnded = false;

    // Relaxed is enough for every use: the flag only asks a load to stop early; nothing is
    // handed over through it.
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
                s->wake.wait (lock, [&] { return ! s->open || ! s->waiting.empty(); });
                if (! s->open)
                    break;
                const auto start = std::move (s->waiting.front());
                s->waiting.pop_front();
                load = start();
            }
            if (load)
                load (s->formats, s->stop);
        }
        const std::lock_guard<std::mutex> lock (s->mutex);
        s->threadEnded = true;
        s->ended.notify_all();
    });
}

SampleLoadWorker::~SampleLoadWorker()
{
    close (closeGraceMs);
}

void SampleLoadWorker::add (Start start)
{
    {
        const std::lock_guard<std::mutex> lock (shared->mutex);
        if (! shared->open)
            return;
        shared->waiting.push_back (std::move (start));
    }
    shared->wake.notify_one();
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
        threadEnded = shared->ended.wait_for (lock, std::chrono::milliseconds (graceMs), [this] { return shared->threadEnded; });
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

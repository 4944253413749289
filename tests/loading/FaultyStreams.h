#pragma once

// Files that go wrong while a load reads them: reads that start failing (a stick pulled out, a
// share that drops), a file rewritten shorter in place, the stop flag raised at a chosen read, or
// a read that hands over only part of what was asked (as a network share or FUSE may). The fault
// is put between the opened file and the loader, for files whose name holds a chosen word; the
// read that triggers it is counted from the open, and so are the bytes the reads give.
#include "engine/OpenRegularFile.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <filesystem>
#include <memory>

namespace faults
{
enum class Kind
{
    failReads,   // from the chosen read on, every read gives nothing, and the file still claims more
    shrinkFile,  // at the chosen read the file is cut to `shrinkTo` bytes, as a rewrite in place does
    raiseStop,   // at the chosen read the load's stop flag is raised
    shortRead,   // the chosen read gives half of what was asked; the next ones go on normally
    none         // nothing goes wrong: the reads and the bytes they give are only counted
};

struct Plan
{
    juce::String nameHolds;
    Kind kind = Kind::failReads;
    int atRead = 1;
    juce::int64 shrinkTo = 0;
    std::shared_ptr<std::atomic<bool>> stop;

    // What happened: when the fault struck (0 until it did) and the reads seen.
    std::atomic<double> faultAtMs { 0.0 };
    std::atomic<int> reads { 0 };
    std::atomic<juce::int64> bytesRead { 0 };
};

inline std::shared_ptr<Plan>& currentPlan()
{
    static std::shared_ptr<Plan> plan;
    return plan;
}

class FaultyStream final : public juce::InputStream
{
public:
    FaultyStream (std::unique_ptr<juce::InputStream> sourceIn, juce::File fileIn, std::shared_ptr<Plan> planIn)
        : source (std::move (sourceIn)), file (std::move (fileIn)), plan (std::move (planIn))
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 p) override { return source->setPosition (p); }
    bool isExhausted() override { return source->isExhausted(); }

    int read (void* dest, int maxBytes) override
    {
        const int n = ++plan->reads;
        if (n == plan->atRead)
        {
            plan->faultAtMs = juce::Time::getMillisecondCounterHiRes();
            if (plan->kind == Kind::shrinkFile)
                std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) plan->shrinkTo);
            else if (plan->kind == Kind::raiseStop && plan->stop != nullptr)
                plan->stop->store (true);
        }
        if (plan->kind == Kind::failReads && n >= plan->atRead)
            return 0;  // as an unbuffered read that failed: nothing, at the same position
        const int got = source->read (dest, plan->kind == Kind::shortRead && n == plan->atRead && maxBytes > 1 ? maxBytes / 2 : maxBytes);
        plan->bytesRead += std::max (0, got);
        return got;
    }

private:
    const std::unique_ptr<juce::InputStream> source;
    const juce::File file;
    const std::shared_ptr<Plan> plan;
};

inline std::unique_ptr<juce::InputStream> wrap (std::unique_ptr<juce::InputStream> stream, const juce::File& file)
{
    auto plan = std::atomic_load (&currentPlan());
    if (plan == nullptr || ! file.getFileName().contains (plan->nameHolds))
        return stream;
    return std::make_unique<FaultyStream> (std::move (stream), file, plan);
}

// Puts the fault in place for as long as it lives.
struct Scoped
{
    explicit Scoped (std::shared_ptr<Plan> p) : plan (std::move (p))
    {
        std::atomic_store (&currentPlan(), plan);
        openRegularFileTesting::wrapOpened = &wrap;
    }

    ~Scoped()
    {
        openRegularFileTesting::wrapOpened = nullptr;
        std::atomic_store (&currentPlan(), std::shared_ptr<Plan>());
    }

    std::shared_ptr<Plan> plan;
};

inline std::shared_ptr<Plan> plan (const juce::String& nameHolds, Kind kind, int atRead, juce::int64 shrinkTo = 0,
                                   std::shared_ptr<std::atomic<bool>> stop = nullptr)
{
    auto p = std::make_shared<Plan>();
    p->nameHolds = nameHolds;
    p->kind = kind;
    p->atRead = atRead;
    p->shrinkTo = shrinkTo;
    p->stop = std::move (stop);
    return p;
}
}

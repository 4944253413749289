// The command slot and the hand-off of finished takes under two threads at full speed. Runs
// under ThreadSanitizer in CI: the accesses must be free of data races, and no collected take
// may mix the points or fields of two takes.
#include "patterns/LiveTake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace
{
    // Every take records its needle standing still at a position of its own, so a copy that
    // holds two takes has two positions.
    float signatureOf (std::uint32_t takeNumber) { return 0.005f + 0.01f * (float) (takeNumber % 89); }

    // What is wrong with a collected take, or an empty string.
    std::string tornIn (const LiveTakeSnapshot& s)
    {
        std::ostringstream why;
        if (s.points.empty())
            return "no points";
        const auto& first = s.points.front();
        if (first.beat != 0.0f)
            why << "first beat " << first.beat << "; ";
        for (size_t i = 1; i < s.points.size(); ++i)
        {
            const auto& p = s.points[i];
            if (p.position != first.position || p.fader != first.fader)
            {
                why << "point " << i << " at " << p.position << " in a take at " << first.position << "; ";
                break;
            }
            if (p.beat < s.points[i - 1].beat)
            {
                why << "beat goes back at point " << i << "; ";
                break;
            }
        }
        const float last = s.points.back().beat;
        if (last > s.lengthBeats || (! s.endedEarly && last != s.lengthBeats))
            why << "last beat " << last << " of a take of " << s.lengthBeats << (s.endedEarly ? " ended early" : "");
        return why.str();
    }
}

TEST (TakeHandoffConcurrency, CommandsAndCollectionAgainstRecordingNeverTearATake)
{
    auto take = std::make_unique<LiveTakeCapture>();
    constexpr double sampleRate = 8000.0;  // a point every 32-frame chunk: long takes in little time
    take->prepare (sampleRate);

    std::atomic<bool> running { true };
    std::atomic<int> takesStarted { 0 };

    std::thread audio ([&]
    {
        std::mt19937 rng (1);
        std::uniform_int_distribution<int> percent (0, 99);
        std::uint32_t started = 0;
        while (running.load (std::memory_order_relaxed))
        {
            take->applyCommand (percent (rng) < 3);  // now and then a pattern is playing
            if (percent (rng) < 30)
                take->requestStart();
            for (int chunk = 0; chunk < 8; ++chunk)
            {
                // Armed: the next take may start in this chunk.
                const bool wasArmed = take->getState() == TakeState::armed;
                const auto needle = signatureOf (wasArmed ? started + 1 : started);
                take->recordTakeBlock (32, 240.0 / 60.0, sampleRate, 2.0, 4.0, needle, 1.0f);
                if (wasArmed && take->isRecording())
                    ++started;
            }
        }
        takesStarted.store ((int) started);
    });

    std::mt19937 rng (2);
    std::uniform_int_distribution<int> action (0, 99);
    std::uniform_int_distribution<int> quarters (1, 16);
    LiveTakeSnapshot snap;
    int collected = 0, torn = 0, rejected = 0;
    std::string firstTear;

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
    while (std::chrono::steady_clock::now() < until)
    {
        const int a = action (rng);
        if (a < 30)
            take->requestArm (0.25f * (float) quarters (rng));  // also while a take is finished
        else if (a < 36)
            take->post (TakeCommand::stop);
        else if (a < 40)
            take->post (TakeCommand::cancel);
        else if (take->collectFinishedTake (snap))
        {
            ++collected;
            const auto why = tornIn (snap);
            if (! why.empty() && torn++ == 0)
                firstTear = why;
        }
        if (take->takeArmRejected())
            ++rejected;
        if (a % 8 == 0)
            std::this_thread::yield();
    }

    running.store (false);
    audio.join();

    EXPECT_EQ (torn, 0) << torn << " of " << collected << " takes torn; first: " << firstTear;
    EXPECT_GT (collected, 20) << "the hand-off must have been exercised; " << takesStarted.load() << " takes started";
    EXPECT_GT (rejected, 0);
}

TEST (TakeHandoffConcurrency, ClaimingAgainstAnArmLosesNeitherTheArmNorTheTake)
{
    // The message thread claims a finished take while the block applies an arm: either the take
    // is collected and the capture ends armed, or the take was dropped by the arm. It never ends
    // idle with the arm lost.
    int collectedCount = 0, droppedCount = 0;
    for (int round = 0; round < 300; ++round)
    {
        auto take = std::make_unique<LiveTakeCapture>();
        take->prepare (48000.0);
        take->requestArm (0.25f);
        take->applyCommand (false);
        take->requestStart();
        take->recordTakeBlock (32, 2.0, 48000.0, 2.0, 4.0, 0.5f, 1.0f);
        take->post (TakeCommand::stop);
        take->applyCommand (false);
        ASSERT_EQ (take->getState(), TakeState::finished);

        take->requestArm (1.0f);
        std::atomic<bool> go { false };
        std::thread audio ([&]
        {
            while (! go.load())
                std::this_thread::yield();
            take->applyCommand (false);
        });

        LiveTakeSnapshot snap;
        go.store (true);
        const bool collected = take->collectFinishedTake (snap);
        audio.join();

        EXPECT_EQ (take->getState(), TakeState::armed) << "round " << round << (collected ? ", collected" : ", dropped");
        if (collected)
        {
            ++collectedCount;
            EXPECT_EQ (snap.points.size(), 1u);
        }
        else
        {
            ++droppedCount;
        }
    }
    EXPECT_EQ (collectedCount + droppedCount, 300);
}

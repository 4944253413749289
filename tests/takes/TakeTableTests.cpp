// Live takes over every boundary mode, tempo, start and move: each is played by hand through
// processBlock, fitted, and played back by its note, and the needle must follow the hand's within
// 10 ms of material wherever the hand's needle stood inside the loop region.
#include "TakePlaybackKit.h"

#include <string>

namespace
{
    // Where the needle stands when the take begins, over a loop region of half a second.
    enum class Start { loopStartAfterLoad, inside, beforeRegion };

    struct StartCase
    {
        const char* name;
        Start start;
    };

    const StartCase startCases[] = {
        { "loop start after a fresh load", Start::loopStartAfterLoad },
        { "inside", Start::inside },
        { "before the region", Start::beforeRegion },
    };

    struct MoveCase
    {
        const char* name;
        takeplay::HandSpeed hand;
    };

    const MoveCase moveCases[] = {
        { "forward", [] (double) { return 1.0f; } },
        { "backward", [] (double) { return -1.0f; } },
        // Strokes out and back at 2 Hz, 0.2 s of material each way, meeting the edges fast.
        { "scratch", [] (double t) { return (float) (2.5 * std::sin (juce::MathConstants<double>::twoPi * 2.0 * t)); } },
        // Pushes at three times normal speed for 60 ms, five a second, still in between.
        { "bursts", [] (double t) { return std::fmod (t, 0.2) < 0.06 ? 3.0f : 0.0f; } },
        // 0.7 s of material out and back at twice normal speed: every stroke meets an edge.
        { "turn at the edge", [] (double t) { return std::fmod (t, 0.7) < 0.35 ? 2.0f : -2.0f; } },
    };

    struct TableCase
    {
        const char* name;
        BoundaryMode mode;
        float bpm;
    };

    std::ostream& operator<< (std::ostream& os, const TableCase& c) { return os << c.name; }

    std::string tableCaseName (const ::testing::TestParamInfo<TableCase>& param) { return param.param.name; }

    struct TakeTable : takeplay::TakePlaybackRig, ::testing::WithParamInterface<TableCase>
    {
        void startAt (const StartCase& start)
        {
            const auto& c = GetParam();
            switch (start.start)
            {
                case Start::loopStartAfterLoad:
                    setUpDeck (c.bpm, c.mode, 0.0f, 0.25f);
                    break;
                case Start::inside:
                    setUpDeck (c.bpm, c.mode, 0.0f, 0.25f);
                    placeNeedle (0.4f);
                    break;
                case Start::beforeRegion:
                    // The load leaves the needle at the sample's start, 0.4 loop lengths before
                    // the loop start.
                    setUpDeck (c.bpm, c.mode, 0.1f, 0.35f);
                    break;
            }
        }
    };
}

TEST_P (TakeTable, EveryTakePlaysBackWithinTenMillisecondsOfTheHand)
{
    const auto& table = GetParam();
    for (const auto& start : startCases)
    {
        for (const auto& move : moveCases)
        {
            const auto label = std::string (table.name) + ", " + start.name + ", " + move.name;
            startAt (start);
            ASSERT_FALSE (HasFatalFailure()) << label;
            if (start.start == Start::beforeRegion)
            {
                ASSERT_LT (needleFromLoopStart(), -0.3) << label;
            }

            const auto r = playAndReplay (move.hand, table.mode, label);
            ASSERT_FALSE (HasFatalFailure()) << label;

            EXPECT_LT (r.stray.ms, 10.0) << label << ": " << r.stray.ms << " ms off at " << r.stray.atSeconds
                                         << " s; fitted " << r.fit.record.size() << " points from "
                                         << r.fit.record.front().y;
            EXPECT_EQ (r.fit.jumpCount, 0) << label << ": the hand alone moved the needle";
            std::cout << "[ take table ] " << label << ": " << juce::String (r.stray.ms, 2) << " ms at most, at "
                      << juce::String (r.stray.atSeconds, 3) << " s, " << (int) r.fit.record.size() << " points\n";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (ModesAndTempos, TakeTable, ::testing::Values (
    TableCase { "STOP_40BPM", BoundaryMode::stop, 40.0f },
    TableCase { "STOP_120BPM", BoundaryMode::stop, 120.0f },
    TableCase { "STOP_300BPM", BoundaryMode::stop, 300.0f },
    TableCase { "LOOP_40BPM", BoundaryMode::loop, 40.0f },
    TableCase { "LOOP_120BPM", BoundaryMode::loop, 120.0f },
    TableCase { "LOOP_300BPM", BoundaryMode::loop, 300.0f },
    TableCase { "BOUNCE_40BPM", BoundaryMode::bounce, 40.0f },
    TableCase { "BOUNCE_120BPM", BoundaryMode::bounce, 120.0f },
    TableCase { "BOUNCE_300BPM", BoundaryMode::bounce, 300.0f }),
    tableCaseName);

// Takes of 64 beats: a curve holds at most 240 keys, so every reflection at a Bounce edge, halt
// at a Stop edge and turn of the hand must cost as few as it can. Steady runs and strokes that
// turn at an edge play back within 10 ms; a take of more moves than the keys hold may miss by
// more only where the fit says it simplified the take.
namespace
{
    struct LongTake : takeplay::TakePlaybackRig
    {
    };
}

TEST_F (LongTake, PlaysBackWithinTenMillisecondsOrSaysItWasSimplified)
{
    struct LongCase
    {
        const char* name;
        BoundaryMode mode;
        float loopEnd;        // of the 2 s tone, from its start
        size_t move;          // in moveCases
        bool mayBeSimplified;
    };
    const LongCase cases[] = {
        { "BOUNCE, half a second, forward", BoundaryMode::bounce, 0.25f, 0, false },
        { "BOUNCE, half a second, backward", BoundaryMode::bounce, 0.25f, 1, false },
        { "BOUNCE, half a second, turn at the edge", BoundaryMode::bounce, 0.25f, 4, false },
        { "BOUNCE, half a second, scratch", BoundaryMode::bounce, 0.25f, 2, true },
        { "STOP, half a second, forward", BoundaryMode::stop, 0.25f, 0, false },
        { "STOP, half a second, turn at the edge", BoundaryMode::stop, 0.25f, 4, false },
        { "STOP, half a second, scratch", BoundaryMode::stop, 0.25f, 2, true },
        { "LOOP, two seconds, forward", BoundaryMode::loop, 1.0f, 0, false },
        { "LOOP, two seconds, turn at the edge", BoundaryMode::loop, 1.0f, 4, false },
        { "LOOP, two seconds, bursts", BoundaryMode::loop, 1.0f, 3, true },
    };

    for (const auto& c : cases)
    {
        const auto label = std::string (c.name);
        setUpDeck (120.0f, c.mode, 0.0f, c.loopEnd);
        placeNeedle (0.37f);
        takeBeats = 64.0f;
        const auto r = playAndReplay (moveCases[c.move].hand, c.mode, label);
        ASSERT_FALSE (HasFatalFailure()) << label;

        if (! c.mayBeSimplified)
        {
            EXPECT_FALSE (r.fit.simplified) << label << ": " << r.fit.record.size() << " points";
        }
        if (! r.fit.simplified)
        {
            EXPECT_LT (r.stray.ms, 10.0) << label << ": " << r.stray.ms << " ms off at " << r.stray.atSeconds << " s; fitted "
                                         << r.fit.record.size() << " points";
        }
        EXPECT_FALSE (r.fit.compressed) << label;
        std::cout << "[ long take ] " << label << ": " << juce::String (r.stray.ms, 2) << " ms at most, at "
                  << juce::String (r.stray.atSeconds, 3) << " s, " << (int) r.fit.record.size() << " points"
                  << (r.fit.simplified ? ", simplified" : "") << "\n";
    }
}

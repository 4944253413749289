// A live take played back as a pattern through processBlock: the take is played by hand over a
// half-second loop region, fitted, written into a slot as the sequencer writes it, and played by
// its note. Where the needle goes then is compared with where it went while the take was played.
#include "TakePlaybackKit.h"

#include <string>

namespace
{
    // How the hand moves the disc: where the needle starts (0 .. 1 of the loop region) and the
    // hand speed at each moment of the take, in seconds since it began.
    struct HandScript
    {
        const char* name;
        float startNeedle;
        takeplay::HandSpeed handSpeed;
    };

    constexpr double pi = juce::MathConstants<double>::pi;

    // The takes of the report that found the fault: 120 BPM, 4 beats (2 s) over 0.5 s of loop.
    const HandScript handScripts[] = {
        // Speed 1 for two seconds: four turns of the loop.
        { "forward over 4 loop turns", 0.1f, [] (double) { return 1.0f; } },
        // Two strokes out and back, each reaching 2.03 / pi = 0.646 s (1.29 loop lengths) out;
        // they meet the region's edge at about twice normal speed.
        { "scratch over 1.29 loop lengths", 0.4f, [] (double t) { return (float) (2.03 * std::sin (2.0 * pi * t)); } },
        // One stroke out to the same 1.29 loop lengths and back.
        { "slow stroke over 1.29 loop lengths", 0.4f, [] (double t) { return (float) (1.013 * std::sin (pi * t)); } },
        // A fifth of normal speed from mid-loop: 0.8 loop lengths, across the loop end.
        { "slow crawl across the loop end", 0.5f, [] (double) { return 0.2f; } },
    };

    struct BoundaryCase
    {
        const char* name;
        BoundaryMode mode;
    };

    const BoundaryCase boundaryCases[] = {
        { "STOP", BoundaryMode::stop },
        { "LOOP", BoundaryMode::loop },
        { "BOUNCE", BoundaryMode::bounce },
    };

    struct TakePlayback : takeplay::TakePlaybackRig
    {
    };
}

// A take that wraps round the loop is kept across laps as it was played: its pattern takes the
// needle where the hand took it, in every boundary mode, within 10 ms of material, also where
// the needle turns sharply at the region's edge in BOUNCE.
TEST_F (TakePlayback, ATakePlaysBackWhereTheHandTookTheNeedleInEveryBoundaryMode)
{
    for (const auto& boundary : boundaryCases)
    {
        setUpDeck (120.0f, boundary.mode);
        for (const auto& script : handScripts)
        {
            const auto label = std::string (boundary.name) + ", " + script.name;
            placeNeedle (script.startNeedle);
            const auto r = playAndReplay (script.handSpeed, boundary.mode, label);
            ASSERT_FALSE (HasFatalFailure()) << label;

            const float travelled = r.played.take.points.back().position - r.played.take.points.front().position;
            EXPECT_LT (r.stray.ms, 10.0) << label << ": " << r.stray.ms << " ms off at " << r.stray.atSeconds
                                         << " s; the take travelled " << travelled << " loop lengths, fitted "
                                         << r.fit.record.front().y << " .. " << r.fit.record.back().y
                                         << (r.fit.movedInside ? ", moved inside" : "")
                                         << (r.fit.compressed ? ", compressed" : "");
            EXPECT_FALSE (r.fit.movedInside) << label;
            EXPECT_FALSE (r.fit.compressed) << label;
            std::cout << "[ playback ] " << label << ": " << juce::String (r.stray.ms, 2) << " ms at most, at "
                      << juce::String (r.stray.atSeconds, 3) << " s\n";
        }
    }
}

// In a loop a few milliseconds long a chunk carries the needle a good part of the loop, and
// every wrap must still be read the short way round: a take there plays back as played in
// every boundary mode, as long as its laps fit a position curve.
TEST_F (TakePlayback, ATakeInALoopAFewMillisecondsLongPlaysBackAsPlayed)
{
    struct Loop { const char* name; float start, end; };
    const Loop loops[] = {
        { "3 ms", 0.3f, 0.3015f },
        { "6 ms", 0.6f, 0.603f },
    };
    struct Move { const char* name; float beats; takeplay::HandSpeed hand; };
    const Move moves[] = {
        { "creeping forward", 1.0f, [] (double) { return 0.1f; } },
        { "creeping backward", 1.0f, [] (double) { return -0.1f; } },
        { "rocking", 1.0f, [] (double t) { return (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 3.0 * t)); } },
        { "a quarter beat at half speed", 0.25f, [] (double) { return 0.5f; } },
    };

    for (const auto& boundary : boundaryCases)
        for (const auto& loop : loops)
            for (const auto& move : moves)
            {
                const auto label = std::string (boundary.name) + ", " + loop.name + ", " + move.name;
                setUpDeck (120.0f, boundary.mode, loop.start, loop.end);
                takeBeats = move.beats;
                placeNeedle (0.37f);
                const auto r = playAndReplay (move.hand, boundary.mode, label);
                ASSERT_FALSE (HasFatalFailure()) << label;

                const float travelled = r.played.take.points.back().position - r.played.take.points.front().position;
                EXPECT_LT (r.stray.ms, 10.0) << label << ": " << r.stray.ms << " ms off at " << r.stray.atSeconds
                                            << " s of a loop of " << loopSeconds * 1000.0 << " ms; the take travelled "
                                            << travelled << " loop lengths";
                EXPECT_FALSE (r.fit.compressed) << label;
                EXPECT_EQ (r.fit.jumpCount, 0) << label;
            }
}

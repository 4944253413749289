// Beat sync along a host's tempo map, heard through a click loop whose clicks name their beat
// (ClickLoop.h): when each beat of the sample sounds against the host's beat, and whether it is
// the right one. The map is the one a new user drew in a DAW: 100 BPM, a step to 140 at bar 3, a
// ramp from 140 over bars 5 and 6, and the ramp's end tempo from bar 7.
#include "common/ClickLoop.h"
#include "common/SimulatedDaw.h"

#include <iomanip>
#include <map>
#include <sstream>

namespace
{
// A click heard, against the host's beat nearest to it: when it sounded (seconds of the host's
// time), how far from where the host's beat puts it (ms, positive late), and how many pulses
// named it.
struct HeardClick
{
    double seconds = 0.0;
    double ms = 0.0;
    int pulses = 0;
};
using HeardBeats = std::map<int, std::vector<HeardClick>>;

struct TempoMapSyncTest : daw::BeatSyncTest
{
    daw::TempoMap map;

    void SetUp() override
    {
        BeatSyncTest::SetUp();
        useLoop (clicks::makeLoop (rate), "/tmp/korvane-clicks.wav");
    }

    // A fresh processor at `newRate` on the map, the host reporting as `setUp` makes it.
    void restartOnMap (double newRate, const daw::TempoMap& tempoMap)
    {
        rate = newRate;
        map = tempoMap;
        restart();
        daw.map = &map;
        daw.ppqGrid = 1.0 / 1920.0;  // a host that counts in ticks rounds its positions to them
    }

    // Plays from beat `from` until the host passes beat `to` in blocks of n samples, and gives
    // each beat the click heard nearest to where the host's beat puts it. `each` runs before
    // every block.
    HeardBeats playAndHear (double from, double to, int n, const std::function<void()>& each = {})
    {
        daw.locate (from);
        const auto start = daw.samples;
        clicks::Ear ear (rate);
        while (daw.ppq < to)
        {
            if (each)
                each();
            daw.report (playHead);
            const auto out = process (n);
            ear.hear (out);
            steps.take (out);
            daw.advance (n);
        }
        HeardBeats beats;
        for (const auto& click : ear.clicks())
        {
            // The host's beat at the click, and the nearest beat whose click it could be.
            const double seconds = (double) (start + click.at) / rate;
            const int beat = (int) std::lround (map.beatAt (seconds) - clicks::offsetBeats);
            beats[beat].push_back ({ seconds, (seconds - map.secondsAt (beat + clicks::offsetBeats)) * 1000.0, click.pulses });
        }
        return beats;
    }
};

// The beat of the sample the host's beat b plays: the loop holds four beats from beat 0.
int sampleBeatOf (int beat) { return ((beat % clicks::beatsInLoop) + clicks::beatsInLoop) % clicks::beatsInLoop + 1; }

// Checks every beat from `first` to `last`: one click (heard from `fromSeconds` of the host's time
// on), within `withinMs`, naming the right beat. Writes the ms of each into `figures`.
void expectEveryBeatOnTime (const HeardBeats& beats, int first, int last, double withinMs, std::ostream& figures,
                            double fromSeconds = -1.0e9)
{
    for (int b = first; b <= last; ++b)
    {
        std::vector<HeardClick> heard;
        if (const auto it = beats.find (b); it != beats.end())
            for (const auto& c : it->second)
                if (c.seconds >= fromSeconds)
                    heard.push_back (c);
        figures << std::setw (8) << (heard.size() == 1 ? heard[0].ms : std::nan (""));
        EXPECT_EQ (heard.size(), 1u) << "clicks heard at beat " << b;
        if (heard.size() != 1)
            continue;
        EXPECT_LT (std::abs (heard[0].ms), withinMs) << "ms off at beat " << b;
        EXPECT_EQ (heard[0].pulses, sampleBeatOf (b)) << "beat of the sample heard at the host's beat " << b;
    }
}
}

// A host that reports a ramp's first tempo in every block of the ramp while its positions move
// at the ramp's real tempo (Ardour does): the positions are the beat. At every rate and block
// size each beat lands within 5 ms and plays the right beat of the sample, through the ramp and
// after it.
TEST_F (TempoMapSyncTest, ARampReportedByItsFirstTempoIsFollowedByTheHostsPositions)
{
    struct Ramp { const char* name; double to; };
    const Ramp ramps[] = { { "140 to 90", 90.0 }, { "140 to 120", 120.0 } };
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int sizes[] = { 64, 1024, 2048 };

    std::ostringstream figures;
    figures << std::fixed << std::setprecision (2)
            << "[ figures  ] ms off at beats 14 to 29 (the ramp runs from 16 to 24), the host reporting the ramp's first tempo\n";
    for (const auto& ramp : ramps)
    {
        for (const double r : rates)
        {
            for (const int n : sizes)
            {
                const auto name = juce::String (ramp.name) + " at " + juce::String (r / 1000.0, 1) + " kHz in blocks of " + juce::String (n);
                SCOPED_TRACE (name);
                restartOnMap (r, daw::TempoMap::stepThenRamp (ramp.to));
                daw.reportsSectionStartTempo = true;
                const auto beats = playAndHear (13.5, 30.0, n);
                figures << "[ figures  ] " << std::setw (34) << std::left << name << std::right;
                expectEveryBeatOnTime (beats, 14, 29, 5.0, figures);
                figures << "\n";
            }
        }
    }
    std::cout << figures.str();
}

// The same at slow tempos in blocks shorter than the host's tick (1/1920 of a beat is 0.78 ms at
// 40 BPM; a block of 64 samples at 96 kHz lasts 0.67 ms): the position the host reports then
// stays where it was for a block now and then. That is its rounding, not the host standing
// still, and the positions' tempo holds through it.
TEST_F (TempoMapSyncTest, ASlowRampReportedByItsFirstTempoIsFollowedInBlocksShorterThanTheHostsTick)
{
    struct Case { double rate; int n; };
    const Case cases[] = { { 96000.0, 64 }, { 96000.0, 32 }, { 48000.0, 32 }, { 44100.0, 32 } };
    const daw::TempoMap slow { { { 0.0, 60.0, 60.0 }, { 8.0, 80.0, 80.0 }, { 16.0, 80.0, 40.0 }, { 24.0, 40.0, 40.0 } } };

    std::ostringstream figures;
    figures << std::fixed << std::setprecision (2)
            << "[ figures  ] ms off at beats 14 to 29 (a ramp from 80 to 40 BPM runs from 16 to 24), the host reporting the ramp's first tempo\n";
    for (const auto& c : cases)
    {
        const auto name = juce::String (c.rate / 1000.0, 1) + " kHz in blocks of " + juce::String (c.n);
        SCOPED_TRACE (name);
        restartOnMap (c.rate, slow);
        daw.reportsSectionStartTempo = true;
        const auto beats = playAndHear (13.5, 30.0, c.n);
        figures << "[ figures  ] " << std::setw (28) << std::left << name << std::right;
        expectEveryBeatOnTime (beats, 14, 29, 5.0, figures);
        figures << "\n";
    }
    std::cout << figures.str();
}

// A steep ramp (a bar of ritardando, a build-up) reported by its first tempo, in the large blocks
// of a bounce or an offline render: the position moves further from block to block by more than
// a jump's tolerance, yet it goes on as it went, gaining pace evenly; it is no jump, and once the
// first blocks of the ramp have shown it, the positions' tempo is followed to its end. No host
// says that a ramp begins: the beats from the third block of the ramp on are on time.
TEST_F (TempoMapSyncTest, ASteepRampReportedByItsFirstTempoInLargeBlocksIsFollowed)
{
    struct Ramp { const char* name; double from, to, beats; };
    const Ramp ramps[] = { { "90 to 140 over a bar", 90.0, 140.0, 4.0 }, { "120 to 60 over a bar", 120.0, 60.0, 4.0 },
                           { "180 to 90 over two bars", 180.0, 90.0, 8.0 } };
    std::ostringstream figures;
    figures << std::fixed << std::setprecision (2)
            << "[ figures  ] ms off at every beat from the ramp's third block (the ramp starts at beat 8) to 5 beats after it, and the relocks\n";
    for (const auto& ramp : ramps)
    {
        for (const double r : { 44100.0, 48000.0 })
        {
            for (const int n : { 4096, 8192 })
            {
                const auto name = juce::String (ramp.name) + " at " + juce::String (r / 1000.0, 1) + " kHz in blocks of " + juce::String (n);
                SCOPED_TRACE (name);
                const double end = 8.0 + ramp.beats;
                restartOnMap (r, daw::TempoMap { { { 0.0, ramp.from, ramp.from }, { 8.0, ramp.from, ramp.to }, { end, ramp.to, ramp.to } } });
                daw.reportsSectionStartTempo = true;
                daw::LockCount count (*processor);
                const auto beats = playAndHear (4.0, end + 6.0, n, [&]
                {
                    processor->chunkObserver = daw.ppq > 8.0 ? &count : nullptr;
                });
                processor->chunkObserver = nullptr;

                // The ramp's third block starts two blocks after the one it starts in.
                const double thirdBlock = (std::floor (map.secondsAt (8.0) * r / n) + 2.0) * n / r;
                const int first = (int) std::ceil (map.beatAt (thirdBlock) - clicks::offsetBeats);
                figures << "[ figures  ] " << std::setw (52) << std::left << name << std::right << " from beat " << first << ":";
                expectEveryBeatOnTime (beats, first, (int) end + 5, 5.0, figures, thirdBlock);
                figures << "; " << count.locks << " relocks\n";
                EXPECT_LE (count.locks, 2) << "beat locks from the ramp's start on";
            }
        }
    }
    std::cout << figures.str();
}

// A lock lost while the host held its position (it said it played, but stood) comes back once
// the host plays on steadily: through the deck's crossfade, within a block, not at the next jump,
// and not by seconds of pull where the loop played on less than the lost mark's worth.
TEST_F (TempoMapSyncTest, ALockLostWhileTheHostStoodComesBackOnceItPlaysOnSteadily)
{
    struct Case { int n; double standSeconds; };
    const Case cases[] = { { 512, 1.0 }, { 2048, 1.0 }, { 512, 0.15 }, { 2048, 0.15 }, { 64, 0.15 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.standSeconds) + " s in blocks of " + juce::String (c.n));
        restartOnMap (44100.0, daw::TempoMap { { { 0.0, 128.0, 128.0 } } });
        play (2.0, c.n);
        ASSERT_LT (std::abs (offMs()), 0.1) << "on the beat before the host stands";

        // The host stands while it says it plays, then plays on from there.
        const auto standing = daw.samples;
        const double held = daw.ppq;
        play (c.standSeconds, c.n, [&] (int) { daw.samples = standing; daw.ppq = held; });
        const double offWhileStanding = offMs();
        const auto beats = playAndHear (held, held + 8.5, c.n);
        std::ostringstream figures;
        figures << std::fixed << std::setprecision (2) << "[ figures  ] " << c.standSeconds << " s in blocks of " << c.n << ": "
                << offWhileStanding << " ms off after the host stood; ms off at the next beats:";
        const int first = (int) std::ceil (held - clicks::offsetBeats) + 1;
        expectEveryBeatOnTime (beats, first, first + 6, 5.0, figures);
        std::cout << figures.str() << "\n";
        EXPECT_GT (std::abs (offWhileStanding), 100.0) << "ms off while the host stood: this case shows nothing";
    }
}

// A locate while playing, whose first block at the new position the host processes twice (Ardour
// does, and reports it stopped the first time). The position the host repeats is where it is:
// the loop does not run a block early.
TEST_F (TempoMapSyncTest, AFirstBlockAtANewPositionProcessedTwiceKeepsTheLoopOnTheBeat)
{
    struct Case { const char* name; double rate; int n; bool stoppedFirst; };
    const Case cases[] = {
        { "48 kHz, blocks of 1024, reported playing twice", 48000.0, 1024, false },
        { "44.1 kHz, blocks of 1024, reported playing twice", 44100.0, 1024, false },
        { "48 kHz, blocks of 2048, reported playing twice", 48000.0, 2048, false },
        { "48 kHz, blocks of 64, reported playing twice", 48000.0, 64, false },
        { "48 kHz, blocks of 1024, reported stopped, then playing", 48000.0, 1024, true },
    };
    std::ostringstream figures;
    figures << std::fixed << std::setprecision (2) << "[ figures  ] ms off at the six beats after a locate to beat 29.3\n";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restartOnMap (c.rate, daw::TempoMap::stepThenRamp (90.0));
        daw.locate (2.0);
        play (2.0, c.n);

        // The locate: the host reports its new position for one block, and again for the next.
        daw.locate (29.3);
        daw.playing = ! c.stoppedFirst;
        daw.report (playHead);
        process (c.n);
        daw.playing = true;
        const auto beats = playAndHear (29.3, 36.0, c.n);
        figures << "[ figures  ] " << std::setw (56) << std::left << c.name << std::right;
        expectEveryBeatOnTime (beats, 30, 35, 5.0, figures);
        figures << "\n";
    }
    std::cout << figures.str();
}

// A tempo change within a large block (a bounce or an offline render, with no look-ahead): the
// loop is back on the beat by the next block, and no lock is lost for good. The host reports
// the tempo at each block's start, the ramp's first one all through the ramp (as Ardour does) or
// the ramp's own.
TEST_F (TempoMapSyncTest, ATempoChangeWithinALargeBlockIsOnTheBeatByTheNextBlock)
{
    struct Case { int n; bool sectionStart; };
    const Case cases[] = { { 8192, true }, { 8192, false }, { 65536, true }, { 65536, false }, { 131072, true }, { 131072, false } };
    std::ostringstream figures;
    figures << std::fixed << std::setprecision (2)
            << "[ figures  ] ms off at 48 kHz from bar 1, at the beats from the block after the step at beat 8 to beat 15, then from the block after the ramp's end at beat 24 to beat 39\n";
    for (const auto& c : cases)
    {
        const auto name = juce::String ("blocks of ") + juce::String (c.n) + (c.sectionStart ? ", the ramp's first tempo reported" : ", its own tempo reported");
        SCOPED_TRACE (name);
        restartOnMap (48000.0, daw::TempoMap::stepThenRamp (90.0));
        daw.reportsSectionStartTempo = c.sectionStart;
        const auto beats = playAndHear (0.0, 40.0, c.n);

        // From the start of the block that follows each change (the step at beat 8, the ramp's
        // end at beat 24), every beat is on time.
        const auto nextBlockAfter = [&] (double changeBeat)
        {
            const double block = c.n / rate;
            return (std::floor (map.secondsAt (changeBeat) / block) + 1.0) * block;
        };
        const auto firstBeatFrom = [&] (double seconds) { return (int) std::ceil (map.beatAt (seconds) - clicks::offsetBeats); };
        figures << "[ figures  ] " << std::setw (50) << std::left << name << std::right;
        const double afterStep = nextBlockAfter (8.0), afterRamp = nextBlockAfter (24.0);
        if (firstBeatFrom (afterStep) <= 15)
            expectEveryBeatOnTime (beats, firstBeatFrom (afterStep), 15, 5.0, figures, afterStep);
        expectEveryBeatOnTime (beats, firstBeatFrom (afterRamp), 39, 5.0, figures, afterRamp);
        figures << "\n";
    }
    std::cout << figures.str();
}

// A locate into the ramp, and the wraps of the host's own loop around it, while the host reports
// the ramp's first tempo: the positions the host plays from the new place on are the beat from
// its first blocks there, not a jump in every block. The host processes its first block at a
// located place once stopped (as Ardour does); its loop wraps without stopping.
TEST_F (TempoMapSyncTest, ALocateOrTheHostsLoopIntoARampReportedByItsFirstTempoKeepsTheBeat)
{
    struct Case { const char* name; double rate; int n; bool loop; };
    const Case cases[] = {
        { "a locate to beat 21.3, 48 kHz in blocks of 1024", 48000.0, 1024, false },
        { "a locate to beat 21.3, 96 kHz in blocks of 2048", 96000.0, 2048, false },
        { "a locate to beat 21.3, 44.1 kHz in blocks of 64", 44100.0, 64, false },
        { "a locate to beat 21.3, 44.1 kHz in blocks of 8192", 44100.0, 8192, false },
        { "a locate to beat 21.3, 48 kHz in blocks of 4096", 48000.0, 4096, false },
        { "a loop from beat 18 to 27.5, 48 kHz in blocks of 1024", 48000.0, 1024, true },
        { "a loop from beat 18 to 27.5, 44.1 kHz in blocks of 64", 44100.0, 64, true },
    };
    std::ostringstream figures;
    figures << std::fixed << std::setprecision (2) << "[ figures  ] ms off at the beats after the locate, or over two passes of the loop\n";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restartOnMap (c.rate, daw::TempoMap::stepThenRamp (90.0));
        daw.reportsSectionStartTempo = true;
        figures << "[ figures  ] " << std::setw (56) << std::left << c.name << std::right;
        if (c.loop)
        {
            // Two passes of the host's loop, each heard on its own.
            daw.locate (18.0);
            for (int pass = 0; pass < 2; ++pass)
            {
                const auto beats = playAndHear (18.0, 27.5, c.n);
                expectEveryBeatOnTime (beats, 18, 27, 5.0, figures);
            }
        }
        else
        {
            daw.locate (2.0);
            play (2.0, c.n);
            daw.locate (21.3);
            daw.playing = false;
            daw.report (playHead);
            process (c.n);
            daw.playing = true;
            const auto beats = playAndHear (21.3, 28.0, c.n);
            expectEveryBeatOnTime (beats, 22, 27, 5.0, figures);
        }
        figures << "\n";
    }
    std::cout << figures.str();
}

#include "common/BlockTestKit.h"

#include <limits>

using blocktest::ProcessorTest;

// What the sequencer's lanes read of the tempo and rate the patterns play at: the host's tempo
// whenever it gives a usable one (0 when the patterns follow the BPM knob, which the lanes read
// live), and the deck's rate factor.
TEST_F (ProcessorTest, PublishesTheHostsTempoThePatternsFollowAndTheRateFactor)
{
    struct Case { const char* name; std::optional<double> hostBpm; float ownBpm; bool sync; float hostTempo, rateFactor; };
    const Case cases[] = {
        { "no host tempo", std::nullopt, 90.0f, false, 0.0f, 1.0f },
        { "no host tempo, SYNC on", std::nullopt, 90.0f, true, 0.0f, 1.0f },
        { "a host at 0 BPM", 0.0, 90.0f, true, 0.0f, 1.0f },
        { "a host tempo that is not a number", std::numeric_limits<double>::quiet_NaN(), 90.0f, true, 0.0f, 1.0f },
        { "a host at 120, SYNC off", 120.0, 90.0f, false, 120.0f, 1.0f },
        { "a host at 160 over 120, SYNC on", 160.0, 120.0f, true, 160.0f, 4.0f / 3.0f },
        { "a host at 60 over 120, SYNC on", 60.0, 120.0f, true, 60.0f, 0.5f },
        { "a host at the knob's tempo", 90.0, 90.0f, true, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        playHead.bpm = c.hostBpm;
        set (ParamIDs::bpm, c.ownBpm);
        set (ParamIDs::bpmSync, c.sync ? 1.0f : 0.0f);
        process (64);
        const auto tempo = processor->uiPatternTempo.load();
        EXPECT_FLOAT_EQ (tempo.hostBpm, c.hostTempo) << c.name;
        EXPECT_FLOAT_EQ (tempo.rateFactor, c.rateFactor) << c.name;
    }
}

/*
 * Tests the processor's parameters and real-time rules: the speed range's mapping, snapping and
 * round trip, the skewed time parameters, every default in registration order, the key-fader rule
 * that forces BPM sync on, the grid step from tempo and division, recorder capacity across
 * prepares, the accepted bus layouts, and that processBlock neither allocates nor locks, as
 * counted by allocation::ScopedCounter. The fixture mixes in OwnProcessor for set, raw and param,
 * and adds message pumping because some rules take effect only through the message loop.
 */
#include "common/AllocationCounter.h"
#include "common/OwnProcessor.h"
#include "processor/SpeedRange.h"

#include <gtest/gtest.h>

namespace
{
struct ProcessorFixture : ::testing::Test, OwnProcessor
{
    // Runs the JUCE dispatch loop on this thread for ms milliseconds, so that updates posted to
    // the message thread get to run.
    void pumpMessages (int ms = 60) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
    // Pumps until the condition holds or the time is up; a loaded machine may be slow.
    template <typename Condition>
    bool pumpUntil (Condition condition, int ms = 3000)
    {
        // Checks the condition between 10 ms pumps until the deadline passes; the check after the
        // loop gives it one last chance once time is up.
        for (auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms; juce::Time::getMillisecondCounter() < end;)
        {
            if (condition())
                return true;
            pumpMessages (10);
        }
        return condition();
    }
};
}

TEST (SpeedMapping, NormalisedPositionsGiveTheTableSpeeds)
{
    struct Case { float normalised, speed; };
    // The mapping is not linear (0.25 gives -1.25, where a straight line over -4 to 4 would give
    // -2), but it is symmetric about 0.5, which maps to 0.
    const Case cases[] = { { 0.0f, -4.0f }, { 0.25f, -1.25f }, { 0.5f, 0.0f }, { 0.75f, 1.25f }, { 1.0f, 4.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (speedRange::convertFrom0To1 (-4, 4, c.normalised), c.speed) << "normalised " << c.normalised;
}

TEST (SpeedMapping, BareRoundTripOfOneIsOneUlpShortAndTheSnapMendsIt)
{
    // Speed 1 maps to about 0.7119, and mapping that back gives 0.99999988, the float just below
    // 1; -1 maps to the mirror value, 1 - 0.7119 = 0.2881.
    const float n = speedRange::convertTo0To1 (-4, 4, 1.0f);
    EXPECT_NEAR (n, 0.7119f, 1e-4f);
    EXPECT_EQ (speedRange::convertFrom0To1 (-4, 4, n), 0.99999988f);
    EXPECT_NEAR (speedRange::convertTo0To1 (-4, 4, -1.0f), 0.2881f, 1e-4f);
    EXPECT_EQ (speedRange::convertTo0To1 (-4, 4, 0.0f), 0.5f);
}

TEST (SpeedMapping, SnapRoundsToThousandthsAndClamps)
{
    struct Case { float in, out; };
    // Rounds to the nearest thousandth, then clamps to -4 to 4: 2.00049 becomes 2.0 and 4.2
    // becomes 4.0, while the halfway value -0.0005 becomes -0.001.
    const Case cases[] = { { 2.00049f, 2.0f }, { 4.2f, 4.0f }, { -4.2f, -4.0f }, { 1.0004f, 1.0f }, { -0.0005f, -0.001f } };
    for (const auto& c : cases)
        EXPECT_EQ (speedRange::snapToLegalValue (-4, 4, c.in), c.out) << "value " << c.in;
}

TEST_F (ProcessorFixture, SpeedOfOneStoredThroughTheParameterReadsBackExactlyOne)
{
    // Moving off 1 first makes the following set to 1.0 a real change rather than a store of the
    // default value.
    set (ParamIDs::speed, 0.5f);
    set (ParamIDs::speed, 1.0f);
    // Through the parameter, the stored speed is exactly 1, not the 0.99999988 of a bare round
    // trip, while the normalised value stays near 0.7119.
    EXPECT_EQ (raw (ParamIDs::speed), 1.0f);
    EXPECT_EQ (processor->speedParam->load(), 1.0f);
    EXPECT_NEAR (param (ParamIDs::speed).getValue(), 0.7119f, 1e-4f);
}

TEST_F (ProcessorFixture, SkewedTimesFollowTheirPowerLaw)
{
    struct Case { const char* id; float value; float min, max; };
    const Case cases[] = { { ParamIDs::spinUp, 80.0f, 10, 3000 }, { ParamIDs::spinUp, 1505.0f, 10, 3000 },
                           { ParamIDs::brake, 600.0f, 10, 5000 }, { ParamIDs::brake, 10.0f, 10, 5000 },
                           { ParamIDs::brake, 5000.0f, 10, 5000 } };
    for (const auto& c : cases)
    {
        // The normalised position is ((value - min) / (max - min)) raised to 0.4; for example,
        // spin-up 1505 in 10 to 3000 gives 0.5^0.4, about 0.758. Mapping back may be off by up to
        // half a millisecond.
        const float expected = std::pow ((c.value - c.min) / (c.max - c.min), 0.4f);
        EXPECT_NEAR (param (c.id).convertTo0to1 (c.value), expected, 1e-6f) << c.id << " " << c.value;
        EXPECT_NEAR (param (c.id).convertFrom0to1 (expected), c.value, 0.5f) << c.id << " " << c.value;
    }
}

TEST_F (ProcessorFixture, EveryParameterStartsAtItsDefault)
{
    struct Case { const char* id; float value; };
    const Case cases[] = {
        { "speed", 1 }, { "handSpeed", 0 }, { "mouseTouch", 0 }, { "reverse", 0 }, { "crossfader", 1 },
        { "faderCurve", 2 }, { "faderLag", 2 }, { "keyFader", 0 }, { "sampleGain", 0 }, { "boundaryMode", 0 },
        { "inertia", 5 }, { "play", 0 }, { "trigger", 0 }, { "loopStart", 0 }, { "loopEnd", 1 },
        { "cueC3", 0 }, { "cueD3", 0.25f }, { "cueE3", 0.5f }, { "cueF3", 0.75f }, { "cueG3", 0.125f },
        { "cueA3", 0.375f }, { "cueB3", 0.625f }, { "cueG3On", 0 }, { "cueA3On", 0 }, { "cueB3On", 0 },
        { "motor", 1 }, { "spinUp", 80 }, { "brake", 600 }, { "bpm", 130 }, { "triggerMode", 0 },
        { "gridDiv", 1 }, { "snap", 0 }, { "bpmSync", 0 }, { "dragMode", 0 }, { "mouseInvert", 0 },
        { "mouseSensitivity", 300 }, { "handSmoothing", 8 }, { "mouseCut", 0 }, { "mouseCutOpen", 0 },
        { "cutKeyCode", 120 }, { "cutKey2Code", 99 }, { "cutKey3Code", 118 }, { "cutMidiBinding", 0 },
        { "recordLength", 0 }, { "recordStart", 0 }, { "recordTrim", 1 }, { "recordNormalize", 0 },
        { "seqEnabled", 0 }, { "seqMomentum", 12 }, { "seqSpread", 10 }, { "seqRelease", 0 },
    };
    // The table must cover every parameter and follow ParamIDs::all, so a parameter that is added
    // or moved without an entry here fails.
    ASSERT_EQ (std::size (cases), (size_t) ParamIDs::count);
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_STREQ (cases[i].id, ParamIDs::all[i]) << "registration order at " << i;
        EXPECT_NEAR (raw (cases[i].id), cases[i].value, 1e-4f) << cases[i].id;
    }
}

TEST_F (ProcessorFixture, KeyFaderRuleKeepsBpmSyncOn)
{
    // Turning KEY = FADER on switches BPM sync on.
    set (ParamIDs::keyFader, 1.0f);
    // The rule is applied later through the message loop, so the test pumps until BPM sync turns
    // on instead of reading it right after the set.
    EXPECT_TRUE (pumpUntil ([&] { return raw (ParamIDs::bpmSync) > 0.5f; })) << "keyFader on must turn bpmSync on";

    // Turning BPM sync off under KEY = FADER turns it on again.
    set (ParamIDs::bpmSync, 0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return raw (ParamIDs::bpmSync) > 0.5f; })) << "bpmSync off under keyFader must come back on";

    // With KEY = FADER off, BPM sync goes off freely.
    set (ParamIDs::keyFader, 0.0f);
    set (ParamIDs::bpmSync, 0.0f);
    // The 200 ms pump gives any pending rule update time to run before the test checks that BPM
    // sync stayed off.
    pumpMessages (200);
    EXPECT_LT (raw (ParamIDs::bpmSync), 0.5f) << "bpmSync must stay off once keyFader is off";
}

TEST_F (ProcessorFixture, KeyFaderChangeUndoneBeforeTheUpdateHasNoEffect)
{
    set (ParamIDs::keyFader, 1.0f);
    // Undone before any pumping, so the update that eventually runs sees KEY = FADER off and must
    // leave BPM sync off.
    set (ParamIDs::keyFader, 0.0f);
    pumpMessages (200);
    EXPECT_LT (raw (ParamIDs::bpmSync), 0.5f);
}

TEST_F (ProcessorFixture, GridStepFollowsTempoAndDivision)
{
    set (ParamIDs::bpm, 120.0f);
    // At 120 BPM a beat lasts 0.5 s, and divisions 0, 1 and 2 give a beat, a half beat and a
    // quarter beat.
    const double expected[] = { 0.5, 0.25, 0.125 };
    for (int div = 0; div < 3; ++div)
    {
        set (ParamIDs::gridDiv, (float) div);
        EXPECT_DOUBLE_EQ (processor->getGridStepSeconds(), expected[div]) << "division " << div;
    }
    // A raw tempo below 1 (only reachable by writing the value directly) is treated as 1.
    processor->bpmParam->store (0.0f);
    set (ParamIDs::gridDiv, 0.0f);
    // With tempo 0 treated as 1 BPM and division 0, the step is 60 / 1 = 60 s.
    EXPECT_DOUBLE_EQ (processor->getGridStepSeconds(), 60.0);
}

TEST_F (ProcessorFixture, PrepareKeepsTheLargestRecorderCapacity)
{
    processor->prepareToPlay (96000.0, 512);
    // 5760000 samples is 60 s at 96 kHz; the later prepare at 48 kHz keeps that capacity and its
    // buffers, while the host rate follows the latest call.
    EXPECT_EQ (processor->recordCapacity, 5760000);
    processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor->recordCapacity, 5760000);
    EXPECT_GE (processor->recordBuffers[0].getNumSamples(), 5760000);
    EXPECT_EQ (processor->hostSampleRate.load(), 48000.0);
}

TEST_F (ProcessorFixture, BusLayoutsAcceptMonoAndStereoOnly)
{
    auto layout = processor->getBusesLayout();
    struct Case { juce::AudioChannelSet set; bool accepted; };
    const Case cases[] = { { juce::AudioChannelSet::mono(), true }, { juce::AudioChannelSet::stereo(), true },
                           { juce::AudioChannelSet::create5point1(), false }, { juce::AudioChannelSet::quadraphonic(), false } };
    for (const auto& c : cases)
    {
        layout.outputBuses.getReference (0) = c.set;
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.accepted) << c.set.getDescription();
    }
}

TEST (AllocationCounter, SeesAllocationsAndLocksOfThisThread)
{
    // Storing each pointer in a volatile static keeps the new and malloc calls from being removed
    // as having no effect.
    static void* volatile sink;
    allocation::ScopedCounter counter;
    auto* p = new int (3);
    sink = p;
    delete p;
    void* m = std::malloc (100);
    sink = m;
    std::free (m);
    EXPECT_NE (sink, nullptr);
    juce::CriticalSection lock;
    { const juce::ScopedLock sl (lock); }
    EXPECT_GE (counter.allocations(), 1);
    // Counting malloc calls and locks depends on the platform, so only the count from operator new
    // is required everywhere.
    if (allocation::locksAreCounted())
    {
        EXPECT_GE (counter.allocations(), 2) << "malloc must be counted";
        EXPECT_GE (counter.locks(), 1);
    }
}

TEST_F (ProcessorFixture, ProcessBlockAllocatesNothing)
{
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
    // The first block runs outside the counter, so one-time work on the first call is not counted;
    // the next 200 blocks with the same note-on must allocate nothing and take no lock.
    processor->processBlock (buffer, midi);
    allocation::ScopedCounter counter;
    for (int i = 0; i < 200; ++i)
        processor->processBlock (buffer, midi);
    EXPECT_EQ (counter.allocations(), 0) << counter.bytes() << " bytes";
    EXPECT_EQ (counter.locks(), 0);
}

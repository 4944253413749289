// A parameter that holds a number that is not finite (a host or a damaged project wrote one)
// never reaches the deck.
#include "common/BlockTestKit.h"

#include <cmath>

namespace
{
using blocktest::ProcessorTest;

// True when none of the listed DeckSettings fields is NaN or infinite; a field left out of the
// array below goes unchecked.
bool allFinite (const DeckSettings& s)
{
    const float values[] = { s.speedStart, s.speedEnd, s.handSpeedStart, s.handSpeedEnd, s.handSmoothingMs,
                             s.inertiaMs, s.spinUpMs, s.brakeMs, s.faderStart, s.faderEnd, s.faderLagMs,
                             s.rateFactor, s.sampleGainDb, s.loopStart, s.loopEnd };
    return std::all_of (std::begin (values), std::end (values), [] (float v) { return std::isfinite (v); });
}
}

TEST_F (ProcessorTest, NonFiniteParametersNeverReachTheDeck)
{
    // A tone of 44100 samples is loaded and one block is run, so the deck has a sample and is
    // moving before any value is poisoned.
    ASSERT_TRUE (processor->installSample (blocktest::makeTone (44100), "/tmp/non-finite.wav", false));
    process (256);
    // Sequencer and trigger on, so the notes sent below reach the cue jump and the pattern player.
    set (ParamIDs::seqEnabled, 1.0f);
    set (ParamIDs::trigger, 1.0f);
    watchChunks();

    struct Case { const char* what; float value; };
    // The cases run one after another on the same processor with nothing reset in between, so the
    // inf case starts from whatever the nan block left behind.
    const Case cases[] = { { "nan", std::nanf ("") }, { "inf", INFINITY }, { "-inf", -INFINITY } };
    // These atomics are what the audio thread reads. Storing into them skips the range mapping and
    // step snapping that setValueNotifyingHost would apply, so the processor itself must catch the
    // bad number.
    std::atomic<float>* targets[] = {
        processor->speedParam, processor->crossfaderParam, processor->inertiaParam, processor->brakeParam,
        processor->spinUpParam, processor->faderLagParam, processor->sampleGainParam, processor->loopStartParam,
        processor->loopEndParam, processor->bpmParam, processor->playParam, processor->handSpeedParam,
        processor->handSmoothingParam, processor->cueParams[0], processor->seqMomentumParam,
        processor->seqSpreadParam, processor->seqReleaseParam,
    };

    for (const auto& c : cases)
    {
        // Written straight into the values the audio thread reads, as a host's automation would.
        for (auto* p : targets)
            p->store (c.value);

        // Cleared so that only this case's chunks are checked.
        log.chunks.clear();
        juce::MidiBuffer midi;
        // Events at 10, 100 and 300 split the 512-sample block into several chunks, and each
        // chunk's settings are checked on its own.
        midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 10);   // cue jump
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);  // pattern start
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 300);                    // release
        const auto out = process (512, midi);

        for (const auto& chunk : log.chunks)
            ASSERT_TRUE (allFinite (chunk.settings)) << c.what << ", chunk at " << chunk.start;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << c.what << ", sample " << i;
        // Deck and pattern state outlive the block, so a non-finite value here would carry into
        // every later block.
        EXPECT_TRUE (std::isfinite (processor->deck.position)) << c.what;
        EXPECT_TRUE (std::isfinite (processor->deck.sampleClock)) << c.what;
        EXPECT_TRUE (std::isfinite (processor->patternPlayer.travelSeconds)) << c.what;
    }
}

TEST_F (ProcessorTest, RestoringWhileThePlayValueDiffersDoesNotMoveTheNeedle)
{
    ASSERT_TRUE (processor->installSample (blocktest::makeTone (44100), "/tmp/resync.wav", false));
    // Trigger and trigger mode on, so moving play moves the needle, which the next assertion
    // relies on.
    set (ParamIDs::trigger, 1.0f);
    set (ParamIDs::triggerMode, 1.0f);
    process (256);
    set (ParamIDs::play, 0.5f);
    process (256);
    ASSERT_NEAR (processor->deck.uiNeedle.load(), 0.5f, 0.01f) << "a moved play value moves the needle";

    // A bare plug-in state with nothing but a play entry, given straight to setStateInformation
    // without the host's wrapping.
    juce::XmlElement xml ("STATE");
    auto* child = xml.createNewChildElement ("PARAM");
    child->setAttribute ("id", ParamIDs::play);
    child->setAttribute ("value", 0.9);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_FLOAT_EQ (processor->playParam->load(), 0.9f);

    process (256);
    // From about 0.5, a needle that jumped to the restored 0.9 would fail this bound of 0.6.
    EXPECT_LT (processor->deck.uiNeedle.load(), 0.6f) << "the restored play value is adopted without a jump";
    set (ParamIDs::play, 0.2f);
    process (256);
    EXPECT_NEAR (processor->deck.uiNeedle.load(), 0.2f, 0.01f) << "later changes move the needle again";
}

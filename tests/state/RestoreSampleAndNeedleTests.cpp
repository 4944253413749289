// What a restore does to the sample that plays and to the needle, seen from the processor.
#include "block/BlockTestKit.h"

namespace
{
using blocktest::ProcessorTest;

juce::MemoryBlock stateWith (std::initializer_list<std::pair<const char*, double>> params, const juce::String& samplePath = {})
{
    juce::XmlElement xml ("STATE");
    if (samplePath.isNotEmpty())
        xml.setAttribute ("samplePath", samplePath);
    for (const auto& [id, value] : params)
    {
        auto* child = xml.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    return state;
}

juce::String savedSamplePath (KorvaneAudioProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    return xml != nullptr ? xml->getStringAttribute ("samplePath") : "(no state)";
}
}

// A preset or an older project has no sample path. The sample keeps playing, so the next save
// must still name it, or the project reopens silent.
TEST_F (ProcessorTest, RestoringAStateWithoutASamplePathKeepsThePlayingSampleInTheSavedState)
{
    const juce::String playing = "/tmp/korvane-playing-sample.wav";
    ASSERT_TRUE (processor->installSample (blocktest::makeTone (4410), playing, false));
    process (64);

    const auto state = stateWith ({ { ParamIDs::bpm, 99.0 } });
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (processor->bpmParam->load(), 99.0f) << "the state was restored";
    EXPECT_NE (processor->deck.sample, nullptr) << "the sample still plays";
    EXPECT_EQ (savedSamplePath (*processor), playing);
}

TEST_F (ProcessorTest, WithoutASampleAStateWithoutAPathSavesNone)
{
    const auto state = stateWith ({ { ParamIDs::bpm, 99.0 } });
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (savedSamplePath (*processor), "");
}

namespace
{
// Runs one block from inside the restore, the moment `play` takes its restored value: a host's
// audio thread may run a block right then.
struct BlockDuringRestore : juce::AudioProcessorValueTreeState::Listener
{
    KorvaneAudioProcessor& processor;
    int blocks = 0;
    explicit BlockDuringRestore (KorvaneAudioProcessor& p) : processor (p) {}
    void parameterChanged (const juce::String&, float) override
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        ++blocks;
    }
};
}

TEST_F (ProcessorTest, ABlockRunBetweenTheStepsOfARestoreDoesNotMoveTheNeedle)
{
    ASSERT_TRUE (processor->installSample (blocktest::makeTone (44100), "/tmp/korvane-resync.wav", false));
    set (ParamIDs::trigger, 1.0f);
    set (ParamIDs::triggerMode, 1.0f);
    process (256);
    process (256);
    const float before = processor->deck.uiNeedle.load();
    ASSERT_LT (before, 0.1f);

    BlockDuringRestore listener (*processor);
    processor->parameters.addParameterListener (ParamIDs::play, &listener);
    const auto state = stateWith ({ { ParamIDs::play, 0.9 }, { ParamIDs::trigger, 1.0 }, { ParamIDs::triggerMode, 1.0 } });
    processor->setStateInformation (state.getData(), (int) state.getSize());
    processor->parameters.removeParameterListener (ParamIDs::play, &listener);
    ASSERT_EQ (listener.blocks, 1);
    ASSERT_FLOAT_EQ (processor->playParam->load(), 0.9f);

    process (256);
    EXPECT_LT (processor->deck.uiNeedle.load(), 0.1f) << "the needle plays on from " << before << ", it does not jump";
}

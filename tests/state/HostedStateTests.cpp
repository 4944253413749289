// Saved state as a DAW sees it: the built bundle hosted through JUCE's VST3 hosting, its state
// taken from one instance and given to another.
#include "common/PluginHost.h"
#include "common/ScratchFolder.h"
#include "processor/ParameterIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
bool isHandControl (const juce::String& id)
{
    return id == ParamIDs::mouseTouch || id == ParamIDs::mouseCut || id == ParamIDs::handSpeed;
}
}

TEST (HostedState, RoundTripIntoASecondInstanceRestoresEveryParameterButTheHand)
{
    host::HostedPlugin first, second;
    ASSERT_TRUE (first.isLoaded()) << first.error();
    ASSERT_TRUE (second.isLoaded()) << second.error();

    // Every parameter away from its default, the hand ones included (saved mid-gesture). The
    // plug-in snaps what the host sends to its own steps; its text of a value shows that value at
    // the parameter's own resolution, so texts are what the two instances are compared by.
    std::map<juce::String, juce::String> expected;
    for (auto* id : ParamIDs::all)
    {
        auto* p = first.parameter (id);
        ASSERT_NE (p, nullptr) << id;
        const float d = p->getDefaultValue();
        const float v = juce::jlimit (0.0f, 1.0f, d > 0.5f ? d - 0.6f : d + 0.6f);
        p->setValueNotifyingHost (v);
        expected[id] = p->getText (v, 64);
        if (! isHandControl (id))
        {
            ASSERT_NE (expected[id], p->getText (d, 64)) << id << " must leave its default for the test to mean anything";
        }
    }

    const auto state = first.getState();
    ASSERT_GT (state.getSize(), 0u);
    second.setState (state);

    for (auto* id : ParamIDs::all)
    {
        auto* p = second.parameter (id);
        const auto restored = p->getText (p->getValue(), 64);
        if (isHandControl (id))
            EXPECT_EQ (restored, p->getText (p->getDefaultValue(), 64)) << id << " must not reopen held";
        else
            EXPECT_EQ (restored, expected[id]) << id;
    }
}

namespace
{
// The state block a VST3 host hands back: our own block as the component's state.
juce::MemoryBlock asHostState (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (xml, out);
    return out;
}

juce::File writeTestSample (const juce::File& folder)
{
    const auto file = folder.getChildFile ("state-sample.wav");
    juce::AudioBuffer<float> audio (2, 44100);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, 0.4f * (float) std::sin (0.002 * i * (1.0 + i / 20000.0) + ch));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 32, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

// Renders until the instance sounds: its background load has installed the sample.
bool waitForSound (host::HostedPlugin& plugin)
{
    for (int attempt = 0; attempt < 400; ++attempt)
    {
        if (plugin.render (512, 512).getMagnitude (0, 512) > 1e-3f)
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
    }
    return false;
}
}

TEST (HostedState, ASecondInstanceLoadsTheSameSampleAndKeepsTheLoopMarkers)
{
    const ScratchFolder folder;
    ASSERT_TRUE (folder.getFile().isDirectory());
    const auto sample = writeTestSample (folder.getFile());
    ASSERT_TRUE (sample.existsAsFile());

    juce::XmlElement xml ("STATE");
    xml.setAttribute ("samplePath", sample.getFullPathName());
    const std::pair<const char*, const char*> params[] = { { ParamIDs::loopStart, "0.25" }, { ParamIDs::loopEnd, "0.75" },
                                                           { ParamIDs::trigger, "1" }, { ParamIDs::triggerMode, "1" },
                                                           { ParamIDs::boundaryMode, "1" } };
    for (const auto& [id, value] : params)
    {
        auto* child = xml.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }
    juce::MemoryBlock pluginState;
    juce::AudioProcessor::copyXmlToBinary (xml, pluginState);

    host::HostedPlugin first, second;
    ASSERT_TRUE (first.isLoaded() && second.isLoaded());
    ASSERT_TRUE (first.prepare (44100.0, 512));
    ASSERT_TRUE (second.prepare (44100.0, 512));

    first.setState (asHostState (pluginState));
    ASSERT_TRUE (waitForSound (first)) << "the first instance never loaded " << sample.getFullPathName();

    second.setState (first.getState());
    ASSERT_TRUE (waitForSound (second)) << "the second instance never loaded the saved sample";
    EXPECT_NEAR (second.parameter (ParamIDs::loopStart)->getValue(), 0.25f, 1e-6f) << "markers kept";
    EXPECT_NEAR (second.parameter (ParamIDs::loopEnd)->getValue(), 0.75f, 1e-6f) << "markers kept";

    // From the same start the two instances play the same sound: the same file, the same region.
    ASSERT_TRUE (first.prepare (44100.0, 512));
    ASSERT_TRUE (second.prepare (44100.0, 512));
    const auto a = first.render (16384, 512);
    const auto b = second.render (16384, 512);
    EXPECT_GT (a.getRMSLevel (0, 0, a.getNumSamples()), 0.05f);
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    EXPECT_LT (largest, 1e-6f) << "largest difference between the two instances";
}

// A host may set a switch or a choice anywhere between its steps (0.13 reads as Off). After a
// save and a restore every such parameter must read back exactly its step's normalised value,
// as the plug-in plays it, not the raw value the host once sent.
TEST (HostedState, RestoreLeavesEverySteppedParameterExactlyOnItsStep)
{
    host::HostedPlugin hosted;
    ASSERT_TRUE (hosted.isLoaded()) << hosted.error();

    juce::StringArray checked;
    for (auto* p : hosted.ownParameters())
    {
        const auto id = host::ownParameterId (*p);
        const int steps = p->getNumSteps();
        if (steps < 2 || steps > 1000)
            continue;  // continuous to the host (whole numbers too): JUCE reports its default count

        const int intervals = steps - 1;
        for (const float between : { 0.13f, 0.87f, (float) intervals - 0.87f, (float) intervals - 0.13f })
        {
            const float sent = between / (float) intervals;
            p->setValueNotifyingHost (sent);
            hosted.setState (hosted.getState());

            const bool handControl = id == ParamIDs::mouseTouch || id == ParamIDs::mouseCut;
            const float expected = handControl ? 0.0f : (float) juce::roundToInt (between) / (float) intervals;
            EXPECT_EQ (p->getValue(), expected) << id << ": " << steps << " steps, sent " << sent;
        }
        // Back to its default before the next one: KEY = FADER left on would rightly turn BPM Sync
        // back on from the plug-in's own message thread, whenever its timer happens to run.
        p->setValueNotifyingHost (p->getDefaultValue());
        checked.add (id);
    }
    for (auto* id : { ParamIDs::mouseTouch, ParamIDs::reverse, ParamIDs::trigger, ParamIDs::motor, ParamIDs::snap,
                      ParamIDs::mouseInvert, ParamIDs::cueEnabled[0], ParamIDs::faderCurve, ParamIDs::boundaryMode,
                      ParamIDs::recordLength })
        EXPECT_TRUE (checked.contains (id)) << id << " is among the stepped parameters";
}

// Saved state as a DAW sees it: the built bundle hosted through JUCE's VST3 hosting, its state
// taken from one instance and given to another.
#include "common/PluginHost.h"
#include "common/ScratchFolder.h"
#include "common/StateBlocks.h"
#include "processor/ParameterIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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

    first.setState (stateblocks::asHostState (pluginState));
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

//==============================================================================
// Damaged states from a project: the host must go on, and the next save must describe what plays.
namespace
{
// The plug-in's own XML inside the state the VST3 host stores.
std::unique_ptr<juce::XmlElement> pluginXmlOf (const juce::MemoryBlock& hostState)
{
    const auto outer = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    juce::MemoryBlock block;
    block.fromBase64Encoding (component->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::String attributesOf (const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));
    return names.joinIntoString (",");
}

juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

juce::String foreignAttributes (int count)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
        out << " x" << i << "=\"1\"";
    return out.toString();
}
}

TEST (HostedState, DamagedStatesRestoreNothingAndLeaveTheNextSaveAsItWas)
{
    host::HostedPlugin hosted;
    ASSERT_TRUE (hosted.isLoaded()) << hosted.error();
    ASSERT_TRUE (hosted.prepare (44100.0, 512));
    hosted.setParameterNormalised (ParamIDs::bpm, 0.2f);
    hosted.setParameterNormalised (ParamIDs::loopEnd, 0.9f);

    // Each would set the tempo to 61 if anything of it were read.
    const juce::String bpm = "<PARAM id=\"bpm\" value=\"61\"/>";
    struct Case { const char* what; juce::String body; };
    const Case cases[] = {
        { "40,000 nested elements", "<STATE>" + bpm + repeated ("<a>", 40000) + repeated ("</a>", 40000) + "</STATE>" },
        { "20,000 nested elements", "<STATE>" + bpm + repeated ("<a>", 20000) + repeated ("</a>", 20000) + "</STATE>" },
        { "100 nested elements", "<STATE>" + bpm + repeated ("<a>", 100) + repeated ("</a>", 100) + "</STATE>" },
        { "20,000 foreign attributes on STATE", "<STATE" + foreignAttributes (20000) + ">" + bpm + "</STATE>" },
        { "20,000 elements side by side", "<STATE>" + bpm + repeated ("<a/>", 20000) + "</STATE>" },
        { "text of 1.1 MB", "<STATE>" + bpm + "<a n=\"" + repeated ("x", 1100000) + "\"/></STATE>" },
    };

    const auto before = hosted.getState();
    std::map<juce::String, float> values;
    for (auto* p : hosted.ownParameters())
        values[host::ownParameterId (*p)] = p->getValue();

    for (const auto& c : cases)
    {
        hosted.setState (stateblocks::asHostState (stateblocks::ofXml (c.body)));
        for (auto* p : hosted.ownParameters())
            EXPECT_EQ (p->getValue(), values[host::ownParameterId (*p)]) << c.what << ": " << host::ownParameterId (*p);
        EXPECT_NEAR (hosted.parameter (ParamIDs::bpm)->getValue(), 0.2f, 1e-6f) << c.what << ": the tempo stays";
        EXPECT_NEAR (hosted.parameter (ParamIDs::loopEnd)->getValue(), 0.9f, 1e-6f) << c.what << ": the loop stays";
        const auto after = hosted.getState();
        EXPECT_TRUE (after == before) << c.what << ": the next save is the one before (" << after.getSize()
                                      << " bytes, was " << before.getSize() << ")";
        // The instance still plays.
        EXPECT_EQ (hosted.render (1024, 512).getNumSamples(), 1024) << c.what;
    }
}

TEST (HostedState, WhatAStateDoesNotHoldIsDroppedAndNeverSavedAgain)
{
    host::HostedPlugin hosted;
    ASSERT_TRUE (hosted.isLoaded()) << hosted.error();

    const auto path = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvane-gone.wav").getFullPathName();
    const juce::String body =
        "<STATE samplePath=\"" + path + "\" colour=\"red\"" + foreignAttributes (20) + ">"
        "  <PARAM id=\"bpm\" value=\"61\" note=\"fast\" base64:blob=\"AAAA\"/>"
        "  <PARAM id=\"loopEnd\" value=\"0.75\"><inner depth=\"1\"><inner/></inner>text</PARAM>"
        "  <PARAM id=\"noSuchParameter\" value=\"5\"/>"
        "  <SETTINGS id=\"sampleGain\" value=\"-6\"/>"
        "  <junk a=\"1\"><deeper><deepest/></deeper></junk>"
        "  loose text <!-- a comment --> more"
        "</STATE>";
    hosted.setState (stateblocks::asHostState (stateblocks::ofXml (body)));

    EXPECT_NEAR (hosted.parameter (ParamIDs::loopEnd)->getValue(), 0.75f, 1e-6f);
    EXPECT_EQ (hosted.parameter (ParamIDs::bpm)->getText (hosted.parameter (ParamIDs::bpm)->getValue(), 64).getFloatValue(), 61.0f);
    EXPECT_EQ (hosted.parameter (ParamIDs::sampleGain)->getValue(), hosted.parameter (ParamIDs::sampleGain)->getDefaultValue())
        << "an entry in an element of another name is not a parameter entry";

    const auto saved = pluginXmlOf (hosted.getState());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "STATE");
    EXPECT_EQ (attributesOf (*saved), "samplePath");
    EXPECT_EQ (saved->getStringAttribute ("samplePath"), path);

    std::map<juce::String, int> entries;
    int children = 0;
    for (auto* child : saved->getChildIterator())
    {
        ++children;
        EXPECT_EQ (child->getTagName(), "PARAM");
        // JUCE's tree writes no value for a parameter that has stayed at its default since.
        const auto attributes = attributesOf (*child);
        EXPECT_TRUE (attributes == "id,value" || attributes == "id") << child->getStringAttribute ("id") << ": " << attributes;
        EXPECT_EQ (child->getNumChildElements(), 0) << child->getStringAttribute ("id");
        ++entries[child->getStringAttribute ("id")];
    }
    EXPECT_EQ (children, ParamIDs::count);
    for (auto* id : ParamIDs::all)
        EXPECT_EQ (entries[id], 1) << id;
}

TEST (HostedState, TheFirstOfEveryDuplicatePlaysAndTheNextSaveSaysWhatPlays)
{
    const ScratchFolder folder;
    const auto first = writeTestSample (folder.getFile());
    const auto second = folder.getChildFile ("second.wav");
    ASSERT_TRUE (first.copyFileTo (second));

    host::HostedPlugin hosted;
    ASSERT_TRUE (hosted.isLoaded()) << hosted.error();
    ASSERT_TRUE (hosted.prepare (44100.0, 512));

    const auto body = "<STATE samplePath=\"" + first.getFullPathName() + "\" samplePath=\"" + second.getFullPathName() + "\">"
                      "<PARAM id=\"speed\" value=\"1.0\" value=\"0.25\"/>"
                      "<PARAM id=\"bpm\" id=\"loopEnd\" value=\"90\"/>"
                      "<PARAM id=\"sampleGain\" value=\"-3\"/><PARAM id=\"sampleGain\" value=\"-12\"/>"
                      "<PARAM id=\"trigger\" value=\"1\"/><PARAM id=\"triggerMode\" value=\"1\"/>"
                      "<PARAM id=\"boundaryMode\" value=\"1\"/>"
                      "</STATE>";
    hosted.setState (stateblocks::asHostState (stateblocks::ofXml (body)));
    ASSERT_TRUE (waitForSound (hosted)) << "the first path never loaded";

    auto* speed = hosted.parameter (ParamIDs::speed);
    auto* gain = hosted.parameter (ParamIDs::sampleGain);
    EXPECT_EQ (speed->getText (speed->getValue(), 64).getFloatValue(), 1.0f) << "plays at the first value";
    EXPECT_EQ (gain->getText (gain->getValue(), 64).getFloatValue(), -3.0f) << "plays the first entry";

    const auto saved = pluginXmlOf (hosted.getState());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("samplePath"), first.getFullPathName()) << "the save names the file that plays";
    std::map<juce::String, juce::StringArray> values;
    for (auto* child : saved->getChildIterator())
        values[child->getStringAttribute ("id")].add (child->getStringAttribute ("value"));
    EXPECT_EQ (values[ParamIDs::speed].joinIntoString ("|").getFloatValue(), 1.0f) << values[ParamIDs::speed].joinIntoString ("|");
    EXPECT_EQ (values[ParamIDs::sampleGain].joinIntoString ("|").getFloatValue(), -3.0f) << values[ParamIDs::sampleGain].joinIntoString ("|");
    EXPECT_EQ (values[ParamIDs::sampleGain].size(), 1);
    EXPECT_EQ (values[ParamIDs::bpm].joinIntoString ("|").getFloatValue(), 90.0f) << "the first id names the entry";

    // A new instance opened from that save plays the same.
    host::HostedPlugin reopened;
    ASSERT_TRUE (reopened.isLoaded()) << reopened.error();
    reopened.setState (hosted.getState());
    auto* reopenedSpeed = reopened.parameter (ParamIDs::speed);
    EXPECT_EQ (reopenedSpeed->getText (reopenedSpeed->getValue(), 64).getFloatValue(), 1.0f);
    EXPECT_EQ (pluginXmlOf (reopened.getState())->getStringAttribute ("samplePath"), first.getFullPathName());
}

//==============================================================================
// A Linux file name is any bytes: one written on an older system or a share is often Latin-1, not
// UTF-8, and XML text holds no such bytes. A project must still find its sample.
namespace
{
// A copy of `source` under `folder` at `relativeBytes`, a path given as raw bytes; an invalid file
// when it did not reach the disk under those bytes.
juce::File copiedUnderRawName (const juce::File& source, const juce::File& folder, const std::string& relativeBytes)
{
    const std::string path = folder.getFullPathName().toStdString() + "/" + relativeBytes;
    std::error_code error;
    std::filesystem::create_directories (std::filesystem::path (path).parent_path(), error);
    std::filesystem::copy_file (source.getFullPathName().toStdString(), path, error);
    if (error || ! std::filesystem::exists (path))
        return {};
    // Built from the bytes as they are, as JUCE builds a dropped file's path.
    return juce::File (juce::String (juce::CharPointer_UTF8 (path.data()), juce::CharPointer_UTF8 (path.data() + path.size())));
}

std::string bytesOf (const juce::String& text)
{
    return text.toRawUTF8();
}
}

TEST (HostedState, ASampleWhosePathIsNotUtf8ComesBackWithTheProjectAndTheProjectNamesItReadably)
{
    const ScratchFolder folder;
    const auto tone = writeTestSample (folder.getFile());
    ASSERT_TRUE (tone.existsAsFile());

    struct Case
    {
        const char* what;
        const char* bytes;     // the path under the folder, as it is on the disk
        const char* readable;  // as the saved project names it, in UTF-8
    };
    const Case cases[] = {
        { "a Latin-1 name", "caf\xe9.wav", "caf\xc3\xa9.wav" },
        { "bytes no character set gives", "bad\xff\xfe.wav", "bad\xc3\xbf\xc3\xbe.wav" },
        { "a Latin-1 folder", "d\xe9mos/kick.wav", "d\xc3\xa9mos/kick.wav" },
        { "a UTF-8 name", "caf\xc3\xa9-utf8.wav", "caf\xc3\xa9-utf8.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto sample = copiedUnderRawName (tone, folder.getFile(), c.bytes);
        ASSERT_NE (sample, juce::File()) << "the name could not be made";
        const auto readable = folder.getFile().getFullPathName() + "/" + juce::String::fromUTF8 (c.readable);

        // The project as the plug-in saved it with that sample loaded, set to play it at once.
        host::HostedPlugin restored;
        ASSERT_TRUE (restored.isLoaded()) << restored.error();
        ASSERT_TRUE (restored.prepare (44100.0, 512));
        restored.setState (stateblocks::hostState (sample, { { ParamIDs::trigger, 1.0f }, { ParamIDs::triggerMode, 1.0f } }));
        ASSERT_TRUE (waitForSound (restored)) << "the project's sample never loaded";

        // Saved again, it names the sample as a person reads it, and still finds it.
        const auto saved = pluginXmlOf (restored.getState());
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("samplePath"), readable);
        if (bytesOf (sample.getFullPathName()) == bytesOf (readable))
        {
            EXPECT_EQ (attributesOf (*saved), "samplePath") << "a UTF-8 path is saved as it always was";
        }

        host::HostedPlugin reopened;
        ASSERT_TRUE (reopened.isLoaded()) << reopened.error();
        ASSERT_TRUE (reopened.prepare (44100.0, 512));
        reopened.setState (restored.getState());
        EXPECT_TRUE (waitForSound (reopened)) << "the project saved again lost its sample";
    }
}

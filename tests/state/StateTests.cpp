// Saving and restoring the instance in-process: what a host's project gives back, including the
// blocks a damaged project or another plug-in's data would hand us.
#include "common/BlockTestKit.h"
#include "common/MessagePump.h"
#include "common/PluginHost.h"
#include "common/ScratchFolder.h"
#include "processor/KorvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace
{
using Values = std::map<juce::String, float>;

// The fixture's processor and the set, raw and param helpers used below come from OwnProcessor;
// each test starts from that processor's state and changes it through these helpers.
struct StateFixture : ::testing::Test, OwnProcessor
{
    // Records the raw value of every parameter in ParamIDs::all, keyed by id. Comparisons read it
    // back with at(), so an id missing from either map throws instead of passing unnoticed.
    Values snapshot()
    {
        Values v;
        for (auto* id : ParamIDs::all)
            v[id] = raw (id);
        return v;
    }

    // Moves a handful of parameters away from their defaults, so that "nothing changed" and
    // "restored" can be told apart from "reset".
    void setNonDefaults()
    {
        set (ParamIDs::bpm, 97.0f);
        set (ParamIDs::loopStart, 0.2f);
        set (ParamIDs::loopEnd, 0.8f);
        set (ParamIDs::cutKey2Code, 50.0f);
        set (ParamIDs::cutKey3Code, 51.0f);
        set (ParamIDs::seqRelease, 120.0f);
        set (ParamIDs::speed, -2.0f);
    }

    // Returns the block a host would store for this instance, in the layout that
    // SaveWritesTheBinaryXmlLayout checks.
    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { processor->setStateInformation (block.getData(), (int) block.getSize()); }
};

// A STATE tree with the given PARAM entries, in the binary block a host stores.
juce::MemoryBlock stateBlock (std::initializer_list<std::pair<const char*, juce::String>> params,
                              const juce::String& rootTag = "STATE")
{
    // Values are taken as strings so that tests can write text no parameter would save, such as
    // "nan" or "1e40". copyXmlToBinary gives the same layout that save() produces: the four magic
    // bytes, a little-endian text length at offset 4, the UTF-8 text, then one zero byte.
    juce::XmlElement xml (rootTag);
    for (const auto& [id, value] : params)
    {
        auto* child = xml.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Overwrites bytes 4 to 7, the length field, leaving the text untouched. swapIfBigEndian keeps the
// stored bytes little-endian on any machine. The block must already hold at least 8 bytes.
void writeLength (juce::MemoryBlock& block, juce::uint32 length)
{
    const auto le = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (static_cast<char*> (block.getData()) + 4, &le, 4);
}

// Reads the length field back as little-endian, whatever the byte order of the machine.
juce::uint32 lengthOf (const juce::MemoryBlock& block)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
}
}

// For a text of 100 bytes, the block is 8 + 100 + 1 = 109 bytes. The size assertion guards the
// reads at offsets 4 and 8 + length.
TEST_F (StateFixture, SaveWritesTheBinaryXmlLayout)
{
    const auto block = save();
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    const auto length = lengthOf (block);
    EXPECT_EQ (block.getSize(), 8u + length + 1u) << "header, text and one zero byte";
    EXPECT_EQ (bytes[8 + length], 0);
    const auto text = juce::String::fromUTF8 (bytes + 8, (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml")) << text.substring (0, 40);
    EXPECT_TRUE (text.contains ("<STATE")) << text.substring (0, 80);
}

TEST_F (StateFixture, RoundTripIntoASecondInstanceRestoresEveryParameterButTheHand)
{
    // Every parameter away from its default (the hand ones included, as if saved mid-gesture).
    for (auto* id : ParamIDs::all)
    {
        auto& p = param (id);
        const float d = p.getDefaultValue();
        // Moves each normalized value 0.6 away from its default, clamped to 0..1. A default of 0.8
        // becomes 0.2 and a default of 0.3 becomes 0.9. A default of exactly 0.5 is not above 0.5,
        // so it goes to 1.1 and is clamped to 1.0.
        p.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, d > 0.5f ? d - 0.6f : d + 0.6f));
    }
    const auto before = snapshot();
    const auto block = save();

    // A fresh instance, so that no value it ends with can be left over from the instance that
    // saved.
    KorvaneAudioProcessor second;
    second.setStateInformation (block.getData(), (int) block.getSize());
    for (auto* id : ParamIDs::all)
    {
        const float restored = second.parameters.getRawParameterValue (id)->load();
        // The three hand parameters are expected to come back at 0 even though they were saved
        // away from it. Every other parameter must match its saved raw value exactly.
        const bool hand = juce::String (id) == ParamIDs::mouseTouch || juce::String (id) == ParamIDs::mouseCut
                          || juce::String (id) == ParamIDs::handSpeed;
        if (hand)
            EXPECT_EQ (restored, 0.0f) << id << " must not reopen held";
        else
            EXPECT_EQ (restored, before.at (id)) << id;
    }
}

TEST_F (StateFixture, MalformedBlocksChangeNothing)
{
    setNonDefaults();
    // A named pattern in slot 5 lets each case also show that a refused block leaves the pattern
    // bank alone, not just the parameters.
    KorvanePatternPreset custom;
    custom.name = "Mine";
    processor->patternBank.installPattern (5, custom);
    const auto before = snapshot();

    // Each block would set bpm to 61 and the loop to 0.5..0.6 if it were read.
    const auto good = stateBlock ({ { ParamIDs::bpm, "61" }, { ParamIDs::loopStart, "0.5" }, { ParamIDs::loopEnd, "0.6" } });
    // The true text length of the good block, used below to build a length field that stops
    // halfway through the XML.
    const auto textLength = lengthOf (good);

    struct Case { const char* what; juce::MemoryBlock block; };
    std::vector<Case> cases;
    cases.push_back ({ "empty", juce::MemoryBlock() });
    cases.push_back ({ "4 bytes", juce::MemoryBlock (good.getData(), 4) });
    // Valid magic and a valid length field, but none of the text that the length promises.
    cases.push_back ({ "8 bytes: header alone", juce::MemoryBlock (good.getData(), 8) });
    {
        auto b = good;
        static_cast<char*> (b.getData())[0] = 'X';
        cases.push_back ({ "wrong magic", b });
    }
    {
        auto b = good;
        writeLength (b, 0);
        cases.push_back ({ "length 0", b });
    }
    {
        auto b = good;
        // Read as a signed 32-bit number this is -2^31. The next case, 0xffffffff, is -1.
        writeLength (b, 0x80000000u);
        cases.push_back ({ "negative length (2^31)", b });
    }
    {
        auto b = good;
        writeLength (b, 0xffffffffu);
        cases.push_back ({ "negative length (-1)", b });
    }
    {
        auto b = good;
        writeLength (b, textLength / 2);
        cases.push_back ({ "length cuts the XML short", b });
    }
    {
        // The element is left unfinished, so the XML cannot parse. sizeof counts the terminating
        // zero, so the length field covers it as well.
        const char text[] = "<?xml version=\"1.0\"?><STATE><PARAM id=\"bpm\" value=\"61\"/><PARAM";
        juce::MemoryBlock b;
        b.append ("VC2!", 4);
        const juce::uint32 len = juce::ByteOrder::swapIfBigEndian ((juce::uint32) sizeof (text));
        b.append (&len, 4);
        b.append (text, sizeof (text));
        cases.push_back ({ "bad XML", b });
    }
    // JUCE's parser reads past the end of text that is not UTF-8, and never returns from a
    // processing instruction followed by text inside an element.
    const auto withText = [] (const char* text, size_t size)
    {
        // Builds a header by hand for any text, with a length field of exactly `size` and no
        // trailing byte added. The callers pass sizeof, so their terminating zero is the last byte
        // counted.
        juce::MemoryBlock b;
        b.append ("VC2!", 4);
        const juce::uint32 len = juce::ByteOrder::swapIfBigEndian ((juce::uint32) size);
        b.append (&len, 4);
        b.append (text, size);
        return b;
    };
    {
        const char text[] = "<STATE><PARAM id=\"bpm\" value=\"61\"/>\xf0";
        cases.push_back ({ "text that is not UTF-8", withText (text, sizeof (text)) });
    }
    {
        const char text[] = "<STATE><PARAM id=\"bpm\" value=\"61\"/><?p?>text</STATE>";
        cases.push_back ({ "processing instruction before text", withText (text, sizeof (text)) });
    }
    // Well-formed XML with a root other than STATE, like a block from another plug-in. It is
    // refused even though its PARAM entries are valid.
    cases.push_back ({ "wrong root tag",
                       stateBlock ({ { ParamIDs::bpm, "61" }, { ParamIDs::loopStart, "0.5" } }, "OTHERPLUGIN") });

    // All cases run in turn on the same processor and are compared against one snapshot taken
    // before the loop. A case that leaks a change therefore also fails every case after it; the
    // first failure to appear names the case at fault.
    for (const auto& c : cases)
    {
        restore (c.block);
        const auto after = snapshot();
        for (auto* id : ParamIDs::all)
            EXPECT_EQ (after.at (id), before.at (id)) << c.what << ": " << id;
        // The slot may be null after a bad restore; the check covers that as well as a renamed
        // pattern.
        const auto* slot = processor->patternBank.getAudioSlot (5);
        EXPECT_TRUE (slot != nullptr && slot->name == "Mine") << c.what << ": the patterns stay too";
    }
}

TEST_F (StateFixture, LengthPastTheDataWithIntactXmlStillRestores)
{
    setNonDefaults();
    auto block = stateBlock ({ { ParamIDs::bpm, "61" }, { ParamIDs::loopStart, "0.5" }, { ParamIDs::loopEnd, "0.6" } });
    // The length field now claims 1000 bytes more than the block holds. The restore is still
    // expected to read the complete tree that is present.
    writeLength (block, lengthOf (block) + 1000);
    restore (block);
    EXPECT_FLOAT_EQ (raw (ParamIDs::bpm), 61.0f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopStart), 0.5f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopEnd), 0.6f);
}

TEST_F (StateFixture, MissingCutKeyEntriesGiveTheStandardLettersAndPresentOnesTheirValues)
{
    setNonDefaults();  // cut keys 2 and 3 at 50 and 51
    // Neither cut-key entry is present, so both go to 99 and 118. The values 50 and 51 set just
    // before do not survive.
    restore (stateBlock ({ { ParamIDs::bpm, "100" } }));
    EXPECT_EQ (raw (ParamIDs::cutKey2Code), 99.0f);
    EXPECT_EQ (raw (ParamIDs::cutKey3Code), 118.0f);

    // A present entry keeps its value while the absent one still falls back to 118.
    restore (stateBlock ({ { ParamIDs::cutKey2Code, "65" } }));
    EXPECT_EQ (raw (ParamIDs::cutKey2Code), 65.0f);
    EXPECT_EQ (raw (ParamIDs::cutKey3Code), 118.0f);

    // An explicit 0 is kept, not replaced by the fallback that an absent entry gets.
    restore (stateBlock ({ { ParamIDs::cutKey2Code, "66" }, { ParamIDs::cutKey3Code, "0" } }));
    EXPECT_EQ (raw (ParamIDs::cutKey2Code), 66.0f);
    EXPECT_EQ (raw (ParamIDs::cutKey3Code), 0.0f) << "0 = no third key is a saved choice, not a gap";
}

TEST_F (StateFixture, NonFiniteValuesGiveTheParameterDefaults)
{
    setNonDefaults();
    set (ParamIDs::crossfader, 0.3f);
    set (ParamIDs::cueD3, 0.9f);

    struct Case { const char* id; const char* text; float expected; };
    // Every non-finite case expects the same value as the defaults checked in the test of absent
    // parameters: bpm 130, speed 1 and loopEnd 1. 1e40 is above the largest float of about 3.4e38,
    // so converting it to float gives infinity.
    const Case cases[] = {
        { ParamIDs::speed, "nan", 1.0f },
        { ParamIDs::bpm, "inf", 130.0f },
        { ParamIDs::crossfader, "-inf", 1.0f },
        { ParamIDs::loopEnd, "NaN", 1.0f },
        { ParamIDs::loopStart, "1e40", 0.0f },  // finite as a double, infinite as a float
        { ParamIDs::inertia, "1e4000000060", 5.0f },  // an exponent past the int range
        { ParamIDs::seqRelease, "-nan", 0.0f },
        { ParamIDs::cueD3, "infinity", 0.25f },
        { ParamIDs::handSmoothing, "2.5", 2.5f },  // finite values pass untouched
    };
    // The entries come from a runtime array, which stateBlock's initializer_list cannot take, so
    // the tree is built here the same way stateBlock builds it.
    std::vector<std::pair<const char*, juce::String>> entries;
    for (const auto& c : cases)
        entries.push_back ({ c.id, c.text });

    juce::XmlElement xml ("STATE");
    for (const auto& [id, text] : entries)
    {
        auto* child = xml.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", text);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    restore (block);

    for (const auto& c : cases)
    {
        // Checking finiteness first makes a NaN or infinity show up as such, rather than only as
        // an unequal float.
        EXPECT_TRUE (std::isfinite (raw (c.id))) << c.id << " from \"" << c.text << "\"";
        EXPECT_FLOAT_EQ (raw (c.id), c.expected) << c.id << " from \"" << c.text << "\"";
    }
}

TEST_F (StateFixture, RestoreLetsGoOfTheHandWhetherOrNotTheStateHoldsIt)
{
    struct Case { const char* what; juce::MemoryBlock block; };
    const Case cases[] = {
        { "saved while held", stateBlock ({ { ParamIDs::mouseTouch, "1" }, { ParamIDs::mouseCut, "1" }, { ParamIDs::handSpeed, "2.5" } }) },
        { "saved without hand entries", stateBlock ({ { ParamIDs::bpm, "120" } }) },
    };
    for (const auto& c : cases)
    {
        // The hand is set as held before each restore. Both cases must release it, whether the
        // block names the hand entries or not.
        set (ParamIDs::mouseTouch, 1.0f);
        set (ParamIDs::mouseCut, 1.0f);
        set (ParamIDs::handSpeed, -3.0f);
        restore (c.block);
        EXPECT_EQ (raw (ParamIDs::mouseTouch), 0.0f) << c.what;
        EXPECT_EQ (raw (ParamIDs::mouseCut), 0.0f) << c.what;
        EXPECT_EQ (raw (ParamIDs::handSpeed), 0.0f) << c.what;
    }
}

TEST_F (StateFixture, UnknownEntriesAreIgnoredAndAbsentParametersTakeTheirDefaults)
{
    // JUCE 7's parameter tree gives a parameter without an entry its default: a state from an
    // older version opens the same on every instance, whatever the instance held before.
    setNonDefaults();
    // The unknown id is skipped without refusing the block. bpm, loopEnd and speed have no entry,
    // so they are expected back at 130, 1 and 1 rather than the 97, 0.8 and -2 set just before.
    restore (stateBlock ({ { "noSuchParameter", "5" }, { ParamIDs::sampleGain, "-6" } }));
    EXPECT_FLOAT_EQ (raw (ParamIDs::sampleGain), -6.0f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::bpm), 130.0f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::loopEnd), 1.0f);
    EXPECT_FLOAT_EQ (raw (ParamIDs::speed), 1.0f);
}

TEST_F (StateFixture, RestoreAsksTheNextBlockToAdoptThePlayValue)
{
    // The flag is cleared first so that only this restore can set it.
    processor->resyncPlayParam.store (false);
    restore (stateBlock ({ { ParamIDs::play, "0.7" } }));
    EXPECT_TRUE (processor->resyncPlayParam.load());

    processor->resyncPlayParam.store (false);
    // Same entry under a root other than STATE: the block is refused and the flag must stay false.
    restore (stateBlock ({ { ParamIDs::play, "0.7" } }, "OTHER"));
    EXPECT_FALSE (processor->resyncPlayParam.load()) << "a refused block asks for nothing";
}

//==============================================================================
// What a restore does to the sample that plays and to the needle.
namespace
{
using blocktest::ProcessorTest;

// Saves the state, parses it back and returns its samplePath attribute. "(no state)" marks a block
// that did not parse. An empty string means the attribute is absent or empty.
juce::String savedSamplePath (KorvaneAudioProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    return xml != nullptr ? xml->getStringAttribute ("samplePath") : "(no state)";
}

// A free function taking any processor, because this part uses the ProcessorTest fixture rather
// than StateFixture.
void restoreInto (KorvaneAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
}

// A preset or an older project has no sample path. The sample keeps playing, so the next save
// must still name it, or the project reopens silent.
TEST_F (ProcessorTest, RestoringAStateWithoutASamplePathKeepsThePlayingSampleInTheSavedState)
{
    const juce::String playing = "/tmp/korvane-playing-sample.wav";
    ASSERT_TRUE (processor->installSample (blocktest::makeTone (4410), playing, false));
    process (64);

    restoreInto (*processor, stateBlock ({ { ParamIDs::bpm, "99" } }));
    EXPECT_FLOAT_EQ (processor->bpmParam->load(), 99.0f) << "the state was restored";
    // The restore did not unload the installed sample, so the saved path must still name it.
    EXPECT_NE (processor->deck.sample, nullptr) << "the sample still plays";
    EXPECT_EQ (savedSamplePath (*processor), playing);
}

TEST_F (ProcessorTest, WithoutASampleAStateWithoutAPathSavesNone)
{
    restoreInto (*processor, stateBlock ({ { ParamIDs::bpm, "99" } }));
    // With no sample installed and no path in the state, nothing is named.
    EXPECT_EQ (savedSamplePath (*processor), "");
}

// A project names its sample. Restored while that file is missing (or unreadable), the sample
// that played keeps playing and the project keeps naming its own file; when the host then moves
// to another rate, the playing sample is loaded again for it, and that must not put its path in
// the project's place: the next save still names the project's file, as does the one after a
// rate change back.
TEST_F (ProcessorTest, AProjectKeepsNamingItsSampleWhenThePlayingOneIsReloadedForANewRate)
{
    const auto folder = programScratchFolder();
    juce::WavAudioFormat wav;
    const auto playing = folder.getChildFile ("state-playing.wav");
    {
        playing.deleteFile();
        // The writer is created for 44.1 kHz, 2 channels and 16 bits. Its inner scope closes the
        // writer before the file is loaded below.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (playing.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        const auto tone = blocktest::makeTone (4410);
        writer->writeFromAudioSampleBuffer (tone->buffer, 0, tone->buffer.getNumSamples());
    }
    const auto unreadable = folder.getChildFile ("state-unreadable.wav");
    ASSERT_TRUE (unreadable.replaceWithText ("not audio"));
    const auto missing = folder.getChildFile ("state-missing.wav");
    missing.deleteFile();

    struct Case { const char* name; juce::File named; };
    for (const auto& c : { Case { "a missing file", missing }, Case { "an unreadable file", unreadable } })
    {
        SCOPED_TRACE (c.name);
        auto outcome = std::make_shared<juce::String> ("(none)");
        // Each case starts again at 44100 Hz, the rate the file was written at, so the rate loop
        // below starts from the same place both times.
        processor->prepareToPlay (44100.0, 512);
        // "(none)" is a marker that no callback has arrived yet. An empty string from the callback
        // is the outcome the next assertion requires.
        processor->loadSampleAsync (playing, true, [outcome] (juce::String text) { *outcome = text; });
        ASSERT_TRUE (messagepump::pumpUntil ([&] { return *outcome != "(none)"; }));
        ASSERT_EQ (*outcome, "");
        process (64);

        // The state holds only a samplePath attribute, naming a file that is missing or
        // unreadable, with no PARAM entries.
        juce::XmlElement xml ("STATE");
        xml.setAttribute ("samplePath", c.named.getFullPathName());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        restoreInto (*processor, block);
        // The predicate is never true, so this simply runs the message pump to its limit, giving
        // any load of the named file time to fail.
        messagepump::pumpUntil ([] { return false; }, 200);  // a load of the named file, if any, has failed
        EXPECT_EQ (processor->getCurrentSamplePath(), playing.getFullPathName()) << "what plays";
        EXPECT_EQ (savedSamplePath (*processor), c.named.getFullPathName());

        for (const double hostRate : { 48000.0, 44100.0 })
        {
            processor->prepareToPlay (hostRate, 512);
            // Blocks are processed while the pump runs, until the deck holds a sample at the new
            // host rate.
            ASSERT_TRUE (messagepump::pumpUntil ([&]
            {
                process (64);
                return processor->deck.sample != nullptr && processor->deck.sample->sampleRate == hostRate;
            })) << "the playing sample was not loaded again for " << hostRate << " Hz";
            // Lets any callback still queued run before the path that plays and the path that is
            // saved are read.
            messagepump::pumpUntil ([] { return false; }, 50);
            EXPECT_EQ (processor->getCurrentSamplePath(), playing.getFullPathName()) << "what plays at " << hostRate << " Hz";
            EXPECT_EQ (savedSamplePath (*processor), c.named.getFullPathName()) << "what the project names at " << hostRate << " Hz";
        }
    }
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
    // Runs one 2-channel, 256-sample block on the processor from inside the listener callback. The
    // count lets the test confirm that exactly one block ran inside the restore.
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
    // After two 256-sample blocks of a 44100-sample tone, the needle must still be near the start.
    ASSERT_LT (before, 0.1f);

    BlockDuringRestore listener (*processor);
    processor->parameters.addParameterListener (ParamIDs::play, &listener);
    // The restored play value of 0.9 is far from the needle. The listener runs a block at the
    // moment play takes that value, partway through the restore.
    restoreInto (*processor, stateBlock ({ { ParamIDs::play, "0.9" }, { ParamIDs::trigger, "1" }, { ParamIDs::triggerMode, "1" } }));
    processor->parameters.removeParameterListener (ParamIDs::play, &listener);
    ASSERT_EQ (listener.blocks, 1);
    ASSERT_FLOAT_EQ (processor->playParam->load(), 0.9f);

    process (256);
    // play now reads 0.9 yet the needle must stay below 0.1. This holds for the block run inside
    // the restore and for the one after it alike: neither seeks to the restored play value.
    EXPECT_LT (processor->deck.uiNeedle.load(), 0.1f) << "the needle plays on from " << before << ", it does not jump";
}

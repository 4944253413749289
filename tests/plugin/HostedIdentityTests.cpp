/*
 * Loads the built plug-in bundle through the host helpers and checks what a host sees: the
 * factory's identity and class entries, the description, buses and parameter order, silent output
 * with no sample, and the single program list reached through the VST3 unit info. Each test
 * creates its own host::HostedPlugin and asserts that it loaded before touching it, so no test
 * depends on another.
 */
#include "common/PluginHost.h"
#include "processor/ParameterIDs.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

TEST (HostedPlugin, FactoryReportsTheIdentity)
{
    // readFactory reads the factory of the bundle that builtBundle locates; when it reports an
    // error the assert stops the test before any field is compared.
    const auto factory = host::readFactory (host::builtBundle());
    ASSERT_TRUE (factory.error.isEmpty()) << factory.error;
    EXPECT_EQ (factory.vendor, "Nuvel");
    EXPECT_EQ (factory.email, "");
    EXPECT_EQ (factory.flags, 16);
    ASSERT_EQ (factory.classes.size(), 2);

    struct Expected { const char* category; const char* cid; };
    // Classes are checked by position: entry 0 must be the audio module and entry 1 the
    // controller, so swapping their order in the factory fails here even if both IDs stay the
    // same.
    const Expected expected[] = { { "Audio Module Class", "ABCDEF019182FAEB4D616E754E646561" },
                                  { "Component Controller Class", "ABCDEF011234ABCD4D616E754E646561" } };
    for (int i = 0; i < 2; ++i)
    {
        const auto& c = factory.classes.getReference (i);
        EXPECT_EQ (c.name, "Korvane Synth Demo");
        EXPECT_EQ (c.category, expected[i].category);
        EXPECT_EQ (c.cid, expected[i].cid);
        EXPECT_EQ (c.subCategories, "Instrument|Synth");
        EXPECT_EQ (c.vendor, "Nuvel");
        EXPECT_EQ (c.version, "1.0.0");
        EXPECT_EQ (c.sdkVersion, "VST 3.7.2");  // the SDK that ships with Debian's JUCE
        EXPECT_EQ (c.classFlags, 2u);
    }
}

TEST (HostedPlugin, LoadsWithItsBusesAndParameters)
{
    host::HostedPlugin hosted;
    ASSERT_TRUE (hosted.isLoaded()) << hosted.error();
    auto& p = hosted.plugin();
    EXPECT_EQ (hosted.description().name, "Korvane Synth Demo");
    EXPECT_EQ (hosted.description().manufacturerName, "Nuvel");
    EXPECT_EQ (hosted.description().version, "1.0.0");
    EXPECT_EQ (hosted.description().category, "Instrument|Synth");
    EXPECT_TRUE (hosted.description().isInstrument);
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());

    struct Case { juce::AudioChannelSet set; bool accepted; };
    // Mono and stereo outputs are accepted and 5.1 is refused; each case edits a fresh copy of the
    // current layout, so one case never carries into the next.
    for (const auto& c : { Case { juce::AudioChannelSet::mono(), true }, Case { juce::AudioChannelSet::stereo(), true },
                           Case { juce::AudioChannelSet::create5point1(), false } })
    {
        auto layout = p.getBusesLayout();
        layout.outputBuses.getReference (0) = c.set;
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.set.getDescription();
    }

    // Parameters must reach the host exactly ParamIDs::count strong and in ParamIDs::all order,
    // compared position by position.
    const auto params = hosted.ownParameters();
    ASSERT_EQ (params.size(), ParamIDs::count);
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (host::ownParameterId (*params[i]), juce::String (ParamIDs::all[i])) << "position " << i;
}

TEST (HostedPlugin, RendersSilenceWithoutASample)
{
    host::HostedPlugin hosted;
    ASSERT_TRUE (hosted.isLoaded()) << hosted.error();
    // Prepared at 48 kHz with 256-sample blocks, 4800 samples (a tenth of a second) are rendered,
    // and their peak must be exactly zero, not merely small.
    ASSERT_TRUE (hosted.prepare (48000.0, 256));
    const auto out = hosted.render (4800, 256);
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
}

// A host lists the plug-in's programs by the names its unit info gives; validators report an
// empty name as an error.
TEST (HostedPlugin, TheOneProgramIsNamedDefault)
{
    host::HostedPlugin hosted;
    ASSERT_TRUE (hosted.isLoaded()) << hosted.error();
    // The visitor captures the VST3 IComponent of the hosted instance; found stays null if the
    // plug-in is not reached as a VST3 client, which the assert below catches.
    struct ComponentOf : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* found = nullptr;
        void visitVST3Client (const VST3Client& client) override { found = client.getIComponentPtr(); }
    } visitor;
    hosted.plugin().getExtensions (visitor);
    auto* component = visitor.found;
    ASSERT_NE (component, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    // A successful queryInterface hands back a reference that the test owns, and the release at
    // the end of the test balances it.
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units), Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultTrue);
    EXPECT_EQ (list.programCount, 1);

    // The name buffer is zero-initialised, so the UTF-16 conversion below stops at a terminator
    // even if the call writes fewer characters.
    Steinberg::Vst::String128 name {};
    EXPECT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultTrue);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))), "Default");
    units->release();
}

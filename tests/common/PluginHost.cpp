/*
 * Connects tests to the built VST3 bundle in two ways. readFactory opens the bundle's shared
 * library directly and copies the factory and class descriptions into plain structs. HostedPlugin
 * loads the bundle through JUCE's VST3 hosting and drives the instance as a DAW does. Hosted
 * parameters are matched back to the plug-in's string IDs by recomputing the hash they are
 * published under. A HostedPlugin must have loaded before process, render, getState or setState
 * are called, and prepare must succeed before audio runs.
 */
#include "common/PluginHost.h"
#include "processor/ParameterIDs.h"

#include <dlfcn.h>
#include <pluginterfaces/base/ipluginbase.h>

namespace host
{
namespace
{
// A raw pointer, not a static object, so that it is destroyed when shutdownJuce runs rather than
// during static destruction.
juce::ScopedJuceInitialiser_GUI* processInitialiser = nullptr;
}

void initialiseJuce()
{
    // Lives until shutdownJuce(): JUCE's singletons outlive every test of the process.
    if (processInitialiser == nullptr)
        processInitialiser = new juce::ScopedJuceInitialiser_GUI();
}

void shutdownJuce()
{
    // Called at the end of main, before static destruction: JUCE's timer thread must stop
    // before the statics it uses are destroyed.
    delete processInitialiser;
    processInitialiser = nullptr;
}

juce::File builtBundle()
{
    return juce::File (KORVANE_VST3_BUNDLE);
}

juce::String vst3ParameterId (const juce::String& parameterId)
{
    // Masks the signed hash to its low 31 bits, so the ID is never negative. For example, a hash
    // of -5 (0xFFFFFFFB) becomes 2147483643.
    return juce::String ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
}

juce::String ownParameterId (juce::AudioProcessorParameter& hosted)
{
    // Only parameters that expose a string ID can match. Each of the plug-in's IDs is hashed and
    // compared in turn, and a parameter that matches none gives an empty string.
    if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&hosted))
        for (auto* id : ParamIDs::all)
            if (vst3ParameterId (id) == withId->getParameterID())
                return id;
    return {};
}

juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    // Only the fields a test has set are filled in, and an empty optional stays absent from the
    // position. The playing flag is always reported.
    PositionInfo info;
    if (bpm)
        info.setBpm (*bpm);
    if (ppq)
        info.setPpqPosition (*ppq);
    if (timeInSamples)
        info.setTimeInSamples (*timeInSamples);
    if (timeSignature)
        info.setTimeSignature (*timeSignature);
    info.setIsPlaying (playing);
    return info;
}

namespace
{
juce::String fromChars (const char* text, size_t maxLength)
{
    // The factory's fixed char arrays may fill their whole size with no terminator, so the length
    // is capped at the array size.
    return juce::String::fromUTF8 (text, (int) strnlen (text, maxLength));
}

juce::String cidText (const Steinberg::TUID cid)
{
    juce::String s;
    // Each of the 16 bytes becomes two upper-case hex digits, giving a 32-character ID.
    for (int i = 0; i < 16; ++i)
        s << juce::String::toHexString ((juce::uint8) cid[i]).paddedLeft ('0', 2).toUpperCase();
    return s;
}
}

FactoryInfo readFactory (const juce::File& bundle)
{
    FactoryInfo out;
    // For example, Foo.vst3 gives Foo.vst3/Contents/x86_64-linux/Foo.so.
    const auto library = bundle.getChildFile ("Contents/x86_64-linux")
                             .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    // RTLD_NOW makes unresolved symbols fail the open here, not at a later call. RTLD_LOCAL keeps
    // the library's symbols out of the global namespace.
    void* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        out.error = "cannot open " + library.getFullPathName();
        return out;
    }

    using ModuleEntry = bool (*) (void*);
    using ModuleExit = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (*)();
    auto entry = (ModuleEntry) dlsym (handle, "ModuleEntry");
    auto exitFn = (ModuleExit) dlsym (handle, "ModuleExit");
    auto getFactory = (GetFactory) dlsym (handle, "GetPluginFactory");
    // ModuleEntry is called before the factory is requested. A missing entry or exit symbol is
    // tolerated, and only a missing factory is reported as an error.
    if (entry != nullptr)
        entry (handle);

    if (auto* factory = getFactory != nullptr ? getFactory() : nullptr)
    {
        Steinberg::PFactoryInfo info;
        factory->getFactoryInfo (&info);
        out.vendor = fromChars (info.vendor, sizeof (info.vendor));
        out.url = fromChars (info.url, sizeof (info.url));
        out.email = fromChars (info.email, sizeof (info.email));
        out.flags = info.flags;

        Steinberg::IPluginFactory2* factory2 = nullptr;
        // IPluginFactory2 is optional. When the query fails, factory2 stays null and each class
        // keeps empty subcategories, vendor, version and SDK version.
        factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2);

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            FactoryClass c;
            Steinberg::PClassInfo basic;
            factory->getClassInfo (i, &basic);
            c.name = fromChars (basic.name, sizeof (basic.name));
            c.category = fromChars (basic.category, sizeof (basic.category));
            c.cardinality = basic.cardinality;
            c.cid = cidText (basic.cid);
            if (factory2 != nullptr)
            {
                Steinberg::PClassInfo2 info2;
                factory2->getClassInfo2 (i, &info2);
                c.subCategories = fromChars (info2.subCategories, sizeof (info2.subCategories));
                c.vendor = fromChars (info2.vendor, sizeof (info2.vendor));
                c.version = fromChars (info2.version, sizeof (info2.version));
                c.sdkVersion = fromChars (info2.sdkVersion, sizeof (info2.sdkVersion));
                c.classFlags = info2.classFlags;
            }
            out.classes.add (c);
        }
        // Both interfaces are released before ModuleExit and dlclose, so no reference into the
        // library outlives its unloading.
        if (factory2 != nullptr)
            factory2->release();
        factory->release();
    }
    else
    {
        out.error = "no plug-in factory in " + library.getFullPathName();
    }

    if (exitFn != nullptr)
        exitFn();
    dlclose (handle);
    return out;
}

//==============================================================================
HostedPlugin::HostedPlugin (const juce::File& bundle)
{
    initialiseJuce();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // Only the first class the scan finds is loaded.
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        loadError = "no VST3 class found in " + bundle.getFullPathName();
        return;
    }
    desc = *types[0];
    // Created at 44100 Hz with 512-sample blocks, which prepare later replaces. A failed creation
    // leaves instance null and the reason in loadError.
    instance = format.createInstanceFromDescription (desc, 44100.0, 512, loadError);
    if (instance != nullptr)
        instance->setPlayHead (&playHead);
}

HostedPlugin::~HostedPlugin()
{
    // releaseResources is called only after a successful prepare, so each prepareToPlay is matched
    // by one release.
    if (instance != nullptr && prepared)
        instance->releaseResources();
    instance.reset();
}

juce::Array<juce::AudioProcessorParameter*> HostedPlugin::ownParameters() const
{
    juce::Array<juce::AudioProcessorParameter*> result;
    if (instance == nullptr)
        return result;
    for (auto* p : instance->getParameters())
    {
        // The filter drops parameters with no matching string ID and keeps the plug-in's order.
        if (ownParameterId (*p).isNotEmpty())
            result.add (p);
    }
    return result;
}

juce::AudioProcessorParameter* HostedPlugin::parameter (const juce::String& id) const
{
    // The list is rebuilt and scanned on each call. An unknown id gives null, and
    // setParameterNormalised then does nothing.
    for (auto* p : ownParameters())
        if (ownParameterId (*p) == id)
            return p;
    return nullptr;
}

void HostedPlugin::setParameterNormalised (const juce::String& id, float normalised)
{
    if (auto* p = parameter (id))
        p->setValueNotifyingHost (normalised);
}

bool HostedPlugin::prepare (double sampleRate, int blockSize, int outputChannels)
{
    if (instance == nullptr)
        return false;
    auto layout = instance->getBusesLayout();
    // Only the first output bus changes: a count of 1 gives mono, and any other count gives
    // stereo.
    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = outputChannels == 1 ? juce::AudioChannelSet::mono()
                                                                  : juce::AudioChannelSet::stereo();
    // JUCE's VST3 hosting skips a prepare at the rate and block size the instance already runs
    // at, so a second prepare would not reach the plug-in at all: stop it first, as a host does.
    if (prepared)
        instance->releaseResources();
    // Cleared before setBusesLayout, so a rejected layout leaves the plug-in counted as unprepared
    // and the destructor skips releaseResources.
    prepared = false;
    if (! instance->setBusesLayout (layout))
        return false;
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    prepared = true;
    return true;
}

void HostedPlugin::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    instance->processBlock (buffer, midi);
}

juce::AudioBuffer<float> HostedPlugin::render (int numSamples, int blockSize)
{
    // At least one channel, so a plug-in with no outputs still gets a buffer to process.
    const int channels = std::max (1, instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> out (channels, numSamples);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < numSamples; pos += blockSize)
    {
        // The last block may be short. For example, 1000 samples in blocks of 512 give 512, then
        // 488.
        const int n = std::min (blockSize, numSamples - pos);
        // Resizing keeps no old content, clears no extra space and avoids reallocating, so
        // shrinking for the last block reuses the memory.
        block.setSize (channels, n, false, false, true);
        block.clear();
        // MIDI is cleared before each block, so no input events reach the plug-in and any events
        // it outputs are dropped.
        midi.clear();
        process (block, midi);
        for (int ch = 0; ch < channels; ++ch)
            out.copyFrom (ch, pos, block, ch, 0, n);
    }
    return out;
}

juce::MemoryBlock HostedPlugin::getState()
{
    juce::MemoryBlock block;
    instance->getStateInformation (block);
    return block;
}

void HostedPlugin::setState (const juce::MemoryBlock& state)
{
    instance->setStateInformation (state.getData(), (int) state.getSize());
}
}

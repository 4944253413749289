#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <optional>

// A small VST3 host: loads the built bundle through JUCE's own VST3 hosting so tests see the
// plug-in as a DAW does.
namespace host
{
    // Starts JUCE's message machinery once for the whole process, on the calling thread.
    void initialiseJuce();
    void shutdownJuce();

    juce::File builtBundle();

    // JUCE's VST3 client publishes a parameter under the hash of its string ID.
    juce::String vst3ParameterId (const juce::String& parameterId);

    // The plug-in's own string ID for a hosted parameter, or empty when it is not one of ours.
    juce::String ownParameterId (juce::AudioProcessorParameter& hosted);

    // The host's transport as the plug-in reads it; a field left empty is one the host does not
    // give.
    struct TestPlayHead : juce::AudioPlayHead
    {
        std::optional<double> bpm;
        std::optional<double> ppq;
        bool playing = false;
        std::optional<juce::int64> timeInSamples;
        std::optional<TimeSignature> timeSignature;
        juce::Optional<PositionInfo> getPosition() const override;
    };

    struct FactoryClass
    {
        juce::String name, category, subCategories, vendor, version, sdkVersion, cid;
        juce::uint32 classFlags = 0;
        int cardinality = 0;
    };

    struct FactoryInfo
    {
        juce::String vendor, url, email;
        juce::int32 flags = 0;
        juce::Array<FactoryClass> classes;
        juce::String error;
    };

    // Reads the plug-in factory straight from the bundle's library, as a host's scanner does.
    FactoryInfo readFactory (const juce::File& bundle);

    class HostedPlugin
    {
    public:
        // Loads the bundle; check isLoaded() and error().
        explicit HostedPlugin (const juce::File& bundle = builtBundle());
        ~HostedPlugin();

        bool isLoaded() const { return instance != nullptr; }
        const juce::String& error() const { return loadError; }
        juce::AudioPluginInstance& plugin() { return *instance; }
        const juce::PluginDescription& description() const { return desc; }

        // The plug-in's own parameters, in order, without JUCE's bypass and MIDI CC extras.
        juce::Array<juce::AudioProcessorParameter*> ownParameters() const;
        juce::AudioProcessorParameter* parameter (const juce::String& id) const;
        void setParameterNormalised (const juce::String& id, float normalised);

        bool prepare (double sampleRate, int blockSize, int outputChannels = 2);
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
        // Renders numSamples in blocks of blockSize, appending the output.
        juce::AudioBuffer<float> render (int numSamples, int blockSize);

        juce::MemoryBlock getState();
        void setState (const juce::MemoryBlock& state);

        TestPlayHead playHead;

    private:
        juce::PluginDescription desc;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String loadError;
        bool prepared = false;
    };
}

#include "common/PluginHost.h"
#include "common/ScratchFolder.h"
#include "common/StateBlocks.h"
#include "processor/KorvaneAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Two seconds of a stereo tone with a little noise, written as a 24-bit WAV.
juce::File writeSampleFile (const juce::File& folder)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> content (2, 88200);
    juce::Random random (42);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < content.getNumSamples(); ++i)
            content.setSample (ch, i, 0.4f * (float) std::sin (0.031 * (ch + 1) * i) + 0.05f * (random.nextFloat() - 0.5f));

    auto file = folder.getChildFile ("hosted-tone.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (content, 0, content.getNumSamples());
    return file;
}

bool isSilent (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        if (b.getMagnitude (ch, 0, b.getNumSamples()) > 0.0f)
            return false;
    return true;
}

// Restores the state, plays blocks until the background load has been handed over, then renders
// one second from the first sounding block.
juce::AudioBuffer<float> renderRestoredSample (const juce::MemoryBlock& state, juce::String& error)
{
    host::HostedPlugin hosted;
    if (! hosted.isLoaded())
    {
        error = hosted.error();
        return {};
    }
    hosted.playHead.bpm = 120.0;
    hosted.playHead.ppq = 0.0;
    hosted.playHead.playing = true;
    hosted.prepare (44100.0, 512);
    hosted.setState (state);

    constexpr int blockSize = 512, seconds = 1;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
    for (;;)
    {
        block.clear();
        hosted.process (block, midi);
        if (! isSilent (block))
            break;
        if (juce::Time::getMillisecondCounter() > giveUp)
        {
            error = "no sound within 10 s";
            return {};
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    juce::AudioBuffer<float> out (2, 44100 * seconds);
    out.copyFrom (0, 0, block, 0, 0, blockSize);
    out.copyFrom (1, 0, block, 1, 0, blockSize);
    auto rest = hosted.render (out.getNumSamples() - blockSize, blockSize);
    out.copyFrom (0, blockSize, rest, 0, 0, rest.getNumSamples());
    out.copyFrom (1, blockSize, rest, 1, 0, rest.getNumSamples());
    return out;
}
}

TEST (HostedPlayback, TheBuiltBundlePlaysARestoredSampleTheSameWayTwice)
{
    host::initialiseJuce();
    const ScratchFolder folder;
    ASSERT_TRUE (folder.getFile().isDirectory());
    const auto sampleFile = writeSampleFile (folder.getFile());
    const auto state = stateblocks::hostState (sampleFile, { { ParamIDs::trigger, 1.0f } });

    juce::String error;
    const auto first = renderRestoredSample (state, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    const auto second = renderRestoredSample (state, error);
    ASSERT_TRUE (error.isEmpty()) << error;

    for (int ch = 0; ch < 2; ++ch)
    {
        const float level = first.getRMSLevel (ch, 0, first.getNumSamples());
        EXPECT_GT (level, 0.1f) << "channel " << ch << " RMS";
        int firstDifference = -1;
        for (int i = 0; i < first.getNumSamples() && firstDifference < 0; ++i)
            if (first.getSample (ch, i) != second.getSample (ch, i))
                firstDifference = i;
        EXPECT_EQ (firstDifference, -1) << "channel " << ch << ": " << first.getSample (ch, std::max (0, firstDifference))
                                        << " vs " << second.getSample (ch, std::max (0, firstDifference));
    }
}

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

namespace
{
// Two seconds of a sweep whose pitch names the place in the sample: 1000 Hz at its start, rising
// by 1000 Hz a second, written as a 24-bit WAV.
juce::File writeSweepFile (const juce::File& folder)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> content (2, 88200);
    double phase = 0.0;
    for (int i = 0; i < content.getNumSamples(); ++i)
    {
        phase += juce::MathConstants<double>::twoPi * (1000.0 + 1000.0 * i / rate) / rate;
        for (int ch = 0; ch < 2; ++ch)
            content.setSample (ch, i, 0.5f * (float) std::sin (phase));
    }
    auto file = folder.getChildFile ("hosted-sweep.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (content, 0, content.getNumSamples());
    return file;
}

// The pitch of channel 0 over `length` samples from `start`, from its zero crossings.
double pitchOf (const juce::AudioBuffer<float>& b, int start, int length, double rate)
{
    int crossings = 0;
    for (int i = start + 1; i < start + length; ++i)
        if ((b.getSample (0, i - 1) < 0.0f) != (b.getSample (0, i) < 0.0f))
            ++crossings;
    return crossings * rate / (2.0 * length);
}
}

// Through the built bundle, as a DAW hosts it: a hand turning the record at 0.3 while BPM SYNC
// plays a loop hears the record's pitch go on as it was when the host starts its transport, not
// jump to wherever the host's beat would put the needle.
TEST (HostedPlayback, PressingPlayKeepsThePitchOfARecordTheHandTurns)
{
    host::initialiseJuce();
    const ScratchFolder folder;
    ASSERT_TRUE (folder.getFile().isDirectory());
    const auto state = stateblocks::hostState (writeSweepFile (folder.getFile()),
                                               { { ParamIDs::trigger, 1.0f }, { ParamIDs::triggerMode, 1.0f },
                                                 { ParamIDs::boundaryMode, 1.0f }, { ParamIDs::bpmSync, 1.0f },
                                                 { ParamIDs::bpm, 120.0f } });
    host::HostedPlugin hosted;
    ASSERT_TRUE (hosted.isLoaded()) << hosted.error();
    hosted.playHead.bpm = 128.0;
    hosted.playHead.ppq = 7.0;
    hosted.playHead.playing = false;
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;
    hosted.prepare (rate, blockSize);
    hosted.setState (state);

    // Blocks until the restored sample sounds, then a second for the platter to come to the hand.
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
    do
    {
        block.clear();
        hosted.process (block, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        ASSERT_LT (juce::Time::getMillisecondCounter(), giveUp) << "no sound within 10 s";
    } while (block.getMagnitude (0, 0, blockSize) < 0.1f);

    // The hand takes the record and turns it at 0.3 (the hand's speed spans -4 to 4), as the
    // platter view would through the host's parameters; a saved state never holds the hand.
    hosted.setParameterNormalised (ParamIDs::handSpeed, (0.3f + 4.0f) / 8.0f);
    hosted.setParameterNormalised (ParamIDs::mouseTouch, 1.0f);
    hosted.render ((int) rate, blockSize);

    // The last 40 ms before Play, and the first 40 ms after it.
    const int window = (int) (0.04 * rate);
    const auto before = hosted.render (8 * blockSize, blockSize);
    hosted.playHead.playing = true;
    const auto after = hosted.render (8 * blockSize, blockSize);
    const double pitchBefore = pitchOf (before, before.getNumSamples() - window, window, rate);
    const double pitchAfter = pitchOf (after, 0, window, rate);
    std::cout << "[ figures  ] a hand turning at 0.3 as the host starts: " << pitchBefore << " Hz before, " << pitchAfter
              << " Hz after\n";
    EXPECT_GT (pitchBefore, 250.0) << "the hand does not turn the record: this case shows nothing";
    EXPECT_NEAR (pitchAfter, pitchBefore, 0.05 * pitchBefore) << "Hz after the host started, against before";
}

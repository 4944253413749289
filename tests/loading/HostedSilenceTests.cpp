// What the loader refuses never reaches a host as sound: each file restored with a project in the
// built bundle leaves the output at exactly 0, where a real file restored the same way sounds.
#include "common/Mp3Frames.h"
#include "common/PluginHost.h"
#include "common/StateBlocks.h"
#include "loading/NotAudioFiles.h"

using namespace loadtest;

namespace
{
// Restores a project naming `file` in the built bundle, its deck set to sound whatever it
// holds, with the host playing, and plays for
// `wallMs` (or until it sounds, when `untilSound`); the peak of what the host got.
float hostedPeak (const juce::File& file, double wallMs, bool untilSound, juce::String& error)
{
    host::HostedPlugin hosted;
    if (! hosted.isLoaded())
    {
        error = hosted.error();
        return -1.0f;
    }
    hosted.playHead.bpm = 120.0;
    hosted.playHead.ppq = 0.0;
    hosted.playHead.playing = true;
    hosted.prepare (44100.0, 512);
    hosted.setState (stateblocks::hostState (file, { { ParamIDs::trigger, 1.0f } }));

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    const auto end = juce::Time::getMillisecondCounterHiRes() + wallMs;
    while (juce::Time::getMillisecondCounterHiRes() < end && ! (untilSound && peak > 0.0f))
    {
        block.clear();
        hosted.process (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                peak = std::max (peak, std::isfinite (block.getSample (ch, i)) ? std::abs (block.getSample (ch, i)) : 1.0e30f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return peak;
}
}

TEST (SampleHostedSilence, EveryRefusedFileLeavesTheHostsOutputAtZero)
{
    host::initialiseJuce();
    juce::String error;
    const auto real = written ("hosted-real.mp3", mpegaudio::encodedFile ({ mpegaudio::Version::mpeg2, 24000, 48, 2, 125 }));
    const auto realPeak = hostedPeak (real, 10000.0, true, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    ASSERT_GT (realPeak, 0.01f) << "a real MP3 restored the same way does not sound: the silence below would say nothing";

    for (const auto& f : notaudio::namedMp3())
    {
        const auto peak = hostedPeak (written ("hosted-" + f.name, f.bytes), 1000.0, false, error);
        EXPECT_EQ (peak, 0.0f) << f.name << ": output peak";
        std::cout << "[ peak ] " << f.name << ": " << peak << std::endl;
    }
}

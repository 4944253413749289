#include "common/AbuseKit.h"

namespace
{
// Every parameter set every block, with the storm's given share of them jumping, while MIDI
// plays; returns the audit of `seconds` of output.
abuse::OutputAudit runStorm (host::HostedPlugin& hosted, double rate, int blockSize, double seconds, float changeChance,
                             juce::int64 seed, std::int64_t& sets, std::int64_t& events, bool outOfRange = false)
{
    abuse::ParameterStorm storm (hosted.ownParameters(), seed);
    storm.changeChance = changeChance;
    storm.outOfRange = outOfRange;
    abuse::MidiStorm notes (seed + 1);
    abuse::TransportStorm transport (seed + 2);
    juce::Random random (seed + 3);

    abuse::OutputAudit audit;
    juce::AudioBuffer<float> storage (2, blockSize);
    juce::MidiBuffer midi;
    const auto frames = (std::int64_t) (rate * seconds);
    for (std::int64_t done = 0; done < frames;)
    {
        const int n = (int) std::min<std::int64_t> (1 + random.nextInt (blockSize), frames - done);
        storm.apply();
        notes.fill (midi, n);
        transport.advance (hosted.playHead, n, rate);
        abuse::processAudited (hosted, storage, n, midi, audit, "storm");
        done += n;
    }
    sets += storm.sets;
    events += notes.events;
    return audit;
}
}

// Automation of all 51 parameters every block, from gentle (a few jump each block, so loops,
// the sequencer's patterns and their backspins get to play) to wild (every value jumps to an
// extreme or anywhere each block), with notes 60 to 83, the mapped controllers, all-notes-off
// and the pitch bend in every block.
TEST (HostAbuseStorm, EveryParameterEveryBlockWhileMidiPlaysStaysFiniteAndBounded)
{
    ScratchFolder temp;
    const auto sample = abuse::writeFullScaleSample (temp.getFile());
    const auto state = abuse::hostState (sample, { { ParamIDs::trigger, 1.0f }, { ParamIDs::seqEnabled, 1.0f } });

    host::HostedPlugin hosted;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    ASSERT_TRUE (abuse::startSounding (hosted, state, 128.0, rate, blockSize));

    const double seconds = 60.0 * abuse::workScale();
    std::int64_t sets = 0, events = 0;
    abuse::OutputAudit total;
    for (float chance : { 0.02f, 0.3f, 1.0f })
    {
        const auto audit = runStorm (hosted, rate, blockSize, seconds / 3.0, chance, 100 + (juce::int64) (chance * 100), sets, events);
        std::cout << "[ storm ] change chance " << chance << ": " << audit.summary() << std::endl;
        EXPECT_TRUE (audit.clean()) << "change chance " << chance << ": " << audit.summary();
        total.merge (audit);
    }
    std::cout << "[ counts ] " << seconds << " s at " << rate << " Hz in blocks of 1.." << blockSize << ": blocks "
              << total.blocks << ", parameter sets " << sets << ", MIDI events " << events << "; peak " << total.peak
              << " (bound " << total.bound << ", kernel magnitude sum " << abuse::kernelMagnitudeSum() << ")" << std::endl;
}

//==============================================================================
// Without a sample there is nothing to hear, whatever the parameters and the MIDI do.
TEST (HostAbuseSilence, NoSampleLoadedIsExactSilenceUnderTheStorm)
{
    host::HostedPlugin hosted;
    ASSERT_TRUE (hosted.isLoaded()) << hosted.error();
    hosted.playHead.bpm = 120.0;
    hosted.playHead.playing = true;
    ASSERT_TRUE (hosted.prepare (44100.0, 256));

    abuse::ParameterStorm storm (hosted.ownParameters(), 7);
    abuse::MidiStorm notes (8);
    juce::AudioBuffer<float> storage (2, 256);
    juce::MidiBuffer midi;
    abuse::OutputAudit audit;
    const int blocks = abuse::scaled (2000);
    std::int64_t loudBlocks = 0;
    float loudest = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        storm.apply();
        notes.fill (midi, 256);
        abuse::processAudited (hosted, storage, 256, midi, audit, "no sample");
        for (int ch = 0; ch < 2; ++ch)
            loudest = std::max (loudest, storage.getMagnitude (ch, 0, 256));
        loudBlocks += abuse::isSilent (storage, 256) ? 0 : 1;
    }
    std::cout << "[ counts ] " << blocks << " blocks of 256, parameter sets " << storm.sets << ", MIDI events "
              << notes.events << std::endl;
    EXPECT_EQ (loudBlocks, 0) << "loudest " << loudest;
    EXPECT_TRUE (audit.clean()) << audit.summary();
}

namespace
{
struct LoadedHost
{
    ScratchFolder temp;
    juce::File sample = abuse::writeFullScaleSample (temp.getFile());
    host::HostedPlugin hosted;
    juce::AudioBuffer<float> storage { 2, 512 };
    juce::MidiBuffer none;

    // Loads the sample with the trigger on and waits until it sounds.
    bool start (std::initializer_list<std::pair<const char*, float>> values)
    {
        if (! hosted.isLoaded() || ! hosted.prepare (44100.0, 512))
            return false;
        hosted.setState (abuse::hostState (sample, values));
        return abuse::waitForSound (hosted, 512);
    }

    float peakOver (int blocks, abuse::OutputAudit& audit)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            abuse::processAudited (hosted, storage, 512, none, audit, "loaded");
            for (int ch = 0; ch < storage.getNumChannels(); ++ch)
                peak = std::max (peak, storage.getMagnitude (ch, 0, 512));
        }
        return peak;
    }
};
}

// The gate closes with the trigger let go, no note held and no hand on the platter: after the
// short fade, not one sample sounds.
TEST (HostAbuseSilence, GateClosedWithNoHandIsExactSilenceAfterTheFade)
{
    LoadedHost h;
    ASSERT_TRUE (h.hosted.isLoaded()) << h.hosted.error();
    ASSERT_TRUE (h.start ({ { ParamIDs::trigger, 1.0f }, { ParamIDs::triggerMode, 1.0f }, { ParamIDs::boundaryMode, 1.0f } }))
        << "the sample never sounded";

    abuse::OutputAudit audit;
    const float playing = h.peakOver (20, audit);
    h.hosted.setParameterNormalised (ParamIDs::trigger, 0.0f);
    h.peakOver (2, audit);  // the gate's 2 ms fade and the DC blocker settle
    const float closed = h.peakOver (200, audit);
    EXPECT_GT (playing, 0.1f) << "the loop played before the gate closed";
    EXPECT_EQ (closed, 0.0f) << "peak over 200 blocks with the gate closed";
    EXPECT_TRUE (audit.clean()) << audit.summary();
}

// The lowest sample gain, -60 dB, leaves a full-scale sample a thousandth of the loudest it can
// be: near silence, still sounding.
TEST (HostAbuseSilence, SampleGainAtMinus60DecibelsIsNearSilence)
{
    LoadedHost h;
    ASSERT_TRUE (h.hosted.isLoaded()) << h.hosted.error();
    ASSERT_TRUE (h.start ({ { ParamIDs::trigger, 1.0f }, { ParamIDs::triggerMode, 1.0f }, { ParamIDs::boundaryMode, 1.0f },
                            { ParamIDs::sampleGain, 12.0f } }))
        << "the sample never sounded";

    abuse::OutputAudit audit;
    const float loud = h.peakOver (100, audit);
    h.hosted.setParameterNormalised (ParamIDs::sampleGain, 0.0f);
    h.peakOver (10, audit);  // the gain's 10 ms ramp
    const float quiet = h.peakOver (200, audit);
    const float nearSilence = abuse::outputBound() * sampleGainFromDb (-60.0f) / sampleGainFromDb (12.0f);
    std::cout << "[ levels ] +12 dB peak " << loud << ", -60 dB peak " << quiet << " (limit " << nearSilence << ")" << std::endl;
    EXPECT_GT (loud, 1.0f) << "+12 dB on a full-scale sample";
    EXPECT_LE (quiet, nearSilence);
    EXPECT_GT (quiet, 0.0f) << "still playing";
    EXPECT_TRUE (audit.clean()) << audit.summary();
}

// A broken host sends normalised values outside 0..1, infinities and values that are not
// numbers, for every parameter, while MIDI plays: the output stays finite and bounded.
TEST (HostAbuseStorm, ValuesOutsideTheRangeAndNotNumbersStayFiniteAndBounded)
{
    ScratchFolder temp;
    const auto sample = abuse::writeFullScaleSample (temp.getFile());
    host::HostedPlugin hosted;
    constexpr double rate = 44100.0;
    constexpr int blockSize = 256;
    ASSERT_TRUE (abuse::startSounding (hosted, abuse::hostState (sample, { { ParamIDs::trigger, 1.0f } }), 128.0, rate, blockSize));

    const double seconds = 20.0 * abuse::workScale();
    std::int64_t sets = 0, events = 0;
    abuse::OutputAudit total;
    for (float chance : { 0.02f, 0.3f })
    {
        const auto audit = runStorm (hosted, rate, blockSize, seconds / 2.0, chance, 500 + (juce::int64) (chance * 100), sets, events, true);
        EXPECT_TRUE (audit.clean()) << "change chance " << chance << ": " << audit.summary();
        total.merge (audit);
    }
    std::cout << "[ counts ] " << seconds << " s at " << rate << " Hz in blocks of 1.." << blockSize << ": blocks " << total.blocks
              << ", parameter sets " << sets << ", MIDI events " << events << "; " << total.summary() << std::endl;
}

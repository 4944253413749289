#include "common/AbuseKit.h"

// The built bundle prepared and released over and over at every common rate and block size, the
// layout switched between mono and stereo at every prepare, empty blocks mixed in, while every
// parameter and the MIDI input go wild and the host's transport jumps. The sample reloads for
// each new rate in the background meanwhile.
TEST (HostAbusePrepareCycles, EveryRateBlockSizeAndLayoutStaysFiniteAndBounded)
{
    ScratchFolder temp;
    const auto sample = abuse::writeFullScaleSample (temp.getFile());
    const auto state = abuse::hostState (sample, { { ParamIDs::trigger, 1.0f }, { ParamIDs::boundaryMode, 1.0f } });

    host::HostedPlugin hosted;
    ASSERT_TRUE (abuse::startSounding (hosted, state, 120.0, 44100.0, 512));

    abuse::ParameterStorm storm (hosted.ownParameters(), 11);
    ASSERT_EQ (storm.parameters.size(), ParamIDs::count);
    abuse::MidiStorm notes (12);
    abuse::TransportStorm transport (13);
    juce::Random random (14);

    constexpr double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    constexpr int blockSizes[] = { 1, 7, 32, 511, 4096, 0 };  // 0: variable, from 0 to 4096
    constexpr int maxVariable = 4096;
    const int cycles = abuse::scaled (4);
    const double secondsPerRun = 0.15;

    abuse::OutputAudit audit;
    juce::AudioBuffer<float> storage (2, maxVariable);
    juce::MidiBuffer midi;
    int prepares = 0, emptyBlocks = 0, monoPrepares = 0;

    for (int cycle = 0; cycle < cycles; ++cycle)
        for (double rate : rates)
            for (int blockSize : blockSizes)
            {
                const int channels = prepares % 2 == 0 ? 1 : 2;
                const int maxBlock = blockSize > 0 ? blockSize : maxVariable;
                hosted.plugin().releaseResources();
                ASSERT_TRUE (hosted.prepare (rate, maxBlock, channels)) << rate << " Hz, " << channels << " channels";
                ++prepares;
                monoPrepares += channels == 1 ? 1 : 0;
                ASSERT_EQ (hosted.plugin().getTotalNumOutputChannels(), channels);

                const auto frames = (std::int64_t) (rate * secondsPerRun);
                for (std::int64_t done = 0, b = 0; done < frames; ++b)
                {
                    int n = blockSize > 0 ? blockSize : random.nextInt (maxVariable + 1);
                    if (b % 40 == 39)
                        n = 0;  // a host flushing parameters between blocks
                    n = (int) std::min<std::int64_t> (n, frames - done);
                    emptyBlocks += n == 0 ? 1 : 0;

                    storm.apply();
                    notes.fill (midi, n);
                    transport.advance (hosted.playHead, n, rate);
                    abuse::processAudited (hosted, storage, n, midi, audit, "prepare cycle");
                    done += n;
                    if (b % 64 == 0)
                        abuse::pump (0);  // let reloads for the new rate come in
                }
            }

    // Rapid prepare and release with a block of 0 and one of 1 sample in between.
    const int rapid = abuse::scaled (20);
    for (double rate : rates)
        for (int i = 0; i < rapid; ++i)
        {
            hosted.plugin().releaseResources();
            const int channels = i % 2 == 0 ? 2 : 1;
            ASSERT_TRUE (hosted.prepare (rate, 1 + i * 97, channels));
            ++prepares;
            monoPrepares += channels == 1 ? 1 : 0;
            for (int n : { 0, 1 })
            {
                storm.apply();
                notes.fill (midi, n);
                abuse::processAudited (hosted, storage, n, midi, audit, "rapid prepare");
                emptyBlocks += n == 0 ? 1 : 0;
            }
        }

    std::cout << "[ counts ] " << cycles << " cycles x " << std::size (rates) << " rates x " << std::size (blockSizes)
              << " block sizes, " << secondsPerRun << " s each, + " << std::size (rates) << " x " << rapid
              << " rapid; prepares " << prepares << " (" << monoPrepares << " mono), empty blocks " << emptyBlocks
              << ", parameter sets " << storm.sets << ", MIDI events " << notes.events << "; " << audit.summary()
              << std::endl;
    EXPECT_TRUE (audit.clean()) << audit.summary();
}

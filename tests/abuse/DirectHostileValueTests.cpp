/*
 * Drives a KorvaneAudioProcessor directly, with no hosting layer between: the test owns the play
 * head, installs a generated stereo sine as the sample, then on every block lets
 * abuse::ParameterStorm push out-of-range values into each of the processor's own parameters,
 * alongside MIDI and transport storms, and audits each block's output.
 */
#include "common/AbuseKit.h"

// Hosts that bypass the VST3 wrapper's checks (or a wrapper of another format) can hand the
// processor's parameters any float at all. Straight into the processor's own parameters, every
// block, while MIDI plays: the output stays finite and bounded.
TEST (DirectAbuse, EveryParameterGivenOutOfRangeAndNonFiniteValuesStaysFiniteAndBounded)
{
    host::initialiseJuce();
    auto processor = std::make_unique<KorvaneAudioProcessor>();
    host::TestPlayHead playHead;
    playHead.bpm = 100.0;
    playHead.playing = true;
    processor->setPlayHead (&playHead);
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    processor->prepareToPlay (rate, blockSize);

    // One second at 48 kHz of sines stepping 0.01 and 0.02 radians per sample on left and right,
    // so the channels differ in pitch and stay within ±1.
    juce::AudioBuffer<float> tone (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (ch, i, (float) std::sin (0.01 * (ch + 1) * i));
    auto sample = std::make_shared<SampleData>();
    sample->sampleRate = 48000.0;
    sample->buffer = tone;
    ASSERT_TRUE (processor->installSample (sample, "/tmp/direct-abuse.wav", false));

    juce::Array<juce::AudioProcessorParameter*> own;
    for (auto* id : ParamIDs::all)
        own.add (processor->parameters.getParameter (id));
    abuse::ParameterStorm storm (own, 901);
    storm.outOfRange = true;
    abuse::MidiStorm notes (902);
    abuse::TransportStorm transport (903);

    abuse::OutputAudit audit;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const int blocks = abuse::scaled (8000);
    for (int b = 0; b < blocks; ++b)
    {
        // Alternates in runs of 500 blocks: blocks 0–499 at a 2% change chance, 500–999 at 50%,
        // and so on.
        storm.changeChance = (b / 500) % 2 == 0 ? 0.02f : 0.5f;
        storm.apply();
        notes.fill (midi, blockSize);
        transport.advance (playHead, blockSize, rate);
        buffer.clear();
        processor->processBlock (buffer, midi);
        audit.check (buffer, blockSize, "direct");
        // Every 100th block (0, 100, 200…) the message loop gets a turn.
        if (b % 100 == 0)
            abuse::pump (0);
    }
    processor->setPlayHead (nullptr);
    std::cout << "[ counts ] " << blocks << " blocks of " << blockSize << ", parameter sets " << storm.sets << ", MIDI events "
              << notes.events << "; " << audit.summary() << std::endl;
    EXPECT_TRUE (audit.clean()) << audit.summary();
}

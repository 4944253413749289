// A host may report any tempo at all: a pattern's note under an absurd one plays its block like
// any other, with sound that stays finite, and the lanes draw it.
#include "common/BlockTestKit.h"
#include "common/PatternMakers.h"
#include "patterns/FactoryPatterns.h"
#include "patterns/NeedlePath.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace
{
using patterntest::point;

// Loops and carries the needle on, so its note begins at the platter its passes end with.
KorvanePatternPreset carryingSpeeds()
{
    auto p = patterntest::speedPattern ({ point (0.0f, -2.0f), point (0.3f, 3.0f, CurvePointType::Hold), point (0.6f, 0.5f),
                                          point (1.0f, 2.0f) },
                                        0.25f, 0.3f);
    p.name = "speeds";
    return p;
}

// Runs `work` on a thread of its own and says whether it ended within `patience`. A block takes
// microseconds; the patience is some 10^5 times that, so a busy machine cannot fail it, while a
// block that never ends does. What the work uses must outlive it when it does not end.
bool endsWithin (std::function<void()> work, std::chrono::seconds patience)
{
    std::packaged_task<void()> task (std::move (work));
    auto done = task.get_future();
    std::thread (std::move (task)).detach();
    return done.wait_for (patience) == std::future_status::ready;
}
}

TEST (AbsurdHostTempo, ANoteUnderAnyFiniteTempoPlaysItsBlockAndTheLanesDrawIt)
{
    const KorvanePatternPreset patterns[] = { carryingSpeeds(), makeFactoryPattern (2, 63, 1.0f) };
    for (const auto& pattern : patterns)
        for (const double bpm : { 1.0e6, 1.0e10, 1.0e15, 1.0e300 })
        {
            host::initialiseJuce();
            // Left to the thread, and never freed, should a block not end.
            auto* processor = new KorvaneAudioProcessor();
            auto* playHead = new host::TestPlayHead();
            playHead->bpm = bpm;
            playHead->ppq = 0.0;
            playHead->playing = true;
            processor->setPlayHead (playHead);
            processor->prepareToPlay (192000.0, 512);
            ASSERT_TRUE (processor->installSample (blocktest::makeTone (192000, 192000.0), "/tmp/absurd-tempo.wav", true));
            params::setPlain (processor->parameters, ParamIDs::seqEnabled, 1.0f);
            params::setPlain (processor->parameters, ParamIDs::seqSpread, 0.0f);
            params::setPlain (processor->parameters, ParamIDs::seqMomentum, 60.0f);
            processor->setPattern (3, pattern);

            auto* finite = new bool (true);
            const bool ended = endsWithin ([=]
            {
                juce::AudioBuffer<float> buffer (2, 512);
                for (int block = 0; block < 4; ++block)
                {
                    juce::MidiBuffer midi;
                    if (block == 1)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 63, (juce::uint8) 100), 100);
                    processor->processBlock (buffer, midi);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 512; ++i)
                            *finite = *finite && std::isfinite (buffer.getSample (ch, i));
                }
            }, std::chrono::seconds (20));

            ASSERT_TRUE (ended) << pattern.name << " at " << bpm << " BPM: the note's block did not end";
            EXPECT_TRUE (*finite) << pattern.name << " at " << bpm << " BPM";
            EXPECT_FALSE (processor->patternPlayer.isIdle()) << pattern.name << " at " << bpm << " BPM";

            // The lanes draw the pattern at that tempo too (the same start platter, on the message thread).
            NeedleMaterial material;
            material.loopSeconds = 1.0;
            material.bpm = bpm;
            material.sampleRate = 192000.0;
            material.drivenPole[0] = material.drivenPole[1] = platterSmoothingCoefficient (60.0f, 192000.0);
            ASSERT_TRUE (endsWithin ([=] { NeedlePath path (pattern, material); (void) path.at (0.5f); }, std::chrono::seconds (20)))
                << pattern.name << " at " << bpm << " BPM: the lanes did not end";

            processor->setPlayHead (nullptr);
            delete processor;
            delete playHead;
            delete finite;
        }
}

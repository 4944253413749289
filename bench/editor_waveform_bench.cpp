#include <benchmark/benchmark.h>

#include "editor/WaveformComponent.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterIDs.h"

#include <cmath>
#include <thread>

// Cost of one paint of the waveform view at the editor's default size (443 x 96): the view
// repaints every 33 ms whether anything changed or not, so this is a steady load on the message
// thread. Loaded: a 30 s stereo sample, all seven cues on, grid at 1/16. Empty: the pulsing
// invitation to drop a file.

namespace
{
    juce::ScopedJuceInitialiser_GUI& gui()
    {
        static juce::ScopedJuceInitialiser_GUI initialiser;
        return initialiser;
    }

    void installLongSample (KorvaneAudioProcessor& processor)
    {
        auto sample = std::make_shared<SampleData>();
        const int frames = 30 * 44100;
        sample->buffer.setSize (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                sample->buffer.setSample (ch, i, 0.8f * (float) std::sin (0.01 * i) * (float) std::sin (0.00003 * i));
        processor.installSample (sample, "/tmp/bench.wav", true);
        while (! processor.thumbnail.isFullyLoaded())
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    void set (KorvaneAudioProcessor& processor, const char* id, float plain)
    {
        auto& p = *processor.parameters.getParameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }
}

static void BM_WaveformPaint_Loaded (benchmark::State& state)
{
    gui();
    auto processor = std::make_unique<KorvaneAudioProcessor>();
    installLongSample (*processor);
    for (auto* id : ParamIDs::cueEnabled)
        set (*processor, id, 1.0f);
    set (*processor, ParamIDs::gridDiv, 2.0f);
    set (*processor, ParamIDs::loopStart, 0.2f);
    set (*processor, ParamIDs::loopEnd, 0.7f);

    WaveformComponent view (*processor);
    view.setSize (443, 96);
    juce::Image image (juce::Image::ARGB, 443, 96, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_WaveformPaint_Loaded)->Unit (benchmark::kMicrosecond);

static void BM_WaveformPaint_Empty (benchmark::State& state)
{
    gui();
    auto processor = std::make_unique<KorvaneAudioProcessor>();
    WaveformComponent view (*processor);
    view.setSize (443, 96);
    juce::Image image (juce::Image::ARGB, 443, 96, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_WaveformPaint_Empty)->Unit (benchmark::kMicrosecond);

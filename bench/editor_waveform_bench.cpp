#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "common/Parameters.h"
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

    // Every cue on, a 1/16 grid and a loop region inside the sample.
    void showEveryMarker (KorvaneAudioProcessor& processor)
    {
        for (auto* id : ParamIDs::cueEnabled)
            params::setPlain (processor.parameters, id, 1.0f);
        params::setPlain (processor.parameters, ParamIDs::gridDiv, 2.0f);
        params::setPlain (processor.parameters, ParamIDs::loopStart, 0.2f);
        params::setPlain (processor.parameters, ParamIDs::loopEnd, 0.7f);
    }

    void BM_WaveformPaint (benchmark::State& state, bool loaded)
    {
        bench::initialiseJuceOnce();
        auto processor = std::make_unique<KorvaneAudioProcessor>();
        if (loaded)
        {
            installLongSample (*processor);
            showEveryMarker (*processor);
        }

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
}

BENCHMARK_CAPTURE (BM_WaveformPaint, Loaded, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_WaveformPaint, Empty, false)->Unit (benchmark::kMicrosecond);

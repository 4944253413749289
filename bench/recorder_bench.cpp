// The recorder's share of a block (take preview + recording copy) and the processing of a
// 60-second take before it is written.
#include "BenchSupport.h"
#include "engine/TakeExport.h"
#include "processor/KorvaneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// Returns a stereo test signal of the given length: a half-amplitude sine on the left and a cosine
// on the right, advancing 0.01 radians per frame.
juce::AudioBuffer<float> tone (int frames)
{
    juce::AudioBuffer<float> b (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        b.setSample (0, i, 0.5f * (float) std::sin (0.01 * i));
        b.setSample (1, i, 0.5f * (float) std::cos (0.01 * i));
    }
    return b;
}

// Returns one function-local static processor, so every caller shares it. Each call prepares it at
// the given rate and records 2000 blocks of 512 frames (1024000 frames, about 21 s at 48 kHz) into
// its take. It then posts and applies stop, so the take is finished before it is returned.
KorvaneAudioProcessor& processorWithTake (double rate)
{
    bench::initialiseJuceOnce();
    static KorvaneAudioProcessor processor;
    processor.prepareToPlay (rate, 512);
    processor.postRecorderCommand ((int) RecorderCommand::record);
    auto block = tone (512);
    for (int b = 0; b < 2000; ++b)
    {
        // Each posted command is applied at the start of a block, before that block's audio is
        // copied, in the order a processing block would apply them.
        processor.applyRecorderCommand (512);
        processor.copyOutputToTake (block, 512);
    }
    processor.postRecorderCommand ((int) RecorderCommand::stop);
    processor.applyRecorderCommand (512);
    return processor;
}
}

// Previewing the last take while recording a new one: the most the recorder does in a block.
static void BM_RecorderBlock512WhilePreviewingAndRecording (benchmark::State& state)
{
    const double takeRate = (double) state.range (0);
    auto& p = processorWithTake (takeRate);
    // The take was recorded at takeRate, so the 44100 argument plays it against a 48 kHz output.
    p.prepareToPlay (48000.0, 512);  // a take from another rate is resampled while it plays
    auto output = tone (512);
    p.postRecorderCommand ((int) RecorderCommand::play);
    p.applyRecorderCommand (512);
    p.beginRecording();

    for (auto _ : state)
    {
        // When the preview has stopped, play is reapplied and a new recording is begun inside the
        // timed loop. This keeps every iteration measuring preview and recording together.
        if (! p.isPreviewing.load())
        {
            p.postRecorderCommand ((int) RecorderCommand::play);
            p.applyRecorderCommand (512);
            p.beginRecording();
        }
        p.mixTakePreview (output, 512);
        p.copyOutputToTake (output, 512);
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }
    p.finishRecording();
    state.SetLabel (takeRate == 48000.0 ? "take at the output rate" : "take at 44.1 kHz, output 48 kHz");
}
BENCHMARK (BM_RecorderBlock512WhilePreviewingAndRecording)->Arg (48000)->Arg (44100);

static void BM_ExportProcessing60sTake (benchmark::State& state)
{
    // 2880000 frames is 60 s at 48 kHz. Each iteration copies the take, so all three steps start
    // from the untouched tone, and the time includes the copy.
    const auto take = tone (2880000);
    for (auto _ : state)
    {
        auto copy = take;
        takeExport::trimSilence (copy);
        takeExport::normalise (copy);
        takeExport::applyEdgeFades (copy, 48000.0);
        benchmark::DoNotOptimize (copy.getReadPointer (0));
    }
}
BENCHMARK (BM_ExportProcessing60sTake)->Unit (benchmark::kMillisecond);

static void BM_WriteWav10sTake24Bit (benchmark::State& state)
{
    // 480000 frames is 10 s at 48 kHz. Every iteration rewrites the same temporary file, which is
    // deleted once after the loop.
    const auto take = tone (480000);
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvane_bench_take.wav");
    for (auto _ : state)
        benchmark::DoNotOptimize (takeExport::writeWavFile (file, take, 48000.0, 24));
    file.deleteFile();
    state.SetLabel ("includes fsync of the file");
}
BENCHMARK (BM_WriteWav10sTake24Bit)->Unit (benchmark::kMillisecond);

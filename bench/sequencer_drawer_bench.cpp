#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "look/KorvaneLookAndFeel.h"
#include "processor/KorvaneAudioProcessor.h"
#include "sequencer/SequencerDrawer.h"

// The drawer's own share of a frame: its paint (the dot grid drawn from the cache, the panel and
// the texts; the children are not painted here) and one tick of its 33 ms timer, which must stay
// cheap while nothing in the bank changed.

namespace
{
juce::File benchSegmentFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("drawer-bench-segments-" + juce::Uuid().toString());
}

void paintDrawer (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    auto processor = std::make_unique<KorvaneAudioProcessor>();
    KorvaneLookAndFeel lookAndFeel;
    const auto folder = benchSegmentFolder();
    {
        SequencerDrawer drawer (*processor, folder);
        drawer.setLookAndFeel (&lookAndFeel);
        drawer.setSize ((int) state.range (0), (int) state.range (0) * 2 / 3);
        drawer.setStatus ("TAKE SAVED  -  UNDO TO GO BACK");

        juce::Image image (juce::Image::ARGB, drawer.getWidth(), drawer.getHeight(), true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            drawer.paint (g);
            benchmark::ClobberMemory();
        }
        drawer.setLookAndFeel (nullptr);
    }
    folder.deleteRecursively();
}

// The segment strip with eight user segments whose files name them with a million characters
// each: what a repaint of the strip costs once those names are read.
void paintStripOfLongNamedSegments (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    auto processor = std::make_unique<KorvaneAudioProcessor>();
    KorvaneLookAndFeel lookAndFeel;
    const auto folder = benchSegmentFolder();
    folder.createDirectory();
    const auto name = juce::String::repeatedString ("n", 1000000);
    for (int i = 0; i < 8; ++i)
        folder.getChildFile ("long" + juce::String (i) + ".korvanepreset").replaceWithText ("<KorvanePattern name=\"" + name + "\"/>");
    {
        SequencerDrawer drawer (*processor, folder);
        drawer.setLookAndFeel (&lookAndFeel);
        drawer.setSize (960, 640);
        auto& strip = drawer.segmentBank;
        juce::Image image (juce::Image::ARGB, std::max (1, strip.getWidth()), std::max (1, strip.getHeight()), true, juce::SoftwareImageType());
        for (auto _ : state)
        {
            juce::Graphics g (image);
            strip.paint (g);
            benchmark::ClobberMemory();
        }
        drawer.setLookAndFeel (nullptr);
    }
    folder.deleteRecursively();
}

void timerTick (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    auto processor = std::make_unique<KorvaneAudioProcessor>();
    const auto folder = benchSegmentFolder();
    {
        SequencerDrawer drawer (*processor, folder);
        drawer.setSize (960, 640);
        drawer.setVisible (true);
        processor->uiPatternNote.store (60);
        processor->uiPatternProgress.store (0.3f);

        for (auto _ : state)
        {
            drawer.timerCallback();
            benchmark::ClobberMemory();
        }
    }
    folder.deleteRecursively();
}
}

BENCHMARK (paintDrawer)->Arg (960)->Arg (1440)->Unit (benchmark::kMicrosecond);
BENCHMARK (timerTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintStripOfLongNamedSegments)->Unit (benchmark::kMillisecond);

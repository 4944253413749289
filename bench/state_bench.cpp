#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "common/StateBlocks.h"
#include "processor/KorvaneAudioProcessor.h"

// Restoring and saving the host's state: an ordinary project, and damaged ones (deep nesting,
// many foreign attributes) whose cost must stay that of an ordinary one. Each iteration restores
// the block, then saves once, the way a host saves a project it has just opened.

namespace
{
juce::MemoryBlock blockOf (const juce::String& body)
{
    return stateblocks::ofXml (body);
}

juce::MemoryBlock nested (int depth)
{
    return blockOf ("<STATE>" + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth)
                    + "<PARAM id=\"bpm\" value=\"61\"/></STATE>");
}

juce::MemoryBlock foreignAttributes (int count)
{
    juce::MemoryOutputStream attributes;
    for (int i = 0; i < count; ++i)
        attributes << " x" << i << "=\"1\"";
    return blockOf ("<STATE" + attributes.toString() + "><PARAM id=\"bpm\" value=\"61\"/></STATE>");
}

void restoreThenSave (benchmark::State& state, const juce::MemoryBlock& block)
{
    bench::initialiseJuceOnce();
    KorvaneAudioProcessor processor;
    for (auto _ : state)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }
    state.counters["stateBytes"] = (double) block.getSize();
}

// The costliest state the screen still reads: 1024 elements 16 levels deep, 4096 attributes and
// about 850 kB of text.
juce::MemoryBlock everyBoundAtItsLimit()
{
    juce::MemoryOutputStream body;
    body << "<STATE>";
    for (int depth = 0; depth < 14; ++depth)
        body << "<n>";
    for (int element = 0; element < 1024 - 16; ++element)
    {
        body << "<e";
        if (element < 127)
            for (int a = 0; a < 32; ++a)
                body << " a" << a << "=\"" << juce::String::repeatedString ("v", 200) << "\"";
        body << "/>";
    }
    for (int depth = 0; depth < 14; ++depth)
        body << "</n>";
    body << "<PARAM id=\"bpm\" value=\"61\"/></STATE>";
    return blockOf (body.toString());
}

void ordinaryProject (benchmark::State& state)
{
    bench::initialiseJuceOnce();
    KorvaneAudioProcessor source;
    source.parameters.state.setProperty ("samplePath", "/home/user/samples/break.wav", nullptr);
    juce::MemoryBlock block;
    source.getStateInformation (block);
    restoreThenSave (state, block);
}

void largestReadableState (benchmark::State& state)
{
    restoreThenSave (state, everyBoundAtItsLimit());
}

void nestedElements (benchmark::State& state)
{
    restoreThenSave (state, nested ((int) state.range (0)));
}

void attributesOnTheRoot (benchmark::State& state)
{
    restoreThenSave (state, foreignAttributes ((int) state.range (0)));
}
}

BENCHMARK (ordinaryProject)->Unit (benchmark::kMillisecond);
BENCHMARK (largestReadableState)->Unit (benchmark::kMillisecond);
BENCHMARK (nestedElements)->Arg (5000)->Arg (10000)->Arg (20000)->Arg (40000)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (attributesOnTheRoot)->Arg (50000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (1);

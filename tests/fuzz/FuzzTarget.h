#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// Each fuzz target defines both: the entry point libFuzzer calls with outside bytes, and the
// seed inputs the project generates itself (valid inputs plus a few near misses).
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
juce::Array<juce::MemoryBlock> makeFuzzSeeds();

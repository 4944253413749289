#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <tuple>

// One holder per process for what every look-and-feel instance shares: several plug-in
// instances in one host then share one typeface, one font cache and one grain texture.
// Message thread only (no atomics, no lock).
struct SharedUiResources
{
    using FontKey = std::tuple<int, int, int>; // (style, kerning key, size key)

    juce::Typeface::Ptr regularTypeface;
    juce::Typeface::Ptr boldTypeface;
    std::map<FontKey, juce::Font> fontCache;
    juce::Image grainTexture;
};

// Null while no KorvaneLookAndFeel exists. Its static destruction deletes whatever is left
// when the library is unloaded.
extern std::unique_ptr<SharedUiResources> sharedUiResources;
extern int lookAndFeelInstanceCount;

void acquireSharedUiResources();
void releaseSharedUiResources();
std::unique_ptr<SharedUiResources> createSharedFonts();

// The embedded Nunito Bold font file.
const void* embeddedFontData();
size_t embeddedFontSize();

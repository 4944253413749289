/*
 * Reference-counts the process-wide shared resources. The first acquire builds the typeface holder
 * and the last release frees it, so each look-and-feel instance must pair exactly one acquire with
 * one release on the message thread.
 */
#include "look/SharedUiResources.h"

#include "BinaryData.h"

std::unique_ptr<SharedUiResources> sharedUiResources;
int lookAndFeelInstanceCount = 0;

const void* embeddedFontData()  { return BinaryData::Nunito_700Bold_ttf; }
size_t embeddedFontSize()       { return (size_t) BinaryData::Nunito_700Bold_ttfSize; }

std::unique_ptr<SharedUiResources> createSharedFonts()
{
    auto resources = std::make_unique<SharedUiResources>();

    // One face serves every style: the whole interface is set in Nunito Bold.
    auto typeface = juce::Typeface::createSystemTypefaceFor (embeddedFontData(), embeddedFontSize());
    resources->regularTypeface = typeface;
    resources->boldTypeface = typeface;
    return resources;
}

void acquireSharedUiResources()
{
    // The post-increment compares the old count, so only the 0 → 1 step creates the resources; the
    // release below frees them only on the 1 → 0 step.
    if (lookAndFeelInstanceCount++ == 0)
        sharedUiResources = createSharedFonts();
}

void releaseSharedUiResources()
{
    if (lookAndFeelInstanceCount-- == 1)
        sharedUiResources.reset();
}

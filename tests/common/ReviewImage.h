#pragma once

#include <juce_graphics/juce_graphics.h>

// Writes a review image as `name`.png into `folder` (a path below the build folder, created
// when missing). Review images are for people to look at; tests never compare them.
inline void saveReviewImage (const juce::Image& image, const juce::String& folder, const juce::String& name)
{
    const auto dir = juce::File (KORVANE_BUILD_DIR).getChildFile (folder);
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

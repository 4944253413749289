#pragma once

#include <juce_graphics/juce_graphics.h>

// Reduces an image by area averaging: each pixel of the result is the mean of the source area
// it covers, fractional pixels at its edges weighted by their share. Detail finer than the
// result's pixels averages out instead of beating against the pixel grid, as it does when a
// resampler picks a few source pixels per result pixel (fine grooves drawn small then show a
// moire). Only ever reduces: a side asked larger than the source keeps the source's size.
// The result is an ARGB image (premultiplied, like the source's pixels).
juce::Image reduceByAreaAveraging (const juce::Image& source, int width, int height);

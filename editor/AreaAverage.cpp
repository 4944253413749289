/*
 * Shrinks an image with a box filter: each result pixel is the area-weighted mean of the source
 * pixels it covers. spansFor computes, for each axis, the first source index and the coverage
 * weights of every result pixel. reduceByAreaAveraging applies the horizontal spans to every
 * source row, writing into a float buffer, then combines those rows with the vertical spans and
 * rounds back to premultiplied ARGB. Requested sizes larger than the source are clamped, so the
 * image is never enlarged.
 */
#include "editor/AreaAverage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The source pixels under one result pixel along one axis and their weights (summing to 1).
struct Span
{
    int first = 0;
    std::vector<float> weights;
};

// For example, reducing 5 pixels to 2 gives a step of 2.5. Result 0 covers [0, 2.5), taking pixels
// 0, 1 and 2 with weights 0.4, 0.4 and 0.2. Result 1 covers [2.5, 5), taking pixels 2, 3 and 4
// with weights 0.2, 0.4 and 0.4.
std::vector<Span> spansFor (int sourceSize, int resultSize)
{
    std::vector<Span> spans ((size_t) resultSize);
    const double step = (double) sourceSize / (double) resultSize;

    for (int d = 0; d < resultSize; ++d)
    {
        const double from = d * step, to = (d + 1) * step;
        auto& span = spans[(size_t) d];
        span.first = (int) std::floor (from);
        // ceil(to) - 1 is the last pixel the span reaches. The jmin keeps rounding in to from
        // indexing past the source, and the jmax below turns any negative coverage into a zero
        // weight.
        const int last = juce::jmin (sourceSize - 1, (int) std::ceil (to) - 1);

        for (int s = span.first; s <= last; ++s)
        {
            const double covered = juce::jmin ((double) s + 1.0, to) - juce::jmax ((double) s, from);
            span.weights.push_back ((float) (juce::jmax (covered, 0.0) / step));
        }
    }

    return spans;
}
}

juce::Image reduceByAreaAveraging (const juce::Image& source, int width, int height)
{
    // An invalid source or a non-positive target size returns a null image.
    if (! source.isValid() || width <= 0 || height <= 0)
        return {};

    // Converting to ARGB lets both passes read juce::PixelARGB directly, whatever the source
    // format.
    const auto argb = source.convertedToFormat (juce::Image::ARGB);
    const int sw = argb.getWidth(), sh = argb.getHeight();
    width = juce::jmin (width, sw);
    height = juce::jmin (height, sh);

    const auto across = spansFor (sw, width);
    const auto down = spansFor (sh, height);

    // Rows first, into floats: every source row reduced to the result's width.
    std::vector<float> rows ((size_t) sh * (size_t) width * 4, 0.0f);
    {
        // Scoping the read access to this block releases it before the result image is written.
        const juce::Image::BitmapData in (argb, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < sh; ++y)
        {
            const auto* line = reinterpret_cast<const juce::PixelARGB*> (in.getLinePointer (y));
            float* out = rows.data() + (size_t) y * (size_t) width * 4;

            for (int x = 0; x < width; ++x, out += 4)
            {
                const auto& span = across[(size_t) x];
                for (size_t k = 0; k < span.weights.size(); ++k)
                {
                    const auto& p = line[span.first + (int) k];
                    const float w = span.weights[k];
                    out[0] += w * p.getAlpha();
                    out[1] += w * p.getRed();
                    out[2] += w * p.getGreen();
                    out[3] += w * p.getBlue();
                }
            }
        }
    }

    // Then columns, into the result.
    juce::Image result (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    // toByte rounds and clamps to the 0..255 range, because summed float weights can land slightly
    // past 255.
    const auto toByte = [] (float v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v)); };

    // One result row of accumulated channel sums, zeroed again for each row.
    std::vector<float> sum ((size_t) width * 4);

    for (int y = 0; y < height; ++y)
    {
        const auto& span = down[(size_t) y];
        std::fill (sum.begin(), sum.end(), 0.0f);

        for (size_t k = 0; k < span.weights.size(); ++k)
        {
            const float w = span.weights[k];
            const float* row = rows.data() + (size_t) (span.first + (int) k) * (size_t) width * 4;
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += w * row[i];
        }

        auto* line = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y));
        for (int x = 0; x < width; ++x)
        {
            const float* p = sum.data() + (size_t) x * 4;
            // Premultiplied in, premultiplied out: a colour never exceeds its alpha.
            const auto alpha = toByte (p[0]);
            line[x].setARGB (alpha, juce::jmin (toByte (p[1]), alpha), juce::jmin (toByte (p[2]), alpha),
                             juce::jmin (toByte (p[3]), alpha));
        }
    }

    return result;
}

// Draws the project's own artwork: the wordmark (from the embedded font's outlines) and the disc
// image. Run it with the resources folder as its argument; the outputs are committed.

#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace
{
    //==========================================================================
    // Wordmark: "KORVANE SYNTH" in Nunito Bold, slightly widened and tracked out so that its
    // ink touches all four edges of the 208 x 13 view box.
    constexpr float viewBoxWidth = 208.0f;
    constexpr float viewBoxHeight = 13.0f;
    constexpr float widening = 1.15f;     // horizontal over vertical scale of the letters
    constexpr float wordGapWeight = 3.0f; // a word gap is this many letter gaps

    // Path::Iterator-free bounds: each flattened segment's two end points widen a running min/max
    // box, starting from an inverted box at ±float max, so the result holds exactly the outline's
    // ink and nothing of its off-curve control points.
    juce::Rectangle<float> inkBounds (const juce::Path& path)
    {
        // Path::getBounds includes control points; flatten to get the ink.
        float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;

        // The default transform and a tolerance of 0.001 units keep the flattened edges within a
        // thousandth of a unit of the true curves at the 100-unit font height used below.
        for (juce::PathFlatteningIterator it (path, {}, 0.001f); it.next();)
        {
            x0 = juce::jmin (x0, it.x1, it.x2); x1 = juce::jmax (x1, it.x1, it.x2);
            y0 = juce::jmin (y0, it.y1, it.y2); y1 = juce::jmax (y1, it.y1, it.y2);
        }

        return juce::Rectangle<float>::leftTopRightBottom (x0, y0, x1, y1);
    }

    // Writes a coordinate with at most three decimals and no trailing zeros: 12.500 becomes
    // "12.5", 3.000 becomes "3". The dot test keeps "100" from being trimmed to "1", and a tiny
    // negative value that prints as "-0.000" ends as "-0" and is written "0".
    juce::String number (float v)
    {
        auto s = juce::String (v, 3);

        if (s.containsChar ('.'))
            s = s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        return s == "-0" ? juce::String ("0") : s;
    }

    // Each path element becomes one absolute SVG command (M, L, Q, C or Z) with its points in
    // order; the command letters themselves separate consecutive commands, so no space is written
    // between them.
    juce::String toSvgPathData (const juce::Path& path)
    {
        juce::String d;

        for (juce::Path::Iterator it (path); it.next();)
        {
            using E = juce::Path::Iterator;

            switch (it.elementType)
            {
                case E::startNewSubPath: d << "M" << number (it.x1) << " " << number (it.y1); break;
                case E::lineTo:          d << "L" << number (it.x1) << " " << number (it.y1); break;
                case E::quadraticTo:     d << "Q" << number (it.x1) << " " << number (it.y1) << " "
                                           << number (it.x2) << " " << number (it.y2); break;
                case E::cubicTo:         d << "C" << number (it.x1) << " " << number (it.y1) << " "
                                           << number (it.x2) << " " << number (it.y2) << " "
                                           << number (it.x3) << " " << number (it.y3); break;
                case E::closePath:       d << "Z"; break;
                default: break;
            }
        }

        return d;
    }

    // Each letter is laid out and measured on its own, then all letters share one scale from the
    // tallest ink, and the width they leave over is shared out as gaps, so the glyphs' own
    // advances and kerning play no part in the spacing.
    juce::String makeWordmarkSvg()
    {
        auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::Nunito_700Bold_ttf,
                                                                 (size_t) BinaryData::Nunito_700Bold_ttfSize);
        const juce::Font font = juce::Font (typeface).withHeight (100.0f);
        const juce::StringArray words { "KORVANE", "SYNTH" };

        struct Letter { juce::Path outline; juce::Rectangle<float> ink; bool startsWord; };
        std::vector<Letter> letters;
        juce::Rectangle<float> allInk;

        for (const auto& word : words)
        {
            for (int i = 0; i < word.length(); ++i)
            {
                juce::GlyphArrangement glyph;
                glyph.addLineOfText (font, word.substring (i, i + 1), 0.0f, 0.0f);
                Letter letter;
                glyph.createPath (letter.outline);
                letter.ink = inkBounds (letter.outline);
                // Only the first letter of a later word starts a word: the very first letter gets
                // no gap before it, and the first letter of SYNTH gets a word gap.
                letter.startsWord = i == 0 && ! letters.empty();
                // allInk grows to the union of every letter's ink, starting from the first
                // letter's box; its top and height set the vertical placement and scale of all
                // letters.
                allInk = letters.empty() ? letter.ink
                                         : juce::Rectangle<float>::leftTopRightBottom (juce::jmin (allInk.getX(), letter.ink.getX()),
                                                                                       juce::jmin (allInk.getY(), letter.ink.getY()),
                                                                                       juce::jmax (allInk.getRight(), letter.ink.getRight()),
                                                                                       juce::jmax (allInk.getBottom(), letter.ink.getBottom()));
                letters.push_back (std::move (letter));
            }
        }

        // The union's height maps to exactly 13 units; for example an ink height of 65 gives sy =
        // 0.2 and sx = 0.23.
        const float sy = viewBoxHeight / allInk.getHeight();
        const float sx = sy * widening;

        float lettersWidth = 0.0f, gapWeights = 0.0f;

        for (size_t i = 0; i < letters.size(); ++i)
        {
            lettersWidth += letters[i].ink.getWidth() * sx;
            if (i > 0)
                gapWeights += letters[i].startsWord ? wordGapWeight : 1.0f;
        }

        // KORVANE and SYNTH have 6 and 4 letter gaps plus one word gap of weight 3, a total weight
        // of 13: if the scaled letters measure 182 units, each letter gap is 26 / 13 = 2 and the
        // word gap 6.
        const float gap = (viewBoxWidth - lettersWidth) / gapWeights;
        jassert (gap > 0.0f);

        juce::Path mark;
        float penX = 0.0f;

        for (size_t i = 0; i < letters.size(); ++i)
        {
            const auto& letter = letters[i];
            if (i > 0)
                penX += gap * (letter.startsWord ? wordGapWeight : 1.0f);

            // The letter's own left ink edge and the shared top move to the origin before scaling,
            // and the pen offset is added after it, in view-box units.
            const auto place = juce::AffineTransform::translation (-letter.ink.getX(), -allInk.getY())
                                   .scaled (sx, sy)
                                   .translated (penX, 0.0f);
            mark.addPath (letter.outline, place);
            // The pen moves by the letter's scaled ink width, so the letters and the weighted gaps
            // add up to exactly 208 and the last letter's ink ends on the right edge.
            penX += letter.ink.getWidth() * sx;
        }

        // width and height equal to the view box keep JUCE's parser from adding a transform.
        juce::String svg;
        svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"208\" height=\"13\" viewBox=\"0 0 208 13\">\n"
            << "  <path fill=\"#FFFFFF\" d=\"" << toSvgPathData (mark) << "\"/>\n"
            << "</svg>\n";
        return svg;
    }

    //==========================================================================
    // Disc: a 1220 x 1220 record seen from above, transparent outside the rim. Only the ring
    // outside 0.19 of the radius shows in the platter; the label sits just outside it.
    constexpr int discSize = 1220;

    // Turns a signed distance in pixels into a one-pixel antialiasing ramp: 0 gives 0.5, half a
    // pixel inside or more gives 1, half a pixel outside or more gives 0.
    float smoothEdge (float distanceInside)
    {
        return juce::jlimit (0.0f, 1.0f, distanceInside + 0.5f);
    }

    // t is wrapped into [0, 1) and split into three equal segments between four stops; the index
    // is capped at 2 so that a value rounding up to 3 stays on the last segment. For example t =
    // 0.5 gives f = 1.5, halfway between the second and third stops.
    juce::Colour brandAt (float t)
    {
        // accent -> magenta -> orange -> accent around the label ring.
        const juce::Colour stops[] = { juce::Colour (0xFF0A7FD0), juce::Colour (0xFFA31E8C),
                                       juce::Colour (0xFFE2540D), juce::Colour (0xFF0A7FD0) };
        t = t - std::floor (t);
        const float f = t * 3.0f;
        const int i = juce::jmin ((int) f, 2);
        return stops[i].interpolatedWith (stops[i + 1], f - (float) i);
    }

    juce::Image makeDisc()
    {
        // The image starts cleared, so pixels skipped below stay fully transparent.
        juce::Image image (juce::Image::ARGB, discSize, discSize, true);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        const float centre = discSize / 2.0f;
        const float radius = discSize / 2.0f;

        const float labelOuter = 0.335f, labelRing = 0.305f, grooveInner = 0.36f, grooveOuter = 0.972f;
        const float trackGaps[] = { 0.47f, 0.58f, 0.70f, 0.80f, 0.89f };

        for (int y = 0; y < discSize; ++y)
        {
            for (int x = 0; x < discSize; ++x)
            {
                // Distances are measured from pixel centres, half a pixel in from each corner.
                const float dx = (float) x + 0.5f - centre, dy = (float) y + 0.5f - centre;
                const float r = std::hypot (dx, dy);
                const float rho = r / radius;
                const float coverage = smoothEdge (radius - r);

                if (coverage <= 0.0f)
                    continue;

                const float theta = std::atan2 (dy, dx);
                float level = 0.07f;
                juce::Colour colour;

                if (rho >= grooveInner && rho <= grooveOuter)
                {
                    // Fine grooves, a little irregular, with a light catching them along one axis.
                    const float groove = 0.5f + 0.5f * std::sin (r * 2.1f + 0.8f * std::sin (r * 0.031f));
                    float gapShine = 0.0f;
                    // Each track gap shines at full strength on its radius and fades to nothing
                    // 2.5 pixels away, since the radius fraction difference times the radius is a
                    // distance in pixels.
                    for (auto g : trackGaps)
                        gapShine = juce::jmax (gapShine, 1.0f - std::abs (rho - g) * radius / 2.5f);

                    // High powers of the cosine and sine narrow the highlight to a thin band along
                    // the axis at 0.7 radians and a fainter one across it.
                    const float sheenAxis = std::pow (std::abs (std::cos (theta - 0.7f)), 14.0f);
                    const float sheenCross = 0.45f * std::pow (std::abs (std::sin (theta - 0.7f)), 40.0f);
                    const float sheen = (sheenAxis + sheenCross) * (0.4f + 0.6f * groove);

                    level = 0.055f + 0.035f * groove + 0.05f * gapShine + 0.17f * sheen;
                    colour = juce::Colour::fromFloatRGBA (level, level * 1.02f, level * 1.06f, 1.0f);
                }
                else if (rho > grooveOuter)
                {
                    // Smooth lead-in and rim.
                    level = 0.085f + 0.05f * std::pow (std::abs (std::cos (theta - 0.7f)), 10.0f);
                    colour = juce::Colour::fromFloatRGBA (level, level * 1.02f, level * 1.06f, 1.0f);
                }
                else if (rho > labelOuter)
                {
                    // The flat band between the label's edge and the first groove.
                    level = 0.05f;
                    colour = juce::Colour::fromFloatRGBA (level, level, level * 1.05f, 1.0f);
                }
                else
                {
                    // The label: graphite with a brand-coloured ring whose hue turns with the disc.
                    level = 0.11f + 0.012f * std::sin (r * 0.9f);
                    colour = juce::Colour::fromFloatRGBA (level, level * 1.01f, level * 1.04f, 1.0f);

                    // The ring is solid within 3.5 pixels of its radius and fades out by 4.5
                    // pixels.
                    const float ringDistance = std::abs (rho - labelRing) * radius;
                    const float ring = smoothEdge (4.0f - ringDistance);

                    if (ring > 0.0f)
                    {
                        // atan2 gives -pi to pi; this maps it to 0 to 1, so the colour cycle goes
                        // once round the ring and meets itself at the join.
                        const float hueT = (theta + juce::MathConstants<float>::pi) / juce::MathConstants<float>::twoPi;
                        colour = colour.interpolatedWith (brandAt (hueT), ring);
                    }

                    // A small mark that shows the disc turning.
                    const float markDistance = std::hypot (dx, dy + 0.255f * radius);
                    const float mark = smoothEdge (9.0f - markDistance);

                    if (mark > 0.0f)
                        colour = colour.interpolatedWith (juce::Colour (0xFFF4F4F2), mark);

                    // The edge between label and lead-out.
                    const float edge = smoothEdge (1.0f - std::abs (rho - labelOuter) * radius);
                    colour = colour.interpolatedWith (juce::Colour (0xFF2A2B2E), edge * 0.8f);
                }

                // The rim's antialiasing coverage scales the alpha of whatever colour the zone
                // produced.
                pixels.setPixelColour (x, y, colour.withMultipliedAlpha (coverage));
            }
        }

        return image;
    }

    bool writeText (const juce::File& file, const juce::String& text)
    {
        // Written without a byte-order mark and with "\n" line endings on every platform, so the
        // committed file comes out the same wherever it is generated.
        return file.replaceWithText (text, false, false, "\n");
    }

    bool writePng (const juce::File& file, const juce::Image& image)
    {
        // The PNG goes to a temporary file beside the target, which replaces the target only after
        // a complete write; a failed write leaves any existing file as it was.
        juce::TemporaryFile temp (file);
        {
            juce::FileOutputStream out (temp.getFile());
            if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
                return false;
        }
        // The inner scope has already closed the stream, so the temporary file is complete before
        // it replaces the target.
        return temp.overwriteTargetFileWithTemporary();
    }
}

int main (int argc, char* argv[])
{
    // A missing argument and a folder that does not exist return 2; a failed write returns 1.
    if (argc < 2)
    {
        std::cerr << "usage: korvane_asset_generator <resources folder>\n";
        return 2;
    }

    // Fonts, glyph layout and image writing need JUCE's GUI side initialised for the whole run.
    const juce::ScopedJuceInitialiser_GUI juce;
    // A relative argument is taken from the current working directory; an absolute one stands as
    // given.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.isDirectory())
    {
        std::cerr << "not a folder: " << folder.getFullPathName() << "\n";
        return 2;
    }

    // Both files are attempted even when the first write fails, and each is reported.
    const bool wroteWordmark = writeText (folder.getChildFile ("wordmark.svg"), makeWordmarkSvg());
    const bool wroteDisc = writePng (folder.getChildFile ("Disk.png"), makeDisc());

    std::cout << (wroteWordmark ? "wrote " : "FAILED ") << "wordmark.svg\n"
              << (wroteDisc ? "wrote " : "FAILED ") << "Disk.png\n";
    return wroteWordmark && wroteDisc ? 0 : 1;
}

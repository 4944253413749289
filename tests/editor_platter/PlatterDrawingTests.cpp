#include "PlatterTestSupport.h"

#include "BinaryData.h"
#include "common/ImageProbes.h"
#include "common/ReviewImage.h"
#include "engine/SampleData.h"

using juce::Point;

namespace
{
    juce::Image render (juce::Component& c, float scale = 1.0f) { return renderComponent (c, scale); }

    // Brightest channel sum in a 3 x 3 patch: a small mark is found even when it falls
    // between pixels.
    int brightestAround (const juce::Image& image, int x, int y)
    {
        int best = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const auto c = image.getPixelAt (x + dx, y + dy);
                best = juce::jmax (best, (int) c.getRed() + c.getGreen() + c.getBlue());
            }
        return best;
    }

    std::string describe (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

    void saveReview (const juce::Image& image, const juce::String& name) { saveReviewImage (image, "gallery", name); }
}

//==============================================================================
TEST_F (PlatterTest, paintShowsBodyArtworkCentreAndTransparentSurroundings)
{
    processor->deck.uiRotation.store (0.0f);
    const auto image = render (*platter);
    saveReview (image, "platter_400");

    // m = 400: body radius 188, artwork 181.4, centre ring 34.5, hole 23.4.
    struct Probe { const char* what; float radius; double angle; int minAlpha, maxAlpha; };
    for (auto p : { Probe { "corner",             270.0f, 0.8, 0, 0 },
                    Probe { "outside the body",   192.0f, 2.0, 0, 0 },
                    Probe { "body rim",           185.0f, 0.3, 250, 255 },
                    Probe { "artwork grooves",    120.0f, 1.0, 250, 255 },
                    Probe { "artwork near label", 45.0f,  4.0, 250, 255 },
                    Probe { "centre ring",        29.0f,  2.5, 0x9E - 6, 0x9E + 6 },
                    Probe { "hole",               10.0f,  1.0, 0, 0 },
                    Probe { "dead centre",        0.0f,   0.0, 0, 0 } })
    {
        const auto at = pointOnCircle (p.radius, p.angle).toInt();
        const auto c = image.getPixelAt (at.x, at.y);
        EXPECT_GE ((int) c.getAlpha(), p.minAlpha) << p.what << " at " << at.toString() << ": " << describe (c);
        EXPECT_LE ((int) c.getAlpha(), p.maxAlpha) << p.what << " at " << at.toString() << ": " << describe (c);
    }

    // The disc is dark: no grey above a third of full brightness in the grooves.
    const auto groove = image.getPixelAt (200 + 100, 200);
    EXPECT_LT (groove.getBrightness(), 0.34f) << describe (groove);
}

TEST_F (PlatterTest, artworkTurnsWithThePublishedRotation)
{
    // The label's white mark sits at 0.255 of the artwork radius, straight up at rotation 0.
    platter->setSize (800, 800);
    const float markRadius = 0.255f * 0.965f * 0.47f * 800.0f;

    struct Case { float rotation; double screenAngle; };  // screen angle of the mark, clockwise from +x
    for (auto c : { Case { 0.0f, -0.5 * juce::MathConstants<double>::pi },
                    Case { 0.25f, 0.0 },
                    Case { 0.5f, 0.5 * juce::MathConstants<double>::pi },
                    Case { 0.875f, -0.75 * juce::MathConstants<double>::pi } })
    {
        processor->deck.uiRotation.store (c.rotation);
        const auto image = render (*platter);

        const Point<int> mark (juce::roundToInt (400.0 + markRadius * std::cos (c.screenAngle)),
                               juce::roundToInt (400.0 + markRadius * std::sin (c.screenAngle)));
        const Point<int> opposite (800 - mark.x, 800 - mark.y);

        EXPECT_GT (brightestAround (image, mark.x, mark.y), 600) << "rotation " << c.rotation << ": no mark at " << mark.toString();
        EXPECT_LT (brightestAround (image, opposite.x, opposite.y), 300) << "rotation " << c.rotation << ": mark also at " << opposite.toString();
    }
}

TEST_F (PlatterTest, statusDotIsBrightOnlyWhileTheDeckSounds)
{
    // Centred at (w - 0.12 m, 0.12 m) = (352, 48).
    processor->uiDeckActive.store (true);
    const auto on = render (*platter).getPixelAt (352, 48);
    processor->uiDeckActive.store (false);
    const auto off = render (*platter).getPixelAt (352, 48);

    EXPECT_NEAR ((int) on.getAlpha(), 242, 3) << describe (on);
    EXPECT_NEAR ((int) off.getAlpha(), 64, 3) << describe (off);
    EXPECT_GT (on.getRed(), 0xE0) << describe (on);
}

TEST_F (PlatterTest, cachedLayersAreRebuiltOncePerSizeOrScale)
{
    render (*platter);
    render (*platter);
    EXPECT_EQ (platter->getLayerRenderCount(), 1);

    render (*platter, 2.0f);
    render (*platter, 2.0f);
    EXPECT_EQ (platter->getLayerRenderCount(), 2);
    EXPECT_EQ (platter->getCachedScale(), 2.0f);

    platter->setSize (300, 260);
    render (*platter, 2.0f);
    render (*platter, 2.0f);
    EXPECT_EQ (platter->getLayerRenderCount(), 3);

    // Drawn at twice the pixels the disc is still where it belongs: m = 260, centre (150, 130).
    const auto image = render (*platter, 2.0f);
    EXPECT_EQ (image.getPixelAt (300 + 2 * 80, 260).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (300, 260).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (300 + 2 * 135, 260).getAlpha(), 0);
}

TEST_F (PlatterTest, tinyOrEmptySizesPaintWithoutFault)
{
    for (auto s : { Point<int> (0, 0), Point<int> (1, 1), Point<int> (3, 200) })
    {
        platter->setSize (s.x, s.y);
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        platter->paintEntireComponent (g, true);
        press ({ 0.0f, 0.0f });
        letGo();
    }
    SUCCEED();
}

//==============================================================================
// The disc artwork's fine grooves, drawn at the sizes the editor gives the disc, against the
// same artwork averaged down over the area of each pixel (an exact reference, computed here
// from a summed-area table): a resampler that picks a few source pixels per drawn pixel beats
// the grooves against the pixel grid, a moire that shows as large, slowly varying patches of
// wrong brightness.
namespace
{
    // Grey level (0..255) of a pixel: the mean of its three channels.
    double level (juce::Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / 3.0; }

    // Summed-area table of the artwork's grey levels: the integral over [0, x) x [0, y) of the
    // image as a function constant over each pixel. Between whole pixels that integral is
    // bilinear, so fractional corners are exact too.
    struct SummedArea
    {
        explicit SummedArea (const juce::Image& image) : w (image.getWidth()), h (image.getHeight()),
                                                         sums ((size_t) (w + 1) * (size_t) (h + 1), 0.0)
        {
            for (int y = 0; y < h; ++y)
            {
                double row = 0.0;
                for (int x = 0; x < w; ++x)
                {
                    row += level (image.getPixelAt (x, y));
                    at (x + 1, y + 1) = at (x + 1, y) + row;
                }
            }
        }

        double& at (int x, int y) { return sums[(size_t) y * (size_t) (w + 1) + (size_t) x]; }

        double integral (double x, double y)
        {
            x = juce::jlimit (0.0, (double) w, x);
            y = juce::jlimit (0.0, (double) h, y);
            const int x0 = juce::jmin ((int) x, w - 1), y0 = juce::jmin ((int) y, h - 1);
            const double fx = x - x0, fy = y - y0;
            return at (x0, y0) * (1 - fx) * (1 - fy) + at (x0 + 1, y0) * fx * (1 - fy)
                   + at (x0, y0 + 1) * (1 - fx) * fy + at (x0 + 1, y0 + 1) * fx * fy;
        }

        double meanOver (double x0, double y0, double x1, double y1)
        {
            return (integral (x1, y1) - integral (x0, y1) - integral (x1, y0) + integral (x0, y0)) / ((x1 - x0) * (y1 - y0));
        }

        int w, h;
        std::vector<double> sums;
    };

    // The disc's size (a square) inside an editor of the given width.
    int discSizeInEditor (KorvaneAudioProcessor& processor, int editorWidth)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->setSize (editorWidth, juce::roundToInt (editorWidth * 760.0 / 1040.0));
        for (auto* child : editor->getChildren())
            if (auto* disc = dynamic_cast<PlatterComponent*> (child))
                return disc->getWidth();
        return 0;
    }
}

TEST_F (PlatterTest, discGroovesShowNoMoireAtTheEditorsSizesAndScales)
{
    const auto artwork = juce::ImageCache::getFromMemory (BinaryData::Disk_png, BinaryData::Disk_pngSize);
    ASSERT_TRUE (artwork.isValid());
    SummedArea reference (artwork);

    // The limits, in grey levels of 255: the whole groove ring off by at most half a level on
    // average, and no 8 x 8 patch of it off by more than one level.
    constexpr double maxMeanError = 0.5, maxPatchError = 1.0;
    constexpr int patch = 8;

    processor->deck.uiRotation.store (0.0f);

    for (int editorWidth : { 880, 1040, 1560 })
    {
        const int side = discSizeInEditor (*processor, editorWidth);
        ASSERT_GT (side, 100) << editorWidth;
        platter->setSize (side, side);

        for (int scale : { 1, 2 })
        {
            const auto drawn = render (*platter, (float) scale);
            saveReview (drawn, "disc_" + juce::String (editorWidth) + "_x" + juce::String (scale));

            // Where the artwork's square lies, in drawn pixels (the view rounds it to whole
            // logical pixels), and how many artwork pixels each drawn pixel covers.
            const float c = side * 0.5f;
            const float ra = PlatterComponent::artworkOfBody * PlatterComponent::bodyRadiusFactor * (float) side;
            const int squareX = juce::roundToInt (c - ra) * scale, squareSide = juce::roundToInt (2.0f * ra) * scale;
            const double perPixel = (double) artwork.getWidth() / squareSide;
            const double artworkCentre = (squareX + squareSide * 0.5);

            // The groove ring of the artwork lies between 0.36 and 0.972 of its radius; a margin
            // keeps the test off its edges.
            const double inner = 0.40 * squareSide * 0.5, outer = 0.95 * squareSide * 0.5;
            const auto inRing = [&] (int x, int y)
            {
                const double r = std::hypot (x + 0.5 - artworkCentre, y + 0.5 - artworkCentre);
                return r >= inner && r <= outer;
            };
            const auto error = [&] (int x, int y)
            {
                const double u = (x - squareX) * perPixel, v = (y - squareX) * perPixel;
                return level (drawn.getPixelAt (x, y)) - reference.meanOver (u, v, u + perPixel, v + perPixel);
            };

            double sum = 0.0, worstPatch = 0.0;
            int count = 0;
            juce::Point<int> worstAt;
            for (int py = 0; py + patch <= drawn.getHeight(); py += patch)
                for (int px = 0; px + patch <= drawn.getWidth(); px += patch)
                {
                    double patchSum = 0.0;
                    int patchCount = 0;
                    for (int y = py; y < py + patch; ++y)
                        for (int x = px; x < px + patch; ++x)
                            if (inRing (x, y))
                            {
                                const double e = error (x, y);
                                sum += std::abs (e);
                                patchSum += e;
                                ++count;
                                ++patchCount;
                            }
                    if (patchCount == patch * patch && std::abs (patchSum / patchCount) > worstPatch)
                    {
                        worstPatch = std::abs (patchSum / patchCount);
                        worstAt = { px, py };
                    }
                }

            const auto what = "editor " + std::to_string (editorWidth) + " px at scale " + std::to_string (scale)
                              + " (disc " + std::to_string (side) + " px, " + std::to_string (perPixel) + " artwork px per pixel)";
            ASSERT_GT (count, 1000) << what;
            EXPECT_LE (sum / count, maxMeanError) << what << ": mean error " << sum / count;
            EXPECT_LE (worstPatch, maxPatchError) << what << ": patch at " << worstAt.toString().toStdString() << " off by " << worstPatch;
        }
    }
}

//==============================================================================
// The whole road: the stroke drives the engine's platter, whose published rotation the view
// draws.
TEST_F (PlatterTest, strokeUpwardTurnsTheEnginePlatterBackwards)
{
    constexpr double rate = 44100.0;
    constexpr int block = 441;  // 10 ms
    processor->prepareToPlay (rate, block);

    auto sample = std::make_shared<SampleData>();
    sample->sampleRate = rate;
    sample->buffer.setSize (1, (int) rate * 4);
    for (int i = 0; i < sample->buffer.getNumSamples(); ++i)
        sample->buffer.setSample (0, i, 0.25f * std::sin ((float) i * 0.05f));
    ASSERT_TRUE (processor->installSample (sample, "/tmp/platter-stroke.wav", false));

    juce::AudioBuffer<float> output (2, block);
    juce::MidiBuffer midi;
    auto process = [&] { processor->processBlock (output, midi); };

    for (int i = 0; i < 20; ++i)  // the motor turns it forward first
        process();

    press ({ centre + 100.0f, centre + 150.0f });
    const auto start = lastPosition;
    const double strokeStart = nowMs;
    float rotationAfterSettling = 0.0f;
    int blocks = 0;

    // 100 px up in 0.6 s at 300 px per turn: hand speed -1. One block of audio per 10 ms.
    stroke ([=] (double f) { return start - Point<float> (0.0f, (float) (100.0 * f)); }, 600.0, 2.0, [&] {
        if (std::fmod (nowMs - strokeStart, 10.0) < 1.0e-9)
        {
            process();
            if (++blocks == 10)
                rotationAfterSettling = processor->deck.uiRotation.load();
        }
    });

    ASSERT_NEAR (handSpeedNow(), -1.0f, 0.01f);
    const float rotationAtEnd = processor->deck.uiRotation.load();

    // 50 blocks at -1: -0.5 s / 1.8 s per turn = -0.2778 turn.
    const double turned = std::fmod (rotationAtEnd - rotationAfterSettling + 1.5, 1.0) - 0.5;
    EXPECT_NEAR (turned, -0.5 / 1.8, 0.01) << "from " << rotationAfterSettling << " to " << rotationAtEnd;

    letGo();
    EXPECT_EQ (raw (ParamIDs::mouseTouch), 0.0f);
}

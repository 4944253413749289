/*
 * Paints the interface's shared visuals: bordered panels, the wordmark scaled by its view box,
 * gradient fills overlaid with a grain tile, squircle, circle and arc paths, and a noise-shaped
 * field of dots. A brand fill draws the gradient first, then the grain inside a transparency layer
 * under a saved state. The layer variants wrap that whole fill in one more layer. The grain tile
 * is generated from a fixed seed and cached in the shared resources when they exist. layoutDotGrid
 * computes the dots as plain data and drawDotGrid only paints them, so the dots depend only on the
 * area and the hole.
 */
#include "look/DrawingKit.h"

#include "BinaryData.h"
#include "look/Palette.h"
#include "look/SharedUiResources.h"

#include <array>
#include <cmath>

namespace
{
    // Every opacity handed to JUCE here passes through clamp01, so out-of-range arguments saturate
    // instead of reaching the graphics context.
    float clamp01 (float v)                      { return juce::jlimit (0.0f, 1.0f, v); }
    // Cubic ease with zero slope at t = 0 and t = 1, so the bilinear noise below shows no creases
    // at cell edges; 0.5 maps to 0.5.
    float smoothstep (float t)                   { return t * t * (3.0f - 2.0f * t); }
    float lerp (float a, float b, float t)       { return a + (b - a) * t; }
}

// For example 0.36 gives 91.8, stored as 92.
juce::uint8 alphaByte (float v)
{
    if (v <= 0.0f) return 0;
    if (v >= 1.0f) return 255;
    return (juce::uint8) juce::roundToInt (v * 255.0f);
}

//==============================================================================
void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (area, cornerSize);

    // The border is inset half a pixel so the 1-pixel stroke falls on whole pixels inside the
    // fill; widths and heights are held at zero so an area under a pixel wide gives an empty
    // outline rather than a negative one.
    g.setColour (Palette::panelBorder);
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f,
                            juce::jmax (area.getWidth() - 1.0f, 0.0f), juce::jmax (area.getHeight() - 1.0f, 0.0f),
                            cornerSize, 1.0f);
}

//==============================================================================
std::unique_ptr<juce::Drawable> parseWordmark()
{
    return juce::Drawable::createFromImageData (BinaryData::wordmark_svg, (size_t) BinaryData::wordmark_svgSize);
}

juce::Rectangle<float> wordmarkPlacement (juce::Rectangle<int> area)
{
    // Only the width shrinks, to 80 % rounded to whole pixels: a 200 x 40 area at the origin gives
    // 0, 0, 160, 40. A negative width is held at 0, which makes the target empty in drawWordmark.
    return { (float) area.getX(), (float) area.getY(),
             (float) juce::jmax (juce::roundToInt (0.8f * (float) area.getWidth()), 0), (float) area.getHeight() };
}

void drawWordmark (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto target = wordmarkPlacement (area);

    // An empty target returns before the artwork is parsed.
    if (target.isEmpty())
        return;

    // The artwork is parsed from the embedded data on every call; nothing is cached here.
    auto drawable = parseWordmark();

    if (drawable == nullptr)
        return;

    // Fit the view box, not the ink: JUCE's drawable bounds are the ink's, which would move and
    // scale the lettering with every change of the artwork's outlines.
    auto viewBox = drawable->getDrawableBounds();

    // Only a composite carries a content area; any other drawable keeps its ink bounds.
    if (auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get()))
        viewBox = composite->getContentArea();

    // An empty view box cannot be scaled onto the target, so nothing is drawn.
    if (viewBox.isEmpty())
        return;

    // Scaled uniformly to fit, pinned to the left edge and centred vertically; a view box wider in
    // proportion than the target leaves space above and below.
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid)
                         .getTransformToFit (viewBox, target);
    drawable->draw (g, 1.0f, fit);
}

//==============================================================================
juce::ColourGradient makeBrandGradient (juce::Rectangle<float> area)
{
    // A linear gradient (not radial) along the rising diagonal, so its colours follow the area
    // given, not the path being filled.
    juce::ColourGradient gradient (Palette::accent, area.getBottomLeft(),
                                   Palette::accentOrange, area.getTopRight(), false);
    gradient.addColour (0.5, Palette::accentMagenta);
    return gradient;
}

void fillBrandPath (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> gradientArea,
                    float grainLayerOpacity, float grainTileOpacity, float grainOffsetX, float grainOffsetY)
{
    g.setGradientFill (makeBrandGradient (gradientArea));
    g.fillPath (path);

    // The grain never vanishes from a brand fill: the tile opacity is at least 0.1. The offsets
    // move the grain while the path keeps covering the same pixels.
    const juce::Graphics::ScopedSaveState state (g);
    // The saved state undoes the layer's transform and fill when the function returns, so the
    // caller gets its context back unchanged.
    g.beginTransparencyLayer (clamp01 (grainLayerOpacity));
    g.addTransform (juce::AffineTransform::translation (grainOffsetX, grainOffsetY));
    // A grainTileOpacity of 0.05 is raised to 0.1; values above 1 are clamped to 1.
    g.setTiledImageFill (getGrainTexture(), 0, 0, clamp01 (juce::jmax (grainTileOpacity, 0.1f)));
    g.fillPath (path, juce::AffineTransform::translation (-grainOffsetX, -grainOffsetY));
    g.endTransparencyLayer();
}

void fillBrandPathLayer (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> gradientArea,
                         float layerOpacity, float grainLayerOpacity, float grainTileOpacity,
                         float grainOffsetX, float grainOffsetY)
{
    const juce::Graphics::ScopedSaveState state (g);
    // The gradient and its grain are composited at layerOpacity as one image, so they fade
    // together rather than each being dimmed separately.
    g.beginTransparencyLayer (clamp01 (layerOpacity));
    fillBrandPath (g, path, gradientArea, grainLayerOpacity, grainTileOpacity, grainOffsetX, grainOffsetY);
    g.endTransparencyLayer();
}

void fillBrandSquircle (juce::Graphics& g, juce::Rectangle<float> rectangle, float radius,
                        juce::Rectangle<float> gradientArea, float grainLayerOpacity, float grainTileOpacity)
{
    // The grain offsets are zero, so the tile is anchored at the context origin.
    fillBrandPath (g, makeSquirclePath (rectangle, radius), gradientArea, grainLayerOpacity, grainTileOpacity, 0.0f, 0.0f);
}

void fillBrandSquircleLayer (juce::Graphics& g, juce::Rectangle<float> rectangle, float radius,
                             float layerOpacity, float grainLayerOpacity, float grainTileOpacity)
{
    const juce::Graphics::ScopedSaveState state (g);
    g.beginTransparencyLayer (clamp01 (layerOpacity));
    // The squircle's own rectangle serves as the gradient area, so the colours span exactly the
    // shape.
    fillBrandSquircle (g, rectangle, radius, rectangle, grainLayerOpacity, grainTileOpacity);
    g.endTransparencyLayer();
}

//==============================================================================
juce::Path makeSquirclePath (juce::Rectangle<float> r, float radius)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // Corner extents are capped separately per axis: a 40 x 20 rectangle with radius 15 gets a =
    // 15 and b = 10, which gives elliptical corners.
    const float a = juce::jmin (w / 2.0f, radius);
    const float b = juce::jmin (h / 2.0f, radius);
    constexpr float k = 0.45f; // handle length as a fraction of the corner radius

    juce::Path p;
    // The outline starts on the left edge just below the top-left corner and runs clockwise on
    // screen; each cubic joins the end of one straight side to the start of the next.
    p.startNewSubPath (x, y + b);
    p.cubicTo (x, y + k * b, x + k * a, y, x + a, y);
    p.lineTo (x + w - a, y);
    p.cubicTo (x + w - k * a, y, x + w, y + k * b, x + w, y + b);
    p.lineTo (x + w, y + h - b);
    p.cubicTo (x + w, y + h - k * b, x + w - k * a, y + h, x + w - a, y + h);
    p.lineTo (x + a, y + h);
    p.cubicTo (x + k * a, y + h, x, y + h - k * b, x, y + h - b);
    p.closeSubPath();
    return p;
}

//==============================================================================
juce::Image getGrainTexture()
{
    // Because generation is deterministic, the rebuilt tile matches the cached one, at the cost of
    // a full 128 x 128 generation per call.
    if (sharedUiResources == nullptr)
        return createGrainTexture();

    auto& texture = sharedUiResources->grainTexture;

    // The first call after the resources exist fills the cache; later calls return the stored
    // image, which juce::Image shares by reference.
    if (texture.isNull())
        texture = createGrainTexture();

    return texture;
}

juce::Image createGrainTexture()
{
    constexpr int size = 128;

    // juce::Random is the 48-bit LCG (s = s x 0x5DEECE66D + 11 mod 2^48), the same on every
    // platform: the seed fixes the texture. The order of the draws below is part of it too.
    juce::Random random (99289617);

    // Two value-noise grids, 16 x 16 for broad blotches and 32 x 32 for finer detail; the coarse
    // grid is filled first, so swapping these loops changes every pixel.
    std::array<float, 16 * 16> coarse;
    std::array<float, 32 * 32> fine;

    for (auto& v : coarse) v = random.nextFloat();
    for (auto& v : fine)   v = random.nextFloat();

    auto sample = [] (const float* grid, int n, int px, int py)
    {
        // Pixels map to grid units: with n = 16 a cell covers 8 pixels, so pixel 12 lands at 1.5,
        // halfway between cells 1 and 2. Indices wrap modulo n, so pixel 127 blends cell 15 with
        // cell 0 and the tile repeats without a seam.
        const float fx = (float) px / (float) size * (float) n;
        const float fy = (float) py / (float) size * (float) n;
        const int cx = (int) std::floor (fx), cy = (int) std::floor (fy);
        const float sx = smoothstep (fx - (float) cx), sy = smoothstep (fy - (float) cy);
        auto at = [grid, n] (int gx, int gy) { return grid[(gy % n) * n + (gx % n)]; };
        return lerp (lerp (at (cx, cy),     at (cx + 1, cy),     sx),
                     lerp (at (cx, cy + 1), at (cx + 1, cy + 1), sx), sy);
    };

    juce::Image texture (juce::Image::ARGB, size, size, true);
    juce::Image::BitmapData pixels (texture, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            // The weights 0.62 and 0.38 sum to 1, keeping v in 0 to 1. band peaks at 1 where v is
            // 0.5 and reaches 0 at 0.05 away: v = 0.52 gives band 0.6, band squared 0.36, alpha
            // 0.1296, which is byte 33.
            const float v = 0.62f * sample (coarse.data(), 16, x, y) + 0.38f * sample (fine.data(), 32, x, y);
            const float band = clamp01 (1.0f - std::abs (v - 0.5f) / 0.05f);

            juce::Colour colour;

            // band squared above 0.04 means band above 0.2, so v within 0.04 of 0.5 turns white;
            // every other pixel gets a dark speck with alpha 0.10 to 0.34 from the generator.
            if (band * band > 0.04f)
                colour = juce::Colours::white.withAlpha (alphaByte (band * band * 0.36f));
            else
                colour = juce::Colours::black.withAlpha (alphaByte (random.nextFloat() * 0.24f + 0.10f));

            // About 7 % of pixels are overwritten with faint white sparks. The dark branch takes
            // one extra draw, so the branch a pixel takes shifts every random number drawn after
            // it.
            if (random.nextFloat() < 0.07f)
                colour = juce::Colours::white.withAlpha (alphaByte (random.nextFloat() * 0.16f + 0.10f));

            pixels.setPixelColour (x, y, colour);
        }
    }

    return texture;
}

//==============================================================================
juce::Path makeCirclePath (juce::Point<float> centre, float radius)
{
    juce::Path p;

    // A zero or negative radius gives an empty path, which fills nothing.
    if (radius > 0.0f)
        p.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);

    return p;
}

juce::Path makeArcStrokePath (juce::Point<float> centre, float radius, float startAngle, float endAngle, float thickness)
{
    juce::Path arc;
    // The arc is an open path; stroking it with rounded caps turns it into a closed band of the
    // given thickness, which callers fill rather than stroke.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, startAngle, endAngle, true);

    juce::Path outline;
    juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, arc);
    return outline;
}

void fillButtonIcon (juce::Graphics& g, juce::Button& button, const juce::Path& path, juce::Colour colour)
{
    // Disabled buttons draw the icon at 0.35 alpha and enabled ones at 0.9, replacing any alpha
    // the colour already had.
    g.setColour (colour.withAlpha (button.isEnabled() ? 0.9f : 0.35f));
    g.fillPath (path);
}

//==============================================================================
float hashToUnit (int a, int b, int c)
{
    // The inputs are taken as unsigned so products wrap instead of overflowing. Only the low 24
    // bits are kept and divided by 2^24, so the result lies in [0, 1) and converts to float
    // exactly.
    juce::uint32 h = (juce::uint32) a * 374761393u + (juce::uint32) b * 668265263u - (juce::uint32) c * 2048144777u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (float) ((h ^ (h >> 16)) & 0xFFFFFFu) / 16777216.0f;
}

float latticeNoise (float u, float v)
{
    // The fixed third hash argument makes the noise the same on every run.
    constexpr int seed = 7;
    // floor rather than truncation keeps negative coordinates in the right cell: u = -0.3 lies in
    // cell -1 with fraction 0.7.
    const float fx = std::floor (u), fy = std::floor (v);
    const int cx = (int) fx, cy = (int) fy;
    const float sx = smoothstep (u - fx), sy = smoothstep (v - fy);

    const float z00 = hashToUnit (cx,     cy,     seed);
    const float z10 = hashToUnit (cx + 1, cy,     seed);
    const float z01 = hashToUnit (cx,     cy + 1, seed);
    const float z11 = hashToUnit (cx + 1, cy + 1, seed);
    return lerp (lerp (z00, z10, sx), lerp (z01, z11, sx), sy);
}

float dotGridPitch (float width)
{
    // The pitch is 1.35 % of the width but never under 4 pixels: an area 1000 wide gets 13.5, one
    // 200 wide gets 4.
    return juce::jmax (0.0135f * width, 4.0f);
}

std::vector<GridDot> layoutDotGrid (juce::Rectangle<int> area, juce::Point<float> holeCentre, float holeRadius)
{
    const float x = (float) area.getX(), y = (float) area.getY();
    const float W = (float) area.getWidth(), H = (float) area.getHeight();
    const float p = dotGridPitch (W);
    // ceil lets the last row and column overhang the area rather than leave a gap: a 1000 x 600
    // area gives 75 columns and 45 rows.
    const int columns = juce::jmax (0, (int) std::ceil (W / p));
    const int rows = juce::jmax (0, (int) std::ceil (H / p));

    std::vector<GridDot> dots;

    if (rows == 0 || columns == 0)
        return dots;

    // Two soft elliptical masks: a wide one low on the right, a small one top left.
    const juce::Point<float> centreA { x + 0.68f * W, y + 0.62f * H }, radiusA { 0.95f * W, 0.6f * H };
    const juce::Point<float> centreB { x + 0.16f * W, y + 0.2f * H },  radiusB { 0.28f * W, 0.22f * H };

    // Half the cells is only an estimate of how many dots survive; the vector grows if more do.
    dots.reserve ((size_t) (rows * columns) / 2);

    for (int i = 0; i < rows; ++i)
    {
        for (int j = 0; j < columns; ++j)
        {
            // Centres are snapped to pixel centres, a whole number plus 0.5, so dots of equal size
            // render alike.
            const float cx = std::floor (((float) j + 0.5f) * p + x) + 0.5f;
            const float cy = std::floor (((float) i + 0.5f) * p + y) + 0.5f;

            const float dA = std::hypot ((cx - centreA.x) / radiusA.x, (cy - centreA.y) / radiusA.y);
            const float dB = std::hypot ((cx - centreB.x) / radiusB.x, (cy - centreB.y) / radiusB.y);
            // Each mask is 1 at its centre and 0 at its ellipse edge, with the power 1.2 shaping
            // the fall; the larger mask wins. The noise, sampled every 4.5 cells, then scales it
            // into density.
            const float mask = juce::jmax (std::pow (clamp01 (1.0f - dB), 1.2f), std::pow (clamp01 (1.0f - dA), 1.2f));
            const float density = clamp01 ((0.9f * latticeNoise ((float) j / 4.5f, (float) i / 4.5f) + 0.55f) * mask);

            // Every hash depends only on the cell indices, so skipping a dot here leaves every
            // other dot unchanged.
            if (holeRadius > 0.0f && std::hypot (cx - holeCentre.x, cy - holeCentre.y) < holeRadius)
                continue;

            // The keep threshold rises with density: at density 0 a dot survives only when its
            // hash is at most 0.3, and at density 1 it always survives.
            if (hashToUnit (j, i, 1) > 0.7f * std::pow (density, 0.6f) + 0.3f)
                continue;

            // Alpha spans 0.036 to 0.26. Size runs from 0.7 pixels at density 0 to 0.21 of the
            // pitch at density 1, jittered by 0.75 to 1.25; alpha and size use separate hash
            // channels.
            const float alpha = (0.6f + 0.4f * hashToUnit (j, i, 3)) * (0.06f + 0.2f * density);
            const float size = (0.75f + 0.5f * hashToUnit (j, i, 2)) * (0.7f + (0.21f * p - 0.7f) * density);
            dots.push_back ({ { cx, cy }, size, alphaByte (alpha) });
        }
    }

    return dots;
}

void drawDotGrid (juce::Graphics& g, juce::Rectangle<int> area, juce::Point<float> holeCentre, float holeRadius)
{
    // The background is filled opaque first, so the dots blend over a known colour whatever lay
    // beneath.
    g.setColour (juce::Colour (0xFF0B0C0E));
    g.fillRect (area);

    for (const auto& dot : layoutDotGrid (area, holeCentre, holeRadius))
    {
        // Every dot shares one grey and differs only in alpha and size; size is the diameter.
        g.setColour (juce::Colour ((juce::uint8) 0xC4, (juce::uint8) 0xC9, (juce::uint8) 0xD0, dot.alpha));
        g.fillEllipse (dot.centre.x - dot.size / 2.0f, dot.centre.y - dot.size / 2.0f, dot.size, dot.size);
    }
}

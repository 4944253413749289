/*
 * Paints a popup menu window as frosted glass and builds the blurred backdrop it shows.
 * applyEffect clips to a squircle and lays the GlassEffect's stored backdrop, when it is valid,
 * under a dark tint and a faint top highlight. It then draws the window's own rendering at the
 * given alpha and strokes a gradient border over it. captureBackdrop finds an overlapping desktop
 * window and passes its area to renderBlurredSnapshot, which snapshots it at half scale, blurs it
 * twice and darkens it. The backdrop must be stored in the effect before it paints, or only the
 * tint shows.
 */
#include "look/GlassEffect.h"

#include "look/DrawingKit.h"
#include "look/SnapshotWithChildren.h"

namespace
{
    // ARGB constants: the tint's alpha is replaced per call, the base fills whatever the source
    // does not cover, and the darken overlay keeps its own alpha byte.
    const juce::Colour glassTint       { 0xFF0E0F11 };
    const juce::Colour backdropBase    { 0xFF0B0C0E };
    const juce::Colour backdropDarken  { 0x4C0A0B0D };
}

void KorvaneLookAndFeel::GlassEffect::applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha)
{
    // A null image gives a zero-size area, so the clip and fills cover nothing.
    const float w = image.isNull() ? 0.0f : (float) image.getWidth();
    const float h = image.isNull() ? 0.0f : (float) image.getHeight();
    // The corner radius follows the display scale: at scaleFactor 2 it is 20 image pixels.
    const float r = 10.0f * scaleFactor;
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);

    juce::Path border;
    // Inset by half the stroke width on every side so a stroke of width scaleFactor stays inside
    // the image: a 200 x 100 image at scale 2 gives a 198 x 98 rect at 1,1 with radius 19.
    border.addRoundedRectangle (scaleFactor / 2.0f, scaleFactor / 2.0f,
                                juce::jmax (w - scaleFactor, 0.0f), juce::jmax (h - scaleFactor, 0.0f),
                                r - scaleFactor / 2.0f, r - scaleFactor / 2.0f, true, true, true, true);

    {
        // The saved state confines the squircle clip to the backdrop and tint; the menu image and
        // border below are drawn without it.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (makeSquirclePath (area, r));

        const bool hasBackdrop = backdrop.isValid();

        if (hasBackdrop)
        {
            g.setOpacity (1.0f);
            g.drawImage (backdrop, area, juce::RectanglePlacement::stretchToFit);
        }

        // Without a backdrop the tint is nearly solid, so the menu stays readable.
        g.setColour (glassTint.withAlpha (hasBackdrop ? 0.90f : 0.97f));
        g.fillRect (area);

        // A white wash fading out over the top 45 % of the height: for h = 100 it ends at y = 45.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f), 0.0f, 0.0f,
                                                 juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f, 0.45f * h, false));
        g.fillRect (area);
    }

    // The clamped alpha is reused for the image and again for the border.
    const float opacity = juce::jlimit (0.0f, 1.0f, alpha);
    g.setOpacity (opacity);
    g.drawImageAt (image, 0, 0);

    // Setting a gradient resets the opacity: give it back before the border.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.16f), 0.0f, 0.0f,
                                             juce::Colours::white.withAlpha (0.07f), 0.0f, h, false));
    g.setOpacity (opacity);
    g.strokePath (border, juce::PathStrokeType (scaleFactor));
}

//==============================================================================
juce::Image captureBackdrop (juce::Component& window,
                             const std::vector<std::unique_ptr<KorvaneLookAndFeel::GlassEffect>>& effects)
{
    // Desktop components are scanned in index order, and the first visible one whose screen bounds
    // intersect the window is used; the window itself and windows carrying one of these glass
    // effects are skipped.
    const auto P = window.getScreenBounds();
    auto& desktop = juce::Desktop::getInstance();

    auto isGlassWindow = [&effects] (const juce::Component* c)
    {
        // Matching goes through each effect's weak window pointer, so an effect whose window is
        // gone holds null and never matches a live component.
        return std::any_of (effects.begin(), effects.end(), [c] (const auto& e) { return e->window.get() == c; });
    };

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* c = desktop.getComponent (i);

        if (c == nullptr || c == &window || ! c->isVisible() || isGlassWindow (c))
            continue;

        const auto C = c->getScreenBounds();
        // Strict comparisons: rectangles that only share an edge, or where either has zero size,
        // do not count.
        const bool overlap = P.getX() < C.getRight() && P.getY() < C.getBottom()
                          && C.getX() < P.getRight() && C.getY() < P.getBottom()
                          && P.getWidth() > 0 && P.getHeight() > 0 && C.getWidth() > 0 && C.getHeight() > 0;

        // The window's screen rectangle is mapped into c's local coordinates, so the area can
        // start at negative offsets or run past c's edges.
        if (overlap)
            return renderBlurredSnapshot (*c, c->getLocalArea (nullptr, P));
    }

    // With no overlap the result is a null image, which applyEffect treats as no backdrop and
    // paints the denser tint.
    return {};
}

juce::Image renderBlurredSnapshot (juce::Component& source, juce::Rectangle<int> area)
{
    // Half resolution, but at least 8 px per side: a 30 x 10 area gives 15 x 8.
    const int iw = juce::jmax (juce::roundToInt ((float) area.getWidth() * 0.5f), 8);
    const int ih = juce::jmax (juce::roundToInt ((float) area.getHeight() * 0.5f), 8);

    juce::Image result (juce::Image::ARGB, iw, ih, true, juce::NativeImageType());

    {
        juce::Graphics g (result);
        g.fillAll (backdropBase);

        // Only the part of the area inside the source is snapshotted; the rest keeps the base
        // fill.
        const int x0 = juce::jmax (area.getX(), 0), x1 = juce::jmin (source.getWidth(), area.getRight());
        const int y0 = juce::jmax (area.getY(), 0), y1 = juce::jmin (source.getHeight(), area.getBottom());

        if (x1 - x0 > 0 && y1 - y0 > 0)
        {
            const auto snapshot = compat::snapshotWithChildren (source, { x0, y0, x1 - x0, y1 - y0 }, 0.5f);
            // Parts of the area above or left of the source's origin shift the snapshot down or
            // right at half scale: an area x of -20 draws it at x = 10.
            g.drawImageAt (snapshot,
                           juce::roundToInt ((float) juce::jmax (-area.getX(), 0) * 0.5f),
                           juce::roundToInt ((float) juce::jmax (-area.getY(), 0) * 0.5f));
        }
    }

    // One kernel is applied twice, from result into pass and back, so no pass reads the image it
    // writes.
    juce::ImageConvolutionKernel blur (13);
    blur.createGaussianBlur (4.0f);

    juce::Image pass (juce::Image::ARGB, iw, ih, true, juce::NativeImageType());
    blur.applyToImage (pass, result, result.getBounds());
    blur.applyToImage (result, pass, result.getBounds());

    // The darken overlay goes on after both blur passes, so it is not blurred itself.
    juce::Graphics g (result);
    g.fillAll (backdropDarken);
    return result;
}

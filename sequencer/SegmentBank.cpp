/*
 * Lays out the segment strip as a row of tiles at a fixed pitch, shifted left by a pixel scroll
 * offset, and turns mouse gestures on it into hover, use, menu and drag actions. tileWidth,
 * tilePitch and scrollOffset are shared by tileAt, paint and the wheel, so the tile hit is always
 * the tile drawn under the pointer. A press records pressedTile. A right press hands it straight
 * to onMenu, a drag past the threshold turns it into a drag-and-drop, and a release without a drag
 * hands it to onUse. drawSegmentTile and drawMiniCurve are free functions, so the strip and the
 * drag image draw a tile the same way.
 */
#include "SegmentBank.h"

#include "engine/PlatterSpeed.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "patterns/CurveEvaluation.h"

SegmentBank::SegmentBank() = default;

//==============================================================================
int SegmentBank::tileWidth() const noexcept
{
    // The 42 px are taken off before dividing by eight. For example, a 682 px strip gives (682 -
    // 42) / 8 = 80 px, while a 300 px strip would give 32 and is raised to 70.
    return std::max ((getWidth() - 42) / 8, 70);
}

int SegmentBank::contentWidth() const noexcept
{
    return segmentCount() * tilePitch();
}

int SegmentBank::maxScrollOffset() const noexcept
{
    // Zero when every tile fits, so the wheel's clamp then pins the scroll offset at 0.
    return std::max (contentWidth() - getWidth(), 0);
}

juce::var SegmentBank::dragDescriptionFor (int index)
{
    return juce::var ("seg:" + juce::String (index));
}

int SegmentBank::tileAt (juce::Point<int> p) const
{
    const auto count = segmentCount();

    if (count == 0 || p.y < 0 || p.y >= getHeight())
        return -1;

    const auto tw = tileWidth();
    const auto pitch = tilePitch();

    // Tile i spans [i * pitch - scroll, + tw): the answer is the one whose pitch holds x, when x
    // lies on the tile rather than in the gap after it.
    const auto shifted = p.x + scrollOffset;

    // Needed because integer division truncates toward zero: -5 / 86 would be 0 and wrongly hit
    // tile 0.
    if (shifted < 0)
        return -1;

    // With tw 80, pitch 86 and scroll 0: x = 100 gives i = 1 and 100 - 86 = 14 < 80, so tile 1. x
    // = 170 gives i = 1 and 84 ≥ 80, so it lies in the gap and returns -1.
    const auto i = shifted / pitch;
    return i < count && shifted - i * pitch < tw ? i : -1;
}

//==============================================================================
void SegmentBank::mouseMove (const juce::MouseEvent& e)
{
    const auto tile = tileAt (e.getPosition());

    // Repaints only when the hovered tile changes, not on every move.
    if (tile != hoveredTile)
    {
        hoveredTile = tile;
        repaint();
    }
}

void SegmentBank::mouseExit (const juce::MouseEvent&)
{
    if (hoveredTile != -1)
    {
        hoveredTile = -1;
        repaint();
    }
}

void SegmentBank::mouseDown (const juce::MouseEvent& e)
{
    pressedTile = tileAt (e.getPosition());
    dragStarted = false;

    if (pressedTile < 0)
        return;

    // Clearing pressedTile first means the same gesture can neither start a drag nor call onUse on
    // release.
    if (e.mods.isRightButtonDown() && onMenu != nullptr)
    {
        const auto index = pressedTile;
        pressedTile = -1;
        onMenu (index);
    }
}

void SegmentBank::mouseDrag (const juce::MouseEvent& e)
{
    // A drag starts at most once per press, and only after the pointer has moved more than
    // dragThreshold pixels.
    if (pressedTile < 0 || dragStarted || e.getDistanceFromDragStart() <= dragThreshold)
        return;

    // The library may have shrunk under a running gesture.
    if (pressedTile >= segmentCount())
        return;

    juce::DragAndDropContainer* container = nullptr;

    // Walks up the parents to the nearest drag-and-drop container.
    for (auto* c = getParentComponent(); c != nullptr && container == nullptr; c = c->getParentComponent())
        container = dynamic_cast<juce::DragAndDropContainer*> (c);

    if (container == nullptr)
        return; // later drags of the same gesture try again

    // Set only once a container is found, so a failed lookup leaves the gesture free to retry.
    dragStarted = true;

    const auto tw = tileWidth();
    const auto h = getHeight();
    // Drawn at twice the tile size under a 2x transform and handed over with scale 2.0. It then
    // shows at tile size but stays sharp on dense displays; the max with 1 keeps a zero-sized tile
    // from making an empty image.
    juce::Image image (juce::Image::ARGB, std::max (2 * tw, 1), std::max (2 * h, 1), true);

    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        drawSegmentTile (g, { 0.0f, 0.0f, (float) tw, (float) h }, (*segments)[(size_t) pressedTile], true);
    }

    startTileDrag (*container, dragDescriptionFor (pressedTile), juce::ScaledImage (image, 2.0));
}

void SegmentBank::startTileDrag (juce::DragAndDropContainer& container, const juce::var& description,
                                 const juce::ScaledImage& image)
{
    container.startDragging (description, this, image, false, nullptr, nullptr);
}

void SegmentBank::mouseUp (const juce::MouseEvent&)
{
    // The release position is not checked: any press on a tile that did not become a drag counts
    // as a use.
    if (pressedTile >= 0 && ! dragStarted && onUse != nullptr)
        onUse (pressedTile);

    pressedTile = -1;
    dragStarted = false;
}

void SegmentBank::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // The vertical wheel axis wins, and the horizontal one is used only when vertical is zero.
    const auto delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;

    if (! std::isfinite (delta))
        return;

    // Widened before rounding: a wild wheel delta must not overflow the offset.
    const auto step = juce::jlimit (-1.0e6, 1.0e6, (double) delta * 240.0);
    // 240 px per unit of delta. For example, deltaY 0.25 gives a step of 60, moves the offset 60
    // px toward the start, and is clamped to [0, maxScrollOffset].
    scrollOffset = juce::jlimit (0, maxScrollOffset(), scrollOffset - juce::roundToInt (step));
    repaint();
}

//==============================================================================
void SegmentBank::paint (juce::Graphics& g)
{
    if (segments == nullptr)
        return;

    g.reduceClipRegion (getLocalBounds());

    const auto W = getWidth(), H = getHeight();
    const auto tw = tileWidth(), pitch = tilePitch();
    const auto count = segmentCount();

    for (int i = 0; i < count; ++i)
    {
        const auto x = i * pitch - scrollOffset;

        // Skips tiles lying wholly off either edge.
        if (x + tw < 0 || x > W)
            continue;

        drawSegmentTile (g, { (float) x, 0.0f, (float) tw, (float) H }, (*segments)[(size_t) i], i == hoveredTile, material);
    }

    const auto shade = (float) edgeShadeWidth;

    if (scrollOffset > 0)
    {
        g.setGradientFill (juce::ColourGradient (Palette::background, 0.0f, 0.0f,
                                                 Palette::background.withAlpha (0.0f), shade, 0.0f, false));
        g.fillRect (0.0f, 0.0f, shade, (float) H);
    }

    // The content's right edge leaves out the gap after the last tile. With 10 tiles at pitch 86
    // that is 860 - 6 = 854; the right fade shows while 854 - scroll exceeds the width.
    if (count * pitch - scrollOffset - gap > W)
    {
        g.setGradientFill (juce::ColourGradient (Palette::background, (float) W, 0.0f,
                                                 Palette::background.withAlpha (0.0f), (float) W - shade, 0.0f, false));
        g.fillRect ((float) W - shade, 0.0f, shade, (float) H);
    }
}

//==============================================================================
void drawSegmentTile (juce::Graphics& g, juce::Rectangle<float> area, const Segment& s, bool hovered,
                      const NeedleMaterial& material)
{
    const auto& p = s.preset;
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // 1-2. Body and frame.
    g.setColour (hovered ? Palette::surface.brighter (0.15f) : Palette::surface);
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (hovered ? Palette::accent : Palette::hairline);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 5.0f, 1.0f);

    // 3. Lanes above the 13 px name line.
    const auto L = std::max (std::max (h - 8.0f, 0.0f) - 13.0f, 0.0f);
    const auto rh = 0.62f * L;
    const auto fh = L - rh;
    const auto cx = x + 6.0f;
    const auto cw = std::max (w - 12.0f, 0.0f);

    // 4. Record curve: positions where the needle plays them in the loop, speeds from the
    // platter's top speed backwards at the bottom to its top speed forwards at the top.
    const auto n = std::max ((int) cw, 8);
    constexpr auto top = (float) maxPlatterSpeed;
    juce::Path record;
    std::unique_ptr<NeedlePath> needle;

    if (p.recordPosition)
        needle = std::make_unique<NeedlePath> (p, material, 4096);

    for (int k = 0; k <= n; ++k)
    {
        const auto t = (float) k / (float) n;
        const auto v = needle != nullptr
            ? needle->shownAt (t)
            : (clampPlatterSpeed (evaluateCurve (p.record, t, false, 1.0f, true)) + top) / (2.0f * top);
        // v = 0 lands on the lane's bottom at y + 4 + rh, and v = 1 on its top at y + 4.
        const juce::Point<float> pt (cx + cw * t, y + 4.0f + rh - rh * v);

        if (k == 0)
            record.startNewSubPath (pt);
        else
            record.lineTo (pt);
    }

    g.setColour (Palette::accent);
    g.strokePath (record, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // 5. Crossfader curve.
    drawMiniCurve (g, p.fader, 0.0f, 1.0f, p.faderStepped, { cx, y + 4.0f + rh + 1.0f, cw, std::max (fh - 2.0f, 0.0f) }, Palette::accent);

    // 6. Name.
    const auto e = std::min (h, 13.0f);
    g.setColour (Palette::text);
    drawTextWithEllipsisInArea (g, p.name, juce::Rectangle<float> (x + 5.0f, y + h - e, std::max (std::max (w - 5.0f, 0.0f) - 4.0f, 0.0f), e),
                                makeFont (9.5f, 2, 0.06f), juce::Justification::centredLeft);

    // 7. User mark.
    if (s.isUser)
    {
        g.setColour (Palette::accent);
        g.fillEllipse (x + w - 9.0f, y + h - 9.0f, 4.0f, 4.0f);
    }
}

void drawMiniCurve (juce::Graphics& g, const std::vector<CurvePoint>& points, float minValue, float maxValue,
                    bool stepped, juce::Rectangle<float> area, juce::Colour colour)
{
    if (points.empty())
        return;

    const auto ax = area.getX(), ay = area.getY(), aw = area.getWidth(), ah = area.getHeight();
    const auto range = maxValue - minValue;

    // An empty value range would divide by zero: everything sits at the bottom then.
    auto X = [&] (const CurvePoint& pt) { return ax + aw * pt.x; };
    // With range 0..1, ah 20 and pt.y 0.25, Y is 5 px above the lane's bottom.
    auto Y = [&] (const CurvePoint& pt) { return range > 0.0f ? ay + ah - (pt.y - minValue) / range * ah : ay + ah; };

    juce::Path path;
    // Begins at the area's left edge at the first point's value and, further down, ends at the
    // right edge at the last point's value. The line thus spans the whole width even when the
    // points don't reach x = 0 and x = 1.
    path.startNewSubPath (ax, Y (points.front()));
    path.lineTo (X (points.front()), Y (points.front()));

    for (size_t i = 1; i < points.size(); ++i)
    {
        // Stepped curves hold the previous value across to the next x, then jump vertically.
        if (stepped)
            path.lineTo (X (points[i]), Y (points[i - 1]));

        path.lineTo (X (points[i]), Y (points[i]));
    }

    path.lineTo (ax + aw, Y (points.back()));

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// The drawer's layout and its painting.
#include "SequencerDrawer.h"

#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"

namespace
{
    // Scales a measure from the 960-wide design to the current width and rounds it; at width 1920,
    // rounded (30, 2.0f) gives 60.
    int rounded (float n, float s) { return juce::roundToInt (n * s); }

    // Six key/action pairs for the EDIT section; paint draws one per row, and resized gives
    // hintArea exactly six rows of r (13).
    const char* const hintRows[6][2] = {
        { "DOUBLE-CLICK", "ADD / DELETE POINT" },
        { "DRAG EMPTY AREA", "BOX SELECT" },
        { "DRAG A HANDLE", "BEZIER CURVE" },
        { "RIGHT-CLICK", "POINT TYPE" },
        { "SHIFT", "NO SNAP" },
        { "DEL", "DELETE" }
    };
}

//==============================================================================
bool SequencerDrawer::hitTest (int x, int y)
{
    // Left of the right-hand panel only the area below splitY belongs to the drawer, so clicks in
    // the band above it fall through to the components behind; the panel column starts at y = 18,
    // matching panelArea.
    if (x < splitX)
        return y >= splitY;
    return y > 17;
}

void SequencerDrawer::resized()
{
    // Clearing the cache makes the next paint redraw the dot grid at the new size rather than
    // stretch the old image.
    backgroundCache = {};

    const int width = getWidth(), height = getHeight();
    // Every layout measure is given for a 960-pixel-wide window and multiplied by s; at width
    // 1440, s is 1.5.
    const float s = (float) width / 960.0f;
    auto r = [s] (float n) { return rounded (n, s); };

    // The right column takes 30% of the width but never less than 300 pixels: at width 960 that is
    // 288, so 300; at 1440 it is 432.
    const int P = juce::jmax (juce::roundToInt (0.3f * (float) width), 300);
    splitX = width - P;
    splitY = r (66);
    panelArea = juce::Rectangle<int> (width - P, 18, P, height - 18).toFloat();

    const int x0 = splitX + r (20);
    const int w = P - r (40);

    sectionTitleArea = { x0, 42, w, 24 };

    // The first control row sits r (16) below the fixed y of 66, which is also where the section
    // title area ends.
    const int rowY = 66 + r (16), rowH = r (30);
    {
        const int rowX = x0 - 1, rowW = w + 1;
        // REDO is fitted first at the right edge, then UNDO to its left, each at most r (46); SEQ
        // ON gets what remains, never a negative width. At s = 1 with P = 300, rowW is 261, so SEQ
        // ON gets 261 - 46 - 2 - 46 = 167.
        const int redoW = juce::jmin (rowW, r (46));
        const int gap = r (2);
        const int rest = juce::jmax (0, rowW - redoW - gap);
        const int undoW = juce::jmin (rest, r (46));
        redoButton.setBounds (rowX + rowW - redoW, rowY, redoW, rowH);
        undoButton.setBounds (rowX + rowW - redoW - gap - undoW, rowY, undoW, rowH);
        seqOnToggle.setBounds (rowX, rowY, juce::jmax (0, rowW - redoW - gap - undoW), rowH);
    }

    // Equals rowY + rowH + r (16): the title starts one gap below the button row.
    const int yT = 66 + 2 * r (16) + r (30);
    titleArea = { x0, yT, w, r (22) };
    statusArea = { x0, yT + r (22), w, r (14) };

    const int yP = statusArea.getBottom() + r (18);
    patternCaptionArea = { x0, yP, w, r (14) };

    const int lengthY = yP + r (14) + r (8), lengthH = r (30);
    {
        int left = x0, right = x0 + w;
        // Clamps a wanted width to the space still free, or 0 when none is left, so on narrow
        // windows buttons shrink to nothing instead of overlapping. Buttons are taken alternately
        // from the left and right ends, and whatever lies between becomes lengthArea, where paint
        // writes the length text.
        auto take = [] (int want, int available) { return juce::jlimit (0, juce::jmax (0, available), want); };

        const int halveW = take (juce::jmin (w, r (34)), right - left);
        halveButton.setBounds (left, lengthY, halveW, lengthH);
        left += halveW + r (4);

        const int doubleW = take (r (34), right - left);
        doubleButton.setBounds (right - doubleW, lengthY, doubleW, lengthH);
        right -= doubleW + r (4);

        const int shorterW = take (r (28), right - left);
        shorterButton.setBounds (left, lengthY, shorterW, lengthH);
        left += shorterW + r (4);

        const int longerW = take (r (28), right - left);
        longerButton.setBounds (right - longerW, lengthY, longerW, lengthH);
        right -= longerW + r (4);

        lengthArea = { left, lengthY, juce::jmax (0, right - left), lengthH };
    }

    // LOAD and PRESET fill the band between the length row and the GRID section.
    {
        const int bandY = lengthY + lengthH + r (8), gap = r (4);
        const int loadW = juce::jmax (0, (w - gap) / 2);
        loadButton.setBounds (x0, bandY, loadW, r (30));
        presetButton.setBounds (x0 + loadW + gap, bandY, juce::jmax (0, w - loadW - gap), r (30));
    }

    // Built from the same terms as bandY plus the r (30) band height and an r (18) gap; a change
    // to the LOAD/PRESET band must be made here too.
    const int yG = lengthY + lengthH + r (8) + r (30) + r (18);
    gridCaptionArea = { x0, yG, w, r (14) };
    gridBox.setBounds (x0, yG + r (14) + r (8), w, r (30));

    squareCutsToggle.setBounds (x0 - 1, gridBox.getBottom() + r (10), w + 1, r (30));
    // LOOP and INFINITY split the w + 1 wide row; for an odd width INFINITY gets the extra pixel.
    const int half = (w + 1) / 2;
    const int loopY = squareCutsToggle.getBottom() + r (2);
    loopToggle.setBounds (x0 - 1, loopY, half, r (30));
    infinityToggle.setBounds (x0 - 1 + half, loopY, w + 1 - half, r (30));

    const int yF = loopToggle.getBottom() + r (18);
    feelCaptionArea = { x0, yF, w, r (14) };

    // Three equal columns, each with a k-sized square knob centred in it and its caption spanning
    // the whole column.
    const int c = w / 3, k = r (58);
    const int yK = yF + r (14) + r (10);
    juce::Slider* knobs[3] = { &smoothKnob, &humanizeKnob, &backspinKnob };
    juce::Label* captions[3] = { &smoothCaption, &humanizeCaption, &backspinCaption };
    for (int i = 0; i < 3; ++i)
    {
        knobs[i]->setBounds (x0 + i * c + (c - k) / 2, yK, k, k);
        captions[i]->setBounds (x0 + i * c, yK + k + r (4), c, r (15));
    }

    // All three captions share one y, so the smooth caption's bottom stands for the row.
    const int yE = smoothCaption.getBottom() + r (18);
    editCaptionArea = { x0, yE, w, r (14) };
    hintArea = { x0, yE + r (14) + r (6), w, 6 * r (13) };

    // Each separator lies in the middle of the r (18) gap above its caption; paint draws them
    // across the panel.
    const int halfGap = r (18) / 2;
    separatorY = { patternCaptionArea.getY() - halfGap, gridCaptionArea.getY() - halfGap,
                   feelCaptionArea.getY() - halfGap, editCaptionArea.getY() - halfGap };

    // Left: keyboard, canvas, segment caption and strip.
    const int lx = r (32);
    // The left area keeps an r (32) margin on the left and an equal one before the panel.
    const int lw = juce::jmax (0, width - 2 * r (32) - P);
    // Height left for the left-side stack below splitY, after an r (8) top gap and an r (24)
    // bottom margin.
    const int a = juce::jmax (0, height - splitY - r (8) - r (24));

    int y = splitY + r (8);
    // Space is handed out in order: keyboard, gap, strip, caption, gap below, and the canvas gets
    // only what is left, so on a short window the canvas shrinks first. At s = 1 and height 600, a
    // is 502 and the canvas is 502 - 46 - 14 - 54 - 16 - 12 = 360 high.
    const int keyboardH = juce::jmin (a, r (46));
    keyboard.setBounds (lx, y, lw, keyboardH);
    int rest = a - keyboardH;
    y += keyboardH;

    const int gapAbove = juce::jmin (rest, r (14));
    rest -= gapAbove;
    y += gapAbove;

    const int stripH = juce::jmin (rest, r (54));
    rest -= stripH;
    const int captionH = juce::jmin (rest, r (16));
    rest -= captionH;
    const int gapBelow = juce::jmin (rest, r (12));
    rest -= gapBelow;

    canvas.setBounds (lx, y, lw, rest);
    segmentsCaptionArea = { lx, y + rest + gapBelow, lw, captionH };

    // The +SEG button is at most r (64) wide at the right end, with a gap of at most r (8); the
    // strip fills the rest.
    const int side = juce::jmin (lw, r (64));
    const int stripW = juce::jmax (0, lw - side - juce::jmin (side, r (8)));
    segmentBank.setBounds (lx, segmentsCaptionArea.getBottom(), stripW, stripH);
    saveSegmentButton.setBounds (lx + lw - side, segmentsCaptionArea.getBottom(), side, stripH);
}

// The first bounds replace the empty start, so the union never reaches back to the origin; a part
// whose components all have empty bounds yields an empty area.
juce::Rectangle<int> SequencerDrawer::helpTarget (HelpPart part) const
{
    juce::Rectangle<int> area;
    const auto add = [&area] (juce::Rectangle<int> r) { area = area.isEmpty() ? r : area.getUnion (r); };

    switch (part)
    {
        case HelpPart::noteSlots: add (keyboard.getBounds()); break;
        case HelpPart::curves: add (canvas.getBounds()); break;
        case HelpPart::patternLength:
            add (lengthArea);
            for (auto* b : { &halveButton, &shorterButton, &longerButton, &doubleButton, &loadButton, &presetButton })
                add (b->getBounds());
            break;
        case HelpPart::gridAndPlayback:
            add (gridBox.getBounds());
            for (auto* t : { &squareCutsToggle, &loopToggle, &infinityToggle })
                add (t->getBounds());
            break;
        case HelpPart::smoothing:
            for (auto* c : std::initializer_list<const juce::Component*> { &smoothKnob, &humanizeKnob, &backspinKnob,
                                                                           &smoothCaption, &humanizeCaption, &backspinCaption })
                add (c->getBounds());
            break;
        case HelpPart::segmentLibrary:
            add (segmentBank.getBounds());
            add (saveSegmentButton.getBounds());
            break;
    }

    return area;
}

//==============================================================================
void SequencerDrawer::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    const float s = (float) width / 960.0f;

    {
        // The grid is rendered at physical pixel size, so the cache is rebuilt whenever the
        // display scale or the component size changes, and drawn back at logical size.
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const int iw = juce::jmax (1, juce::roundToInt ((float) width * scale));
        const int ih = juce::jmax (1, juce::roundToInt ((float) height * scale));

        if (backgroundCache.isNull() || backgroundCache.getWidth() != iw || backgroundCache.getHeight() != ih
            || backgroundScale != scale)
        {
            backgroundCache = juce::Image (juce::Image::ARGB, iw, ih, true, juce::NativeImageType());
            juce::Graphics ig (backgroundCache);
            drawDotGrid (ig, backgroundCache.getBounds());
            backgroundScale = scale;
        }

        juce::Graphics::ScopedSaveState save (g);
        // The clip matches the hitTest shape, so the dot grid is not drawn over the band above
        // splitY left of the panel.
        juce::RectangleList<int> own;
        own.add (0, splitY, splitX, height - splitY);
        own.add (splitX, 18, width - splitX, height - 18);
        g.reduceClipRegion (own);
        g.drawImage (backgroundCache, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height));
    }

    // The save state has ended, so the panel and all text are drawn without that clip.
    drawPanel (g, panelArea, 20.0f);

    const auto left = juce::Justification::centredLeft;

    g.setColour (Palette::text);
    drawTextWithEllipsis (g, "SEQUENCER", sectionTitleArea, makeFont (13.0f, 2, 0.13f), left);
    // The title font follows the width but never drops below 12 * 0.9 = 10.8; at s = 1.5 it is 18.
    drawTextWithEllipsis (g, titleText, titleArea, makeFont (juce::jmax (12.0f * juce::jmax (s, 0.9f), 9.5f), 2, 0.06f), left);

    g.setColour (Palette::textMuted);
    drawTextWithEllipsis (g, statusText, statusArea, makeFont (juce::jmax (9.0f * juce::jmax (s, 0.9f), 9.5f), 0, 0.08f), left);

    // Separators are inset 20 * s from both panel edges and skipped when the panel is too narrow
    // to leave any length.
    const float sepLeft = panelArea.getX() + 20.0f * s, sepRight = panelArea.getRight() - 20.0f * s;
    if (sepRight > sepLeft)
    {
        g.setColour (Palette::hairline);
        for (auto y : separatorY)
            g.fillRect (juce::Rectangle<float> (sepLeft, (float) y, sepRight - sepLeft, 1.0f));
    }

    g.setColour (Palette::textMuted);
    const auto captionFont = makeFont (10.0f, 0, 0.18f);
    drawTextWithEllipsis (g, "PATTERN", patternCaptionArea, captionFont, left);
    drawTextWithEllipsis (g, "GRID", gridCaptionArea, captionFont, left);
    drawTextWithEllipsis (g, "FEEL", feelCaptionArea, captionFont, left);
    drawTextWithEllipsis (g, "EDIT", editCaptionArea, captionFont, left);

    {
        // Each hint row is a sixth of hintArea; the key text takes the first 46% of the width and
        // the action text the rest.
        const int h = hintArea.getHeight() / 6;
        const int keyW = juce::jmax (juce::roundToInt (0.46f * (float) hintArea.getWidth()), 0);
        const auto hintFont = makeFont (9.5f, 0, 0.06f);
        for (int i = 0; i < 6; ++i)
        {
            const juce::Rectangle<int> row (hintArea.getX(), hintArea.getY() + i * h, hintArea.getWidth(), h);
            g.setColour (Palette::text.withAlpha ((juce::uint8) 224));
            drawTextWithEllipsis (g, hintRows[i][0], row.withWidth (keyW), hintFont, left);
            g.setColour (Palette::textMuted.withAlpha ((juce::uint8) 184));
            drawTextWithEllipsis (g, hintRows[i][1], row.withTrimmedLeft (keyW), hintFont, left);
        }
    }

    g.setColour (Palette::text);
    // The working copy's length, centred in the gap the length buttons leave.
    drawTextWithEllipsis (g, lengthText (pattern.lengthBeats), lengthArea, makeFont (10.5f, 2, 0.08f), juce::Justification::centred);

    {
        auto area = segmentsCaptionArea;
        // The SEGMENTS caption takes the left quarter; the usage text is right-justified in the
        // remaining three quarters, and the literal's bytes are read as UTF-8.
        const auto caption = area.removeFromLeft (area.getWidth() / 4);
        g.setColour (Palette::textMuted);
        drawTextWithEllipsis (g, "SEGMENTS", caption, captionFont, left);
        g.setColour (Palette::textMuted.withAlpha ((juce::uint8) 153));
        drawTextWithEllipsis (g, juce::String (juce::CharPointer_UTF8 ("CLICK = USE  \xc2\xb7  DRAG ONTO GRID = PLACE / RESIZE  \xc2\xb7  ESC / CLICK GRID = DESELECT")),
                              area, makeFont (9.5f, 0, 0.1f), juce::Justification::centredRight);
    }
}

// Layout and painting: every control placed from the window's width (the design is drawn at
// 960 px wide and scales), and the painted parts behind them: the dot grid and wordmark (cached
// per size), the panel, and each page's titles and hints.
#include "editor/KorvaneAudioProcessorEditor.h"

#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"

namespace
{
// The layout takes pieces off an area from the top or the left; a piece never exceeds what is
// left, so a tiny window gives empty pieces rather than negative ones.
int takeHeight (int& remaining, int wanted)
{
    // Clamps the wanted height into the range from 0 to what is left, then takes it off; for
    // example 10 left and 46 wanted gives a 10 px piece and leaves 0, and a negative wanted height
    // gives an empty piece.
    const int piece = juce::jlimit (0, juce::jmax (remaining, 0), wanted);
    remaining -= piece;
    return piece;
}
}

void KorvaneAudioProcessorEditor::resized()
{
    // Dropping the cached background makes the next paint redraw the dot grid and wordmark,
    // because the wordmark's place depends on the width set below.
    backgroundCache = {};

    const int W = getWidth(), H = getHeight();
    // Every design size passes through s(), which scales by width over 960 and rounds; at 1440 px
    // wide k is 1.5, so s(32) gives 48.
    const float k = (float) W / 960.0f;
    auto s = [k] (float n) { return juce::roundToInt (n * k); };

    logoBounds = { (float) s (32), (float) s (20), (float) s (250), (float) s (24) };
    creditsButton.setBounds (logoBounds.toNearestInt());

    // The panel is 30 % of the width but never under 300 px; at 960 px that is 288, so 300 is used
    // and the panel starts at x 660.
    const int P = juce::jmax (juce::roundToInt (0.3f * (float) W), 300);
    const int Xp = W - P;
    panelBounds = { (float) Xp, 18.0f, (float) P, (float) (H - 18) };
    // m is the outer margin and Lw the width left for the column between the window's left edge
    // and the panel; at 960 px this is 660 - 64 = 596.
    const int m = s (32);
    const int Lw = Xp - 2 * m;

    // Header buttons, right to left from the column's right edge.
    {
        // E is the column's right edge, and each button sits one button width plus one gap further
        // left; at 960 px the help button starts at 590 and the next one at 544.
        const int b = s (38), y = s (18), g = s (8), E = Xp - m;
        helpButton.setBounds (E - b, y, b, b);
        headerRecButton.setBounds (E - 2 * b - g, y, b, b);
        seqButton.setBounds (E - 3 * b - 2 * g, y, b, b);
        settingsButton.setBounds (E - 4 * b - 3 * g, y, b, b);
        curveRecButton.setBounds (E - 5 * b - 4 * g, y, b, b);
    }

    // The drawer covers the whole window; how much of it shows is decided in updatePageAnimation.
    if (sequencerDrawer != nullptr)
        sequencerDrawer->setBounds (0, 0, W, H);
    // A value of -1 marks the drawer's transform as unknown, so the next updatePageAnimation
    // resets it to identity.
    drawerOffsetApplied = -1.0f;

    // Bottom row and waveform.
    const int T = H - s (48) - m;
    // The bottom row is s(48) tall, sitting one margin above the window's bottom: a c tall caption
    // strip on top and Ch for the controls under it.
    const int c = s (14);
    const int Ty = T + c;
    const int Ch = s (48) - s (14);
    // The waveform is s(96) tall with an s(16) gap above the bottom row.
    const int Yw = T - s (16) - s (96);
    waveform.setBounds (m, Yw, Lw, s (96));

    // The disc: a square whose central 94 % band sits centred between the header and the waveform.
    {
        // The disc's room runs from below the header down to two s(20) gaps and the s(18) caption
        // above the waveform.
        const int top = s (66);
        const int bottom = Yw - 2 * s (20) - s (18);
        const int room = bottom - top;
        // D is chosen so that 94 % of it fills the room; for example room 470 gives D 500 and V
        // 470. When the column width caps D, V ends up shorter than the room and By centres it.
        int D = juce::roundToInt ((float) room / 0.94f);
        D = juce::jmin (D, Lw - s (56));
        D = juce::jmax (D, 1);
        const int V = juce::roundToInt (0.94f * (float) D);
        const int By = top + (room - V) / 2;
        // The square is shifted up by half of what lies outside the band, so the band, not the
        // whole square, is what is centred; with D 500 and V 470 the square starts 15 px above By.
        platter.setBounds (m + (Lw - D) / 2, By - (D - V) / 2, D, D);

        const int Bb = By + V;
        // The caption is centred horizontally in the column and vertically in the gap between the
        // band's bottom and the waveform's top.
        platterCaption.setBounds (m + (Lw - s (96)) / 2, Bb + (Yw - Bb - s (18)) / 2, s (96), s (18));
    }

    {
        const int g = s (8);
        // Four equal columns; the last one also takes the remainder of the integer division, so Lw
        // 597 gives 149, 149, 149 and 150.
        const int cw = Lw / 4;
        const int lc = Lw - 3 * cw;
        juce::Label* captions[] = { &bpmCaption, &gridCaption, &snapCaption, &boundaryCaption };
        for (int i = 0; i < 4; ++i)
            captions[i]->setBounds (m + i * cw, T, juce::jmax ((i == 3 ? lc : cw) - g, 1), c);

        bpmValueLabel.setBounds (m, Ty, cw, Ch);
        // The grid combo takes 49 % of its column and the boundary combo 72 % of the last one,
        // never below 1 px.
        gridCombo.setBounds (m + cw, Ty, juce::jmax (juce::roundToInt (0.49f * (float) cw), 1), Ch);
        // The SNAP switch is drawn at a fixed size.
        snapToggle.setBounds (m + 2 * cw - 1, Ty + Ch / 2 - 15, 48, 30);
        boundaryCombo.setBounds (m + 3 * cw, Ty, juce::jmax (juce::roundToInt (0.72f * (float) lc), 1), Ch);
    }

    // PLATTER page.
    {
        // Xc and Cw are the page's content column inside the panel margins.
        const int Xc = Xp + m, Cw = P - 2 * m;
        platterPageBounds = { Xc, s (68), Cw, H - s (68) - m };

        // The MOTOR/REVERSE row is centred on the same line as the left column's bottom row, so
        // the two rows line up across the window.
        const int Tr = Ty + Ch / 2 - s (44) / 2;
        const int F = Tr - s (18) - s (68);
        // Fx adds up every fixed height in the stack: the crossfader block, the speed knob with
        // its caption, two small-knob rows, the s(18) between those rows and the s(98) cut block.
        const int Fx = (s (24) + s (6) + s (14)) + (s (96) + s (4) + s (15)) + 2 * (s (60) + s (4) + s (15)) + s (18) + s (98);
        // Height left over is shared as three equal gaps, held between s(10) and s(32); when space
        // is short, the stack keeps its minimum gaps and may run past F.
        const int G = juce::jlimit (s (10), s (32), (F - Fx) / 3);
        // Any height still unused after the gaps is split above and below, which centres the
        // stack; it never starts above s(68).
        const int Y0 = s (68) + juce::jmax ((F - 3 * G - Fx) / 2, 0);

        const int hw = Cw / 2, Xm = Xc + hw;
        // Xl and Xr centre a 60 px design knob in the left and right halves; the right half is Cw
        // - hw wide, which covers an odd Cw.
        const int Xl = Xc + Cw / 4 - s (60) / 2;
        const int Xr = Xm - s (60) / 2 + (Cw - hw) / 2;

        speedKnob.setBounds (Xm - s (96) / 2, Y0, s (96), s (96));
        speedCaption.setBounds (Xc, Y0 + s (96) + s (4), Cw, s (15));

        const int R1 = Y0 + s (96) + s (4) + s (15) + G;
        sampleGainKnob.setBounds (Xl, R1, s (60), s (60));
        inertiaKnob.setBounds (Xr, R1, s (60), s (60));
        sampleGainCaption.setBounds (Xc, R1 + s (60) + s (4), hw, s (15));
        inertiaCaption.setBounds (Xm, R1 + s (60) + s (4), Cw - hw, s (15));

        // The two small-knob rows are always s(18) apart, while the blocks between the groups use
        // the flexible gap G.
        const int R2 = R1 + s (60) + s (4) + s (15) + s (18);
        spinUpKnob.setBounds (Xl, R2, s (60), s (60));
        brakeKnob.setBounds (Xr, R2, s (60), s (60));
        spinUpCaption.setBounds (Xc, R2 + s (60) + s (4), hw, s (15));
        brakeCaption.setBounds (Xm, R2 + s (60) + s (4), Cw - hw, s (15));

        const int Cy = R2 + s (60) + s (4) + s (15) + G;
        crossfaderCaption.setBounds (Xc, Cy, Cw, s (14));
        crossfaderSlider.setBounds (Xc + s (22), Cy + s (15), Cw - s (44), s (24));

        // The cut row starts below the crossfader block (caption, slider and gaps, s(44) in all)
        // plus one gap.
        const int Ky = Cy + G + s (24) + s (6) + s (14);
        cutKeyButton.setBounds (Xc, Ky, s (44), s (44));
        // The caption and hint sit to the right of the s(44) key button with an s(12) gap.
        const int Xk = Xc + s (12) + s (44), Wk = Cw - s (12) - s (44);
        cutKeyCaption.setBounds (Xk, Ky, Wk, s (16));
        cutHintBounds = { Xk, Ky + s (18), Wk, s (28) };
        cutOpensToggle.setBounds (Xc, Ky + s (54), Cw, s (44));
        // Works out to about halfway between the cut block's bottom (Ky + s(98)) and the
        // MOTOR/REVERSE row.
        cutDividerY = Ky + (Tr - Ky - s (98)) / 2 + s (98);

        motorToggle.setBounds (Xc, Tr, hw, s (44));
        reverseToggle.setBounds (Xm, Tr, Cw - hw, s (44));
    }

    // PERFORMANCE page.
    const int Xs = Xp + s (18);
    // O is the page width inside s(18) side insets, at least 1, and O2 splits it into two halves
    // for the toggle rows.
    const int O = juce::jmax (P - s (36), 1);
    const int O2 = O / 2;
    {
        int y = s (74);
        int rest = H - s (74) - m;
        // The first s(46) below s(74) is skipped, and rest shrinks to match.
        y += takeHeight (rest, s (46));

        // The fixed heights are 7 spacers of s(10), 4 toggle/slider rows, 3 combo rows, the s(78)
        // fader row and 5 strips of s(14); what remains becomes three gaps between the four
        // groups, held between s(10) and s(22).
        const int Ps = juce::jlimit (s (10), s (22), (rest - 7 * s (10) - 4 * s (28) - 3 * s (34) - s (78) - 5 * s (14)) / 3);
        // Each call hands out the next full-width strip and moves y down; once rest runs out,
        // later strips have zero height rather than overlapping the bottom margin.
        auto take = [&] (int h) { const int top = y; const int piece = takeHeight (rest, h); y += piece; return juce::Rectangle<int> (Xs, top, O, piece); };

        groupTitleBounds[0] = take (s (14));
        take (s (10));
        {
            const auto row = take (s (78));
            // The left part is at most s(96) wide, with its caption on top and a 58 px design knob
            // centred in the rest.
            const int leftW = juce::jmin (O, s (96));
            auto leftPart = row.withWidth (leftW);
            faderLagCaption.setBounds (leftPart.removeFromTop (juce::jmin (s (14), leftPart.getHeight())));
            faderLagKnob.setBounds (leftPart.withSizeKeepingCentre (s (58), s (58)));

            // O - leftW is never negative, so the gap and the right part shrink to nothing on a
            // very narrow panel instead of going negative.
            const int gap = juce::jmin (s (18), O - leftW);
            auto rightPart = row.withTrimmedLeft (leftW + gap);
            curveCaption.setBounds (rightPart.removeFromTop (juce::jmin (s (14), rightPart.getHeight())));
            faderCurveCombo.setBounds (rightPart.withSizeKeepingCentre (rightPart.getWidth(), juce::jmin (s (34), rightPart.getHeight())));
        }
        take (Ps);
        groupTitleBounds[1] = take (s (14));
        take (s (10));
        {
            const auto row = take (s (28));
            triggerToggle.setBounds (row.withWidth (O2));
            triggerModeToggle.setBounds (row.withTrimmedLeft (O2));
        }
        take (s (10));
        {
            const auto row = take (s (28));
            bpmSyncToggle.setBounds (row.withWidth (O2));
            keyFaderToggle.setBounds (row.withTrimmedLeft (O2));
        }
        take (Ps);
        groupTitleBounds[2] = take (s (14));
        take (s (10));
        {
            auto row = take (s (34));
            // The combo gets up to O2 - s(12), clamped to the row, so after the s(12) gap the
            // invert toggle starts near the middle, like the half-width rows above.
            dragModeCombo.setBounds (row.removeFromLeft (juce::jlimit (0, row.getWidth(), juce::jmin (O, O2 - s (12)))));
            row.removeFromLeft (juce::jmin (row.getWidth(), s (12)));
            invertToggle.setBounds (row);
        }
        take (s (14));
        // Both slider captions share one width, up to s(118), so the two sliders line up.
        const int X = juce::jmin (O, s (118));
        {
            auto row = take (s (28));
            sensitivityCaption.setBounds (row.removeFromLeft (X));
            sensitivitySlider.setBounds (row);
        }
        take (s (10));
        {
            auto row = take (s (28));
            handSmoothingCaption.setBounds (row.removeFromLeft (X));
            handSmoothingSlider.setBounds (row);
        }
        take (Ps);
        groupTitleBounds[3] = take (s (14));
        take (s (10));
        {
            auto row = take (s (34));
            for (int i = 0; i < 2; ++i)
            {
                // Each of the two cells is half the width after one s(8) gap: a label of up to
                // s(62) and then the button.
                auto cell = row.removeFromLeft (juce::jlimit (0, row.getWidth(), (O - s (8)) / 2));
                extraCutKeyLabels[(size_t) i].setBounds (cell.removeFromLeft (juce::jmin (cell.getWidth(), s (62))));
                extraCutKeyButtons[(size_t) i].setBounds (cell);
                row.removeFromLeft (juce::jmin (row.getWidth(), s (8)));
            }
        }
        take (s (10));
        {
            auto row = take (s (34));
            // The learn button is up to s(150) wide, the gap up to s(14) but never more than the
            // width left, and the binding label takes the rest.
            const int Lb = juce::jmin (O, s (150));
            learnMidiCutButton.setBounds (row.removeFromLeft (Lb));
            row.removeFromLeft (juce::jmin (O - Lb, s (14)));
            learnedBindingLabel.setBounds (row);
        }
    }

    // RECORDER page.
    {
        // This page's stack starts s(36) lower than the PERFORMANCE page's, and its rest is
        // reduced by the same amount.
        int y = s (36) + s (74);
        int rest = H - s (36) - s (74) - m;
        auto take = [&] (int h) { const int top = y; const int piece = takeHeight (rest, h); y += piece; return juce::Rectangle<int> (Xs, top, O, piece); };

        recorderStatusLabel.setBounds (take (s (34)));
        take (s (4));
        recButton.setBounds (take (s (32)));
        take (s (4));
        {
            auto row = take (s (32));
            for (auto* button : { &stopButton, &playButton, &clearButton, &undoButton })
                button->setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), O / 5)));
            exportButton.setBounds (row);
        }
        take (s (6));
        {
            auto row = take (s (30));
            // t is a third of the row after two s(6) gaps; the bit-depth combo takes whatever is
            // left after the other two.
            const int t = (O - 2 * s (6)) / 3;
            recordLengthCombo.setBounds (row.removeFromLeft (juce::jlimit (0, row.getWidth(), juce::jmin (O, t))));
            row.removeFromLeft (juce::jmin (row.getWidth(), s (6)));
            recordStartCombo.setBounds (row.removeFromLeft (juce::jlimit (0, row.getWidth(), t)));
            row.removeFromLeft (juce::jmin (row.getWidth(), s (6)));
            bitDepthCombo.setBounds (row);
        }
        {
            const auto row = take (s (30));
            trimToggle.setBounds (row.withWidth (O2));
            normalizeToggle.setBounds (row.withTrimmedLeft (O2));
        }
        take (s (8));
        // The drag-out zone fills every row below the last strip, down to the bottom margin, and
        // gets zero height if none is left.
        if (dragOutZone != nullptr)
            dragOutZone->setBounds (Xs, y, O, juce::jmax (rest, 0));
    }

    if (helpOverlay != nullptr)
        helpOverlay->setBounds (0, 0, W, H);
    if (creditsOverlay != nullptr)
        creditsOverlay->setBounds (0, 0, W, H);

    // Slide distances scale with the width, so the page transforms and alphas are worked out again
    // for the new size.
    updateHelpTarget();
    updatePageAnimation();
}

//==============================================================================
void KorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // The cache is built in physical pixels, so its size and the check below follow the display
    // scale as well as the window size.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int pw = juce::jmax (juce::roundToInt ((float) W * scale), 1);
    const int ph = juce::jmax (juce::roundToInt ((float) H * scale), 1);

    // The dot grid is the costliest drawing of the window: drawn once per size and scale.
    if (backgroundCache.isNull() || backgroundCache.getWidth() != pw || backgroundCache.getHeight() != ph
        || backgroundScale != scale)
    {
        // A cleared ARGB image, at least 1×1; the scale transform below lets the drawing code keep
        // working in window coordinates.
        backgroundCache = juce::Image (juce::Image::ARGB, pw, ph, true, juce::NativeImageType());
        juce::Graphics bg (backgroundCache);
        bg.addTransform (juce::AffineTransform::scale (scale));
        drawDotGrid (bg, { 0, 0, W, H });
        drawWordmark (bg, logoBounds.toNearestInt());
        backgroundScale = scale;
    }

    // Stretched back over the window in logical units, so each physical pixel gets one cached
    // pixel.
    g.drawImage (backgroundCache, juce::Rectangle<float> (0.0f, 0.0f, (float) W, (float) H), juce::RectanglePlacement::stretchToFit);

    drawPanel (g, panelBounds, 20.0f);

    // Each page's painted parts are clipped to the panel. A page that is only partly faded draws
    // into a transparency layer so its text fades as a whole, and a page that is nearly invisible
    // is skipped.
    auto paintPage = [this, &g] (float alpha, void (KorvaneAudioProcessorEditor::*section) (juce::Graphics&)) {
        if (alpha <= 0.001f)
            return;

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (panelBounds.toNearestInt());
        const bool layer = alpha < 0.999f;
        if (layer)
            g.beginTransparencyLayer (alpha);
        (this->*section) (g);
        if (layer)
            g.endTransparencyLayer();
    };

    // All three are tried on every paint; while pages cross-fade, two of them may draw.
    paintPage (mainPageAlpha, &KorvaneAudioProcessorEditor::paintPlatterSection);
    paintPage (settingsPageAlpha, &KorvaneAudioProcessorEditor::paintPerformanceSection);
    paintPage (recorderPageAlpha, &KorvaneAudioProcessorEditor::paintRecorderSection);
}

void KorvaneAudioProcessorEditor::paintSectionTitle (juce::Graphics& g, const juce::String& text, float dx)
{
    g.setColour (Palette::text);
    // The title is inset 20 px from the panel's sides and shifted by the page's slide; these sizes
    // are fixed pixels, not scaled by width.
    const juce::Rectangle<int> area (juce::roundToInt (panelBounds.getX()) + juce::roundToInt (dx) + 20,
                                     juce::roundToInt (panelBounds.getY() + 24.0f),
                                     juce::jmax (juce::roundToInt (panelBounds.getWidth()) - 40, 0), 24);
    drawTextWithEllipsis (g, text, area, makeFont (13.0f, 2, 0.13f), juce::Justification::centredLeft);
}

void KorvaneAudioProcessorEditor::paintPlatterSection (juce::Graphics& g)
{
    const float dx = mainSlideX;
    // The rectangles need a whole-pixel shift, but the divider line is drawn at the exact float
    // slide.
    const int ox = juce::roundToInt (dx);
    paintSectionTitle (g, "PLATTER", dx);

    const auto font = makeFont (10.5f, 0, 0.02f);
    const auto hint = cutHintBounds.translated (ox, 0);
    // The hint box is split into two lines, the lower one taking any odd pixel; a 28 px box gives
    // two lines of 14.
    const int u = hint.getHeight() / 2;
    drawTextWithEllipsis (g, "HOLD KEY OR RIGHT-CLICK", hint.withHeight (u), font, juce::Justification::centredLeft);
    drawTextWithEllipsis (g, "THE DISC TO CUT", { hint.getX(), hint.getY() + u, hint.getWidth(), hint.getHeight() - u }, font,
                          juce::Justification::centredLeft);

    g.setColour (juce::Colour (0x1AFFFFFF));
    // The divider runs across the platter page's width at the height worked out in resized,
    // shifted with the page.
    g.drawLine ((float) platterPageBounds.getX() + dx, (float) cutDividerY, (float) platterPageBounds.getRight() + dx,
                (float) cutDividerY, 1.0f);
}

void KorvaneAudioProcessorEditor::paintPerformanceSection (juce::Graphics& g)
{
    const float dx = settingsSlideX;
    paintSectionTitle (g, "PERFORMANCE", dx);

    g.setColour (Palette::textMuted);
    // These titles follow the order of groupTitleBounds, which resized fills from top to bottom.
    static const char* const titles[] = { "FADER", "PLAYBACK", "MOUSE", "MIDI" };
    const auto font = makeFont (10.0f, 0, 0.18f);
    for (int i = 0; i < 4; ++i)
        drawTextWithEllipsis (g, titles[i], groupTitleBounds[(size_t) i].translated (juce::roundToInt (dx), 0), font,
                              juce::Justification::centredLeft);
}

void KorvaneAudioProcessorEditor::paintRecorderSection (juce::Graphics& g)
{
    paintSectionTitle (g, "RECORDER", recorderSlideX);
}

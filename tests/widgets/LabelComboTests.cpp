/*
 * Checks how KorvaneLookAndFeel draws labels, status chips, combo boxes, text editor underlines,
 * the corner resizer and the call-out box by rendering each into a blank image and testing its
 * pixels. Label tests compare the drawn image against a reference image made by drawAutoSizedText
 * with a chosen height and kerning, so a style counts as picked only when every pixel matches.
 * Most tests are tables of rows, each built from fresh widgets, so properties and states do not
 * carry over between rows. The fixture's lf() supplies the look-and-feel, and its clock fixes the
 * time that animated chips read.
 */
#include "WidgetTestSupport.h"

#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/StyleContract.h"

#include <cmath>

namespace
{
    // Calls only the look-and-feel's drawLabel, not the label's own paint, so the image holds
    // exactly what the look-and-feel draws, sized to the label.
    juce::Image drawLabelImage (KorvaneLookAndFeel& lf, juce::Label& label)
    {
        auto image = blankImage (label.getWidth(), label.getHeight());
        juce::Graphics g (image);
        lf.drawLabel (g, label);
        return image;
    }

    // What a label of the given style must look like: its text in its colour, auto-sized to the
    // maximum height with the kerning, regular weight, in its own justification.
    juce::Image expectedLabelImage (const juce::Label& label, float maxHeight, float kerning, int left = 0)
    {
        // The reference text area starts at left and keeps the label's right edge, so left 17
        // gives the text position after a status dot.
        auto image = blankImage (label.getWidth(), label.getHeight());
        juce::Graphics g (image);
        g.setColour (Palette::text);
        drawAutoSizedText (g, label.getText(), { left, 0, label.getWidth() - left, label.getHeight() },
                           label.getJustificationType(), maxHeight, kerning, false);
        return image;
    }

    // Returns the first Label child, the one the combo box makes for its text, or null if the box
    // has none; callers assert it is not null.
    juce::Label* labelOf (juce::ComboBox& box)
    {
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }
}

//==============================================================================
TEST_F (WidgetTest, labels_styleTableFirstMatchWins)
{
    struct Style { float maxHeight, kerning; };
    // The four height and kerning pairs all differ, so a drawn label can match at most one of
    // them.
    const Style caption { 11.0f, 0.08f }, compact { 14.0f, 0.02f }, inBox { 13.5f, 0.02f }, plain { 10.0f, 0.16f };
    const Style allStyles[] = { caption, compact, inBox, plain };

    struct Row
    {
        const char* name;
        bool mainCaption, compactValue;
        const char* parentBoxId;   // null: no combo box parent
        Style expected;
    };

    // Precedence the rows pin down: the caption flag beats everything, the compact flag beats the
    // box parent, the two main box IDs give compact, and any other ID, including one differing
    // only in case, gives the in-box style.
    const Row rows[] =
    {
        { "plain",                               false, false, nullptr,              plain },
        { "caption",                             true,  false, nullptr,              caption },
        { "compact value",                       false, true,  nullptr,              compact },
        { "caption beats compact",               true,  true,  nullptr,              caption },
        { "in the grid box",                     false, false, "mainGridValue",      compact },
        { "in the boundary box",                 false, false, "mainBoundaryValue",  compact },
        { "in another box",                      false, false, "someBox",            inBox },
        { "in a box with a near-miss id",        false, false, "MainGridValue",      inBox },
        { "caption in the grid box",             true,  false, "mainGridValue",      caption },
        { "compact in another box",              false, true,  "someBox",            compact },
    };

    for (const auto& row : rows)
    {
        juce::ComboBox box;
        juce::Label loose;
        juce::Label* label = &loose;

        // With a parent ID, the label under test is the combo box's own child, so its style can
        // depend on the parent's component ID; otherwise a standalone label is used.
        if (row.parentBoxId != nullptr)
        {
            box.setComponentID (row.parentBoxId);
            box.setBounds (0, 0, 200, 40);
            label = labelOf (box);
            ASSERT_NE (label, nullptr);
        }

        label->setText ("BPM 128.0 Wg", juce::dontSendNotification);
        label->setBounds (0, 0, 200, 40);   // tall enough that the maximum height decides the size
        label->setJustificationType (juce::Justification::centredLeft);
        label->setColour (juce::Label::textColourId, Palette::text);
        // Both flags are set on every row, false included, so a row tests the value of the
        // property and not only whether it exists.
        label->getProperties().set (StyleProperties::mainCaption, row.mainCaption);
        label->getProperties().set (StyleProperties::compactValue, row.compactValue);

        const auto drawn = drawLabelImage (lf(), *label);

        // Drawing is compared with all four styles: the row passes only if it equals its expected
        // style and differs from the other three, which also catches two styles drawing the same
        // pixels.
        for (const auto& style : allStyles)
        {
            const bool isExpected = style.maxHeight == row.expected.maxHeight && style.kerning == row.expected.kerning;
            EXPECT_EQ (sameImages (drawn, expectedLabelImage (*label, style.maxHeight, style.kerning)), isExpected)
                << row.name << ": style " << style.maxHeight << "/" << style.kerning
                << (isExpected ? " should match" : " should not match");
        }
    }
}

TEST_F (WidgetTest, labels_statusDotShiftsTheTextAndDisabledFades)
{
    juce::Label label ({}, "RECORDER");
    label.setColour (juce::Label::textColourId, Palette::text);
    label.setBounds (0, 0, 160, 24);
    // With the status property set, drawLabel adds an accent dot at the left and moves the text
    // right.
    label.getProperties().set (StyleProperties::status, true);

    const auto image = drawLabelImage (lf(), label);
    // Dot: a 5 px accent circle at (4.5, 12 - 2.5).
    const auto dot = pixel (image, 7, 12);
    EXPECT_GT (dot.getBlue(), 180) << hex (dot);
    EXPECT_NEAR (dot.getAlpha(), 235, 3) << "accent at 0.92";

    // The text then starts at 17 px.
    auto expected = expectedLabelImage (label, 10.0f, 0.16f, 17);
    {
        juce::Graphics g (expected);
        // The reference repeats the dot exactly, so the whole image must match pixel for pixel.
        g.setColour (Palette::accent.withAlpha (0.92f));
        g.fillEllipse (4.5f, 12.0f - 2.5f, 5.0f, 5.0f);
    }
    EXPECT_TRUE (sameImages (image, expected));

    label.setEnabled (false);
    // The region 17 to 160 covers only the text; 0.25 of 255 is about 64.
    EXPECT_NEAR (maxAlpha (drawLabelImage (lf(), label), { 17, 0, 143, 24 }), 64, 2) << "disabled text at 0.25";

    // Ten pixels wide: the dot, and no room for text.
    label.setEnabled (true);
    label.setBounds (0, 0, 10, 24);
    // The dot starts at x 4.5, so columns 0 to 3 stay empty only if no text is drawn from the left
    // edge when the label is too narrow.
    EXPECT_EQ (maxAlpha (drawLabelImage (lf(), label), { 0, 0, 4, 24 }), 0);
}

TEST_F (WidgetTest, labels_nothingDrawnWhileEditing)
{
    juce::Component parent;
    juce::Label label ({}, "120.0");
    parent.setBounds (0, 0, 200, 40);
    parent.addAndMakeVisible (label);
    label.setBounds (0, 0, 100, 24);
    label.setEditable (true);
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());

    EXPECT_TRUE (isBlank (drawLabelImage (lf(), label)));
    // Closes the editor and discards its text before the label and parent go out of scope.
    label.hideEditor (true);
}

//==============================================================================
namespace
{
    // The fade property is set only when given, so std::nullopt tests a chip with no fade property
    // at all.
    juce::Image drawChip (KorvaneLookAndFeel& lf, int stateIdx, std::optional<double> fade)
    {
        juce::Label label ({}, "SPIN-UP");
        label.setBounds (0, 0, 120, 20);
        label.getProperties().set (StyleProperties::statusChip, true);
        label.getProperties().set (StyleProperties::stateIdx, stateIdx);
        if (fade)
            label.getProperties().set (StyleProperties::fade, *fade);
        return drawLabelImage (lf, label);
    }

    int accentGlowPixels (const juce::Image& image)
    {
        // Glow rows are accent blue: blue well above red.
        return countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 4 && c.getBlue() > c.getRed() + 40; });
    }
}

TEST_F (WidgetTest, statusChip_strengthGlowAndFadeTable)
{
    // strength is the expected text alpha factor for the state, f the fade after clamping to the
    // range 0 to 1, and glow whether the two glow copies appear.
    struct Row { const char* name; int state; std::optional<double> fade; double nowMs; float strength; float f; bool glow; };
    // At 1.6 Hz one cycle lasts 625 ms, so 156.25 ms is a quarter cycle and 468.75 ms is three
    // quarters.
    const Row rows[] =
    {
        { "driven",                0, std::nullopt, 0.0,    0.92f, 1.0f, true },    // fade missing reads as 1
        { "driven half faded",     0, 0.5,          0.0,    0.92f, 0.5f, true },
        { "spin-up at the top",    1, 1.0,          156.25, 1.0f,  1.0f, true },    // 0.6 + 0.4 at 1.6 Hz
        { "spin-up at the bottom", 1, 1.0,          468.75, 0.6f,  1.0f, true },
        { "brake",                 2, 1.0,          0.0,    0.58f, 1.0f, false },   // dimmed, no glow
        { "unknown state steady",  7, 1.0,          0.0,    0.92f, 1.0f, true },
        { "faded out",             0, 0.0,          0.0,    0.92f, 0.0f, false },
        { "fade above 1 clamped",  2, 3.0,          0.0,    0.58f, 1.0f, false },
    };

    for (const auto& row : rows)
    {
        // The fixture clock is set before drawing, so the spin-up pulse is read at a fixed time.
        clock.nowMs = row.nowMs;
        const auto image = drawChip (lf(), row.state, row.fade);

        // The brightest pixel lies inside a vertical stroke, covered by the text and, when there
        // is a glow, by both glow copies (1 px up and down) under it.
        const float text = row.strength * row.f;
        const float glow = row.glow ? 0.16f * row.f : 0.0f;
        // The three layers combine as over-compositing: for the driven row, 1 - 0.08 × 0.84 × 0.84
        // ≈ 0.944, about 241; for brake with no glow, 0.58 × 255 ≈ 148.
        const float expected = 255.0f * (1.0f - (1.0f - text) * (1.0f - glow) * (1.0f - glow));

        EXPECT_NEAR (maxAlpha (image, image.getBounds()), expected, 3.0f) << row.name;
        // A glow must show only when the row has one and the fade is above zero.
        EXPECT_EQ (accentGlowPixels (image) > 0, row.glow && row.f > 0.0f) << row.name;
    }

    EXPECT_TRUE (isBlank (drawChip (lf(), 0, 0.0))) << "a chip faded to 0 draws nothing visible";
}

//==============================================================================
TEST_F (WidgetTest, combo_textPositionBorderAndJustification)
{
    struct Row { int boxWidth; int labelWidth; };
    // Expected label width is the box width minus 24, never below 1: 100 gives 76, and 25, 24 and
    // 10 all give 1.
    const Row rows[] = { { 100, 76 }, { 25, 1 }, { 24, 1 }, { 10, 1 } };

    for (const auto& row : rows)
    {
        juce::ComboBox box;
        box.setLookAndFeel (&lf());
        box.setBounds (0, 0, row.boxWidth, 28);
        auto* label = labelOf (box);
        ASSERT_NE (label, nullptr);

        // A border and justification are set first, so the test can see positionComboBoxText reset
        // them to no border and centredLeft.
        label->setBorderSize (juce::BorderSize<int> (3));
        label->setJustificationType (juce::Justification::centred);
        lf().positionComboBoxText (box, *label);

        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 0, row.labelWidth, 28)) << "box " << row.boxWidth;
        EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (0));
        EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centredLeft));
        box.setLookAndFeel (nullptr);
    }
}

TEST_F (WidgetTest, combo_pressedPlateAndArrow)
{
    juce::ComboBox box;
    box.setBounds (0, 0, 100, 28);

    // drawComboBox is called directly with all button coordinates at 0, so only the pressed flag
    // differs between the two images.
    auto draw = [&] (bool down)
    {
        auto image = blankImage (100, 28);
        juce::Graphics g (image);
        lf().drawComboBox (g, 100, 28, down, 0, 0, 0, 0, box);
        return image;
    };

    const auto idle = draw (false), pressed = draw (true);
    EXPECT_EQ (pixel (idle, 40, 14).getAlpha(), 0) << "no plate when idle and not hovered";
    // 0.07 × 255 ≈ 17.9, which rounds to 18.
    EXPECT_NEAR (pixel (pressed, 40, 14).getAlpha(), 18, 1) << "pressed plate white at 0.07";
    // Row 1 lies in the 2 px inset, outside the plate.
    EXPECT_EQ (pixel (pressed, 40, 1).getAlpha(), 0) << "the plate leaves 2 px top and bottom";

    // Chevron about (90, 14 .. 16), muted.
    const int arrow = maxAlpha (idle, { 85, 11, 10, 7 });
    EXPECT_GT (arrow, 120);
    // Everything left of x 84 must be empty, so an idle box draws no plate and no border.
    EXPECT_EQ (maxAlpha (idle, { 0, 0, 84, 28 }), 0) << "nothing but the arrow when idle";
}

//==============================================================================
TEST_F (WidgetTest, textEditor_underlineThresholds)
{
    // focus nullopt leaves the property off the editor; lit means the accent-to-light gradient is
    // expected; alpha is the expected middle alpha, with 191 ≈ 0.75 × 255.
    struct Row { const char* name; std::optional<double> focus; bool lit; int alpha; };
    const Row rows[] =
    {
        { "no property",   std::nullopt, false, 191 },
        { "0",             0.0,          false, 191 },
        { "0.0005",        0.0005,       false, 191 },
        { "0.001",         0.001,        false, 191 },   // not above the threshold
        { "0.5",           0.5,          true,  108 },   // 0.85 x 0.5
        { "1",             1.0,          true,  217 },   // 0.85
        { "2 clamps to 1", 2.0,          true,  217 },
    };

    for (const auto& row : rows)
    {
        juce::TextEditor editor;
        editor.setBounds (0, 0, 100, 24);
        if (row.focus)
            editor.getProperties().set (StyleProperties::focusProgress, *row.focus);

        auto image = blankImage (100, 24);
        juce::Graphics g (image);
        lf().fillTextEditorBackground (g, 100, 24, editor);
        lf().drawTextEditorOutline (g, 100, 24, editor);

        // Rows 0 to 22 must stay empty after both background and outline are drawn.
        EXPECT_EQ (maxAlpha (image, { 0, 0, 100, 23 }), 0) << row.name << ": only the bottom row is drawn";

        const auto left = pixel (image, 1, 23), middle = pixel (image, 50, 23), right = pixel (image, 98, 23);
        EXPECT_NEAR (middle.getAlpha(), row.alpha, 2) << row.name << ": " << hex (middle);

        // When lit, the underline runs from accent blue at the left to light at the right; when
        // unlit, it is one white line at alpha 191.
        if (row.lit)
        {
            EXPECT_GT (left.getBlue(), left.getRed() + 100) << row.name << ": accent at the left, " << hex (left);
            EXPECT_GT (right.getRed(), 240) << row.name << ": light at the right, " << hex (right);
        }
        else
        {
            EXPECT_GE (left.getRed(), 250) << row.name << ": white line, " << hex (left);
            EXPECT_EQ (left.getAlpha(), 191) << row.name;
        }
    }
}

TEST_F (WidgetTest, cornerResizer_threeDotsOnTheDiagonal)
{
    auto image = blankImage (40, 40);
    juce::Graphics g (image);
    // Draws the resizer into a 40 px square so the dots' spots measured from the bottom-right
    // corner are fixed.
    lf().drawCornerResizer (g, 40, 40, true, true);

    for (int d : { 5, 10, 15 })
    {
        // A 2 px dot centred on the pixel corner (40 - d, 40 - d) covers the four pixels around it.
        for (auto p : { juce::Point<int> (40 - d - 1, 40 - d - 1), juce::Point<int> (40 - d, 40 - d) })
        {
            const auto c = pixel (image, p.x, p.y);
            EXPECT_GT (c.getAlpha(), 30) << "d " << d << " at " << p.toString();
            // The dots use the text colour at 0.25, and 0.25 × 255 ≈ 64 is the upper limit.
            EXPECT_LE (c.getAlpha(), 64) << "text at 0.25, d " << d;
        }
    }

    const int total = countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; });
    // Allows at most 16 touched pixels per dot, so any further drawing fails the check.
    EXPECT_LE (total, 3 * 16) << "only the three dots";
    // (32, 35) lies off the diagonal, between where dots sit.
    EXPECT_EQ (pixel (image, 32, 35).getAlpha(), 0);
}

TEST_F (WidgetTest, callOutBox_isOpaqueBlackWithoutShadowOrBorder)
{
    juce::Component parent, content;
    parent.setBounds (0, 0, 300, 300);
    content.setSize (50, 30);
    // The box needs content and a parent only to exist; the background is then drawn directly with
    // a known path.
    juce::CallOutBox box (content, { 100, 100, 10, 10 }, &parent);

    juce::Path shape;
    shape.addRoundedRectangle (10.0f, 10.0f, 60.0f, 40.0f, 6.0f);
    juce::Image cache;

    auto image = blankImage (80, 60);
    juce::Graphics g (image);
    lf().drawCallOutBoxBackground (box, g, shape, cache);

    // The centre of the rounded rectangle is opaque black.
    EXPECT_EQ (pixel (image, 40, 30), juce::Colours::black);
    EXPECT_EQ (pixel (image, 40, 5).getAlpha(), 0) << "no shadow outside the shape";
    // x 10 is the shape's left edge, which must still be plain black with no lighter outline.
    EXPECT_EQ (pixel (image, 10, 30), juce::Colours::black) << "no light border on the edge";
}

/*
 * Renders the look and feel's widgets, in many states, onto one large image and writes it as a PNG
 * to the build directory. Gallery owns the image and its Graphics: caption writes section and
 * column labels, and at draws each cell at an offset. The single test fills the canvas section by
 * section, creating a throwaway component per cell, setting its ID, state and style properties,
 * and calling the look-and-feel drawing methods directly. Menus get a glass component effect, with
 * and without a blurred backdrop. The only checks are that the file opens, writes, and ends up
 * larger than 100000 bytes.
 */
#include "WidgetTestSupport.h"

#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/GlassEffect.h"
#include "look/Palette.h"
#include "look/Sliders.h"
#include "look/StyleContract.h"
#include "look/ToggleSpring.h"

// Renders every widget style into one review image in the build folder. Nothing is compared
// here beyond a few sanity checks; the picture is for a person to look at.
namespace
{
    // g is built from image in the constructor's initialiser list, so image must stay declared
    // before g: members are initialised in declaration order.
    struct Gallery
    {
        KorvaneLookAndFeel& lf;
        juce::Image image;
        juce::Graphics g;

        // The image is cleared to transparent before the dot grid is drawn over the whole canvas.
        Gallery (KorvaneLookAndFeel& l, int w, int h) : lf (l), image (juce::Image::ARGB, w, h, true), g (image)
        {
            drawDotGrid (g, { 0, 0, w, h });
        }

        // Each caption is a 14 px high line in the muted palette colour, ellipsised if the text
        // overruns w.
        void caption (const juce::String& text, int x, int y, int w = 300)
        {
            g.setColour (Palette::textMuted);
            drawTextWithEllipsis (g, text, { x, y, w, 14 }, makeFont (9.5f, 2, 0.1f), juce::Justification::centredLeft);
        }

        template <typename Draw>
        void at (int x, int y, Draw&& draw)
        {
            // Restoring the state after each cell keeps setOrigin absolute for the next cell
            // instead of adding up.
            const juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (x, y);
            draw (g);
        }
    };

    struct State
    {
        const char* name;
        bool enabled, highlighted, down, on;
    };

    // Five column states. The toggle section below reuses indices 0, 2, 3 and 4, leaving out
    // hover.
    const State states[] = { { "NORMAL", true, false, false, false }, { "HOVER", true, true, false, false },
                             { "DOWN", true, false, true, false },    { "DISABLED", false, false, false, false },
                             { "ON", true, false, false, true } };

    struct ButtonKind
    {
        juce::String id, text;
        int width;
        // Optional per-kind extra setup. An empty function is skipped.
        std::function<void (juce::Button&)> setUp;
    };
}

TEST_F (WidgetTest, gallery_writesTheWidgetReviewImageToTheBuildFolder)
{
    constexpr int W = 1500, H = 1480;
    Gallery gallery (lf(), W, H);
    auto& g = gallery.g;
    // The clock is set directly, so time-driven styles render the same way on every run.
    clock.nowMs = 1156.25;   // a moment when the pulses are near their peak

    //==============================================================================
    // Buttons: every component ID and the special texts, in every state.
    const ButtonKind kinds[] =
    {
        { ComponentIds::creditsLogo,    "LOGO",         110, {} },
        { ComponentIds::headerSettings, "",              64, {} },
        { ComponentIds::headerSeq,      "",              64, {} },
        { ComponentIds::headerRec,      "",              64, [] (juce::Button& b) { b.getProperties().set (StyleProperties::recordingFlow, 1.0);
                                                                                      // The record button also gets recording flow and
                                                                                      // phase properties, so its animated look shows.
                                                                                      b.getProperties().set (StyleProperties::recordingPhase, 2.0); } },
        { ComponentIds::headerCurveRec, "",              64, [] (juce::Button& b) { b.getProperties().set (StyleProperties::curveState, 2);
                                                                                      // The curve-record button gets a curve state and
                                                                                      // progress to draw.
                                                                                      b.getProperties().set (StyleProperties::curveProgress, 0.65); } },
        { ComponentIds::helpIcon,       "?",             64, {} },
        { ComponentIds::helpNav,        "NEXT",         110, {} },
        { ComponentIds::helpClose,      "X",             40, {} },
        { ComponentIds::flatButton,     "X KEY",        110, {} },
        { ComponentIds::flatButton,     "OFF",          110, {} },
        { ComponentIds::flatButton,     "SEND MIDI...", 110, {} },
        { ComponentIds::cutKeycap,      "X",             60, {} },
        { ComponentIds::cutKeycap,      "PRESS",         60, {} },
        { "",                           "PLAY",         110, {} },
        { "",                           "REC",          110, {} },
        { "",                           "ARMED",        110, {} },
        { "",                           "HOLD",         110, {} },
    };

    gallery.caption ("BUTTONS BY COMPONENT ID AND TEXT", 20, 8, 400);
    // Column headers sit at x = 190 + 130·s, the same x as the cells below them.
    for (int s = 0; s < 5; ++s)
        gallery.caption (states[s].name, 190 + 130 * s, 24, 120);

    int y = 42;
    for (const auto& kind : kinds)
    {
        // IDs that are empty are labelled "(no id)". The 165 px width keeps the label clear of the
        // first column at x = 190.
        gallery.caption ((kind.id.isEmpty() ? juce::String ("(no id)") : kind.id) + " \"" + kind.text + "\"", 20, y + 11, 165);

        for (int s = 0; s < 5; ++s)
        {
            // A fresh button per cell, so one state's toggle or properties never leak into the
            // next.
            juce::TextButton button (kind.text);
            button.setComponentID (kind.id);
            button.setBounds (0, 0, kind.width, 36);
            button.setEnabled (states[s].enabled);
            button.setToggleState (states[s].on, juce::dontSendNotification);
            if (states[s].on)
                button.getProperties().set (StyleProperties::brandProgress, 1.0);
            if (kind.setUp)
                kind.setUp (button);

            gallery.at (190 + 130 * s, y, [&] (juce::Graphics& cell)
            {
                // Background first, then text, as a button's own paint would do.
                lf().drawButtonBackground (cell, button, {}, states[s].highlighted, states[s].down);
                lf().drawButtonText (cell, button, states[s].highlighted, states[s].down);
            });
        }

        // Rows are 42 px apart for 36 px buttons. The 17 kinds end at y = 756, above the labels
        // section at 800.
        y += 42;
    }

    //==============================================================================
    // Header pills: brand progress 0, 0.5, 1 with and without recording flow.
    int x = 880;
    // The right-hand column at x = 880 starts back at the top, beside the button grid.
    y = 8;
    gallery.caption ("HEADER PILLS: PROGRESS 0 / 0.5 / 1, FLOW 0 AND 1", x, y, 420);
    for (int row = 0; row < 2; ++row)
        for (int p = 0; p < 3; ++p)
        {
            juce::TextButton pill;
            pill.setComponentID (ComponentIds::headerRec);
            pill.setBounds (0, 0, 120, 40);
            // p = 0, 1, 2 gives progress 0, 0.5 and 1. The row index doubles as recording flow 0
            // or 1.
            pill.getProperties().set (StyleProperties::brandProgress, 0.5 * p);
            pill.getProperties().set (StyleProperties::recordingFlow, (double) row);
            pill.getProperties().set (StyleProperties::recordingPhase, 1.7);
            gallery.at (x + 135 * p, 28 + 50 * row, [&] (juce::Graphics& cell)
            {
                lf().drawButtonBackground (cell, pill, {}, false, false);
                lf().drawButtonText (cell, pill, false, false);
            });
        }

    //==============================================================================
    // Toggles in every state, then mid-spring.
    y = 140;
    gallery.caption ("TOGGLES: NORMAL / DOWN / DISABLED / ON", x, y, 420);
    const std::pair<juce::String, juce::String> toggleKinds[] = { { ComponentIds::mainToggle, "MOTOR" }, { ComponentIds::mainSnapToggle, "SNAP" },
                                                                   { "", "LOOP" }, { "", "" } };
    // Normal, down, disabled and on. Hover is left out here.
    const State toggleStates[] = { states[0], states[2], states[3], states[4] };
    int row = 0;
    for (const auto& [id, text] : toggleKinds)
    {
        for (int s = 0; s < 4; ++s)
        {
            juce::ToggleButton toggle (text);
            toggle.setComponentID (id);
            toggle.setBounds (0, 0, 140, 30);
            toggle.setEnabled (toggleStates[s].enabled);
            toggle.setToggleState (toggleStates[s].on, juce::dontSendNotification);
            gallery.at (x + 150 * s, y + 20 + 36 * row, [&] (juce::Graphics& cell)
            {
                lf().drawToggleButton (cell, toggle, false, toggleStates[s].down);
            });
        }
        ++row;
    }

    // The four toggle rows end the section at y = 140 + 20 + 144 + 10 = 314.
    y += 20 + 36 * 4 + 10;
    gallery.caption ("TOGGLES MID-SPRING: POSITION 0.1 / 0.35 / 0.6 / 0.9 / 1.08, MOVING AND PRESSED", x, y, 600);
    // 1.08 lies past the target of 1, showing the overshoot.
    const float positions[] = { 0.1f, 0.35f, 0.6f, 0.9f, 1.08f };
    for (int i = 0; i < 5; ++i)
    {
        SwitchAnimation a;
        a.position = positions[i];
        // The overshooting one moves back toward the target, and the rest move toward it.
        a.velocity = i == 4 ? -1.5f : 6.0f;
        a.target = 1.0f;
        // Only the middle switch is drawn pressed.
        a.highlight = i == 2 ? 1.0f : 0.0f;
        gallery.at (x + 120 * i, y + 20, [&] (juce::Graphics& cell)
        {
            // The large 44×26 switch with inset 4, then a small 32×18 one with inset 3 beside it,
            // each with its own thumb and track colours.
            drawAnimatedSwitch (cell, a, { 1.0f, 2.0f, 44.0f, 26.0f }, 4.0f, 0.1f, true, juce::Colour (0xFFF4F4F2), juce::Colour (0xFF080909));
            drawAnimatedSwitch (cell, a, { 55.0f, 6.0f, 32.0f, 18.0f }, 3.0f, 0.16f, false, juce::Colour (0xFFB5B5B3), juce::Colour (0xFF080909));
        });
    }

    //==============================================================================
    // Sliders and knobs at 0, 0.5, 1, idle and hovered.
    y += 70;
    gallery.caption ("SLIDERS AND KNOBS AT 0 / 0.5 / 1, IDLE AND HOVERED", x, y, 420);
    for (int v = 0; v < 3; ++v)
    {
        const float value = 0.5f * (float) v;
        // Maps value 0..1 onto x 8..192, the 184 px track starting at 8.
        const float pos = 8.0f + value * 184.0f;
        gallery.at (x, y + 20 + 34 * v, [&] (juce::Graphics& cell) { drawCrossfader (cell, 8, 0, 184, 30, pos); });
        // The value text has two decimals. Only the middle row is drawn hovered.
        gallery.at (x + 200, y + 20 + 34 * v, [&] (juce::Graphics& cell) { drawGenericLinearSlider (cell, 8, 0, 184, 30, pos, juce::String (value, 2), v == 1); });
        // v % 2 and v / 2 place the three knob pairs on a 2×2 grid: (0, 0), (200, 0), (0, 90).
        gallery.at (x + 200 * (v % 2), y + 130 + 90 * (v / 2), [&] (juce::Graphics& cell)
        {
            drawMainKnob (cell, 0, 0, 80, 80, value, juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, "12.5", false);
            // Same angle range as its neighbour, with a percentage text and the final flag set,
            // for comparison.
            drawMainKnob (cell, 90, 0, 80, 80, value, juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, juce::String (value * 100.0f, 0) + " %", true);
        });
    }

    //==============================================================================
    // Labels, chip, combo boxes, text editors, resizer, call-out.
    y = 800;
    x = 20;
    gallery.caption ("LABELS: PLAIN / CAPTION / COMPACT / STATUS / DISABLED; CHIP DRIVEN / SPIN-UP / BRAKE / FADE 0.4", x, y, 800);
    struct LabelKind { const char* text; juce::Identifier flag; bool enabled; };
    // Each style flag is set as a true property. The plain and disabled labels carry an invalid
    // Identifier and get none.
    const LabelKind labels[] = { { "PLAIN LABEL", {}, true }, { "PITCH RANGE", StyleProperties::mainCaption, true },
                                 { "128.0", StyleProperties::compactValue, true }, { "RECORDING", StyleProperties::status, true },
                                 { "DISABLED", {}, false } };
    for (int i = 0; i < 5; ++i)
    {
        juce::Label label ({}, labels[i].text);
        label.setBounds (0, 0, 140, 24);
        label.setEnabled (labels[i].enabled);
        if (labels[i].flag.isValid())
            label.getProperties().set (labels[i].flag, true);
        gallery.at (x + 150 * i, y + 20, [&] (juce::Graphics& cell) { lf().drawLabel (cell, label); });
    }
    // Pairs of state index and fade: three states at full fade, then the first state at 0.4.
    const std::pair<int, double> chips[] = { { 0, 1.0 }, { 1, 1.0 }, { 2, 1.0 }, { 0, 0.4 } };
    for (int i = 0; i < 4; ++i)
    {
        juce::Label chip ({}, i == 1 ? "SPIN-UP" : i == 2 ? "BRAKE" : "DRIVEN");
        chip.setBounds (0, 0, 120, 22);
        chip.getProperties().set (StyleProperties::statusChip, true);
        chip.getProperties().set (StyleProperties::stateIdx, chips[i].first);
        chip.getProperties().set (StyleProperties::fade, chips[i].second);
        gallery.at (x + 770 + 130 * i, y + 20, [&] (juce::Graphics& cell) { lf().drawLabel (cell, chip); });
    }

    // Combo boxes, editors, resizer and call-out go on one row at y = 860.
    y += 60;
    gallery.caption ("COMBO BOXES: GRID / BOUNDARY / OTHER / PRESSED; TEXT FIELDS: FOCUS 0 / 0.5 / 1; RESIZER; CALL-OUT", x, y, 900);
    const std::pair<juce::String, juce::String> combos[] = { { ComponentIds::mainGridValue, "1/16" }, { ComponentIds::mainBoundaryValue, "WRAP" },
                                                             { "other", "Linear" }, { "other", "Pressed" } };
    for (int i = 0; i < 4; ++i)
    {
        juce::ComboBox box;
        // The look and feel is set so the snapshot paints with it. It is removed again before the
        // box is destroyed.
        box.setLookAndFeel (&lf());
        box.setComponentID (combos[i].first);
        box.addItem (combos[i].second, 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setBounds (0, 0, 130, 30);
        auto snapshot = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
        // The last box is redrawn over its snapshot with the button-down flag, to show the pressed
        // look.
        if (i == 3)
        {
            juce::Graphics sg (snapshot);
            // Width and height match the box's 130×30 bounds.
            lf().drawComboBox (sg, 130, 30, true, 0, 0, 0, 0, box);
        }
        g.drawImageAt (snapshot, x + 140 * i, y + 20);
        box.setLookAndFeel (nullptr);
    }
    for (int i = 0; i < 3; ++i)
    {
        juce::TextEditor editor;
        editor.setLookAndFeel (&lf());
        editor.setBounds (0, 0, 120, 26);
        editor.setText ("120.00", false);
        // Focus progress 0, 0.5 and 1 across the three editors.
        editor.getProperties().set (StyleProperties::focusProgress, 0.5 * i);
        g.drawImageAt (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), x + 580 + 130 * i, y + 22);
        editor.setLookAndFeel (nullptr);
    }
    gallery.at (x + 980, y + 10, [&] (juce::Graphics& cell)
    {
        // A panel fill behind the resizer so its marks stand out from the dot grid.
        cell.setColour (Palette::panel);
        cell.fillRect (0, 0, 40, 40);
        lf().drawCornerResizer (cell, 40, 40, false, false);
    });
    {
        juce::Component parent, content;
        parent.setBounds (0, 0, 400, 400);
        content.setSize (80, 30);
        // The call-out box only supplies the component argument. The bubble shape drawn is built
        // separately below.
        juce::CallOutBox box (content, { 150, 150, 10, 10 }, &parent);
        juce::Path shape;
        // A 120×40 body at (4, 12) inside 130×56 bounds, with the arrow tip at (60, 0).
        shape.addBubble ({ 4.0f, 12.0f, 120.0f, 40.0f }, { 0.0f, 0.0f, 130.0f, 56.0f }, { 60.0f, 0.0f }, 6.0f, 10.0f);
        juce::Image cache;
        gallery.at (x + 1040, y + 4, [&] (juce::Graphics& cell) { lf().drawCallOutBoxBackground (box, cell, shape, cache); });
    }

    //==============================================================================
    // Menus: every row kind on glass, over a busy backdrop and over nothing.
    y += 80;
    gallery.caption ("POPUP MENU ON GLASS OVER A BACKDROP, AND WITHOUT ONE", x, y, 600);

    // Busy content painted behind the menu, for the glass to blur.
    struct Backdrop : public juce::Component
    {
        void paint (juce::Graphics& bg) override
        {
            drawDotGrid (bg, getLocalBounds());
            drawPanel (bg, { 20.0f, 20.0f, 300.0f, 200.0f }, 12.0f);
            fillBrandSquircle (bg, { 60.0f, 60.0f, 220.0f, 40.0f }, 12.0f, { 60.0f, 60.0f, 220.0f, 40.0f }, 1.0f, 1.0f);
            bg.setColour (Palette::text);
            bg.setFont (makeFont (24.0f, 2, 0.0f));
            bg.drawText ("BEHIND THE GLASS", 40, 130, 300, 40, juce::Justification::centredLeft);
        }
    } backdrop;
    backdrop.setBounds (0, 0, 700, 440);

    // A transparent colour, the default, stands for no custom text colour.
    struct MenuRow { bool separator, active, highlighted, ticked, subMenu; const char* text; const char* shortcut; bool icon; juce::Colour colour; };
    const MenuRow rows[] =
    {
        { false, true,  false, false, false, "Plain item",                 "",       false, {} },
        { false, true,  true,  false, false, "Highlighted item",           "",       false, {} },
        { false, true,  false, true,  false, "Ticked item",                "",       false, {} },
        { false, false, false, false, false, "Disabled item",              "",       false, {} },
        { false, true,  false, false, false, "With a shortcut",            "Ctrl+Z", false, {} },
        { false, true,  false, false, true,  "With a sub-menu",            "",       false, {} },
        { true,  true,  false, false, false, "",                           "",       false, {} },
        { false, true,  false, false, false, "With an icon",               "",       true,  {} },
        { false, true,  false, false, false, "Coloured text",              "",       false, juce::Colour (0xFFFFA040) },
        { false, true,  false, false, false, "A very long item text that does not fit the row", "", false, {} },
    };

    struct RowComponent : public juce::Component
    {
        KorvaneLookAndFeel& lf;
        MenuRow menuRow;
        std::unique_ptr<juce::Drawable> icon;
        RowComponent (KorvaneLookAndFeel& l, MenuRow s) : lf (l), menuRow (s)
        {
            // Only the icon row gets a drawable: a five-point star.
            if (menuRow.icon)
            {
                juce::Path p;
                p.addStar ({ 6.0f, 6.0f }, 5, 2.5f, 6.0f);
                auto shape = std::make_unique<juce::DrawablePath>();
                shape->setPath (p);
                shape->setFill (Palette::accentLight);
                icon = std::move (shape);
            }
        }
        void paint (juce::Graphics& rg) override
        {
            // Copied to a local so its address can be passed, or nullptr when no colour was given.
            const auto colour = menuRow.colour;
            lf.drawPopupMenuItem (rg, getLocalBounds(), menuRow.separator, menuRow.active, menuRow.highlighted, menuRow.ticked, menuRow.subMenu,
                                  menuRow.text, menuRow.shortcut, icon.get(), colour.isTransparent() ? nullptr : &colour);
        }
    };

    for (int variant = 0; variant < 2; ++variant)
    {
        juce::Component menu;
        juce::OwnedArray<RowComponent> rowComponents;
        // getIdealPopupMenuItemSize writes through width and h, so width holds the size it reports
        // once all rows have been measured.
        int rowY = 6, width = 10;
        for (const auto& menuRow : rows)
        {
            int h = 0;
            lf().getIdealPopupMenuItemSize (menuRow.text, menuRow.separator, 24, width, h);
            auto* rc = rowComponents.add (new RowComponent (lf(), menuRow));
            menu.addAndMakeVisible (rc);
            // Width starts at 0 and is set once the final width is known.
            rc->setBounds (6, rowY, 0, h);
            rowY += h;
        }
        width = juce::jmin (width, 220);   // narrow enough for the long row to need its ellipsis
        for (auto* rc : rowComponents)
            rc->setSize (width, rc->getHeight());
        // 6 px margins around the rows on each side.
        menu.setBounds (0, 0, width + 12, rowY + 6);

        // Variant 0 gets a blurred snapshot of the backdrop over the menu's region. Variant 1 has
        // no backdrop.
        KorvaneLookAndFeel::GlassEffect glass (menu);
        const juce::Rectangle<int> place (160, 60, menu.getWidth(), menu.getHeight());
        if (variant == 0)
            glass.backdrop = renderBlurredSnapshot (backdrop, place);
        // The effect must be attached before paintEntireComponent so the menu paints through it.
        // It is detached at the end of each pass, before the local glass is destroyed.
        menu.setComponentEffect (&glass);

        // The two variants sit side by side, 720 px apart.
        const int originX = x + 720 * variant;
        gallery.at (originX, y + 20, [&] (juce::Graphics& cell)
        {
            if (variant == 0)
                backdrop.paintEntireComponent (cell, true);
            // Shifts to place, the same region the blurred backdrop was taken from.
            cell.setOrigin (place.getPosition());
            menu.paintEntireComponent (cell, true);
        });
        menu.setComponentEffect (nullptr);
    }

    const auto file = juce::File (KORVANE_BUILD_DIR).getChildFile ("widget_gallery.png");
    // FileOutputStream appends to an existing file, so the old image is deleted first.
    file.deleteFile();
    {
        // The inner scope closes the stream before the size is read.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (gallery.image, out));
    }
    // A loose size check that the full canvas was written.
    EXPECT_GT (file.getSize(), 100000) << "gallery at " << file.getFullPathName();
}

/*
 * Paints the credits card over a darkened backdrop and wires the close button to the owner's
 * callback. The static cardArea gives the card's rectangle, and paint recomputes it from the
 * current size each time, so the layout follows any resize with no stored geometry. resized only
 * places the close button. Everything inside the card sits at fixed offsets from the card's
 * top-left corner. Widths are clamped, so a very small card gets empty text areas rather than
 * negative ones.
 */
#include "editor/CreditsOverlay.h"

#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/StyleContract.h"

CreditsOverlay::CreditsOverlay (std::function<void()> closeHandler)
    : onClose (std::move (closeHandler))
{
    setOpaque (false);

    closeButton.setComponentID (ComponentIds::helpClose);
    closeButton.setTooltip ("Close credits");
    // onClose is read at click time, so a handler assigned after construction is still used; an
    // empty one makes the button do nothing.
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);
}

CreditsOverlay::~CreditsOverlay() = default;

juce::Rectangle<float> CreditsOverlay::cardArea (int width, int height)
{
    // Never negative, however small the overlay.
    const float W = (float) width, H = (float) height;
    // Example: a 400 x 300 overlay gives cw = min(360, 480) = 360 and ch = min(240, 440) = 240, so
    // the card starts at (20, 30).
    const float cw = juce::jmax (0.0f, juce::jmin (W - 40.0f, 480.0f));
    const float ch = juce::jmax (0.0f, juce::jmin (H - 60.0f, 440.0f));
    return { W / 2.0f - cw / 2.0f, H / 2.0f - ch / 2.0f, cw, ch };
}

void CreditsOverlay::resized()
{
    // The button is 42 px square and sits 16 px in from the top and right edges.
    closeButton.setBounds (getWidth() - 58, 16, 42, 42);
}

void CreditsOverlay::paint (juce::Graphics& g)
{
    // The 0xC9 alpha only dims what lies underneath, and setOpaque(false) in the constructor lets
    // that content show through.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0xC9));

    const auto card = cardArea (getWidth(), getHeight());
    const float cx = card.getX(), cy = card.getY(), cw = card.getWidth(), ch = card.getHeight();
    drawPanel (g, card, 14.0f);

    // Brand-gradient border: the stroke of the card's squircle, filled with the grained gradient.
    const auto squircle = makeSquirclePath ({ cx + 1.5f, cy + 1.5f, juce::jmax (cw - 3.0f, 0.0f), juce::jmax (ch - 3.0f, 0.0f) },
                                            12.5f);
    juce::Path border;
    // The stroke becomes a path so the gradient layer can fill it. The 1.5 px inset keeps most of
    // the 2.2 px stroke inside the card.
    juce::PathStrokeType (2.2f, juce::PathStrokeType::mitered).createStrokedPath (border, squircle);
    fillBrandPathLayer (g, border, card, 0.92f, 0.72f, 0.48f, 0.0f, 0.0f);

    drawWordmark (g, { juce::roundToInt (cx + 30.0f), juce::roundToInt (cy + 34.0f),
                       juce::jmin (juce::roundToInt (0.6f * cw), 250), 32 });

    // The hairline is drawn only when the card is wider than 56 px; a narrower card would give it
    // zero or negative width.
    if (cx + cw - 28.0f > cx + 28.0f)
    {
        g.setColour (Palette::hairline);
        g.fillRect (juce::Rectangle<float> (cx + 28.0f, (float) juce::roundToInt (cy + 112.0f), cw - 56.0f, 1.0f));
    }

    g.setColour (Palette::textMuted.withAlpha ((juce::uint8) 0xB2));
    drawTextWithEllipsis (g, "CREDITS", { juce::roundToInt (cx + 30.0f), juce::roundToInt (cy + 140.0f), 120, 20 },
                          makeFont (10.0f, 2, 0.2f), juce::Justification::centredLeft);

    const float columnX = cx + 0.48f * cw;
    const int columnWidth = juce::jmax (juce::roundToInt (cx + cw - columnX - 30.0f), 0);
    for (int i = 0; i < (int) contributorLines.size(); ++i)
    {
        g.setColour (i == 0 ? Palette::text : Palette::textMuted);
        drawTextWithEllipsis (g, contributorLines[(size_t) i],
                              { juce::roundToInt (columnX), juce::roundToInt (cy + 140.0f + 36.0f * (float) i), columnWidth, 24 },
                              makeFont (11.0f, 2, 0.16f), juce::Justification::centredLeft);
    }

    g.setColour (Palette::disabled.withAlpha ((juce::uint8) 0x8C));
    // The closing line is anchored 42 px above the card's bottom edge, so it tracks the card's
    // height rather than the contributor list.
    drawTextWithEllipsis (g, closingLine,
                          { juce::roundToInt (cx + 30.0f), juce::roundToInt (cy + ch - 42.0f),
                            juce::jmax (juce::roundToInt (cw - 56.0f), 0), 18 },
                          makeFont (9.5f, 2, 0.12f), juce::Justification::centredLeft);
}

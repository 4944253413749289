#include "look/KorvaneLookAndFeel.h"

#include "look/Fonts.h"
#include "look/GlassEffect.h"
#include "look/Palette.h"
#include "look/PopupTimeline.h"

//==============================================================================
// The menu window paints nothing itself: its glass effect draws the background.
void KorvaneLookAndFeel::drawPopupMenuBackground (juce::Graphics&, int, int) {}

void KorvaneLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                             const juce::PopupMenu::Options&)
{
    drawPopupMenuBackground (g, width, height);
}

void KorvaneLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                            bool isSeparator, bool isActive, bool isHighlighted,
                                            bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        const float yc = (float) (y + h / 2) + 0.5f;
        const float lineWidth = (float) juce::jmax (w - 24, 0);
        const float left = (float) x + 12.0f;

        juce::ColourGradient fade (juce::Colours::white.withAlpha ((juce::uint8) 0), left, yc,
                                   juce::Colours::white.withAlpha ((juce::uint8) 0), left + lineWidth, yc, false);
        fade.addColour (0.5, juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
        g.setGradientFill (fade);
        g.fillRect (left, yc - 0.5f, lineWidth, 1.0f);
        return;
    }

    const int w8 = juce::jmax (w - 8, 0), h2 = juce::jmax (h - 2, 0);
    const bool highlightedAndActive = isHighlighted && isActive;
    const bool lit = isTicked || highlightedAndActive;

    if (lit)
    {
        g.setColour (juce::Colours::white.withAlpha (isHighlighted ? 0.08f : 0.05f));
        g.fillRoundedRectangle ((float) (x + 4), (float) (y + 1), (float) w8, (float) h2, 6.0f);
    }

    const int tw = juce::jmax (juce::jmax (w8 - 10, 0) - (hasSubMenu ? 16 : 4), 0);

    if (icon != nullptr)
    {
        const juce::Rectangle<float> box ((float) (x + 8), (float) (y + h2 / 2 + 1 - 6), 12.0f, 12.0f);
        icon->drawWithin (g, box, juce::RectanglePlacement::centred, isActive ? 0.85f : 0.30f);
    }

    const auto colour = ! isActive ? Palette::disabled
                      : lit        ? Palette::text
                                   : (textColour != nullptr ? *textColour : Palette::text).withAlpha ((juce::uint8) 0xE0);

    g.setColour (colour);
    drawTextWithEllipsis (g, text, { x + 14, y + 1, tw, h2 }, makeFont (12.0f, 1, 0.0f), juce::Justification::centredLeft);

    if (shortcutKeyText.isNotEmpty())
    {
        const int sw = juce::jmin (tw / 3, 74);
        g.setColour (Palette::textMuted);
        drawTextWithEllipsis (g, shortcutKeyText, { x + 14 + tw - sw, y + 1, juce::jmax (sw, 0), h2 },
                              makeFont (10.0f, 0, 0.08f), juce::Justification::centredRight);
    }

    if (hasSubMenu)
    {
        const float ax = (float) (x + (w > 8 ? w - 4 : 4) - 9);
        const float cy = (float) (y + h2 / 2 + 1);

        g.setColour (Palette::textMuted);
        g.drawLine (ax - 2.0f, cy - 3.0f, ax + 1.0f, cy, 1.0f);
        g.drawLine (ax + 1.0f, cy, ax - 2.0f, cy + 3.0f, 1.0f);
    }
}

void KorvaneLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                       bool isHighlighted, const juce::PopupMenu::Item& item,
                                                       const juce::PopupMenu::Options&)
{
    // A sub-menu holding only separators shows no chevron, unless the item has no ID of its own.
    const bool hasSubMenu = item.subMenu != nullptr && (item.itemID == 0 || item.subMenu->getNumItems() > 0);
    const auto* colour = item.colour.getAlpha() != 0 ? &item.colour : nullptr;

    drawPopupMenuItem (g, area, item.isSeparator, item.isEnabled, isHighlighted, item.isTicked, hasSubMenu,
                       item.text, item.shortcutKeyDescription, item.image.get(), colour);
}

void KorvaneLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                    int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealHeight = 9;
        return;
    }

    idealHeight = 30;
    idealWidth = juce::jmax (idealWidth, juce::roundToInt (textWidth (makeFont (12.0f, 1, 0.0f), text)) + 40);
}

int KorvaneLookAndFeel::getMenuWindowFlags()
{
    // No native drop shadow: the glass draws its own edge.
    return 0;
}

int KorvaneLookAndFeel::getPopupMenuBorderSize()
{
    return 6;
}

//==============================================================================
void KorvaneLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    window.setAlpha (0.0f);

    // Where windows are not blended (a bare X server ignores the window's alpha) the items
    // would show at full strength until the first animation step: they start hidden, and the
    // drop-in fades them in.
    for (auto* item : window.getChildren())
        item->setAlpha (0.0f);

    // Without a compositing window manager JUCE makes menu windows opaque, and an opaque menu
    // window is filled white under its items. The glass effect paints the whole background, so
    // the window is marked non-opaque again; its rounded corners then show black where no
    // compositor blends them.
    window.setOpaque (false);

    attachGlassEffect (window);

    PopupAnimation animation;
    animation.window = &window;
    animation.startMs = nowMs();
    popupAnimations.push_back (animation);

    if (! popupTicker.isTimerRunning())
        popupTicker.startTimer (16);
}

void KorvaneLookAndFeel::stepPopupAnimations()
{
    // Painting or event handling inside a step can come back here: ignore nested calls.
    if (popupStepInProgress)
        return;

    const juce::ScopedValueSetter<bool> inStep (popupStepInProgress, true);
    const double now = nowMs();

    // Only the entries present at the start are visited; a menu prepared during a backdrop
    // capture waits for the next step.
    const size_t count = popupAnimations.size();
    size_t kept = 0;

    for (size_t i = 0; i < count; ++i)
    {
        auto entry = popupAnimations[i];
        auto* window = entry.window.get();

        if (window != nullptr && ! entry.started)
        {
            entry.started = true;
            entry.startMs = now;
            entry.origin = window->getPosition();
            juce::Desktop::getInstance().getAnimator().cancelAnimation (window, false);

            for (auto& effect : glassEffects)
            {
                if (effect->window.get() == window)
                {
                    effect->backdrop = captureBackdrop (*window, glassEffects);
                    break;
                }
            }

            window = entry.window.get();

            if (window != nullptr)
                window->repaint();
        }

        if (window == nullptr)
            continue;

        const double t = now - entry.startMs;

        // The window's own alpha only shows where the platform blends windows (not on a bare X
        // server, whose peer ignores it); the item fades show everywhere.
        if (PopupTimeline::isFinished (t))
        {
            window->setBounds (entry.origin.x, entry.origin.y, window->getWidth(), window->getHeight());
            window->setAlpha (1.0f);

            for (auto* item : window->getChildren())
                item->setAlpha (1.0f);

            continue;
        }

        window->setBounds (entry.origin.x, entry.origin.y - PopupTimeline::dropOffset (t), window->getWidth(), window->getHeight());
        window->setAlpha (PopupTimeline::windowAlpha (t));

        int k = 0;
        for (auto* item : window->getChildren())
            item->setAlpha (PopupTimeline::itemAlpha (t, k++));

        popupAnimations[kept++] = entry;
    }

    // Entries appended while this step ran (a new menu prepared from inside it) stay for the next.
    popupAnimations.erase (popupAnimations.begin() + (std::ptrdiff_t) kept, popupAnimations.begin() + (std::ptrdiff_t) count);

    if (popupAnimations.empty())
        popupTicker.stopTimer();
}

/*
 * Builds a small popup that offers three optional cues and places the chosen one at a stored click
 * position. rowAt maps a point to a row, and both hover tracking and presses use it. A press on a
 * row calls chooseRow, which writes the cue's parameters and then calls onClose. An
 * OutsideClickListener on a top-level component also calls onClose for presses elsewhere. The menu
 * never deletes itself; paint redraws each row's state from the switch parameters.
 */
#include "editor/MarkerMenu.h"

#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"
#include "processor/ParameterIDs.h"

namespace
{
    // One row per optional cue, in the order of the cue switches.
    struct RowInfo
    {
        const char* name;
        int midiNote;
        const char* cueId;
        const char* switchId;
    };

    // Index r here must match rowColours, cueParameters and cueOnParameters. Row r spans y from
    // rowTop + rowHeight * r, so row 1 covers y 90 to 129.
    constexpr RowInfo rows[MarkerMenu::numRows] = {
        { "G6", 79, ParamIDs::cueG3, ParamIDs::cueG3On },
        { "A6", 81, ParamIDs::cueA3, ParamIDs::cueA3On },
        { "B6", 83, ParamIDs::cueB3, ParamIDs::cueB3On },
    };

    constexpr int rowTop = 50;
    constexpr int rowHeight = 40;
}

// A NaN or infinite position becomes 0, and 1.3 becomes 1, so only a fraction in 0..1 is ever
// written as a cue.
MarkerMenu::MarkerMenu (KorvaneAudioProcessor& p, float position)
    : clickPosition (juce::jlimit (0.0f, 1.0f, std::isfinite (position) ? position : 0.0f)),
      rowColours { Palette::cueG6, Palette::cueA6, Palette::cueB6 },
      processor (p)
{
    for (int r = 0; r < numRows; ++r)
    {
        // getParameter returns null for an unknown ID, and isRowOn treats a null switch as off.
        cueParameters[(size_t) r] = processor.parameters.getParameter (rows[r].cueId);
        cueOnParameters[(size_t) r] = processor.parameters.getParameter (rows[r].switchId);
    }

    // The size is fixed, and the creator moves the menu into place.
    setBounds (0, 0, menuWidth, menuHeight);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

MarkerMenu::~MarkerMenu()
{
    // The weak reference is null once the top-level component is gone, so no removal is tried on a
    // deleted component.
    if (auto* listened = listenedComponent.get())
        listened->removeMouseListener (&outsideClickListener);
    listenedComponent = nullptr;
}

int MarkerMenu::rowAt (juce::Point<int> position)
{
    // Points outside x 6..245 count as no row. For y, the header (y below 50) and everything from
    // 170 down also give -1, because row 2 ends before 50 + 40 * 3.
    if (position.x < 6 || position.x > 245)
        return -1;
    for (int r = 0; r < numRows; ++r)
        if (position.y >= rowTop + rowHeight * r && position.y < rowTop + rowHeight * (r + 1))
            return r;
    return -1;
}

bool MarkerMenu::isRowOn (int row) const
{
    auto* onParameter = cueOnParameters[(size_t) row];
    // A switch counts as on when its normalised value is above one half.
    return onParameter != nullptr && onParameter->getValue() > 0.5f;
}

void MarkerMenu::chooseRow (int row)
{
    if (row < 0 || row >= numRows)
        return;

    // The position is written before the switch, so by the time the switch turns on, the cue
    // already holds the click position.
    setParameterAsGesture (cueParameters[(size_t) row], clickPosition);
    // A cue already in use only moves: its switch gets no gesture at all.
    if (! isRowOn (row))
        setParameterAsGesture (cueOnParameters[(size_t) row], 1.0f);

    // The creator deletes the menu later, from a message of its own: this may be the menu's
    // own event handler.
    if (onClose)
        onClose();
}

void MarkerMenu::listenForOutsideClicks (juce::Component& topLevel)
{
    // A second call moves the listener rather than adding it twice.
    if (auto* previous = listenedComponent.get())
        previous->removeMouseListener (&outsideClickListener);
    listenedComponent = &topLevel;
    // true means that presses on any child of topLevel are also reported.
    topLevel.addMouseListener (&outsideClickListener, true);
}

void MarkerMenu::OutsideClickListener::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the menu itself go to MarkerMenu::mouseDown instead, so they must not close it
    // here.
    if (e.eventComponent == &menu)
        return;
    if (menu.onClose)
        menu.onClose();
}

void MarkerMenu::mouseMove (const juce::MouseEvent& e)
{
    const int row = rowAt (e.getPosition());
    // Repaints happen only when the hovered row changes, not on every move.
    if (row != hoveredRow)
    {
        hoveredRow = row;
        repaint();
    }
}

void MarkerMenu::mouseExit (const juce::MouseEvent&)
{
    if (hoveredRow != -1)
    {
        hoveredRow = -1;
        repaint();
    }
}

// Presses on the header or footer give -1, which chooseRow ignores, so the menu stays open.
void MarkerMenu::mouseDown (const juce::MouseEvent& e)
{
    // Any button chooses.
    chooseRow (rowAt (e.getPosition()));
}

void MarkerMenu::paint (juce::Graphics& g)
{
    const int w = getWidth();
    // With the fixed width of 252, this is 228, which leaves a 12 px margin on each side.
    const int contentWidth = juce::jmax (w - 24, 0);
    const auto left = juce::Justification::centredLeft;

    g.setColour (juce::Colour (0xFF000000));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    g.setColour (Palette::text);
    drawTextWithEllipsis (g, "ADD MARKER", { 12, 12, contentWidth, 16 }, makeFont (11.0f, 2, 0.0f), left);

    g.setColour (Palette::textMuted.withAlpha ((juce::uint8) 178));
    drawTextWithEllipsis (g, "PLACED WHERE YOU CLICKED", { 12, 29, contentWidth, 12 }, makeFont (9.5f, 0, 0.0f), left);

    g.setColour (Palette::hairline);
    g.fillRect (12, 46, contentWidth, 1);

    for (int r = 0; r < numRows; ++r)
    {
        const int y = rowTop + rowHeight * r;
        const bool on = isRowOn (r);
        const bool hovered = r == hoveredRow;
        const auto k = rowColours[(size_t) r];
        const auto yf = (float) y;

        if (hovered)
            fillBrandSquircleLayer (g, { 8.0f, yf + 1.0f, 236.0f, 38.0f }, 7.0f, 0.12f, 0.16f, 2.5f);

        // An active cue's dot is near opaque (alpha 242); an inactive one is dimmed to 115.
        g.setColour (k.withAlpha ((juce::uint8) (on ? 242 : 115)));
        g.fillEllipse (20.5f, yf + 16.5f, 7.0f, 7.0f);

        g.setColour (on ? Palette::text : Palette::text.withAlpha ((juce::uint8) 217));
        drawTextWithEllipsis (g, rows[r].name, { 40, y + 6, 50, 18 }, makeFont (15.0f, 2, 0.0f), left);

        g.setColour (Palette::textMuted);
        drawTextWithEllipsis (g, on ? juce::String ("ACTIVE - CLICK TO MOVE") : "MIDI NOTE " + juce::String (rows[r].midiNote),
                              { 40, y + 24, 100, 11 }, makeFont (9.5f, 0, 0.0f), left);

        const juce::Rectangle<float> pill { 162.0f, yf + 9.0f, 72.0f, 22.0f };
        // The outline is inset half a pixel so its 1 px stroke covers whole pixels inside the
        // pill.
        const juce::Rectangle<float> pillOutline { 162.5f, yf + 9.5f, 71.0f, 21.0f };
        if (hovered)
        {
            fillBrandSquircleLayer (g, pill, 11.0f, 0.82f, 0.16f, 2.5f);
        }
        else
        {
            const auto tone = on ? k : juce::Colours::white;
            g.setColour (tone.withAlpha ((juce::uint8) (on ? 26 : 18)));
            g.fillRoundedRectangle (pill, 11.0f);
            g.setColour (tone.withAlpha ((juce::uint8) (on ? 191 : 41)));
            g.drawRoundedRectangle (pillOutline, 11.0f, 1.0f);
        }

        g.setColour (Palette::text);
        drawTextWithEllipsis (g, on ? "MOVE HERE" : "+ ADD", { 162, juce::roundToInt (yf + 9.0f), 72, 22 },
                              makeFont (9.5f, 2, 0.0f), juce::Justification::centred);
    }

    g.setColour (Palette::hairline);
    // This line sits at y 174, just below the last row, which ends at 170.
    g.fillRect (12, 174, contentWidth, 1);

    g.setColour (Palette::textMuted.withAlpha ((juce::uint8) 204));
    drawTextWithEllipsis (g, "RIGHT-CLICK A MARKER TO REMOVE IT", { 12, 178, contentWidth, 12 }, makeFont (9.5f, 0, 0.0f), left);
}

/*
 * Holds the guide's page texts in four fixed tables, one per section, and draws the overlay that
 * shows one page at a time. Section and page are stored exactly as the editor or the buttons set
 * them, and are made valid only when read: a section is clamped to 0..3 and a page is wrapped into
 * its section's count. PREV and NEXT go through turnPage, which wraps the page and then calls
 * onPageChanged; the close button calls onClose. placeCard chooses the card's corner from the
 * target. Both resized, which puts the buttons at the card's lower right, and paint, which dims
 * everything around the target and draws the card, call it with the same inputs, so the buttons
 * and the drawn card agree.
 */
#include "editor/HelpOverlay.h"

#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "look/StyleContract.h"

#include <cmath>
#include <iterator>

namespace
{
    // Each entry is topic, title and text, and its position in the array is its page index, so
    // reordering entries renumbers the pages. This table has nine pages.
    const HelpOverlay::Entry platterPages[] = {
        { HelpTopic::speed, "PLATTER / SPEED", "Drag the record to korvane or nudge playback by hand. SPEED sets playback rate: negative values reverse playback, while faster rates also raise pitch." },
        { HelpTopic::sampleGain, "SAMPLE GAIN", "Set the loaded sample's output level in decibels. Use this to balance the sample against the rest of your mix without changing your host output level." },
        { HelpTopic::inertia, "INERTIA", "Controls how strongly the platter keeps moving after you release it. Lower inertia feels more immediate; higher inertia gives the record a longer, smoother glide." },
        { HelpTopic::spinUp, "SPIN-UP", "Sets how quickly the motor brings the platter back to its target speed after touch is released or the motor is switched on. Shorter time means a faster return." },
        { HelpTopic::brake, "BRAKE", "Controls how quickly the platter stops when the motor is off. Lower values brake faster; higher values let it coast longer." },
        { HelpTopic::crossfader, "CROSSFADER", "Move the fader between closed and open. Hold the assigned CUT key (extra cut keys are set in the settings panel), or hold the right mouse button on the record, for quick cuts. CUT OPENS reverses the cut action." },
        { HelpTopic::motorReverse, "MOTOR / REVERSE", "MOTOR enables the platter drive; switch it off to slow down with BRAKE. REVERSE changes the playback direction without changing the sample." },
        { HelpTopic::waveform, "WAVEFORM / CUES", "Drag the loop markers to choose the active sample region. Drag a cue marker to reposition it; Shift-click or Shift-drag the waveform to place the playhead." },
        { HelpTopic::bpmGrid, "BPM / GRID", "Set the sample tempo and grid division for snapping. SNAP quantizes loop markers; BOUNDARY chooses STOP, LOOP or BOUNCE when playback reaches the loop edge." },
    };

    // Eleven pages, in the order PREV and NEXT step through them.
    const HelpOverlay::Entry performancePages[] = {
        { HelpTopic::faderLag, "FADER LAG", "Smooths crossfader movement. A short lag makes cuts sharper; a longer lag softens transitions. Double-click the control to return it to its default." },
        { HelpTopic::faderCurve, "FADER CURVE", "Choose how fader position changes the volume: SHARP gives a hard cut, SMOOTH gives a gradual curve, and KORVANE opens quickly for korvane cuts." },
        { HelpTopic::trigger, "TRIGGER", "Enables the internal gate so the sample can play without a MIDI note. Turn it off when you want incoming MIDI notes to start playback." },
        { HelpTopic::triggerMode, "RETRIGGER / LOOP", "RETRIGGER plays to the selected boundary and restarts on each new note. LOOP keeps applying the boundary mode while a MIDI key is held." },
        { HelpTopic::bpmSync, "BPM SYNC", "Matches playback speed to the host tempo using the sample BPM. Start the host transport to lock playback to the beat." },
        { HelpTopic::keyFader, "KEY = FADER", "When enabled, holding a MIDI key opens the crossfader and releasing it closes the sound. The sample keeps playing, making this useful for rhythmic cuts." },
        { HelpTopic::dragMode, "PLATTER MOUSE MODE", "VERTICAL korvanees with up-and-down mouse movement. CIRCULAR korvanees by moving around the record's centre." },
        { HelpTopic::invert, "INVERT", "Reverses how mouse movement turns the platter. Enable it if the record moves opposite to your hand." },
        { HelpTopic::sensitivity, "SENSITIVITY", "Sets how many pixels of vertical mouse movement produce one complete platter revolution. Increase it for finer control; decrease it for faster turns." },
        { HelpTopic::extraCutKeys, "EXTRA CUT KEYS", "CUT KEY 2 and CUT KEY 3 add more computer keys for cutting; the sound is cut while any assigned key is held. Click a button, then press a key. Backspace clears it, Esc cancels." },
        { HelpTopic::handSmoothing, "HAND SMOOTHING / MIDI CUT", "HAND SMOOTHING softens mouse-driven speed changes. LEARN MIDI CUT assigns the next MIDI note or CC as a momentary cut control." },
    };

    // Seven pages.
    const HelpOverlay::Entry recorderPages[] = {
        { HelpTopic::record, "RECORD", "Press REC to capture the plugin's final output. The status line shows whether recording is active, waiting for a trigger, or ready with a take." },
        { HelpTopic::recordLength, "RECORD LENGTH", "FREE records until stopped, up to the recorder's time limit. Bar-based lengths use the manual BPM value to determine the take duration." },
        { HelpTopic::recordStart, "RECORD START", "MANUAL starts now. ON TOUCH waits for platter contact. COUNT-IN waits one bar at the sample BPM." },
        { HelpTopic::takeControls, "TAKE CONTROLS", "STOP ends recording or playback. PLAY auditions the last take; UNDO restores the previous take, and CLEAR removes the current recording." },
        { HelpTopic::exportFormat, "EXPORT FORMAT", "Choose the WAV bit depth before exporting. 16-bit is compact, 24-bit is suitable for most production workflows, and 32f preserves floating-point audio." },
        { HelpTopic::trimNormalize, "TRIM / NORMALIZE", "TRIM removes silence at the start and end of the WAV. NORMALIZE raises its peak level. Both apply when exporting." },
        { HelpTopic::prepareDrag, "PREPARE DRAG", "Click PREPARE DRAG and wait while the WAV is created in Documents/KorvaneLab/Recordings. Once the label changes to DRAG WAV, drag it from the control into your DAW." },
    };

    // Six pages. Every table must stay non-empty, because wrapPage divides by the count.
    const HelpOverlay::Entry sequencerPages[] = {
        { HelpTopic::noteSlots, "NOTE SLOTS", "Choose a note slot at the top. Each slot stores its own korvane pattern; draw or edit its curves in the large canvas." },
        { HelpTopic::curves, "EDIT THE CURVES", "Drag points to shape playback speed and crossfader movement over time. Add points by double-clicking; hold Shift to place them freely off the grid." },
        { HelpTopic::patternLength, "PATTERN LENGTH", "Use the length buttons to shorten, extend, or double the pattern. Save, load, or choose a preset to reuse patterns." },
        { HelpTopic::gridAndPlayback, "GRID & PLAYBACK", "Choose the editing grid, enable square cuts for stepped fader motion, and set whether the pattern loops or continues the sample." },
        { HelpTopic::smoothing, "SMOOTH / HUMANIZE / BACKSPIN", "SMOOTH rounds sequencer speed and crossfader changes; the crossfader lane previews its smoothed response. HUMANIZE varies each hit's start and length. BACKSPIN sets how long the platter travels back toward the next pattern start after a note ends." },
        { HelpTopic::segmentLibrary, "SEGMENT LIBRARY", "Click a segment to apply it, or drag it onto the canvas to place it at that time. Use + SEG to save the current pattern as a reusable segment." },
    };

// One section's name and its page table, with the table's length taken from the array itself.
struct SectionPages
{
    const char* name;
    const HelpOverlay::Entry* entries;
    int count;
};

// Indexed by section number, so the row order must match the Section enum: platter 0, performance
// 1, recorder 2, sequencer 3.
const SectionPages sections[HelpOverlay::numSections] = {
    { "PLATTER", platterPages, (int) std::size (platterPages) },
    { "PERFORMANCE", performancePages, (int) std::size (performancePages) },
    { "RECORDER", recorderPages, (int) std::size (recorderPages) },
    { "SEQUENCER", sequencerPages, (int) std::size (sequencerPages) },
};

// Any section number is accepted. For example, -1 reads as PLATTER and 7 reads as SEQUENCER.
const SectionPages& pagesOf (int section)
{
    // The clamp bounds come from numSections, so the table and the enum must keep the same size.
    return sections[juce::jlimit (0, HelpOverlay::numSections - 1, section)];
}

// The page index wrapped into 0 .. count - 1 for any int, negative ones included.
int wrapPage (int page, int count)
{
    // The remainder in C++ keeps the sign of the dividend, so -1 % 9 is -1, and adding 9 gives
    // page 8. A count of zero would divide by zero.
    const int r = page % count;
    return r < 0 ? r + count : r;
}
}

//==============================================================================
HelpOverlay::HelpOverlay (std::function<void()> closeHandler, std::function<void()> pageHandler)
    : onClose (std::move (closeHandler)), onPageChanged (std::move (pageHandler))
{
    // The dimming is translucent, so the editor must still be drawn beneath the overlay.
    setOpaque (false);

    prevButton.setComponentID (ComponentIds::helpNav);
    nextButton.setComponentID (ComponentIds::helpNav);
    closeButton.setComponentID (ComponentIds::helpClose);

    // Both directions go through turnPage, so PREV on the first page lands on the last one.
    prevButton.onClick = [this] { turnPage (-1); };
    nextButton.onClick = [this] { turnPage (1); };
    // The overlay does not hide itself. It only calls onClose, and the editor's handler is what
    // hides it.
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);
    addAndMakeVisible (closeButton);
}

HelpOverlay::~HelpOverlay()
{
    // The callbacks go before the buttons, so no click can reach a half-destroyed overlay.
    onClose = nullptr;
    onPageChanged = nullptr;
}

//==============================================================================
int HelpOverlay::pageCount (int sectionIndex)
{
    return pagesOf (sectionIndex).count;
}

HelpOverlay::Entry HelpOverlay::entry (int sectionIndex, int pageIndex)
{
    const auto& s = pagesOf (sectionIndex);
    // The page is wrapped as well. In PLATTER (nine pages), page 9 gives the first entry and page
    // -1 gives the last.
    return s.entries[wrapPage (pageIndex, s.count)];
}

juce::String HelpOverlay::sectionName (int sectionIndex)
{
    return pagesOf (sectionIndex).name;
}

int HelpOverlay::currentSection() const
{
    return juce::jlimit (0, numSections - 1, section);
}

int HelpOverlay::currentPage() const
{
    // Wraps the page as stored, so a page set through setPage beyond the count still names a real
    // page.
    return wrapPage (page, pageCount (section));
}

HelpOverlay::Entry HelpOverlay::currentEntry() const
{
    // Passes the raw values on, because entry clamps and wraps them itself.
    return entry (section, page);
}

juce::String HelpOverlay::headerText() const
{
    // The page is shown 1-based. For example, section 0 and page 0 give "PLATTER  /  1 OF 9".
    return sectionName (section) + "  /  " + juce::String (currentPage() + 1) + " OF " + juce::String (pageCount (section));
}

void HelpOverlay::turnPage (int delta)
{
    // Wrapped in 64 bits: a page and a delta near the int limits must not overflow.
    const auto count = (juce::int64) pageCount (section);
    // currentPage() lies in 0..count-1 and delta % count lies strictly between -count and count,
    // so the sum plus count is never negative. For example, with count 9, page 0 and delta -1: 0 +
    // (-1) + 9 = 8, and 8 % 9 = 8.
    const auto next = ((juce::int64) currentPage() + (juce::int64) delta % count + count) % count;
    page = (int) next;
    // Repaints before notifying, because the editor's handler (updateHelpTarget) may then move the
    // target.
    repaint();

    if (onPageChanged)
        onPageChanged();
}

void HelpOverlay::setSection (int newSection)
{
    // Choosing the section already shown keeps its page rather than returning to the first page.
    if (newSection == section)
        return;

    section = newSection;
    // Every new section opens on its first page.
    page = 0;
    repaint();
}

void HelpOverlay::setPage (int newPage)
{
    // The page is stored raw and wrapped only when read. No onPageChanged call is made here.
    if (newPage == page)
        return;

    page = newPage;
    repaint();
}

void HelpOverlay::setTarget (juce::Rectangle<float> t)
{
    // A change of half a pixel or less in any edge is ignored, so small jitter in the target
    // causes neither a repaint nor a re-layout.
    const bool moved = std::abs (t.getX() - target.getX()) > 0.5f || std::abs (t.getY() - target.getY()) > 0.5f
                       || std::abs (t.getWidth() - target.getWidth()) > 0.5f
                       || std::abs (t.getHeight() - target.getHeight()) > 0.5f;
    if (! moved)
        return;

    target = t;
    repaint();
    // The card's corner depends on the target, so the buttons must be laid out again whenever the
    // target moves.
    resized();
}

//==============================================================================
juce::Rectangle<float> HelpOverlay::placeCard (juce::Rectangle<float> bounds, juce::Rectangle<float> t)
{
    // W and H are the overlay's width and height. x and y are its origin, which is 0 when called
    // with local bounds.
    const float x = bounds.getX(), y = bounds.getY(), W = bounds.getWidth(), H = bounds.getHeight();

    // An overlay too small for the margins gets an empty card rather than a negative one.
    const float cw = juce::jmax (0.0f, juce::jmin (W - 36.0f, 560.0f));
    const float ch = juce::jmax (0.0f, juce::jmin (H - 112.0f, 210.0f));

    // The four corners in order: top-left, top-right, bottom-left, bottom-right. The top row sits
    // 72 px down; the bottom row and the sides keep an 18 px gap.
    const juce::Rectangle<float> candidates[] = {
        { 18.0f, 72.0f, cw, ch },
        { x + W - cw - 18.0f, 72.0f, cw, ch },
        { 18.0f, y + H - ch - 18.0f, cw, ch },
        { x + W - cw - 18.0f, y + H - ch - 18.0f, cw, ch },
    };

    // The target grown by 18 px on every side, so a card merely touching the controls still counts
    // as covering them.
    const juce::Rectangle<float> margin (t.getX() - 18.0f, t.getY() - 18.0f,
                                         juce::jmax (t.getWidth() + 36.0f, 0.0f), juce::jmax (t.getHeight() + 36.0f, 0.0f));

    // Double precision: an overlap of a whole card scores about 1.2e7, and the distance term
    // that breaks ties between such corners is below 1e-4.
    auto score = [&] (juce::Rectangle<float> c)
    {
        const auto overlap = c.getIntersection (margin);
        const double area = (double) overlap.getWidth() * (double) overlap.getHeight();
        const double dx = (double) c.getCentreX() - (double) t.getCentreX();
        const double dy = (double) c.getCentreY() - (double) t.getCentreY();
        // Lower is better. Covered area dominates the score. Between corners that cover nothing,
        // 1/(d²+1) is smaller for the farther corner, so the farthest one wins.
        return 100.0 * area + 1.0 / (dx * dx + dy * dy + 1.0);
    };

    auto best = candidates[0];
    double bestScore = score (best);
    // The strict comparison keeps the earlier corner on an exact tie, so top-left wins when all
    // four score alike.
    for (int i = 1; i < 4; ++i)
    {
        const double s = score (candidates[i]);
        if (s < bestScore)
        {
            best = candidates[i];
            bestScore = s;
        }
    }
    return best;
}

void HelpOverlay::resized()
{
    // Uses the same call as paint, so the buttons sit on the card that is actually drawn.
    const auto card = placeCard (getLocalBounds().toFloat(), target);
    // Rounds the edges the same way paint does before measuring in from them.
    const int right = juce::roundToInt (card.getX()) + juce::roundToInt (card.getWidth());
    const int bottom = juce::roundToInt (card.getY()) + juce::roundToInt (card.getHeight());

    // Both page buttons are 76 by 28, with their bottoms 11 px above the card's bottom edge. NEXT
    // ends 22 px from the card's right edge, with PREV 8 px to its left.
    prevButton.setBounds (right - 182, bottom - 39, 76, 28);
    nextButton.setBounds (right - 98, bottom - 39, 76, 28);
    // The close button is placed against the overlay's top-right corner, not against the card.
    closeButton.setBounds (getWidth() - 58, 16, 42, 42);
}

void HelpOverlay::paint (juce::Graphics& g)
{
    const auto card = placeCard (getLocalBounds().toFloat(), target);
    const float cx = card.getX(), cy = card.getY(), cw = card.getWidth(), ch = card.getHeight();
    const auto& t = target;
    // The lit area is the target grown by 2 px, slightly tighter than the 18 px margin placeCard
    // avoids.
    const juce::Rectangle<float> hole (t.getX() - 2.0f, t.getY() - 2.0f,
                                       juce::jmax (t.getWidth() + 4.0f, 0.0f), juce::jmax (t.getHeight() + 4.0f, 0.0f));

    // Everything dark but the explained controls.
    juce::Path dim;
    dim.addRectangle (0.0f, 0.0f, (float) getWidth(), (float) getHeight());
    // With even-odd filling, the inner rectangle cancels the outer one, so the fill covers
    // everything except the hole.
    dim.addRectangle (hole);
    dim.setUsingNonZeroWinding (false);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x9E));
    g.fillPath (dim);

    g.setColour (Palette::accent.withAlpha ((juce::uint8) 0xE0));
    g.drawRoundedRectangle (hole, 5.0f, 1.25f);

    drawPanel (g, card, 6.0f);

    // A thin brand bar along the card's top edge; the same gradient colours header and title.
    g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha ((juce::uint8) 0xD9), cx, cy,
                                             Palette::accentOrange.withAlpha ((juce::uint8) 0xD9), cx + cw, cy, false));
    // The bar is 2 px tall and inset 1 px so it stays inside the panel's border.
    g.fillRoundedRectangle (cx + 1.0f, cy + 1.0f, cw - 2.0f, 2.0f, 1.0f);

    // x0 and y0 are the text's top-left corner inside 22 px side padding and 16 px top padding. tw
    // is the text width. J is the usable height, with 16 px lost at the top and bottom. For a 560
    // by 210 card, tw = 516 and J = 178.
    const int x0 = juce::roundToInt (cx) + 22;
    const int tw = juce::jmax (juce::roundToInt (cw) - 44, 0);
    const int J = juce::jmax (juce::roundToInt (ch) - 32, 0);
    const int y0 = juce::roundToInt (cy) + 16;

    // Each height is capped by what is left of J, so a short card squeezes the header, gap and
    // title down to zero instead of drawing them outside the card.
    const int hh = juce::jmin (J, 14);
    drawTextWithEllipsis (g, headerText(), { x0, y0, tw, hh }, makeFont (9.5f, 2, 0.12f),
                          juce::Justification::centredLeft);

    const auto shown = currentEntry();
    const int g1 = juce::jmin (J - hh, 4);
    // For J = 178, the header gets 14 px, the gap 4 px and the title 24 px.
    const int th = juce::jmin (J - hh - g1, 24);
    drawTextWithEllipsis (g, shown.title, { x0, y0 + hh + g1, tw, th }, makeFont (15.0f, 2, 0.08f),
                          juce::Justification::centredLeft);

    // The body wraps within the column; a text longer than its box runs on below it.
    const int q = juce::jmin (J, 44);
    juce::AttributedString body;
    body.setJustification (juce::Justification::topLeft);
    body.setWordWrap (juce::AttributedString::byWord);
    body.append (shown.text, makeFont (14.0f, 0, 0.0f), Palette::text.withAlpha ((juce::uint8) 0xF0));
    juce::TextLayout layout;
    // Laid out with the column's width and an effectively unbounded height, so the word wrap
    // depends only on the width.
    layout.createLayout (body, (float) tw, 10000000.0f);
    // The body box leaves up to 38 px at the bottom for the hint and the buttons. For J = 178,
    // that gives 178 - 44 - 38 = 96 px.
    layout.draw (g, juce::Rectangle<int> (x0, y0 + q, tw, J - q - juce::jmin (J - q, 38)).toFloat());

    g.setColour (Palette::textMuted.withAlpha ((juce::uint8) 0x8C));
    // The hint sits in the card's lower-left corner, level with the PREV and NEXT buttons on the
    // right.
    drawTextWithEllipsis (g, "USE PREV / NEXT TO BROWSE",
                          { juce::roundToInt (cx + 22.0f), juce::roundToInt (cy + ch - 36.0f), 220, 22 },
                          makeFont (9.5f, 2, 0.08f), juce::Justification::centredLeft);
}

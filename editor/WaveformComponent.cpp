/*
 * Draws the loaded sample's thumbnail with its loop region, beat grid, cue markers and play
 * needle, and turns mouse presses into edits of those parameters. Marker positions are read from
 * the processor's parameter tree, and the view repaints every 33 ms and whenever the thumbnail
 * changes. mouseDown picks one target (the needle with Shift, else the nearest enabled cue in the
 * middle band, else the nearer loop edge) and opens a change gesture. mouseDrag writes that
 * target's value, and endOpenGesture closes it on release, on the next press or on destruction.
 * Cue positions are drawn and written as fractions of the loop region, so cues move with the loop
 * edges. A right press can switch off a removable cue or open a marker menu on the top-level
 * component.
 */
#include "editor/WaveformComponent.h"

#include "look/DrawingKit.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"
#include "processor/ParameterIDs.h"

#include <cmath>

namespace
{
    constexpr int repaintIntervalMs = 33;       // the needle and the empty-state pulse move
    constexpr float cueHitDistance = 11.0f;      // px either side of a cue marker
    constexpr int cueBandInset = 18;            // presses this near the top or bottom never take a cue
    constexpr float minimumLoop = 0.005f;       // fraction of the sample the loop never shrinks below
    constexpr float minimumSpan = 0.0001f;      // divisor guard for a collapsed loop region
    constexpr int menuMargin = 8;
    constexpr int menuGap = 12;

    // Indexed like the cue parameters: cue i is drawn with label i and colour i.
    const char* const cueLabels[7] = { "C6", "D6", "E6", "F6", "G6", "A6", "B6" };

    // Built once, on the first call, and shared by every later paint.
    const std::array<juce::Colour, 7>& cueColours()
    {
        static const std::array<juce::Colour, 7> colours { Palette::cueC6, Palette::cueD6, Palette::cueE6, Palette::cueF6,
                                                           Palette::cueG6, Palette::cueA6, Palette::cueB6 };
        return colours;
    }

    juce::Colour withFraction (juce::Colour c, float alpha)
    {
        return c.withAlpha (alphaByte (alpha));
    }

    // A plus centred on (x, y) whose arms reach `arm` px each way, white at the given opacity.
    void drawPlus (juce::Graphics& g, float x, float y, float arm, float alpha, float lineWidth)
    {
        g.setColour (withFraction (juce::Colours::white, alpha));
        g.drawLine (x - arm, y, x + arm, y, lineWidth);
        g.drawLine (x, y - arm, x, y + arm, lineWidth);
    }

}

// Each parameter is looked up once by ID; an ID the tree lacks leaves a null pointer, which the
// accessors below cover with fallbacks.
WaveformComponent::WaveformComponent (KorvaneAudioProcessor& p)
    : processor (p), clock (hiResClockMs)
{
    auto& tree = processor.parameters;
    loopStartParameter = tree.getParameter (ParamIDs::loopStart);
    loopEndParameter = tree.getParameter (ParamIDs::loopEnd);
    playParameter = tree.getParameter (ParamIDs::play);
    for (size_t i = 0; i < cueParameters.size(); ++i)
        cueParameters[i] = tree.getParameter (ParamIDs::cues[i]);
    for (size_t i = 0; i < cueOnParameters.size(); ++i)
        cueOnParameters[i] = tree.getParameter (ParamIDs::cueEnabled[i]);

    // Paired with the removal in the destructor, so the thumbnail never calls into a deleted view.
    processor.thumbnail.addChangeListener (this);
    startTimer (repaintIntervalMs);
}

WaveformComponent::~WaveformComponent()
{
    // The timer is stopped first so no repaint runs while the view is being taken apart.
    stopTimer();
    markerMenu.reset();
    processor.thumbnail.removeChangeListener (this);

    // A view closed in the middle of a drag must not leave the host believing the parameter is
    // still held.
    endOpenGesture();
}

void WaveformComponent::setClock (AnimationClock clockToUse)
{
    // An empty clock falls back to the high-resolution one, so clock() can always be called.
    clock = clockToUse ? std::move (clockToUse) : AnimationClock (hiResClockMs);
}

//==============================================================================
float WaveformComponent::loopStartValue() const
{
    // With either edge parameter missing, the loop falls back to the whole sample (0 to 1).
    return loopStartParameter != nullptr ? loopStartParameter->getValue() : 0.0f;
}

float WaveformComponent::loopEndValue() const
{
    return loopEndParameter != nullptr ? loopEndParameter->getValue() : 1.0f;
}

float WaveformComponent::cueValue (int index) const
{
    return parameterValueOr (processor.cueParams[(size_t) index], 0.0f);
}

bool WaveformComponent::isCueOn (int index) const
{
    // Cues 0 to 3 cannot be switched off; only cues 4 to 6 have an enable flag, stored at index
    // minus 4.
    if (index < 4)
        return true;
    auto* raw = processor.cueEnabledParams[(size_t) (index - 4)];
    return raw != nullptr && raw->load (std::memory_order_relaxed) > 0.5f;
}

double WaveformComponent::sampleLengthSeconds() const
{
    return processor.thumbnail.getTotalLength();
}

float WaveformComponent::positionOf (float x) const
{
    // The width is clamped to at least 1 so a zero-width view never divides by zero. With width
    // 300, x 150 gives 0.5 and x -10 gives 0.
    return juce::jlimit (0.0f, 1.0f, x / (float) juce::jmax (getWidth(), 1));
}

double WaveformComponent::snapToGrid (double p, double lengthSeconds, double stepSeconds)
{
    // The negated comparisons also catch a NaN length or step.
    if (! (lengthSeconds > 0.0) || ! (stepSeconds > 0.0) || p <= 0.0 || p >= 1.0)
        return p;
    // std::round takes halves away from zero.
    return juce::jlimit (0.0, 1.0, std::round (p * lengthSeconds / stepSeconds) * stepSeconds / lengthSeconds);
}

//==============================================================================
void WaveformComponent::setNeedleFrom (float x)
{
    if (playParameter == nullptr)
        return;
    const float p = positionOf (x);
    const float start = loopStartValue();
    const float span = juce::jmax (loopEndValue() - start, minimumSpan);
    // The play value is a fraction of the loop region, not of the sample. With the loop at 0.2 to
    // 0.6, a press at 0.4 gives (0.4-0.2)/0.4 = 0.5; a press outside the loop clamps to 0 or 1.
    playParameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, (p - start) / span));
}

void WaveformComponent::endOpenGesture()
{
    // The needle and a marker are never held together, so at most one gesture is closed. The reset
    // below makes a second call do nothing.
    if (needleDragging)
    {
        needleDragging = false;
        if (playParameter != nullptr)
            playParameter->endChangeGesture();
    }
    else if (draggedParameter != nullptr)
    {
        draggedParameter->endChangeGesture();
    }
    draggedParameter = nullptr;
    draggedCue = -1;
}

void WaveformComponent::mouseDown (const juce::MouseEvent& e)
{
    // A press never finds an earlier gesture still open (a second touch, a lost release): the
    // host must see every gesture ended.
    endOpenGesture();

    // Shift takes the needle whatever the button is and whatever lies under the pointer.
    if (e.mods.isShiftDown())
    {
        needleDragging = true;
        if (playParameter != nullptr)
            playParameter->beginChangeGesture();
        setNeedleFrom ((float) e.x);
        return;
    }

    const float w = (float) getWidth();
    const float xs = loopStartValue() * w;
    const float xe = loopEndValue() * w;
    const float x = (float) e.x;
    draggedParameter = nullptr;
    draggedCue = -1;

    // The bands at the top and bottom edges, where the loop handles are drawn, always go to a loop
    // edge.
    if (e.y >= cueBandInset && e.y <= getHeight() - cueBandInset)
    {
        // Starting at the hit distance means only a cue within 11 px can win; <= also accepts a
        // cue exactly 11 px away.
        float best = cueHitDistance;
        for (int i = 0; i < 7; ++i)
        {
            if (! isCueOn (i))
                continue;
            const float d = std::abs (x - (xs + cueValue (i) * (xe - xs)));
            if (d <= best)  // a tie goes to the later cue
            {
                best = d;
                draggedCue = i;
                draggedParameter = cueParameters[(size_t) i];
            }
        }
    }

    if (e.mods.isRightButtonDown())
    {
        // Only the removable cues 4 to 6 are switched off here, as a single complete gesture; no
        // drag follows.
        if (draggedCue >= 4)
        {
            setParameterAsGesture (cueOnParameters[(size_t) (draggedCue - 4)], 0.0f);
            draggedParameter = nullptr;
            draggedCue = -1;
            return;
        }
        // The menu opens only on a press that hits no cue while a sample is loaded.
        if (draggedCue < 0 && sampleLengthSeconds() > 0.0)
        {
            openMarkerMenu (e);
            return;
        }
        // A fixed cue, or no sample: the press works as a left press.
    }

    // The nearer edge wins; on a tie, as with a collapsed loop, the start does. With width 400 and
    // the loop at 0.25 to 0.75, x 210 is 90 px from the end and 110 px from the start, so the end
    // is taken.
    if (draggedCue < 0)
        draggedParameter = std::abs (x - xe) < std::abs (x - xs) ? loopEndParameter : loopStartParameter;

    if (draggedParameter != nullptr)
    {
        draggedParameter->beginChangeGesture();
        // Running the drag at once moves the marker to the press itself.
        mouseDrag (e);
    }
}

void WaveformComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (needleDragging)
    {
        setNeedleFrom ((float) e.x);
        return;
    }
    if (draggedParameter == nullptr)
        return;

    double p = positionOf ((float) e.x);
    const float start = loopStartValue();
    const float end = loopEndValue();
    float v = 0.0f;

    if (draggedCue < 0)
    {
        // Only loop edges snap, and holding Alt skips the snap.
        const bool snapOn = parameterValueOr (processor.snapParam, 0.0f) > 0.5f;
        if (snapOn && ! e.mods.isAltDown())
            p = snapToGrid (p, sampleLengthSeconds(), processor.getGridStepSeconds());

        // Each edge stops minimumLoop short of the other. With the end at 0.5, a start dragged to
        // 0.499 stays at 0.495.
        v = draggedParameter == loopStartParameter ? juce::jmin (end - minimumLoop, (float) p)
                                                   : juce::jmax (start + minimumLoop, (float) p);
        v = juce::jlimit (0.0f, 1.0f, v);
    }
    else
    {
        // Cues never snap: they sit where the hand left them.
        v = juce::jlimit (0.0f, 1.0f, ((float) p - start) / juce::jmax (end - start, minimumSpan));
    }

    // Every marker parameter runs 0..1, so the value is already normalised.
    draggedParameter->setValueNotifyingHost (v);
}

void WaveformComponent::mouseUp (const juce::MouseEvent&)
{
    endOpenGesture();
}

//==============================================================================
void WaveformComponent::openMarkerMenu (const juce::MouseEvent& e)
{
    // The menu is parented to the top-level component so this strip's bounds never clip it.
    juce::Component* top = this;
    while (top->getParentComponent() != nullptr)
        top = top->getParentComponent();

    // Any menu already open is replaced. The serial taken below makes that menu's late close
    // message do nothing to the new one.
    markerMenu.reset();

    const float start = loopStartValue();
    // The pressed point as a fraction of the loop region, the same mapping a cue drag uses.
    const float c = juce::jlimit (0.0f, 1.0f, (positionOf ((float) e.x) - start) / juce::jmax (loopEndValue() - start, minimumSpan));

    auto menu = std::make_unique<MarkerMenu> (processor, c);
    const int serial = ++markerMenuSerial;
    menu->onClose = [safeThis = juce::Component::SafePointer<WaveformComponent> (this), serial]
    {
        // Never deleted inside its own handler; and a close that arrives after the menu was
        // replaced must not take the new one with it.
        juce::MessageManager::callAsync ([safeThis, serial]
        {
            if (safeThis != nullptr && safeThis->markerMenuSerial == serial)
                safeThis->markerMenu.reset();
        });
    };

    // The press in the top-level component's coordinates, where the menu is placed.
    const auto press = top == this ? e.getPosition() : top->getLocalPoint (this, e.getPosition());
    const int menuW = menu->getWidth(), menuH = menu->getHeight();
    const int topW = top->getWidth(), topH = top->getHeight();

    // Centred on the press and kept inside the top-level width. The outer jmax keeps the upper
    // bound at or above the margin when the menu is wider than the space, so jlimit always has a
    // valid range. With width 600, menu 200 and a press at x 590, the bound is 584+8-200 = 392, so
    // x is 392 rather than 490.
    const int x = juce::jlimit (menuMargin, juce::jmax (menuMargin, juce::jmax (0, topW - 16) + menuMargin - menuW), press.x - menuW / 2);
    // Placed above the press; it moves below only when it would pass the top margin.
    int y = press.y - menuH - menuGap;
    if (y < menuMargin)
        y = press.y + menuGap;
    y = juce::jlimit (menuMargin, juce::jmax (menuMargin, juce::jmax (0, topH - 16) + menuMargin - menuH), y);
    menu->setTopLeftPosition (x, y);

    markerMenu = std::move (menu);
    top->addAndMakeVisible (*markerMenu);
    markerMenu->toFront (false);
    popIn (*markerMenu, press);

    // Registered only after this press has been dispatched, or the press that opened the menu
    // would close it at once.
    juce::MessageManager::callAsync ([safeMenu = juce::Component::SafePointer<juce::Component> (markerMenu.get()),
                                      safeTop = juce::Component::SafePointer<juce::Component> (top)]
    {
        // Both the menu and the top-level component may be gone by the time this runs.
        if (safeMenu != nullptr && safeTop != nullptr)
            if (auto* m = dynamic_cast<MarkerMenu*> (safeMenu.getComponent()))
                m->listenForOutsideClicks (*safeTop);
    });
}

//==============================================================================
juce::Point<float> WaveformComponent::emptyViewCentre() const
{
    // The same 1.5 px inset as the empty view's filled area, whose centre this is.
    const float w = juce::jmax ((float) getWidth() - 3.0f, 0.0f);
    const float h = juce::jmax ((float) getHeight() - 3.0f, 0.0f);
    return { w / 2.0f + 1.5f, h / 2.0f + 1.5f };
}

juce::Rectangle<float> WaveformComponent::getDropIconBounds() const
{
    // The arrow and tray span 22 x 20 around (cx, y0 - 10), stroked 4 wide with round ends.
    const auto c = emptyViewCentre();
    const float y0 = c.y - 20.0f;
    // Expanding by 2 takes in half of the 4 px wide stroke beyond the path.
    return juce::Rectangle<float>::leftTopRightBottom (c.x - 11.0f, y0 - 10.0f, c.x + 11.0f, y0 + 10.0f).expanded (2.0f);
}

void WaveformComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

void WaveformComponent::timerCallback()
{
    // The timer repaints even while a sample is loaded, so the needle follows the deck.
    repaint();
}

//==============================================================================
void WaveformComponent::paint (juce::Graphics& g)
{
    const double length = sampleLengthSeconds();
    if (length > 0.0)
        paintWithSample (g, length);
    else
        paintEmpty (g);

    if (fileDragHover)
        paintDragHoverMarks (g);

    // Drawn last, so the failure band sits over both views and the hover marks.
    paintFailure (g);
}

void WaveformComponent::paintWithSample (juce::Graphics& g, double length)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float xs = loopStartValue() * w;
    const float xe = loopEndValue() * w;
    // A missing tempo parameter counts as 120 BPM.
    const double bpm = parameterValueOr (processor.bpmParam, 120.0f);

    // Beat grid along the top: bars, beats and subdivisions, thinned out until marks are 6 px apart.
    const double step = processor.getGridStepSeconds();
    if (step > 0.0)
    {
        // Grid steps per beat, rounded and at least 1: at 120 BPM with 0.125 s steps, 0.5/0.125 =
        // 4. Bars are taken as every 4 beats.
        const long stepsPerBeat = juce::jmax (1L, std::lround ((60.0 / juce::jmax (bpm, 1.0)) / step));
        const double pixelsPerStep = w * step / length;
        juce::int64 stride = 1;
        // The stride doubles until marks are 6 px apart, and the cap bounds the loop. Width 600
        // over 60 s with 0.125 s steps gives 1.25 px per step, so the stride becomes 8, which is
        // 10 px.
        while ((double) stride * pixelsPerStep < 6.0 && stride < 1048576)
            stride *= 2;

        for (juce::int64 gi = 0; (double) gi * step <= length; gi += stride)
        {
            const auto x = (float) ((double) gi * step * w / length);
            if (gi % (4 * stepsPerBeat) == 0)
                drawPlus (g, x, 8.0f, 3.0f, 0.16f, 1.2f);
            else if (gi % stepsPerBeat == 0)
                drawPlus (g, x, 8.0f, 2.0f, 0.08f, 1.0f);
            else
                drawPlus (g, x, 8.0f, 1.4f, 0.03f, 1.0f);
        }
    }

    const juce::Rectangle<int> waveArea (0, 2, getWidth(), juce::jmax (getHeight() - 4, 0));

    g.setGradientFill (juce::ColourGradient (withFraction (Palette::waveformShade, 0.18f), 0.0f, h / 2.0f,
                                             withFraction (Palette::waveformShade, 0.10f), w, h / 2.0f, false));
    // The whole waveform is drawn faintly first; the block below redraws the loop part over it in
    // the loop colours.
    processor.thumbnail.drawChannels (g, waveArea, 0.0, length, 1.0f);

    {
        const juce::Graphics::ScopedSaveState state (g);
        // At least 1 px, so the clip is never empty when the loop collapses.
        const float span = juce::jmax (xe - xs, 1.0f);
        g.reduceClipRegion (juce::roundToInt (xs), 0, juce::roundToInt (span), juce::roundToInt (h));
        juce::ColourGradient loopFill (Palette::accent.withAlpha ((juce::uint8) 184), xs, h / 2.0f,
                                       Palette::cueB6.withAlpha ((juce::uint8) 178), xs + span, h / 2.0f, false);
        loopFill.addColour (0.5, Palette::textSoft.withAlpha ((juce::uint8) 189));
        g.setGradientFill (loopFill);
        processor.thumbnail.drawChannels (g, waveArea, 0.0, length, 1.0f);
    }

    // Loop edges: a bar each, the start's handle at the top, the end's at the bottom.
    g.setColour (Palette::textSoft.interpolatedWith (Palette::text, 0.7f).withAlpha ((juce::uint8) 178));
    // The edge bars are drawn only when the view is taller than 16 px, leaving room between y 8
    // and h-8.
    if (h - 8.0f > 8.0f)
    {
        g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (xs), 8.0f, 1.0f, h - 16.0f));
        g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (xe), 8.0f, 1.0f, h - 16.0f));
    }
    g.fillRoundedRectangle (xs - 2.0f, 2.0f, 5.0f, 10.0f, 2.5f);
    g.fillRoundedRectangle (xe - 2.0f, h - 12.0f, 5.0f, 10.0f, 2.5f);

    const auto labelFont = makeFont (10.0f, 0, 0.02f);
    for (int i = 0; i < 7; ++i)
    {
        if (! isCueOn (i))
            continue;
        // A cue's x is its fraction of the loop region, so it moves with the edges.
        const float x = xs + cueValue (i) * (xe - xs);
        g.setColour (Palette::text.withAlpha ((juce::uint8) 76));
        if (h - 12.0f > 12.0f)
            g.fillRect (juce::Rectangle<float> ((float) juce::roundToInt (x), 12.0f, 1.0f, h - 24.0f));
        g.setColour (cueColours()[(size_t) i]);
        drawTextWithEllipsis (g, cueLabels[i], { juce::roundToInt (x + 3.0f), 0, 24, 11 }, labelFont,
                              juce::Justification::centredLeft);
    }

    // The needle comes from the deck's atomic as a fraction of the full width. Three strokes, from
    // wide and faint to narrow and bright, give it a glow.
    const float needleX = processor.deck.uiNeedle.load (std::memory_order_relaxed) * w;
    g.setColour (Palette::text.withAlpha ((juce::uint8) 18));
    g.drawLine (needleX, 0.0f, needleX, h, 6.0f);
    g.setColour (Palette::text.withAlpha ((juce::uint8) 41));
    g.drawLine (needleX, 0.0f, needleX, h, 3.0f);
    g.setColour (Palette::text.withAlpha ((juce::uint8) 230));
    g.drawLine (needleX, 0.0f, needleX, h, 1.5f);
}

void WaveformComponent::paintEmpty (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // u swings 0 to 1 with the clock's milliseconds, one cycle about every 2.9 s.
    const float u = 0.5f + 0.5f * (float) std::sin (clock() * 0.0022);
    const float hover = fileDragHover ? 1.0f : 0.0f;
    const juce::Rectangle<float> area (1.5f, 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f));
    const auto centre = emptyViewCentre();

    // A radial glow from the centre to the corner, brighter while a file hovers over the view.
    g.setGradientFill (juce::ColourGradient (withFraction (Palette::accent, juce::jlimit (0.0f, 1.0f, 0.13f + 0.12f * hover + 0.03f * u)),
                                             centre, Palette::accent.withAlpha ((juce::uint8) 6), { 1.5f, 1.5f }, true));
    g.fillRoundedRectangle (area, 14.0f);

    const auto outline = makeSquirclePath ({ 2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f) }, 14.0f);
    juce::Path dashed;
    const float dashes[] = { 7.0f, 5.0f };
    juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (withFraction (Palette::cueB6, juce::jlimit (0.0f, 1.0f, 0.42f + 0.16f * u + 0.3f * hover)));
    g.fillPath (dashed);

    const float cx = centre.x, y0 = centre.y - 20.0f;
    juce::Path icon;
    // Three subpaths, the shaft, the arrowhead and the tray, within the box getDropIconBounds
    // reports.
    icon.startNewSubPath (cx, y0 - 10.0f);
    icon.lineTo (cx, y0 + 3.0f);
    icon.startNewSubPath (cx - 5.5f, y0 - 2.5f);
    icon.lineTo (cx, y0 + 3.5f);
    icon.lineTo (cx + 5.5f, y0 - 2.5f);
    icon.startNewSubPath (cx - 11.0f, y0 + 4.0f);
    icon.lineTo (cx - 11.0f, y0 + 10.0f);
    icon.lineTo (cx + 11.0f, y0 + 10.0f);
    icon.lineTo (cx + 11.0f, y0 + 4.0f);
    // A wide faint stroke under a narrow bright one, so the icon has a soft edge.
    g.setColour (withFraction (Palette::cueB6, 0.35f));
    g.strokePath (icon, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (Palette::cueB6.interpolatedWith (Palette::text, 0.45f));
    g.strokePath (icon, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const int width = getWidth();
    g.setColour (withFraction (Palette::text, 0.92f));
    drawTextWithEllipsis (g, "DROP AUDIO HERE", { 0, juce::roundToInt (centre.y + 9.0f), width, 17 },
                          makeFont (13.0f, 2, 0.2f), juce::Justification::centred);
    // A failure shows in the place of this line for its few seconds.
    if (getLoadFailureText().isEmpty())
    {
        g.setColour (Palette::textMuted);
        drawTextWithEllipsis (g, "DRAG A SAMPLE FROM YOUR COMPUTER", { 12, juce::roundToInt (centre.y + 28.0f), width - 24, 13 },
                              makeFont (9.5f, 0, 0.08f), juce::Justification::centred);
    }
}

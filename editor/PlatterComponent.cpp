#include "editor/PlatterComponent.h"

#include "BinaryData.h"
#include "editor/AreaAverage.h"
#include "engine/BoundaryMode.h"
#include "engine/PlatterSpeed.h"
#include "look/Palette.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"
#include "processor/ParameterIDs.h"

#include <cmath>

namespace
{
    // The real pointer: a copy of JUCE's mouse source of the grab.
    struct MouseSourcePointer final : PlatterComponent::HeldPointer
    {
        explicit MouseSourcePointer (const juce::MouseInputSource& s) : source (s) {}

        juce::Point<float> getScreenPosition() override { return source.getScreenPosition(); }

        void hideAndUnbound() override
        {
            source.enableUnboundedMouseMovement (true);
            source.hideCursor();
        }

        void revealAt (juce::Point<float> screenPosition) override
        {
            source.enableUnboundedMouseMovement (false);
            source.revealCursor();
            source.setScreenPosition (screenPosition);
        }

        juce::MouseInputSource source;
    };

    juce::Path ringPath (juce::Point<float> centre, float outer, float inner)
    {
        juce::Path ring;
        ring.addEllipse (centre.x - outer, centre.y - outer, 2.0f * outer, 2.0f * outer);
        ring.addEllipse (centre.x - inner, centre.y - inner, 2.0f * inner, 2.0f * inner);
        ring.setUsingNonZeroWinding (false);
        return ring;
    }

    void strokeCircle (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float thickness)
    {
        g.setColour (colour);
        g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, thickness);
    }

    struct DiscRadii
    {
        float grab, body, artwork, centre, hole;
    };

    DiscRadii radiiFor (float width, float height)
    {
        const float m = juce::jmin (width, height);
        DiscRadii r;
        r.grab = PlatterComponent::grabRadiusFactor * m;
        r.body = PlatterComponent::bodyRadiusFactor * m;
        r.artwork = PlatterComponent::artworkOfBody * r.body;
        r.centre = PlatterComponent::centreOfArtwork * r.artwork;
        r.hole = PlatterComponent::holeOfCentre * r.centre;
        return r;
    }

    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double centreDeadZoneSquared = 16.0;  // within 4 px of the centre the angle means nothing

    // When the hand made a movement: the event's own time stamp, which a busy message thread
    // that handles the event late does not move.
    double handTime (const juce::MouseEvent& e)
    {
        return (double) e.eventTime.toMilliseconds();
    }
}

//==============================================================================
PlatterComponent::PlatterComponent (KorvaneAudioProcessor& p)
    : processor (p),
      pointerFactory ([] (const juce::MouseInputSource& s) { return std::make_unique<MouseSourcePointer> (s); }),
      clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    auto& tree = processor.parameters;
    handSpeedParameter = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (ParamIDs::handSpeed));
    mouseTouchParameter = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (ParamIDs::mouseTouch));
    mouseCutParameter = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (ParamIDs::mouseCut));

    dragModeValue = tree.getRawParameterValue (ParamIDs::dragMode);
    mouseSensitivityValue = tree.getRawParameterValue (ParamIDs::mouseSensitivity);
    mouseInvertValue = tree.getRawParameterValue (ParamIDs::mouseInvert);
    handSpeedValue = tree.getRawParameterValue (ParamIDs::handSpeed);
    boundaryModeValue = tree.getRawParameterValue (ParamIDs::boundaryMode);

    lastSentHandSpeed = parameterValueOr (handSpeedValue, 0.0f);
    startTimer ((int) HandTravelLedger::nextLookMs);
}

PlatterComponent::~PlatterComponent()
{
    stopTimer();
    releaseGrab();
    dragSource.reset();
    artworkImage = {};
    bodyImage = {};
}

void PlatterComponent::setPointerFactory (PointerFactory factory)
{
    pointerFactory = std::move (factory);
}

void PlatterComponent::setClock (std::function<double()> newClock)
{
    clock = std::move (newClock);
}

double PlatterComponent::now() const
{
    return clock();
}

double PlatterComponent::publishedRotation() const
{
    return processor.deck.uiRotation.load (std::memory_order_relaxed);
}

//==============================================================================
void PlatterComponent::writeParameter (juce::RangedAudioParameter* parameter, float plainValue)
{
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}

void PlatterComponent::beginGesture (juce::RangedAudioParameter* parameter)
{
    if (parameter != nullptr)
        parameter->beginChangeGesture();
}

void PlatterComponent::endGesture (juce::RangedAudioParameter* parameter)
{
    if (parameter != nullptr)
        parameter->endChangeGesture();
}

void PlatterComponent::setHandSpeed (float speed)
{
    const float v = clampPlatterSpeed (speed);

    if (std::abs (v - lastSentHandSpeed) < minHandSpeedChange)
        return;

    writeParameter (handSpeedParameter, v);
    lastSentHandSpeed = v;
}

// The host or a restored project may have moved `handSpeed` since this view last wrote it;
// compare the next write with what the parameter holds, so that a grab really starts and ends
// at hand speed 0 instead of being skipped as "no change".
void PlatterComponent::resyncSentHandSpeed()
{
    lastSentHandSpeed = parameterValueOr (handSpeedValue, lastSentHandSpeed);
}

void PlatterComponent::followRightButton (bool down)
{
    if (down == cutHeld)
        return;

    if (down)
    {
        beginGesture (mouseCutParameter);
        cutHeld = true;
        writeParameter (mouseCutParameter, 1.0f);
    }
    else
    {
        writeParameter (mouseCutParameter, 0.0f);
        endGesture (mouseCutParameter);
        cutHeld = false;
    }
}

//==============================================================================
void PlatterComponent::endCutWithoutGrab()
{
    if (! cutWithoutGrab)
        return;

    cutWithoutGrab = false;
    followRightButton (false);
}

void PlatterComponent::mouseDown (const juce::MouseEvent& e)
{
    const bool left = e.mods.isLeftButtonDown();

    if (! left && ! e.mods.isRightButtonDown())
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto radii = radiiFor (w, h);

    if (e.position.getDistanceFrom ({ w * 0.5f, h * 0.5f }) > radii.grab)
        return;

    // The window tells the musician to hold the right button on the disc to cut: a right press
    // alone cuts for as long as it is held, and leaves the platter to the motor. JUCE sends no
    // press for a second button while one is down, so this is never the right button joining
    // a grab (the grab's estimate follows that one).
    if (! left)
    {
        releaseGrab();
        cutWithoutGrab = true;
        followRightButton (true);
        return;
    }

    // The editor listens for the cut keys on this view too, so they keep working while the
    // disc is held.
    grabKeyboardFocus();
    releaseGrab();

    grabbing = true;
    dragSource = pointerFactory ? pointerFactory (e.source) : nullptr;

    if (dragSource != nullptr)
    {
        grabScreenPosition = dragSource->getScreenPosition();
        dragSource->hideAndUnbound();
    }

    lastMousePosition = e.position;
    lastDragScreenPosition = localPointToGlobal (e.getEventRelativeTo (this).position);
    invertDrag = parameterValueOr (mouseInvertValue, 0.0f) > 0.5f;

    const double dx = e.position.x - w * 0.5, dy = e.position.y - h * 0.5;
    angleKnown = dx * dx + dy * dy >= centreDeadZoneSquared;
    lastAngle = angleKnown ? std::atan2 (dy, dx) : 0.0;
    const double grabMs = now();
    hand.grab (handTime (e), grabMs);
    travel.grab (publishedRotation(), grabMs);

    // Both gestures open before the first write, and the hand speed is 0 before the engine
    // sees the touch, so the platter stops under the hand instead of taking a stale speed.
    beginGesture (mouseTouchParameter);
    touchGestureOpen = true;
    beginGesture (handSpeedParameter);
    handGestureOpen = true;
    resyncSentHandSpeed();
    setHandSpeed (0.0f);
    writeParameter (mouseTouchParameter, 1.0f);

    repaint();
}

void PlatterComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! grabbing)
        return;

    const double w = getWidth(), h = getHeight();
    double turns = 0.0;

    if (parameterValueOr (dragModeValue, 0.0f) < 0.5f)
    {
        // Vertical: pointer down turns the disc forward.
        turns = (e.position.y - lastMousePosition.y) / juce::jmax ((double) parameterValueOr (mouseSensitivityValue, 300.0f), 50.0);
    }
    else
    {
        // Circular: clockwise on screen turns the disc forward.
        const double dx = e.position.x - w * 0.5, dy = e.position.y - h * 0.5;

        if (dx * dx + dy * dy >= centreDeadZoneSquared)
        {
            const double angle = std::atan2 (dy, dx);

            // A press at the very centre has no angle to measure from: the first position
            // outside it only sets the reference instead of counting up to half a turn at once.
            if (angleKnown)
            {
                double delta = angle - lastAngle;
                if (delta > pi)   delta -= twoPi;
                if (delta < -pi)  delta += twoPi;
                turns = delta / twoPi;
            }

            lastAngle = angle;
            angleKnown = true;
        }
    }

    if (invertDrag)
        turns = -turns;

    const double t = now();
    lastMousePosition = e.position;
    lastDragScreenPosition = localPointToGlobal (e.getEventRelativeTo (this).position);
    const bool measured = hand.move (turns, handTime (e), t);
    travel.move (turns, hand.lastMoveTookMs(), t);

    if (measured)
        updateHandSpeed (t);
}

void PlatterComponent::mouseUp (const juce::MouseEvent&)
{
    if (grabbing || cutWithoutGrab)
        releaseGrab();
}

void PlatterComponent::mouseExit (const juce::MouseEvent& e)
{
    const auto mods = e.source.getCurrentModifiers();

    if (grabbing && ! mods.isLeftButtonDown())
        releaseGrab();
    else if (cutWithoutGrab && ! mods.isRightButtonDown())
        endCutWithoutGrab();
}

//==============================================================================
void PlatterComponent::updateHandSpeed (double nowMs)
{
    // The disc is the hand's while no pattern turns the platter, and it is drawn turning the way
    // the platter turns while the needle cannot bounce (a bounce turns the drawing back).
    const bool bounces = boundaryModeOfChoice ((int) std::lround (parameterValueOr (boundaryModeValue, 0.0f))) == BoundaryMode::bounce;
    travel.discAt (publishedRotation(), processor.uiPatternNote.load (std::memory_order_relaxed) < 0 && ! bounces, nowMs);

    const double handSpeed = hand.estimate (nowMs);
    setHandSpeed ((float) travel.speed (handSpeed, hand.movingSpeed(), hand.heldForMs(), nowMs));
    travel.written (lastSentHandSpeed, nowMs);

    // JUCE sends no mouse-up while another button stays down: a left button let go while the
    // right one still cuts must end the grab here, or the disc would stay held.
    const auto mods = juce::ModifierKeys::currentModifiers;

    if (! mods.isLeftButtonDown())
    {
        releaseGrab();
        return;
    }

    followRightButton (mods.isRightButtonDown());
}

//==============================================================================
void PlatterComponent::releaseGrab()
{
    endCutWithoutGrab();

    if (! grabbing)
        return;

    grabbing = false;
    hand.release();
    resyncSentHandSpeed();
    setHandSpeed (0.0f);

    if (handGestureOpen)
    {
        endGesture (handSpeedParameter);
        handGestureOpen = false;
    }

    writeParameter (mouseTouchParameter, 0.0f);

    if (touchGestureOpen)
    {
        endGesture (mouseTouchParameter);
        touchGestureOpen = false;
    }

    if (cutHeld)
    {
        writeParameter (mouseCutParameter, 0.0f);
        endGesture (mouseCutParameter);
        cutHeld = false;
    }

    if (dragSource != nullptr)
    {
        dragSource->revealAt (grabScreenPosition);
        dragSource.reset();
    }

    repaint();
}

void PlatterComponent::timerCallback()
{
    if (grabbing)
    {
        // A busy message thread handles the pointer's reports late and a few at a time; the
        // pointer itself is already further on. Before the hand's silence counts, the view asks
        // where the pointer is: one that has moved since the last handled report belongs to a
        // hand that has not stopped.
        const double t = now();
        if (dragSource != nullptr && dragSource->getScreenPosition().getDistanceFrom (lastDragScreenPosition) > 0.5f)
        {
            hand.reportsWaiting (t);
            travel.reportsWaiting (t);
        }
        updateHandSpeed (t);
    }

    // JUCE sends no mouse-up while another button stays down: the right button let go while
    // the left one was pressed after it must end the cut here.
    if (cutWithoutGrab && ! juce::ModifierKeys::currentModifiers.isRightButtonDown())
        endCutWithoutGrab();

    repaint();
}

//==============================================================================
void PlatterComponent::renderLayers (float scale, int physicalWidth, int physicalHeight)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Point<float> c (w * 0.5f, h * 0.5f);
    const auto radii = radiiFor (w, h);

    artworkImage = juce::Image (juce::Image::ARGB, physicalWidth, physicalHeight, true);
    bodyImage = juce::Image (juce::Image::ARGB, physicalWidth, physicalHeight, true);

    {
        juce::Graphics g (artworkImage);
        g.addTransform (juce::AffineTransform::scale (scale));

        const auto artwork = juce::ImageCache::getFromMemory (BinaryData::Disk_png, BinaryData::Disk_pngSize);

        if (artwork.isValid())
        {
            g.reduceClipRegion (ringPath (c, radii.artwork, radii.centre));
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

            const juce::Rectangle<float> square ((float) juce::roundToInt (c.x - radii.artwork),
                                                 (float) juce::roundToInt (c.y - radii.artwork),
                                                 (float) juce::roundToInt (2.0f * radii.artwork),
                                                 (float) juce::roundToInt (2.0f * radii.artwork));

            // The grooves are finer than the disc is ever drawn small: the artwork is first
            // averaged down to the pixels it will cover, so the resampler that places it has no
            // detail left to beat against the pixel grid (a plus-shaped moire otherwise).
            const auto fitted = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                    .appliedTo (artwork.getBounds().toFloat(), square);
            const auto reduced = reduceByAreaAveraging (artwork, juce::roundToInt (fitted.getWidth() * scale),
                                                        juce::roundToInt (fitted.getHeight() * scale));
            g.drawImage (reduced, square, juce::RectanglePlacement::centred);
        }
    }

    {
        juce::Graphics g (bodyImage);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (ringPath (c, radii.body, radii.centre));

        juce::ColourGradient gradient (juce::Colour (0xFF030303), c.x, c.y,
                                       juce::Colour (0xFF161718), c.x + radii.body, c.y, true);
        gradient.addColour (0.7, juce::Colour (0xFF101112));
        g.setGradientFill (gradient);
        g.fillEllipse (c.x - radii.body, c.y - radii.body, 2.0f * radii.body, 2.0f * radii.body);

        strokeCircle (g, c, radii.body - 0.5f, juce::Colour (0x29747A80), 1.0f);
        strokeCircle (g, c, radii.body - 2.0f, juce::Colour (0x148C9298), 0.7f);
    }

    cachedScale = scale;
    ++layerRenderCount;
}

void PlatterComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Point<float> c (w * 0.5f, h * 0.5f);
    const auto radii = radiiFor (w, h);
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);

    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int pw = juce::jmax (1, juce::roundToInt (w * s));
    const int ph = juce::jmax (1, juce::roundToInt (h * s));

    if (artworkImage.isNull() || artworkImage.getWidth() != pw || artworkImage.getHeight() != ph || s != cachedScale)
        renderLayers (s, pw, ph);

    g.drawImage (bodyImage, area);

    {
        const auto rotation = (float) publishedRotation();
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (rotation * juce::MathConstants<float>::twoPi, c.x, c.y));
        g.drawImage (artworkImage, area);
    }

    // The centre is drawn over the turning artwork every frame; the hole stays transparent so
    // the editor's background shows through.
    g.setColour (juce::Colour (0x9E050607));
    g.fillPath (ringPath (c, radii.centre, radii.hole));
    strokeCircle (g, c, radii.centre, juce::Colour (0x249A9A9A), 0.8f);
    strokeCircle (g, c, radii.hole, juce::Colour (0x1A999999), 0.7f);

    const bool sounding = processor.uiDeckActive.load (std::memory_order_relaxed);
    const float m = juce::jmin (w, h);
    const float dot = 5.0f;
    g.setColour (Palette::cueG6.withAlpha ((juce::uint8) (sounding ? 242 : 64)));
    g.fillEllipse (w - 0.12f * m - dot * 0.5f, 0.12f * m - dot * 0.5f, dot, dot);
}

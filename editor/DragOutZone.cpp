#include "editor/DragOutZone.h"

#include "look/Fonts.h"
#include "look/Palette.h"
#include "processor/KorvaneAudioProcessor.h"

DragOutZone::DragOutZone (KorvaneAudioProcessor& p, std::function<void (const juce::String&)> statusHandler)
    : onStatus (std::move (statusHandler)), processor (p)
{
    startExternalDrag = [] (const juce::StringArray& files)
    {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, false, nullptr, nullptr);
    };

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setTooltip (Text::tooltip);
    // The label follows the processor's ready flag within 100 ms.
    startTimer (100);
}

DragOutZone::~DragOutZone()
{
    stopTimer();
}

bool DragOutZone::isReady() const
{
    // The prepared file can go, be emptied or be replaced behind our back (a file manager, a
    // clean-up): the control then offers to prepare it again instead of a drag that can never
    // start or that would hand over something that is not the take.
    return processor.getDragOutFile() != juce::File();
}

juce::String DragOutZone::labelText() const
{
    return isReady() ? Text::readyLabel : Text::notReadyLabel;
}

juce::Rectangle<float> DragOutZone::pillArea (int width, int height)
{
    // A control narrower or lower than its 2 px inset gets an empty pill rather than a
    // negative-sized one.
    const float innerW = (float) juce::jmax (width - 4, 0);
    const float innerH = (float) juce::jmax (height - 4, 0);
    const float w = juce::jmin (innerW, 124.0f);
    const float h = juce::jmin (innerH, 26.0f);
    return { (innerW - w) / 2.0f + 2.0f, (innerH - h) / 2.0f + 2.0f, w, h };
}

void DragOutZone::paint (juce::Graphics& g)
{
    const bool ready = isReady();
    // Disabled (no take, or an export at work): the state still reads, but dimmed like every
    // other control that cannot be used now.
    const bool enabled = isEnabled();
    const auto pill = pillArea (getWidth(), getHeight());
    const float x = pill.getX(), y = pill.getY(), w = pill.getWidth(), h = pill.getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 6));
    g.fillRoundedRectangle (pill, h / 2.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (! enabled ? disabledOutlineAlpha : ready ? 51 : 28)));
    g.drawRoundedRectangle (pill, h / 2.0f, 0.8f);

    const auto colour = ! enabled ? Palette::disabled : ready ? Palette::text : Palette::textMuted;
    g.setColour (colour);

    // Download arrow over a base line.
    const float ix = x + 15.0f, cy = y + h / 2.0f;
    g.drawLine (ix, cy - 5.0f, ix, cy + 1.0f, 1.1f);
    g.drawLine (ix - 2.5f, cy - 1.5f, ix, cy + 1.0f, 1.1f);
    g.drawLine (ix + 2.5f, cy - 1.5f, ix, cy + 1.0f, 1.1f);
    g.drawLine (ix - 4.0f, cy + 3.5f, ix + 4.0f, cy + 3.5f, 1.0f);

    const juce::Rectangle<int> labelArea (juce::roundToInt (x) + 31, juce::roundToInt (y) + 2,
                                          juce::jmax (juce::roundToInt (w) - 35, 0),
                                          juce::jmax (juce::roundToInt (h) - 4, 0));
    drawTextWithEllipsis (g, ready ? Text::readyLabel : Text::notReadyLabel, labelArea,
                          makeFont (10.0f, 2, 0.1f), juce::Justification::centred);
}

void DragOutZone::mouseDown (const juce::MouseEvent& e)
{
    pressPosition = e.position;
    dragStarted = false;
}

void DragOutZone::mouseDrag (const juce::MouseEvent& e)
{
    if (dragStarted || e.position.getDistanceFrom (pressPosition) < dragThreshold)
        return;

    if (! processor.dragFileReady.load())
    {
        report (Text::notPrepared);
        return;
    }

    const auto file = processor.getDragOutFile();

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        report (Text::fileMissing);
        return;
    }

    dragStarted = startExternalDrag != nullptr && startExternalDrag (juce::StringArray (file.getFullPathName()));

    if (! dragStarted)
        report (Text::dragRefused);
}

void DragOutZone::mouseUp (const juce::MouseEvent&)
{
    // Only a click on PREPARE DRAG prepares; a click on DRAG WAV does nothing until a new
    // recording has made the file stale or the file has gone.
    if (dragStarted || isReady())
        return;

    processor.dragFileReady.store (false);
    const auto file = KorvaneAudioProcessor::makeDragOutFile();

    // The preparation finishes even if this control is gone by then; only the report is dropped.
    processor.startExport (file, 32, false, false, true,
                           [safe = juce::Component::SafePointer<DragOutZone> (this)] (juce::String outcome)
                           {
                               if (auto* zone = safe.getComponent())
                                   zone->wavPrepared (outcome);
                           });
}

void DragOutZone::wavPrepared (const juce::String& outcome)
{
    if (outcome.isNotEmpty())
        report (outcome);
}

void DragOutZone::timerCallback()
{
    repaint();
}

void DragOutZone::report (const juce::String& text)
{
    if (onStatus)
        onStatus (text);
}

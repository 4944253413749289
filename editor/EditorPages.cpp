// The right-hand panel's pages: which one the header's buttons open (PLATTER, PERFORMANCE,
// RECORDER, or the sequencer drawer over the window), the controls each page holds, and the
// spring that slides and fades one page out and the next in.
#include "editor/KorvaneAudioProcessorEditor.h"

#include "look/DampedSpring.h"

#include <cmath>

namespace
{
int signOf (int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// A page follows its flag on a critically damped spring, held within its travel, and snaps onto
// the flag once it is close and slow.
void stepCriticalSpring (float dt, float omega, float& x, float& v, float target)
{
    // After each step the position is clamped to its 0..1 travel, and any speed pushing past an
    // end is dropped so the page does not sit pressed against it.
    DampedSpring::critical (omega).advance (x, v, target, dt);

    if (x < 0.0f) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    if (x <= 0.0f && v < 0.0f) v = 0.0f;
    if (x >= 1.0f && v > 0.0f) v = 0.0f;

    // Snapping lets the position reach exactly 0 or 1, which is what makes updatePageAnimation
    // treat the page as no longer moving.
    if (std::abs (target - x) < 0.0008f && std::abs (v) < 0.02f)
    {
        x = target;
        v = 0.0f;
    }
}

// A page stays invisible for the first half of its travel, then fades in smoothly.
float pageFade (float p)
{
    // Smoothstep over the last 55 % of travel: p up to 0.45 gives 0, p 0.725 gives t 0.5 and alpha
    // 0.5, and p 1 gives 1.
    const float t = juce::jlimit (0.0f, 1.0f, (p - 0.45f) / 0.55f);
    return t * t * (3.0f - 2.0f * t);
}
}

//==============================================================================
void KorvaneAudioProcessorEditor::toggleSettingsPage()
{
    const auto controls = performancePageControls();
    togglePanelPage (settingsOpen, controls.data(), controls.size());
}

void KorvaneAudioProcessorEditor::toggleRecorderPage()
{
    const auto controls = recorderPageControls();
    togglePanelPage (recorderOpen, controls.data(), controls.size());
}

// Opens the page whose flag is `open` in place of any other (the drawer included), or closes it.
// Its controls show before the animation fades them in.
void KorvaneAudioProcessorEditor::togglePanelPage (bool& open, juce::Component* const* controls, size_t count)
{
    // `open` is one of the three flags, so its new state is read before all of them are cleared;
    // at most one page ends up open, and toggling the open page returns to PLATTER.
    const bool opening = ! open;
    settingsOpen = recorderOpen = sequencerOpen = false;
    open = opening;

    if (opening)
        for (size_t i = 0; i < count; ++i)
            if (controls[i] != nullptr)
                controls[i]->setVisible (true);

    updateHelpTarget();
    updatePageAnimation();
}

void KorvaneAudioProcessorEditor::toggleSequencerPage()
{
    // Closing the drawer leaves the other flags false, so the panel goes back to the PLATTER page.
    sequencerOpen = ! sequencerOpen;

    if (sequencerOpen)
    {
        settingsOpen = false;
        recorderOpen = false;

        if (sequencerDrawer != nullptr)
        {
            sequencerDrawer->setVisible (true);
            // The drawer is raised above the other controls without taking keyboard focus.
            sequencerDrawer->toFront (false);
        }
    }

    updatePageAnimation();
}

//==============================================================================
std::array<juce::Component*, 20> KorvaneAudioProcessorEditor::performancePageControls()
{
    // These are the controls that fade and slide with the PERFORMANCE page; the array size must
    // match the number of entries.
    return { &faderLagKnob, &faderCurveCombo, &keyFaderToggle, &triggerToggle, &triggerModeToggle,
             &bpmSyncToggle, &dragModeCombo, &invertToggle, &sensitivityCaption, &sensitivitySlider,
             &handSmoothingCaption, &handSmoothingSlider, &learnMidiCutButton, &learnedBindingLabel,
             &curveCaption, &faderLagCaption, &extraCutKeyLabels[0], &extraCutKeyLabels[1],
             &extraCutKeyButtons[0], &extraCutKeyButtons[1] };
}

// The drag-out zone is null only while the window is being built or torn down.
std::array<juce::Component*, 13> KorvaneAudioProcessorEditor::recorderPageControls()
{
    // The last entry may be null; togglePanelPage and applyGroup both skip null entries.
    return { &recButton, &stopButton, &playButton, &clearButton, &undoButton, &exportButton,
             &recorderStatusLabel, &recordLengthCombo, &recordStartCombo, &bitDepthCombo,
             &trimToggle, &normalizeToggle, dragOutZone.get() };
}

std::array<juce::Component*, 17> KorvaneAudioProcessorEditor::platterPageControls()
{
    return { &speedKnob, &sampleGainKnob, &inertiaKnob, &spinUpKnob, &brakeKnob, &crossfaderSlider,
             &motorToggle, &reverseToggle, &cutKeyButton, &cutKeyCaption, &cutOpensToggle, &speedCaption,
             &sampleGainCaption, &inertiaCaption, &spinUpCaption, &brakeCaption, &crossfaderCaption };
}

// The left column slides aside while the sequencer drawer is open.
std::array<juce::Component*, 11> KorvaneAudioProcessorEditor::leftColumnControls()
{
    return { &waveform, &platter, &platterCaption, &bpmCaption, &bpmValueLabel, &gridCaption, &gridCombo,
             &snapCaption, &snapToggle, &boundaryCaption, &boundaryCombo };
}

//==============================================================================
void KorvaneAudioProcessorEditor::applyGroup (juce::Component* const* controls, size_t count, float offset, float& applied,
                                              float alpha)
{
    // A new transform is applied only when the offset has moved more than 0.05 px since the last
    // one; a near-zero offset uses the identity transform, so controls at rest carry no
    // translation.
    if (std::abs (offset - applied) > 0.05f)
    {
        const auto transform = std::abs (offset) < 0.05f ? juce::AffineTransform() : juce::AffineTransform::translation (offset, 0.0f);
        for (size_t i = 0; i < count; ++i)
            if (controls[i] != nullptr)
                controls[i]->setTransform (transform);
        applied = offset;
    }

    for (size_t i = 0; i < count; ++i)
    {
        if (auto* c = controls[i])
        {
            c->setAlpha (juce::jlimit (0.0f, 1.0f, alpha));
            // Alpha and visibility are updated on every call; a control at alpha 0.001 or below is
            // hidden so it gets no clicks.
            c->setVisible (alpha > 0.001f);
        }
    }
}

void KorvaneAudioProcessorEditor::updatePageAnimation()
{
    const double now = nowMs();
    // dt is the real time since the last call, capped at 0.05 s so a stall does not make pages
    // jump; the first call assumes one 60 Hz frame.
    const float dt = lastAnimationMs > 0.0 ? (float) juce::jlimit (0.0, 0.05, (now - lastAnimationMs) * 0.001) : 1.0f / 60.0f;
    lastAnimationMs = now;

    headerRecButton.setToggleState (recorderOpen, juce::dontSendNotification);
    seqButton.setToggleState (sequencerOpen, juce::dontSendNotification);

    constexpr float omega = 18.0f;
    stepCriticalSpring (dt, omega, settingsPosition, settingsVelocity, settingsOpen ? 1.0f : 0.0f);
    stepCriticalSpring (dt, omega, recorderPosition, recorderVelocity, recorderOpen ? 1.0f : 0.0f);
    stepCriticalSpring (dt, omega, sequencerPosition, sequencerVelocity, sequencerOpen ? 1.0f : 0.0f);

    // The open flag picks the page, and previousPage remembers where it came from, which gives the
    // slide direction below.
    const int page = settingsOpen ? performancePage : (recorderOpen ? recorderPage : (sequencerOpen ? sequencerPage : platterPage));
    if (page != currentPage)
    {
        previousPage = currentPage;
        currentPage = page;
    }

    // The PLATTER page fades out as the other pages' positions add up, and the sum is clamped so
    // that two pages overlapping cannot push it below 0.
    mainPageAlpha = pageFade (juce::jlimit (0.0f, 1.0f, 1.0f - (settingsPosition + recorderPosition + sequencerPosition)));
    settingsPageAlpha = pageFade (settingsPosition);
    recorderPageAlpha = pageFade (recorderPosition);
    const float drawerAlpha = pageFade (sequencerPosition);
    const float leftAlpha = pageFade (1.0f - sequencerPosition);

    const float scale = juce::jmax ((float) getWidth() / 960.0f, 0.5f);
    const float K = 22.0f * scale;
    // The incoming page enters from the side given by the direction of travel, and other pages
    // leave towards their side of the current one. The shift shrinks to 0 as the page becomes
    // opaque: at 960 px, alpha 0.5 gives 11 px.
    auto slideFor = [this, K] (int index, float alpha) {
        const int d = index == currentPage ? signOf (currentPage - previousPage) : signOf (index - currentPage);
        return (1.0f - alpha) * (float) d * K;
    };
    mainSlideX = slideFor (platterPage, mainPageAlpha);
    settingsSlideX = slideFor (performancePage, settingsPageAlpha);
    recorderSlideX = slideFor (recorderPage, recorderPageAlpha);
    // The left column moves left by up to 72 × 0.35 design px (about 25 px at 960 px) as the
    // drawer comes in.
    leftColumnShift = -(1.0f - leftAlpha) * 72.0f * 0.35f * scale;

    const auto performance = performancePageControls();
    const auto recorder = recorderPageControls();
    const auto main = platterPageControls();
    const auto left = leftColumnControls();

    applyGroup (performance.data(), performance.size(), settingsSlideX, settingsOffsetApplied, settingsPageAlpha);
    applyGroup (recorder.data(), recorder.size(), recorderSlideX, recorderOffsetApplied, recorderPageAlpha);
    applyGroup (main.data(), main.size(), mainSlideX, mainOffsetApplied, mainPageAlpha);
    applyGroup (left.data(), left.size(), leftColumnShift, leftColumnOffsetApplied, leftAlpha);

    if (sequencerDrawer != nullptr)
    {
        // The drawer only fades and never slides, so its transform is reset only when resized has
        // marked it unknown.
        if (std::abs (drawerOffsetApplied) > 0.05f)
        {
            sequencerDrawer->setTransform ({});
            drawerOffsetApplied = 0.0f;
        }
        sequencerDrawer->setAlpha (juce::jlimit (0.0f, 1.0f, drawerAlpha));
        sequencerDrawer->setVisible (drawerAlpha > 0.001f);
    }

    auto moving = [] (float x) { return x > 0.0f && x < 1.0f; };
    const bool animating = moving (settingsPosition) || moving (recorderPosition) || moving (sequencerPosition);
    // The panel repaints while any page is between its ends, plus one more time after the last one
    // settles, so the resting frame gets painted.
    if (animating || pagesWereAnimating)
        repaint (juce::roundToInt (panelBounds.getX()), juce::roundToInt (panelBounds.getY()),
                 juce::roundToInt (panelBounds.getWidth()), juce::roundToInt (panelBounds.getHeight()));
    pagesWereAnimating = animating;
}

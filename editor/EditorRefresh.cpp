// The 16 ms tick, the one place the window polls the engine: it moves the pages, keeps the guide
// on its target, reads the cut keys, the live take, the platter's state and the recorder, and
// runs the header's animations. Every step reads published atomics only.
#include "editor/KorvaneAudioProcessorEditor.h"

#include "look/StyleContract.h"
#include "processor/KorvaneAudioProcessor.h"

#include <cmath>

// Steps run in a fixed order: learned cut bindings are adopted before the cut key buttons are
// refreshed and polled, and refreshLiveTake sets lastCurveState before animateHeaderButtons reads
// it in the same tick.
void KorvaneAudioProcessorEditor::timerCallback()
{
    updatePageAnimation();
    updateHelpTarget();

    adoptLearnedCutBinding();
    refreshCutKeyButtons();
    pollCutKeys();

    refreshLiveTake();

    triggerModeToggle.setButtonText (triggerModeToggle.getToggleState() ? "LOOP" : "RETRIGGER");
    motorToggle.setButtonText ("MOTOR");

    refreshPlatterStateChip();

    const auto recorder = readRecorderActivity();

    const double now = nowMs();
    // The first tick assumes 1/60 s. After that, the real gap is clamped to 0–0.05 s, so a stalled
    // timer cannot make an animation jump: a 200 ms gap gives dt = 0.05.
    const double dt = lastTickMs > 0.0 ? juce::jlimit (0.0, 0.05, (now - lastTickMs) / 1000.0) : 1.0 / 60.0;
    lastTickMs = now;

    animateBpmFocusUnderline (dt);
    refreshRecorderStatusLine (now, recorder);
    animateRecordingHighlight (now, recorder.recording);
    animateHeaderButtons (now, recorder);
    refreshRecorderButtons (recorder);
}

//==============================================================================
// The live take of the header's curve REC button: a finished take goes into the drawer's slot,
// and the button shows armed, recording and the progress.
void KorvaneAudioProcessorEditor::refreshLiveTake()
{
    auto& take = processorRef.take;
    const auto s = take.getState();

    if (s == TakeState::finished && sequencerDrawer != nullptr)
        sequencerDrawer->applyLiveTake();

    if (take.takeArmRejected() && sequencerDrawer != nullptr)
        sequencerDrawer->setStatus ("RELEASE THE SEQUENCER KEY, THEN ARM AGAIN");

    // Maps the take state to 1 for armed, 2 for recording and 0 otherwise. The button's style
    // reads this value.
    const int curve = s == TakeState::armed ? 1 : (s == TakeState::recording ? 2 : 0);
    // The status is set only on the tick that enters recording, because lastCurveState still holds
    // the previous tick's value.
    if (s == TakeState::recording && lastCurveState != 2 && sequencerDrawer != nullptr)
        sequencerDrawer->setStatus ("RECORDING...");

    curveRecButton.getProperties().set (StyleProperties::curveState, curve);
    curveRecButton.getProperties().set (StyleProperties::curveProgress, (double) take.getProgress());
    // The button repaints on every tick while it is armed or recording, since the progress moves.
    // It repaints once more on the tick it returns to 0.
    if (curve != 0 || curve != lastCurveState)
        curveRecButton.repaint();
    lastCurveState = curve;
}

// Platter state chip: a new state fades in over 12 ticks.
void KorvaneAudioProcessorEditor::refreshPlatterStateChip()
{
    auto& props = platterCaption.getProperties();
    // The motor state is clamped to 0–2, so it always indexes the three names below.
    const int i = juce::jlimit (0, 2, processorRef.deck.uiMotorState.load (std::memory_order_relaxed));
    // A chip that has never been faded counts as fully shown.
    double f = props.contains (StyleProperties::fade) ? (double) props[StyleProperties::fade] : 1.0;

    if (! props.contains (StyleProperties::stateIdx) || (int) props[StyleProperties::stateIdx] != i)
    {
        static const char* const names[] = { "DRIVEN", "SPIN-UP", "BRAKE" };
        props.set (StyleProperties::stateIdx, i);
        platterCaption.setText (names[i], juce::dontSendNotification);
        f = 0.0;
    }

    // The fade rises by 1/12 each tick and stops at 1. After a change it goes 1/12, 2/12 and so
    // on, reaching 1 on the twelfth tick.
    props.set (StyleProperties::fade, juce::jmin (f + 1.0 / 12.0, 1.0));
    platterCaption.repaint();
}

KorvaneAudioProcessorEditor::RecorderActivity KorvaneAudioProcessorEditor::readRecorderActivity() const
{
    RecorderActivity activity;
    activity.recording = processorRef.isRecording.load (std::memory_order_relaxed);
    activity.armed = processorRef.isArmed.load (std::memory_order_relaxed);
    activity.previewing = processorRef.isPreviewing.load (std::memory_order_relaxed);
    // A negative lastTake means there is no take.
    activity.hasTake = processorRef.lastTake.load (std::memory_order_relaxed) >= 0;
    activity.exportBusy = processorRef.exportBusy.load();
    return activity;
}

//==============================================================================
// Recording highlight of the header REC button: a 400 ms smoothstep, then a pulse.
void KorvaneAudioProcessorEditor::animateRecordingHighlight (double now, bool recording)
{
    auto& props = headerRecButton.getProperties();
    static const juce::Identifier from ("recordingFlowFrom"), to ("recordingFlowTarget"), start ("recordingFlowStartMs"),
        frame ("recordingAnimationFrameMs");

    const double cur = juce::jlimit (0.0, 1.0, (double) props.getWithDefault (StyleProperties::recordingFlow, 0.0));
    const double want = recording ? 1.0 : 0.0;

    // The animation is retargeted only when the wanted value changes. It starts from the current
    // value, so a reversal halfway through continues from where it stands.
    if (want != (double) props.getWithDefault (to, 0.0))
    {
        props.set (from, cur);
        props.set (to, want);
        props.set (start, now);
    }

    // p runs from 0 to 1 over 400 ms from the retarget. Before any retarget, the start defaults to
    // 0.
    const double p = juce::jlimit (0.0, 1.0, (now - (double) props.getWithDefault (start, 0.0)) / 400.0);
    const double a = props.getWithDefault (from, 0.0), b = props.getWithDefault (to, 0.0);
    // This is a smoothstep from a to b. At p = 0.5 (200 ms) the factor is 0.25 × 2 = 0.5, so the
    // value is halfway.
    const double value = a + (b - a) * p * p * (3.0 - 2.0 * p);

    bool drawFrame = false;
    if (std::abs (value - cur) > 0.001)
    {
        props.set (StyleProperties::recordingFlow, value);
        drawFrame = true;
    }
    else
    {
        // Once the transition has settled, the button still repaints at most every 1000/60 ms
        // while the value is above zero. This keeps the pulse moving.
        drawFrame = value > 0.001 && now - (double) props.getWithDefault (frame, 0.0) >= 1000.0 / 60.0;
    }

    if (drawFrame)
    {
        props.set (frame, now);
        // The pulse phase advances by 0.42 per second of the clock.
        props.set (StyleProperties::recordingPhase, now * 0.001 * 0.42);
        headerRecButton.repaint();
    }
}

void KorvaneAudioProcessorEditor::animateHeaderButtons (double now, const RecorderActivity& recorder)
{
    animateHeaderButton (now, settingsButton, false);
    animateHeaderButton (now, seqButton, seqButton.getToggleState());
    animateHeaderButton (now, headerRecButton, recorder.recording || headerRecButton.getToggleState() || recorder.armed);
    animateHeaderButton (now, helpButton, false);
    animateHeaderButton (now, curveRecButton, lastCurveState != 0);
}

void KorvaneAudioProcessorEditor::animateHeaderButton (double now, juce::Button& button, bool active)
{
    auto& props = button.getProperties();
    static const juce::Identifier targetKey ("brandTarget"), fromKey ("brandFrom"), startKey ("brandStartMs"),
        durationKey ("brandDurationMs");

    // Hovering the mouse over a button brings its highlight in, just as being active does.
    const double target = (active || button.isMouseOver (true)) ? 1.0 : 0.0;
    const double cur = juce::jlimit (0.0, 1.0, (double) props.getWithDefault (StyleProperties::brandProgress, 0.0));

    if (target != (double) props.getWithDefault (targetKey, 0.0))
    {
        props.set (fromKey, cur);
        props.set (targetKey, target);
        props.set (startKey, now);
        // Fading out takes 500 ms and fading in takes 300 ms.
        props.set (durationKey, target < cur ? 500 : 300);
    }

    const double from = props.getWithDefault (fromKey, cur);
    const double to = props.getWithDefault (targetKey, 0.0);
    const double start = props.getWithDefault (startKey, now);
    const double duration = juce::jmax (1.0, (double) props.getWithDefault (durationKey, 300));
    const double p = juce::jlimit (0.0, 1.0, (now - start) / duration);
    // This is an ease-out cubic. At p = 0.5 the factor is 1 − 0.125 = 0.875 of the way.
    const double value = from + (to - from) * (1.0 - std::pow (1.0 - p, 3.0));

    if (std::abs (value - cur) > 0.001)
    {
        props.set (StyleProperties::brandProgress, value);
        button.repaint();
    }
    else if (p >= 1.0 && cur != to)
    {
        // Once the time is up and the last step falls within 0.001, the value snaps exactly to the
        // target, so it never rests just short of it.
        props.set (StyleProperties::brandProgress, to);
        button.repaint();
    }
}

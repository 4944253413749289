/*
 * Tests the spring-driven switch animation that the look and feel keeps for each toggle, and how
 * toggles are drawn. The table test checks the frame clamp and sub-step count directly. The
 * fixture tests register buttons through switchAnimationFor, advance the fixture's clock, call
 * stepSwitchAnimations, and read the entry back through getSwitchAnimations. A button's first
 * lookup records it at rest, and a later lookup with a different state or press flag starts the
 * ticker. The drawing tests paint toggles into blank images and probe alpha and colour in fixed
 * pixel regions.
 */
#include "WidgetTestSupport.h"

#include "look/StyleContract.h"
#include "look/ToggleSpring.h"

#include <cmath>

namespace
{
    // The switch entry the look and feel keeps for a button, or null.
    const SwitchAnimation* entryFor (const KorvaneLookAndFeel& lf, const juce::Component& button)
    {
        // A linear scan that matches entries by the button's address, so two entries can never be
        // confused.
        for (const auto& a : lf.getSwitchAnimations())
            if (a.button.get() == &button)
                return &a;
        return nullptr;
    }

    // Highlight is always false here, so only the down flag varies. The image takes the button's
    // size, so callers must set bounds first.
    juce::Image drawToggle (KorvaneLookAndFeel& lf, juce::ToggleButton& button, bool down = false)
    {
        auto image = blankImage (button.getWidth(), button.getHeight());
        juce::Graphics g (image);
        lf.drawToggleButton (g, button, false, down);
        return image;
    }
}

//==============================================================================
TEST (SwitchSpringLaw, frameClampAndSubStepTable)
{
    // The rows pin down the law. Elapsed time of zero or less gives a 0 s frame, anything past
    // 1/30 s is capped, and the sub-step count grows with frame length: 4 ms gives 1, 5 ms gives
    // 2, 16 ms gives 4 and the 1/30 s cap gives 8.
    struct Row { double previousMs, nowMs; double frame; int subSteps; };
    const Row rows[] =
    {
        { 1000.0, 1000.0,   0.0,          1 },   // no time passed: still one (empty) step
        { 1000.0,  990.0,   0.0,          1 },   // a clock that went back
        { 1000.0, 1004.0,   0.004,        1 },
        { 1000.0, 1005.0,   0.005,        2 },
        { 1000.0, 1016.0,   0.016,        4 },
        { 1000.0, 1200.0,   1.0 / 30.0,   8 },   // a 200 ms stall advances only 1/30 s
        { 1000.0, 9000.0,   1.0 / 30.0,   8 },
    };

    for (const auto& row : rows)
    {
        // Takes millisecond timestamps and returns seconds, for example 1000 to 1016 gives 0.016.
        const double frame = SwitchSpring::frameSeconds (row.previousMs, row.nowMs);
        EXPECT_NEAR (frame, row.frame, 1e-12) << row.previousMs << " -> " << row.nowMs;
        EXPECT_EQ (SwitchSpring::subStepsFor (frame), row.subSteps) << "frame " << frame << " s";
    }
}

TEST_F (WidgetTest, toggleSpring_newSwitchStartsAtRestWithoutTicking)
{
    juce::ToggleButton button ("SYNC");
    button.setToggleState (true, juce::dontSendNotification);

    // Arguments are the target state and the press flag. On a first sighting both start at their
    // targets, so nothing moves.
    auto& entry = lf().switchAnimationFor (button, true, false);

    EXPECT_EQ (entry.position, 1.0f);
    EXPECT_EQ (entry.velocity, 0.0f);
    EXPECT_EQ (entry.highlight, 0.0f);
    EXPECT_FALSE (lf().isSwitchTickerRunning()) << "a switch seen for the first time is drawn at rest";
}

TEST_F (WidgetTest, toggleSpring_twoHundredMsFrameIntegratesEightSubSteps)
{
    juce::ToggleButton button;
    // The first lookup records the button at rest and off. The second changes only the target,
    // which starts the ticker.
    lf().switchAnimationFor (button, false, false);
    lf().switchAnimationFor (button, true, false);
    ASSERT_TRUE (lf().isSwitchTickerRunning());

    // 200 ms passes, but the frame is capped at 1/30 s and split into 8 sub-steps, per the table
    // above.
    clock.nowMs += 200.0;
    lf().stepSwitchAnimations();

    // The same frame by hand: 8 semi-implicit Euler steps of 1/240 s, stiffness 420, damping 26.
    float position = 0.0f, velocity = 0.0f;
    // h = (1/30) / 8 = 1/240 s, computed in the same float precision the expectations compare
    // against.
    const float h = (float) ((1.0 / 30.0) / 8.0);
    for (int i = 0; i < 8; ++i)
    {
        // Velocity is updated first, then position uses the new velocity. Swapping the two lines
        // would give plain explicit Euler and break the exact match.
        velocity += (420.0f * (1.0f - position) - 26.0f * velocity) * h;
        position += velocity * h;
    }

    const auto* entry = entryFor (lf(), button);
    ASSERT_NE (entry, nullptr);
    EXPECT_FLOAT_EQ (entry->position, position) << "velocity " << entry->velocity << " vs " << velocity;
    EXPECT_FLOAT_EQ (entry->velocity, velocity);
    // Eight sub-steps from rest leave the thumb below 0.3 even though 200 ms passed.
    EXPECT_LT (entry->position, 0.3f) << "a stalled frame must not throw the thumb across";
}

TEST_F (WidgetTest, toggleSpring_overshootsThenSettlesExactlyAndTheTickerStops)
{
    juce::ToggleButton button;
    lf().switchAnimationFor (button, false, false);
    lf().switchAnimationFor (button, true, false);

    float peak = 0.0f;
    int frames = 0;

    // The 500-frame cap ends the loop if the ticker never stops. Each 16 ms frame is 4 sub-steps.
    while (lf().isSwitchTickerRunning() && frames < 500)
    {
        clock.nowMs += 16.0;
        lf().stepSwitchAnimations();
        peak = juce::jmax (peak, entryFor (lf(), button)->position);
        ++frames;
    }

    const auto* entry = entryFor (lf(), button);
    EXPECT_FALSE (lf().isSwitchTickerRunning()) << "still running after " << frames << " frames";
    // With stiffness 420 and damping 26, the damping ratio is 26 / (2·√420) ≈ 0.63. The continuous
    // spring would then overshoot by about 7.6 %, inside the 1.01 to 1.2 window.
    EXPECT_GT (peak, 1.01f) << "the under-damped spring overshoots (peak " << peak << ")";
    EXPECT_LT (peak, 1.2f) << "peak " << peak;
    // Exact equality only holds if settling snaps position onto the target and zeroes velocity,
    // rather than decaying forever.
    EXPECT_EQ (entry->position, 1.0f) << "snapped exactly onto the target after " << frames << " frames";
    EXPECT_EQ (entry->velocity, 0.0f);
    EXPECT_LT (frames, 60) << "settles within a second";

    // A switch that comes along afterwards is drawn at rest and does not restart the ticker.
    juce::ToggleButton second;
    // Registered on and pressed at first sight, so position and highlight both start at their
    // targets with no animation pending.
    const auto& fresh = lf().switchAnimationFor (second, true, true);
    EXPECT_EQ (fresh.position, 1.0f);
    EXPECT_EQ (fresh.highlight, 1.0f);
    EXPECT_FALSE (lf().isSwitchTickerRunning());
}

TEST_F (WidgetTest, toggleSpring_pressEasesTheHighlightIn)
{
    juce::ToggleButton button;
    lf().switchAnimationFor (button, false, false);
    // Same target, but the press flag is set, so only the highlight has somewhere to go.
    lf().switchAnimationFor (button, false, true);
    ASSERT_TRUE (lf().isSwitchTickerRunning()) << "a press alone must animate";

    clock.nowMs += 16.0;
    lf().stepSwitchAnimations();

    // The highlight eases exponentially at rate 24 per second: after 16 ms it is 1 − e^(−0.384) ≈
    // 0.319.
    const float expected = 1.0f - std::exp (-24.0f * 0.016f);
    EXPECT_NEAR (entryFor (lf(), button)->highlight, expected, 1e-5f);
    EXPECT_EQ (entryFor (lf(), button)->position, 0.0f) << "pressing does not move the thumb";
}

TEST_F (WidgetTest, toggleSpring_deletedButtonIsSkippedThenPrunedAtTheNextLookup)
{
    // Held in a unique_ptr so the button can be destroyed mid-test while its entry is still
    // registered.
    auto doomed = std::make_unique<juce::ToggleButton>();
    juce::ToggleButton survivor;

    lf().switchAnimationFor (*doomed, false, false);
    lf().switchAnimationFor (*doomed, true, false);
    lf().switchAnimationFor (survivor, false, false);
    ASSERT_EQ (lf().getSwitchAnimations().size(), 2u);

    doomed.reset();
    clock.nowMs += 16.0;
    lf().stepSwitchAnimations();

    // Stepping skips the entry whose button is gone but does not erase it. The survivor is at
    // rest, so nothing keeps the ticker running.
    EXPECT_EQ (lf().getSwitchAnimations().size(), 2u) << "a dead entry stays until the next lookup";
    EXPECT_FALSE (lf().isSwitchTickerRunning()) << "the dead entry does not keep the ticker alive";

    // A lookup is what prunes dead entries, leaving only the survivor.
    lf().switchAnimationFor (survivor, false, false);
    ASSERT_EQ (lf().getSwitchAnimations().size(), 1u);
    EXPECT_EQ (lf().getSwitchAnimations().front().button.get(), &survivor);
}

TEST_F (WidgetTest, toggleSpring_tickerRestartsWithAFreshFrameAfterAPause)
{
    juce::ToggleButton button;
    lf().switchAnimationFor (button, false, false);
    lf().switchAnimationFor (button, true, false);

    // Run until the spring settles, so the ticker is stopped before the pause.
    while (lf().isSwitchTickerRunning())
    {
        clock.nowMs += 16.0;
        lf().stepSwitchAnimations();
    }

    // A long pause, then a flip: the first frame counts from the flip, not from the last tick.
    clock.nowMs += 5000.0;
    // Flipping back restarts the ticker and starts its frame timing at this moment.
    lf().switchAnimationFor (button, false, false);
    clock.nowMs += 4.0;
    // One 4 ms frame is a single sub-step: velocity = −420 × 0.004 = −1.68 and position = 1 − 1.68
    // × 0.004 ≈ 0.9933. A frame counted from the last tick would be capped at 1/30 s instead and
    // move much further.
    lf().stepSwitchAnimations();

    const auto* entry = entryFor (lf(), button);
    EXPECT_GT (entry->position, 0.99f) << "a 4 ms first frame barely moves the thumb";
    EXPECT_LT (entry->velocity, -1.0f);
}

//==============================================================================
TEST_F (WidgetTest, toggles_genericSwitchSitsLeftWithTextOrCentredWithout)
{
    // text is the caption, switchLeft is the expected x of the track's left edge, and textPixels
    // says whether caption pixels should show on the right.
    struct Row { const char* text; int switchLeft; bool textPixels; };
    // 120 x 30 button: W = 118; centred switch at W/2 + 1 - 16 = 44, 32 px wide.
    const Row rows[] = { { "LOOPING LONG TEXT", 1, true }, { "", 44, false } };

    for (const auto& row : rows)
    {
        juce::ToggleButton button (row.text);
        button.setBounds (0, 0, 120, 30);
        const auto image = drawToggle (lf(), button);

        // A 2×2 probe at mid-height on the track's expected left edge.
        const int leftAlpha = maxAlpha (image, { row.switchLeft, 14, 2, 2 });
        // Checks a column three pixels left of the track, only when the track leaves room for one.
        const int beforeAlpha = row.switchLeft > 2 ? maxAlpha (image, { row.switchLeft - 3, 6, 2, 18 }) : 0;
        EXPECT_GT (leftAlpha, 20) << "'" << row.text << "': track starts at x = " << row.switchLeft;
        EXPECT_EQ (beforeAlpha, 0) << "'" << row.text << "': nothing left of the track";
        // Empty in both layouts: a 32 px track starting at x = 1 ends at 33, and the centred one
        // starts at 44.
        EXPECT_EQ (maxAlpha (image, { 35, 0, 7, 30 }), 0) << "'" << row.text << "': gap between x = 35 and 42";
        // Alpha above 100 from x = 80 onward counts as caption text.
        EXPECT_EQ (maxAlpha (image, { 80, 0, 40, 30 }) > 100, row.textPixels) << "'" << row.text << "': text after the gap";
    }
}

TEST_F (WidgetTest, toggles_mainToggleRevealsBrandWhenOnAndFadesCaptionWhenDisabled)
{
    juce::ToggleButton button ("MOTOR");
    // This component ID selects the larger main switch style and its caption handling.
    button.setComponentID (ComponentIds::mainToggle);
    button.setBounds (0, 0, 140, 30);

    const auto off = drawToggle (lf(), button);
    // Off: thumb FFF4F4F2 at the left (inset 4, 18 px thumb): centre (14, 15).
    EXPECT_GT (pixel (off, 14, 15).getRed(), 235) << hex (pixel (off, 14, 15));
    // Left of the thumb, the off track at x = 36 carries no brand colour.
    EXPECT_FALSE (isColourful (pixel (off, 36, 15), 20));

    juce::ToggleButton onButton ("MOTOR");
    onButton.setComponentID (ComponentIds::mainToggle);
    onButton.setBounds (0, 0, 140, 30);
    onButton.setToggleState (true, juce::dontSendNotification);
    const auto on = drawToggle (lf(), onButton);
    // On: brand track, dark thumb at the right: centre (1 + 44 - 4 - 9, 15) = (32, 15).
    EXPECT_TRUE (isColourful (pixel (on, 10, 15))) << hex (pixel (on, 10, 15));
    EXPECT_LT (pixel (on, 32, 15).getRed(), 20) << hex (pixel (on, 32, 15));

    // 0.82 × 255 ≈ 209 is the caption's peak alpha when enabled.
    EXPECT_NEAR (maxAlpha (off, { 53, 0, 87, 30 }), 209, 2) << "caption at 0.82";
    onButton.setEnabled (false);
    // Disabled drops the caption to 0.35 × 255 ≈ 89.
    EXPECT_NEAR (maxAlpha (drawToggle (lf(), onButton), { 53, 0, 87, 30 }), 89, 2) << "disabled caption at 0.35";

    juce::ToggleButton snap ("SNAP");
    snap.setComponentID (ComponentIds::mainSnapToggle);
    snap.setBounds (0, 0, 140, 30);
    // Same bounds and a non-empty text, yet the snap ID draws nothing in the caption area.
    EXPECT_EQ (maxAlpha (drawToggle (lf(), snap), { 53, 0, 87, 30 }), 0) << "the snap toggle draws no caption";
}

TEST_F (WidgetTest, toggles_pressWidensTheThumb)
{
    // Default-constructed entries differ only in highlight, so any width change comes from the
    // press alone.
    SwitchAnimation rest, pressed;
    pressed.highlight = 1.0f;

    auto thumbWidth = [] (const SwitchAnimation& a)
    {
        auto image = blankImage (60, 30);
        juce::Graphics g (image);
        // A 44×26 switch at (1, 2) with inset 4. Thumb width is counted as bright, opaque pixels
        // along row 15.
        drawAnimatedSwitch (g, a, { 1.0f, 2.0f, 44.0f, 26.0f }, 4.0f, 0.1f, true, juce::Colour (0xFFF4F4F2), juce::Colour (0xFF080909));
        int w = 0;
        for (int x = 0; x < 60; ++x)
            if (pixel (image, x, 15).getRed() > 200 && pixel (image, x, 15).getAlpha() > 200)
                ++w;
        return w;
    };

    const int restWidth = thumbWidth (rest), pressedWidth = thumbWidth (pressed);
    EXPECT_NEAR (restWidth, 18, 1);
    // Full highlight widens the thumb by 0.3 × 18 = 5.4, which rounds to 5 px, within ±1.
    EXPECT_NEAR (pressedWidth - restWidth, juce::roundToInt (0.3f * 18.0f), 1) << "rest " << restWidth << ", pressed " << pressedWidth;
}

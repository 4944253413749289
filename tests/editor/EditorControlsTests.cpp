/*
 * Checks that the editor's sliders, toggles and combo boxes stay bound to their parameters in both
 * directions. It also checks the home values, value texts, component IDs and properties that the
 * look-and-feel and the help overlay depend on. Controls are reached through member-function
 * pointers into KorvaneEditorTestAccess, so one table-driven loop covers each kind of control; raw
 * reads a parameter's value and set writes one. Later tests walk the header's page buttons, the
 * BPM text field, the help overlay's sections and the sequencer drawer. They use a manual clock
 * and settle so that page changes have finished before anything is measured.
 */
#include "common/EditorTestKit.h"

#include "look/StyleContract.h"

using editortest::EditorFixture;

namespace
{
// One row of the slider table: a parameter ID, the accessor that returns its slider, and the two
// values pushed in each direction.
struct SliderCase
{
    const char* parameter;
    // A pointer to an accessor, called as (access.*slider)() so that one loop can reach every
    // slider.
    juce::Slider& (KorvaneEditorTestAccess::*slider)();
    double controlValue;   // moved on the control
    float parameterValue;  // set on the parameter
};
}

TEST_F (EditorFixture, SliderAttachmentsMoveTheirParameterAndFollowIt)
{
    const SliderCase cases[] = {
        { "speed", &KorvaneEditorTestAccess::speedKnob, 2.0, -1.5f },
        { "inertia", &KorvaneEditorTestAccess::inertiaKnob, 20.0, 7.5f },
        { "spinUp", &KorvaneEditorTestAccess::spinUpKnob, 1000.0, 400.0f },
        { "brake", &KorvaneEditorTestAccess::brakeKnob, 2000.0, 100.0f },
        { "sampleGain", &KorvaneEditorTestAccess::sampleGainKnob, -12.0, 6.0f },
        { "crossfader", &KorvaneEditorTestAccess::crossfaderSlider, 0.25, 0.75f },
        { "faderLag", &KorvaneEditorTestAccess::faderLagKnob, 3.0, 0.5f },
        { "mouseSensitivity", &KorvaneEditorTestAccess::sensitivitySlider, -1.0, -1.0f },
        { "handSmoothing", &KorvaneEditorTestAccess::handSmoothingSlider, -1.0, -1.0f },
    };

    for (const auto& c : cases)
    {
        auto& slider = (access.*c.slider)();
        auto& parameter = param (c.parameter);
        // A negative table value means "open", except where a parameter really takes negatives:
        // speed on both sides, and sampleGain on the control side. mouseSensitivity and
        // handSmoothing use −1 to be moved to 30 % and 60 % of their ranges.
        const auto& range = parameter.getNormalisableRange();
        // Where the table leaves a value open, a point 30 % / 60 % into the range.
        const double toControl = c.controlValue >= 0 || std::string (c.parameter) == "speed" || std::string (c.parameter) == "sampleGain"
                                     ? c.controlValue : range.convertFrom0to1 (0.3f);
        const float toParameter = c.parameterValue >= 0 || std::string (c.parameter) == "speed"
                                      ? c.parameterValue : range.convertFrom0to1 (0.6f);

        // Synchronous notification lets the attachment write the parameter before raw reads it
        // back.
        slider.setValue (toControl, juce::sendNotificationSync);
        // The tolerance is 1 % of the value plus 0.01, so values near zero still get a usable
        // margin.
        EXPECT_NEAR (raw (c.parameter), toControl, std::abs (toControl) * 0.01 + 0.01) << c.parameter << ": control -> parameter";

        // The reverse direction: a change to the parameter must move the slider.
        set (c.parameter, toParameter);
        EXPECT_NEAR (slider.getValue(), toParameter, std::abs (toParameter) * 0.01 + 0.01) << c.parameter << ": parameter -> control";
    }
}

TEST_F (EditorFixture, ToggleAndComboAttachmentsMoveTheirParameterAndFollowIt)
{
    struct ToggleCase { const char* parameter; juce::ToggleButton& (KorvaneEditorTestAccess::*toggle)(); };
    const ToggleCase toggles[] = {
        { "trigger", &KorvaneEditorTestAccess::triggerToggle }, { "triggerMode", &KorvaneEditorTestAccess::triggerModeToggle },
        { "snap", &KorvaneEditorTestAccess::snapToggle }, { "motor", &KorvaneEditorTestAccess::motorToggle },
        { "bpmSync", &KorvaneEditorTestAccess::bpmSyncToggle }, { "reverse", &KorvaneEditorTestAccess::reverseToggle },
        { "mouseInvert", &KorvaneEditorTestAccess::invertToggle }, { "mouseCutOpen", &KorvaneEditorTestAccess::cutOpensToggle },
        { "recordTrim", &KorvaneEditorTestAccess::trimToggle }, { "recordNormalize", &KorvaneEditorTestAccess::normalizeToggle },
    };
    for (const auto& c : toggles)
    {
        auto& toggle = (access.*c.toggle)();
        // The toggle must open in step with the parameter. The flip is then undone through set,
        // which also leaves the parameter as it started.
        const bool before = raw (c.parameter) > 0.5f;
        EXPECT_EQ (toggle.getToggleState(), before) << c.parameter << " opens out of step";
        toggle.setToggleState (! before, juce::sendNotificationSync);
        EXPECT_EQ (raw (c.parameter) > 0.5f, ! before) << c.parameter << ": toggle -> parameter";
        set (c.parameter, before ? 1.0f : 0.0f);
        EXPECT_EQ (toggle.getToggleState(), before) << c.parameter << ": parameter -> toggle";
    }

    struct ComboCase { const char* parameter; juce::ComboBox& (KorvaneEditorTestAccess::*combo)(); juce::StringArray items; };
    const ComboCase combos[] = {
        { "gridDiv", &KorvaneEditorTestAccess::gridCombo, { "1/4", "1/8", "1/16" } },
        { "boundaryMode", &KorvaneEditorTestAccess::boundaryCombo, { "STOP", "LOOP", "BOUNCE" } },
        { "faderCurve", &KorvaneEditorTestAccess::faderCurveCombo, { "SHARP", "SMOOTH", "KORVANE" } },
        { "dragMode", &KorvaneEditorTestAccess::dragModeCombo, { "VERTICAL", "CIRCULAR" } },
        { "recordLength", &KorvaneEditorTestAccess::recordLengthCombo, { "FREE", "1 BAR", "2 BARS", "4 BARS", "8 BARS" } },
        { "recordStart", &KorvaneEditorTestAccess::recordStartCombo, { "MANUAL", "ON TOUCH", "COUNT-IN" } },
    };
    for (const auto& c : combos)
    {
        auto& combo = (access.*c.combo)();
        ASSERT_EQ (combo.getNumItems(), c.items.size()) << c.parameter;
        for (int i = 0; i < c.items.size(); ++i)
        {
            EXPECT_EQ (combo.getItemText (i), c.items[i]) << c.parameter << " item " << i;
            // Item IDs are 1-based: ID i + 1 stands for parameter index i. That is why the
            // selected ID is checked against the rounded value + 1.
            EXPECT_EQ (combo.getItemId (i), i + 1) << c.parameter << " item " << i;
        }
        EXPECT_EQ (combo.getSelectedId(), juce::roundToInt (raw (c.parameter)) + 1) << c.parameter << " opens on another choice";

        const int last = c.items.size();
        // Selecting the last ID must store the last index (item count − 1), and setting 0 must
        // bring the box back to ID 1.
        combo.setSelectedId (last, juce::sendNotificationSync);
        EXPECT_EQ (juce::roundToInt (raw (c.parameter)), last - 1) << c.parameter << ": box -> parameter";
        set (c.parameter, 0.0f);
        EXPECT_EQ (combo.getSelectedId(), 1) << c.parameter << ": parameter -> box";
    }

    // ID 2 is the second bit-depth entry, which the failure message names as 24-bit.
    EXPECT_EQ (access.bitDepthCombo().getSelectedId(), 2) << "export depth starts at 24-bit";
}

TEST_F (EditorFixture, DoubleClickAndAltClickReturnTheHomeValues)
{
    struct Case { juce::Slider& (KorvaneEditorTestAccess::*slider)(); double home; const char* what; };
    // The value each slider returns to on a double-click, checked through the slider's
    // double-click return settings.
    const Case cases[] = {
        { &KorvaneEditorTestAccess::speedKnob, 1.0, "speed" }, { &KorvaneEditorTestAccess::inertiaKnob, 5.0, "inertia" },
        { &KorvaneEditorTestAccess::spinUpKnob, 250.0, "spin-up" }, { &KorvaneEditorTestAccess::brakeKnob, 600.0, "brake" },
        { &KorvaneEditorTestAccess::sampleGainKnob, 0.0, "sample gain" }, { &KorvaneEditorTestAccess::crossfaderSlider, 1.0, "crossfader" },
        { &KorvaneEditorTestAccess::faderLagKnob, 1.0, "fader lag" },
    };
    for (const auto& c : cases)
    {
        auto& slider = (access.*c.slider)();
        EXPECT_TRUE (slider.isDoubleClickReturnEnabled()) << c.what;
        EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), c.home) << c.what;
    }
}

TEST_F (EditorFixture, KnobValueTextsUseTheirOwnDigitsAndUnits)
{
    struct Case { juce::Slider& (KorvaneEditorTestAccess::*slider)(); double value; const char* expected; };
    // Speed shows two decimals, and ±0.004 becomes "0.00" with no minus sign. Spin-up and brake
    // round to whole milliseconds (600.4 shows "600 ms"), and sample gain shows one decimal in dB
    // (−6.26 shows "−6.3 dB").
    const Case cases[] = {
        { &KorvaneEditorTestAccess::speedKnob, -0.004, "0.00" },
        { &KorvaneEditorTestAccess::speedKnob, 0.004, "0.00" },
        { &KorvaneEditorTestAccess::speedKnob, -1.5, "-1.50" },
        { &KorvaneEditorTestAccess::spinUpKnob, 250.0, "250 ms" },
        { &KorvaneEditorTestAccess::brakeKnob, 600.4, "600 ms" },
        { &KorvaneEditorTestAccess::sampleGainKnob, -6.26, "-6.3 dB" },
        { &KorvaneEditorTestAccess::crossfaderSlider, 0.5, "0.50" },
        { &KorvaneEditorTestAccess::faderLagKnob, 1.0, "1.00 ms" },
        { &KorvaneEditorTestAccess::sensitivitySlider, 300.0, "300 px" },
        { &KorvaneEditorTestAccess::handSmoothingSlider, 2.0, "2.0 ms" },
    };
    for (const auto& c : cases)
        EXPECT_EQ ((access.*c.slider)().getTextFromValue (c.value), juce::String (c.expected)) << "value " << c.value;

    // For inertia only the unit is pinned; the digits are left to the knob.
    EXPECT_TRUE (access.inertiaKnob().getTextFromValue (5.0).endsWith (" ms"));
    EXPECT_EQ (access.speedKnob().getComponentID(), "mainKnob");
    // The main speed knob draws no text box of its own.
    EXPECT_EQ (access.speedKnob().getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (access.sampleGainKnob().getMinimum(), -60.0);
    EXPECT_EQ (access.sampleGainKnob().getMaximum(), 12.0);
}

TEST_F (EditorFixture, BpmTextIsCleanedClampedAndSnapped)
{
    struct Case { const char* typed; float stored; const char* shown; };
    // The cases run in order, and each starts from the value the previous one left: "abc" and "0"
    // keep the 300 that "500" was clamped to. The range seen here runs from 40 to 300. "1e3" keeps
    // only its digits, 13, which is lifted to 40. A comma is read as the decimal point, "99.999"
    // shows as 100.00 at two decimals, and " 1 2 0 bpm" loses its spaces and letters, leaving 120.
    const Case cases[] = {
        { "128,5", 128.5f, "128.50" },
        { "1e3", 40.0f, "40.00" },    // keeps the digits 13, below the range start
        { "-90", 90.0f, "90.00" },    // the sign is dropped
        { "500", 300.0f, "300.00" },  // the range end
        { "abc", 300.0f, "300.00" },  // no number: unchanged
        { "0", 300.0f, "300.00" },    // not positive: unchanged
        { "99.999", 100.0f, "100.00" },
        { " 1 2 0 bpm", 120.0f, "120.00" },
    };
    for (const auto& c : cases)
    {
        access.commitBpmText (c.typed);
        EXPECT_NEAR (raw ("bpm"), c.stored, 0.001f) << "typed " << c.typed;
        EXPECT_EQ (access.bpmValueLabel().getText(), juce::String (c.shown)) << "typed " << c.typed;
    }

    set ("bpm", 87.25f);
    EXPECT_EQ (access.bpmValueLabel().getText(), "87.25") << "automation must reach the label";
}

TEST_F (EditorFixture, KeyFaderOnTurnsBpmSyncOnAndOffLeavesIt)
{
    // BPM SYNC must start off, so its turning on can only come from the click.
    ASSERT_LT (raw ("bpmSync"), 0.5f);
    editortest::click (access.keyFaderToggle());
    pump (20);
    EXPECT_GT (raw ("keyFader"), 0.5f);
    EXPECT_GT (raw ("bpmSync"), 0.5f) << "KEY = FADER turns BPM SYNC on in the same click";

    editortest::click (access.keyFaderToggle());
    pump (20);
    EXPECT_LT (raw ("keyFader"), 0.5f);
    EXPECT_GT (raw ("bpmSync"), 0.5f) << "turning KEY = FADER off must leave BPM SYNC on";
}

TEST_F (EditorFixture, PageButtonsSetOneRequestAtATime)
{
    editortest::ManualClock clock;
    access.setClock (clock.function());
    access.tick();

    // One letter per open page (S for settings, R for recorder, Q for sequencer) and a dash for
    // each closed one; every check expects at most one letter.
    auto pages = [this] {
        return std::string (access.settingsOpen() ? "S" : "-") + (access.recorderOpen() ? "R" : "-") + (access.sequencerOpen() ? "Q" : "-");
    };

    editortest::click (access.settingsButton());
    EXPECT_EQ (pages(), "S--");
    editortest::click (access.settingsButton());
    EXPECT_EQ (pages(), "---") << "SETTINGS twice returns to PLATTER";

    editortest::click (access.headerRecButton());
    EXPECT_EQ (pages(), "-R-");
    editortest::click (access.settingsButton());
    EXPECT_EQ (pages(), "S--") << "SETTINGS from RECORDER goes straight to PERFORMANCE";

    editortest::click (access.seqButton());
    EXPECT_EQ (pages(), "--Q") << "SEQ closes PERFORMANCE and opens the drawer";
    settle (clock.nowMs);
    // Visibility is checked only after settle, once the drawer's opening and the left column's
    // fade have run their course.
    EXPECT_TRUE (access.sequencerDrawer()->isVisible());
    for (auto* c : access.leftColumn())
        EXPECT_FALSE (c->isVisible()) << "the left column must fade out under the drawer";
    EXPECT_TRUE (access.seqButton().getToggleState());
    editortest::click (access.seqButton());
    EXPECT_EQ (pages(), "---") << "SEQ again leaves the PLATTER page";

    editortest::click (access.headerRecButton());
    EXPECT_TRUE (access.headerRecButton().getToggleState());
    editortest::click (access.headerRecButton());
    EXPECT_FALSE (access.headerRecButton().getToggleState());
}

TEST_F (EditorFixture, OverlayButtonsShowTheOverlaysAndTheirCloseHidesThem)
{
    editortest::click (access.helpButton());
    EXPECT_TRUE (access.helpOverlay()->isVisible());
    // The overlay's own onClose callback must hide it.
    access.helpOverlay()->onClose();
    EXPECT_FALSE (access.helpOverlay()->isVisible());

    editortest::click (access.creditsButton());
    EXPECT_TRUE (access.creditsOverlay()->isVisible());
    access.creditsOverlay()->onClose();
    EXPECT_FALSE (access.creditsOverlay()->isVisible());
}

TEST_F (EditorFixture, TogglesCarryTheirOwnTextsAndTheCaptionedOnesNone)
{
    // Toggles named by a caption beside them carry no text of their own: a reader or a test that
    // asks the toggle for its name would otherwise find it twice.
    struct Case { juce::ToggleButton& toggle; const char* text; };
    const Case cases[] = {
        { access.triggerToggle(), "TRIGGER" }, { access.reverseToggle(), "REVERSE" }, { access.keyFaderToggle(), "KEY = FADER" }, { access.bpmSyncToggle(), "BPM SYNC" },
        { access.snapToggle(), "" }, { access.invertToggle(), "INVERT" }, { access.cutOpensToggle(), "CUT OPENS" },
        { access.trimToggle(), "TRIM" }, { access.normalizeToggle(), "NORMALIZE" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.toggle.getButtonText(), juce::String (c.text)) << c.toggle.getComponentID() << " with tooltip " << c.toggle.getTooltip();

    EXPECT_EQ (access.snapCaption().getText(), "SNAP");
}

TEST_F (EditorFixture, ControlsCarryTheStyleTheLookAndFeelChoosesBy)
{
    struct Case { juce::Component& c; const char* id; };
    // These component IDs are what the look-and-feel matches to choose each control's drawing;
    // several controls share mainToggle.
    const Case cases[] = {
        { access.motorToggle(), "mainToggle" }, { access.reverseToggle(), "mainToggle" }, { access.cutOpensToggle(), "mainToggle" },
        { access.crossfaderSlider(), "mainCrossfader" }, { access.snapToggle(), "mainSnapToggle" },
        { access.gridCombo(), "mainGridValue" }, { access.boundaryCombo(), "mainBoundaryValue" },
        { access.settingsButton(), "headerSettings" }, { access.seqButton(), "headerSeq" }, { access.headerRecButton(), "headerRec" },
        { access.curveRecButton(), "headerCurveRec" }, { access.helpButton(), "helpIcon" }, { access.creditsButton(), "creditsLogo" },
        { access.cutKeyButton(), "cutKeycap" }, { access.learnMidiCutButton(), "flatButton" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c.getComponentID(), juce::String (c.id));

    // Labels are marked by boolean properties rather than by component IDs.
    EXPECT_TRUE ((bool) access.platterCaption().getProperties()["statusChip"]);
    EXPECT_TRUE ((bool) access.speedCaption().getProperties()["mainCaption"]);
    EXPECT_TRUE ((bool) access.bpmValueLabel().getProperties()["compactValue"]);
    EXPECT_FALSE (access.curveRecButton().getWantsKeyboardFocus()) << "arming a take must not take the cut keys' focus";
    EXPECT_TRUE (access.curveRecButton().getTooltip().contains ("\n"));
}

TEST_F (EditorFixture, HelpFollowsTheOpenPageAndLightsTheControlsOfEachPage)
{
    editortest::ManualClock clock;
    access.setClock (clock.function());
    auto& help = *access.helpOverlay();
    // Page 3 is set beforehand so that the test can see that opening a new section resets to page
    // 0.
    help.setPage (3);
    editortest::click (access.headerRecButton());
    settle (clock.nowMs);

    // Opening help while the recorder page is showing selects the recorder section.
    editortest::click (access.helpButton());
    EXPECT_TRUE (help.isVisible());
    EXPECT_EQ (help.currentSection(), (int) HelpOverlay::recorder);
    EXPECT_EQ (help.currentPage(), 0) << "a new section starts at its first page";
    // The target follows a sliding page to within half a pixel.
    auto near = [] (juce::Rectangle<float> a, juce::Rectangle<float> b) {
        return std::abs (a.getX() - b.getX()) <= 0.5f && std::abs (a.getY() - b.getY()) <= 0.5f
               && std::abs (a.getWidth() - b.getWidth()) <= 0.5f && std::abs (a.getHeight() - b.getHeight()) <= 0.5f;
    };
    EXPECT_TRUE (near (help.currentTarget(), access.recButton().getBounds().toFloat())) << help.currentTarget().toString() << " for REC";

    help.turnPage (1);  // "RECORD LENGTH"
    // The RECORD LENGTH target is the combo box's bounds inset by one pixel.
    EXPECT_TRUE (near (help.currentTarget(), access.recordLengthCombo().getBounds().toFloat().reduced (1.0f))) << help.currentTarget().toString();

    // Each page of a section lights a different area, and every area lies in the window.
    for (int page : { (int) KorvaneAudioProcessorEditor::performancePage, (int) KorvaneAudioProcessorEditor::platterPage })
    {
        // Both branches click SETTINGS. The first click opens PERFORMANCE and the second closes it
        // again, returning to PLATTER. Help stays open, and its section follows the page.
        if (page == KorvaneAudioProcessorEditor::performancePage)
            editortest::click (access.settingsButton());
        else
            editortest::click (access.settingsButton());  // closes PERFORMANCE again
        settle (clock.nowMs);
        ASSERT_EQ (help.currentSection(), page == KorvaneAudioProcessorEditor::performancePage ? (int) HelpOverlay::performance : (int) HelpOverlay::platter);

        std::vector<juce::Rectangle<float>> seen;
        // The loop turns through every page of the section. It expects to start at page 0, since a
        // changed section starts on its first page.
        for (int i = 0; i < HelpOverlay::pageCount (help.currentSection()); ++i)
        {
            EXPECT_EQ (help.currentPage(), i);
            EXPECT_FALSE (help.currentTarget().isEmpty()) << "section " << help.currentSection() << " page " << i;
            // A target may reach up to 4 pixels past the window's edge.
            EXPECT_TRUE (editor->getLocalBounds().toFloat().expanded (4.0f).contains (help.currentTarget()))
                << "section " << help.currentSection() << " page " << i << " lights outside the window";
            for (auto& other : seen)
                EXPECT_NE (other, help.currentTarget()) << "section " << help.currentSection() << " page " << i << " lights the same area as another page";
            seen.push_back (help.currentTarget());
            help.turnPage (1);
        }
    }

    help.onClose();
    EXPECT_FALSE (help.isVisible());
}

TEST_F (EditorFixture, HelpLightsThePartsOfTheOpenSequencerDrawer)
{
    editortest::ManualClock clock;
    access.setClock (clock.function());
    auto& help = *access.helpOverlay();
    editortest::click (access.seqButton());
    settle (clock.nowMs);
    editortest::click (access.helpButton());
    ASSERT_EQ (help.currentSection(), (int) HelpOverlay::sequencer);

    auto& drawer = *access.sequencerDrawer();
    // Converts a rectangle from the drawer's coordinates into the editor's by mapping its two
    // corners.
    const auto inEditor = [&] (juce::Rectangle<int> r)
    {
        return juce::Rectangle<int> (editor->getLocalPoint (&drawer, r.getTopLeft()),
                                     editor->getLocalPoint (&drawer, r.getBottomRight())).toFloat();
    };
    // One expected area per help page, in order: the keyboard, the canvas, the pattern length and
    // loading controls, the grid and loop toggles, the three knobs with their captions, and the
    // segment bank with its save button.
    const juce::Rectangle<float> expected[] = {
        inEditor (drawer.keyboard.getBounds()),
        inEditor (drawer.canvas.getBounds()),
        inEditor (drawer.lengthArea.getUnion (drawer.halveButton.getBounds()).getUnion (drawer.doubleButton.getBounds())
                      .getUnion (drawer.shorterButton.getBounds()).getUnion (drawer.longerButton.getBounds())
                      .getUnion (drawer.loadButton.getBounds()).getUnion (drawer.presetButton.getBounds())),
        inEditor (drawer.gridBox.getBounds().getUnion (drawer.squareCutsToggle.getBounds())
                      .getUnion (drawer.loopToggle.getBounds()).getUnion (drawer.infinityToggle.getBounds())),
        inEditor (drawer.smoothKnob.getBounds().getUnion (drawer.backspinKnob.getBounds()).getUnion (drawer.humanizeKnob.getBounds())
                      .getUnion (drawer.smoothCaption.getBounds()).getUnion (drawer.humanizeCaption.getBounds())
                      .getUnion (drawer.backspinCaption.getBounds())),
        inEditor (drawer.segmentBank.getBounds().getUnion (drawer.saveSegmentButton.getBounds())),
    };
    ASSERT_EQ (HelpOverlay::pageCount (help.currentSection()), (int) std::size (expected));
    for (int page = 0; page < (int) std::size (expected); ++page)
    {
        EXPECT_EQ (help.currentPage(), page);
        EXPECT_FALSE (help.currentTarget().isEmpty()) << "page " << page;
        // Targets are compared exactly, with no half-pixel slack, because the drawer had settled
        // before help was opened.
        EXPECT_EQ (help.currentTarget(), expected[page]) << "page " << page << ": " << help.currentTarget().toString()
                                                << " instead of " << expected[page].toString();
        help.turnPage (1);
    }
}

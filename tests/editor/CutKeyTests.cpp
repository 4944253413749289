/*
 * Drives the editor's cut keys through a test access object. Pressing a bound key raises the
 * processor's keyCutHeld flag and sets that slot's bit, and each tick polls the desktop to drop
 * keys that are no longer down. Clicking a key button starts a capture that assigns the next plain
 * key. The capture refuses digits, punctuation, space and the main slot's key, showing the refusal
 * for 800 ms. The manual clock lets those timings be stepped exactly, and losing focus or starting
 * a capture releases any cut in progress.
 */
#include "common/EditorTestKit.h"

using editortest::EditorFixture;
using editortest::ManualClock;

namespace
{
struct CutKeyFixture : EditorFixture
{
    ManualClock clock;
    // The clock is installed before the first tick, so every later timing reads from it rather
    // than from real time.
    CutKeyFixture() { access.setClock (clock.function()); access.tick(); }

    juce::String texts()
    {
        return access.cutKeyButton().getButtonText() + " " + access.extraCutKeyButton (0).getButtonText() + " "
               + access.extraCutKeyButton (1).getButtonText();
    }
};

// The code is also passed as the text character, so a letter key carries its character the way a
// real key press does.
juce::KeyPress key (int code, int modifiers = 0) { return juce::KeyPress (code, juce::ModifierKeys (modifiers), (juce::juce_wchar) code); }
}

TEST_F (CutKeyFixture, DefaultKeysCutAndModifiersDecide)
{
    // X, C and V are the default keys of the main slot and the two extra slots.
    EXPECT_EQ (texts(), "X C V");

    struct Case { int code; int modifiers; bool consumed; int heldBits; };
    // Each slot has its own bit: 1 for the main key, 2 and 4 for the two extra keys.
    const Case cases[] = {
        { 'x', 0, true, 1 },
        { 'X', 0, true, 1 },                                   // upper-case key codes count as their letter
        { 'c', 0, true, 2 },
        { 'v', 0, true, 4 },
        { 'x', juce::ModifierKeys::shiftModifier, true, 1 },   // Shift does not prevent a cut
        { 'x', juce::ModifierKeys::ctrlModifier, false, 0 },
        { 'x', juce::ModifierKeys::altModifier, false, 0 },
        { 'b', 0, false, 0 },
        { juce::KeyPress::F1Key, 0, false, 0 },
    };
    for (const auto& c : cases)
    {
        // Losing focus releases whatever the previous case held, so each case starts with no key
        // down.
        access.loseFocus();
        ASSERT_FALSE (processor->keyCutHeld.load());
        EXPECT_EQ (access.press (key (c.code, c.modifiers)), c.consumed) << "key " << c.code << " modifiers " << c.modifiers;
        EXPECT_EQ (access.heldCutKeys(), c.heldBits) << "key " << c.code << " modifiers " << c.modifiers;
        EXPECT_EQ (processor->keyCutHeld.load(), c.heldBits != 0) << "key " << c.code << " modifiers " << c.modifiers;
    }
}

TEST_F (CutKeyFixture, PollEndsTheCutWhenNoKeyIsDown)
{
    // No display: the desktop reports every key up, as it does once the key is released.
    ASSERT_TRUE (access.press (key ('x')));
    ASSERT_TRUE (processor->keyCutHeld.load());
    access.tick();
    EXPECT_FALSE (processor->keyCutHeld.load()) << "a released key kept the cut";
    EXPECT_EQ (access.heldCutKeys(), 0);
}

TEST_F (CutKeyFixture, CaptureAssignsRefusesAndCancels)
{
    editortest::click (access.extraCutKeyButton (0));
    // Slots are numbered 0 for the main key and 1 and 2 for the extras; −1 means no capture is
    // running.
    EXPECT_EQ (access.captureSlot(), 1);
    EXPECT_EQ (texts(), "X PRESS V");

    // A key that the main slot uses is refused for 800 ms; the capture goes on.
    EXPECT_TRUE (access.press (key ('x')));
    EXPECT_EQ (texts(), "X IN USE V");
    EXPECT_EQ (juce::roundToInt (raw ("cutKey2Code")), 'c');
    // At 799 ms the button still shows IN USE and at 801 ms it shows PRESS again, so the refusal
    // lasts 800 ms.
    clock.nowMs += 799.0;
    access.tick();
    EXPECT_EQ (texts(), "X IN USE V");
    clock.nowMs += 2.0;
    access.tick();
    EXPECT_EQ (texts(), "X PRESS V") << "IN USE must turn back into PRESS after 800 ms";

    struct Refused { int code; int modifiers; const char* text; };
    const Refused refused[] = {
        { '5', 0, "IN USE" }, { ' ', 0, "IN USE" }, { ',', 0, "IN USE" }, { '.', 0, "IN USE" },
        { 'a', juce::ModifierKeys::shiftModifier, "PRESS" },  // modified keys are ignored
        { 'a', juce::ModifierKeys::ctrlModifier, "PRESS" },
    };
    for (const auto& r : refused)
    {
        // A full second per case lets the previous refusal expire, so any IN USE shown must come
        // from this key.
        clock.nowMs += 1000.0;
        access.tick();
        EXPECT_TRUE (access.press (key (r.code, r.modifiers))) << "capture must swallow key " << r.code;
        EXPECT_EQ (access.extraCutKeyButton (0).getButtonText(), juce::String (r.text)) << "key " << r.code;
        EXPECT_EQ (access.captureSlot(), 1) << "key " << r.code << " ended the capture";
    }

    EXPECT_TRUE (access.press (key ('B')));
    EXPECT_EQ (juce::roundToInt (raw ("cutKey2Code")), 'b') << "keys are stored in lower case";
    EXPECT_EQ (access.captureSlot(), -1);
    EXPECT_EQ (texts(), "X B V");

    // Escape leaves the key as it was.
    editortest::click (access.cutKeyButton());
    EXPECT_TRUE (access.press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (texts(), "X B V");
}

TEST_F (CutKeyFixture, BackspaceClearsAnExtraKeyButNeverTheMainOne)
{
    editortest::click (access.cutKeyButton());
    EXPECT_TRUE (access.press (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (access.captureSlot(), 0) << "the main key cannot be cleared";
    EXPECT_EQ (juce::roundToInt (raw ("cutKeyCode")), 'x');
    access.press (juce::KeyPress (juce::KeyPress::escapeKey));

    editortest::click (access.extraCutKeyButton (1));
    EXPECT_TRUE (access.press (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (juce::roundToInt (raw ("cutKey3Code")), 0);
    EXPECT_EQ (texts(), "X C OFF");
    // A cleared slot no longer claims its old key, so 'v' passes through unconsumed.
    EXPECT_FALSE (access.press (key ('v'))) << "a cleared slot still cuts";
}

TEST_F (CutKeyFixture, ADuplicateSetByAutomationCountsOnceForTheEarlierSlot)
{
    set ("cutKey2Code", (float) 'x');
    // The tick picks up the automated value. The later slot, now holding a duplicate of the main
    // key, shows OFF.
    access.tick();
    EXPECT_EQ (texts(), "X OFF V");
    EXPECT_TRUE (access.press (key ('x')));
    EXPECT_EQ (access.heldCutKeys(), 1) << "only the main slot reacts";
}

TEST_F (CutKeyFixture, CaptureAndFocusLossClearTheCut)
{
    ASSERT_TRUE (access.press (key ('c')));
    editortest::click (access.extraCutKeyButton (1));
    EXPECT_FALSE (processor->keyCutHeld.load()) << "starting a capture must release the cut";

    // The capture swallows the first press to assign the key; only the second press cuts.
    ASSERT_TRUE (access.press (key ('m')));  // assigns m to slot 3
    ASSERT_TRUE (access.press (key ('m')));
    ASSERT_TRUE (processor->keyCutHeld.load());
    editortest::click (access.cutKeyButton());
    access.loseFocus();
    EXPECT_FALSE (processor->keyCutHeld.load());
    EXPECT_EQ (access.captureSlot(), -1) << "focus loss ends a capture";
    EXPECT_EQ (texts(), "X C M");
}

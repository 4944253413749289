/*
 * Checks the Korvane look and feel from outside: its colour defaults, the font it returns for each
 * widget, the lifetime of the resources its instances share, and the glass effect it attaches to
 * windows. Table-driven tests walk an array of expected values and label each failure with the
 * row's name. Tests built on WithLookAndFeel get one live instance for their whole body. The
 * SharedUiResourcesLifecycle and GlassEffectOwnership tests create and destroy instances
 * themselves, because they watch the global instance count and the sharedUiResources pointer
 * change as instances come and go.
 */
#include "LookTestSupport.h"

#include "look/Fonts.h"
#include "look/StyleContract.h"

namespace
{
    // One expected default: a readable name for failure messages, the JUCE colour id to look up,
    // and the exact ARGB value with alpha in the top byte.
    struct ColourDefault { const char* name; int id; juce::uint32 argb; };

    // Rows are compared on all 32 bits, so a row with alpha 00 expects a fully transparent colour
    // whose RGB bits match as well.
    const ColourDefault colourDefaults[] =
    {
        { "window background",        juce::ResizableWindow::backgroundColourId,      0xFF090A0B },
        { "label text",               juce::Label::textColourId,                      0xFFF4F4F2 },
        { "label outline",            juce::Label::outlineColourId,                   0x00000000 },
        { "label text editing",       juce::Label::textWhenEditingColourId,           0xFFF4F4F2 },
        { "label background editing", juce::Label::backgroundWhenEditingColourId,     0xFF111214 },
        { "rotary fill",              juce::Slider::rotarySliderFillColourId,         0xFF0A7FD0 },
        { "rotary outline",           juce::Slider::rotarySliderOutlineColourId,      0x1AFFFFFF },
        { "slider track",             juce::Slider::trackColourId,                    0xFF0A7FD0 },
        { "slider background",        juce::Slider::backgroundColourId,               0x1AFFFFFF },
        { "slider thumb",             juce::Slider::thumbColourId,                    0xFFF4F4F2 },
        { "slider box text",          juce::Slider::textBoxTextColourId,              0xFFF4F4F2 },
        { "slider box background",    juce::Slider::textBoxBackgroundColourId,        0x00000000 },
        { "slider box outline",       juce::Slider::textBoxOutlineColourId,           0x00000000 },
        { "slider box highlight",     juce::Slider::textBoxHighlightColourId,         0x4C0A7FD0 },
        { "toggle text",              juce::ToggleButton::textColourId,               0xFFF4F4F2 },
        { "toggle tick",              juce::ToggleButton::tickColourId,               0xFF0A7FD0 },
        { "toggle tick disabled",     juce::ToggleButton::tickDisabledColourId,       0x4DE5E5E3 },
        { "combo background",         juce::ComboBox::backgroundColourId,             0x00000000 },
        { "combo text",               juce::ComboBox::textColourId,                   0xFFF4F4F2 },
        { "combo outline",            juce::ComboBox::outlineColourId,                0x00000000 },
        { "combo arrow",              juce::ComboBox::arrowColourId,                  0xFFD0D0CE },
        { "editor background",        juce::TextEditor::backgroundColourId,           0xFF111214 },
        { "editor text",              juce::TextEditor::textColourId,                 0xFFF4F4F2 },
        { "editor highlight",         juce::TextEditor::highlightColourId,            0x59EEEEEC },
        { "editor highlighted text",  juce::TextEditor::highlightedTextColourId,      0xFFF4F4F2 },
        { "editor outline",           juce::TextEditor::outlineColourId,              0x00000000 },
        { "editor focused outline",   juce::TextEditor::focusedOutlineColourId,       0x00000000 },
        { "caret",                    juce::CaretComponent::caretColourId,            0xFFF4F4F2 },
        { "menu background",          juce::PopupMenu::backgroundColourId,            0xEB111214 },
        { "menu text",                juce::PopupMenu::textColourId,                  0xFFF4F4F2 },
        { "menu highlight",           juce::PopupMenu::highlightedBackgroundColourId, 0x0FF4F4F2 },
        { "menu highlighted text",    juce::PopupMenu::highlightedTextColourId,       0xFFF4F4F2 },
    };
}

TEST_F (WithLookAndFeel, colourDefaults_everyRowOfTheTable)
{
    for (const auto& row : colourDefaults)
    {
        const auto actual = lookAndFeel->findColour (row.id);
        // Both colours are printed through hex, so a failing row shows the value found next to the
        // one wanted.
        EXPECT_EQ (actual.getARGB(), row.argb) << row.name << ": got " << hex (actual)
                                               << ", want " << hex (juce::Colour (row.argb));
    }
}

// The lookup goes through the label rather than the look and feel, so it proves that a component
// using this look and feel receives the table's label text colour.
TEST_F (WithLookAndFeel, colourDefaults_reachComponentsThatUseTheLookAndFeel)
{
    juce::Label label;
    label.setLookAndFeel (lookAndFeel.get());
    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xFFF4F4F2u);
    // Detaches the look and feel before the label goes out of scope at the end of the body.
    label.setLookAndFeel (nullptr);
}

// Follows the shared resources through their whole life: created by the first instance, shared by
// the second, kept while any instance lives, deleted with the last, and built afresh for the next.
TEST (SharedUiResourcesLifecycle, twoInstancesShareOneThenLastDeletesThenFreshOnReopen)
{
    // Precondition: no look and feel from an earlier test may still be alive, or the count would
    // not start at zero and the pointer would not start at null.
    ASSERT_EQ (lookAndFeelInstanceCount, 0);
    ASSERT_EQ (sharedUiResources, nullptr);

    auto first = std::make_unique<KorvaneLookAndFeel>();
    auto* resourcesOfFirst = sharedUiResources.get();
    ASSERT_NE (resourcesOfFirst, nullptr);
    makeFont (12.0f, 0, 0.0f); // fill the cache so a fresh start shows

    auto second = std::make_unique<KorvaneLookAndFeel>();
    EXPECT_EQ (lookAndFeelInstanceCount, 2);
    EXPECT_EQ (sharedUiResources.get(), resourcesOfFirst) << "the second instance must share, not replace";
    // The single makeFont call left exactly one cache entry, and the second instance still sees
    // it, so it reused the first instance's cache instead of building its own.
    EXPECT_EQ (sharedUiResources->fontCache.size(), 1u);

    // Deleting the first of two instances drops the count to one but must leave the resources in
    // place for the survivor.
    first.reset();
    EXPECT_EQ (lookAndFeelInstanceCount, 1);
    EXPECT_EQ (sharedUiResources.get(), resourcesOfFirst) << "closing one editor keeps the resources";

    second.reset();
    EXPECT_EQ (lookAndFeelInstanceCount, 0);
    EXPECT_EQ (sharedUiResources, nullptr) << "the last instance deletes the resources";

    auto reopened = std::make_unique<KorvaneLookAndFeel>();
    EXPECT_EQ (lookAndFeelInstanceCount, 1);
    ASSERT_NE (sharedUiResources, nullptr);
    // The empty cache shows that the entry made earlier went away with the deleted resources. The
    // bold typeface is loaded when the resources are built, while construction alone does not
    // create the grain texture.
    EXPECT_TRUE (sharedUiResources->fontCache.empty()) << "a new first instance starts with an empty cache";
    EXPECT_TRUE (sharedUiResources->grainTexture.isNull());
    EXPECT_NE (sharedUiResources->boldTypeface, nullptr);

    reopened.reset();
    EXPECT_EQ (sharedUiResources, nullptr);
}

TEST (SharedUiResourcesLifecycle, bothTypefaceFieldsHoldTheEmbeddedNunitoBold)
{
    KorvaneLookAndFeel lookAndFeel;
    ASSERT_NE (sharedUiResources->boldTypeface, nullptr);
    // Both fields point to the same typeface object, so regular and bold text draw with the same
    // embedded face.
    EXPECT_EQ (sharedUiResources->regularTypeface, sharedUiResources->boldTypeface);
    EXPECT_EQ (sharedUiResources->boldTypeface->getName(), "Nunito");
    EXPECT_EQ (sharedUiResources->boldTypeface->getStyle(), "Bold");
}

// attachGlassEffect returns the effect it installed, but the look and feel keeps ownership of it,
// so its destructor must take the effect off any window that still shows it.
TEST (GlassEffectOwnership, deletingTheLookAndFeelDetachesItsEffectFromALiveWindow)
{
    juce::Component window;
    auto lookAndFeel = std::make_unique<KorvaneLookAndFeel>();

    auto& effect = lookAndFeel->attachGlassEffect (window);
    ASSERT_EQ (window.getComponentEffect(), &effect);

    lookAndFeel.reset();
    EXPECT_EQ (window.getComponentEffect(), nullptr) << "the window would keep a pointer to a deleted effect";

    // The window still paints after its look and feel went away.
    window.setBounds (0, 0, 20, 20);
    // A snapshot paints the window once more after its look and feel is gone; an invalid image
    // would mean the paint failed.
    auto snapshot = window.createComponentSnapshot (window.getLocalBounds());
    EXPECT_TRUE (snapshot.isValid());
}

TEST (GlassEffectOwnership, anEffectReplacedByTheWindowIsLeftAlone)
{
    juce::Component window;
    juce::GlowEffect otherEffect;
    auto lookAndFeel = std::make_unique<KorvaneLookAndFeel>();

    lookAndFeel->attachGlassEffect (window);
    // The window swaps in its own effect, so the look and feel's effect is no longer the window's.
    window.setComponentEffect (&otherEffect);

    lookAndFeel.reset();
    // The destructor clears only an effect it attached itself; the window's replacement stays in
    // place.
    EXPECT_EQ (window.getComponentEffect(), &otherEffect);
    // otherEffect, declared after the window, is destroyed before it, so the pointer is cleared
    // first.
    window.setComponentEffect (nullptr);
}

TEST (GlassEffectOwnership, effectsOfClosedWindowsAreDroppedWhenTheNextIsAttached)
{
    KorvaneLookAndFeel lookAndFeel;
    auto closed = std::make_unique<juce::Component>();
    lookAndFeel.attachGlassEffect (*closed);
    // The first window is destroyed while the look and feel still holds its effect.
    closed.reset();

    juce::Component open;
    auto& effect = lookAndFeel.attachGlassEffect (open);
    // effect.window is a weak reference. Here it points at the open window, so attaching did not
    // hand back the entry left over from the closed one.
    EXPECT_EQ (effect.window.get(), &open);
    open.setComponentEffect (nullptr);
}

namespace
{
    // One font check: a name for failure messages, a call that fetches the font from a given look
    // and feel, and the expected height and extra kerning factor.
    struct FontOverrideCase { const char* what; std::function<juce::Font (KorvaneLookAndFeel&)> get; float height; float kerning; };
}

TEST_F (WithLookAndFeel, fontOverrides_heightAndKerningPerWidget)
{
    juce::ComboBox gridCombo, boundaryCombo, otherCombo;
    gridCombo.setComponentID (ComponentIds::mainGridValue);
    boundaryCombo.setComponentID (ComponentIds::mainBoundaryValue);
    // This id only starts with the grid id. Because the override matches the whole id, this combo
    // gets the ordinary combo height of 13.75.
    otherCombo.setComponentID ("mainGridValueX");
    juce::TextButton button ("PLAY");
    juce::Label label;

    // The grid and boundary value combos get 17.5 px and any other combo gets 13.75 px. The text
    // button is asked with a button height of 40 and still gets 12.5 px.
    const FontOverrideCase cases[] =
    {
        { "text button",        [&] (auto& lf) { return lf.getTextButtonFont (button, 40); }, 12.5f,  0.06f },
        { "popup menu",         [&] (auto& lf) { return lf.getPopupMenuFont(); },             15.0f,  0.0f },
        { "grid combo",         [&] (auto& lf) { return lf.getComboBoxFont (gridCombo); },     17.5f,  0.02f },
        { "boundary combo",     [&] (auto& lf) { return lf.getComboBoxFont (boundaryCombo); }, 17.5f,  0.02f },
        { "other combo",        [&] (auto& lf) { return lf.getComboBoxFont (otherCombo); },    13.75f, 0.02f },
        { "label",              [&] (auto& lf) { return lf.getLabelFont (label); },            12.5f,  0.1f },
    };

    for (const auto& c : cases)
    {
        const auto font = c.get (*lookAndFeel);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height) << c.what;
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning) << c.what;
        // Each case must also come out in Nunito; only height and kerning differ between the
        // cases.
        EXPECT_EQ (font.getTypefaceName(), "Nunito") << c.what;
    }
}

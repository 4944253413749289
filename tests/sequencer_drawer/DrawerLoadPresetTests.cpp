// LOAD and PRESET: a pattern file from anywhere, or a factory pattern or user segment by name,
// becomes the selected slot's pattern in one undo step; what cannot be used changes nothing and
// says why.
#include "DrawerTestKit.h"

#include "patterns/FactoryPatterns.h"
#include "patterns/PatternTextWriter.h"

#include <map>

namespace
{
    // Adds a folder outside the segment folder for files to load, and a scripted file chooser.
    struct LoadFixture : DrawerFixture
    {
        ScratchFolder elsewhereFolder { "drawer-load" };
        juce::File elsewhere = elsewhereFolder.getFile();
        // Counts chooser calls, so a test can check the dialog was asked for exactly once.
        int chooserCalls = 0;

        // The chooser answers with `file` (a null file: cancelled), as the dialog would.
        void answerChooserWith (const juce::File& file)
        {
            // Replaces the dialog with a stub that calls done at once. The whole load therefore
            // completes inside loadButton.onClick.
            drawer->chooseFileToLoad = [this, file] (std::function<void (const juce::File&)> done)
            {
                ++chooserCalls;
                done (file);
            };
        }

        // Slot 7 holds a pattern of its own; the undo history is empty.
        KorvanePatternPreset prepareSlot()
        {
            // Gives slot 7 a known pattern, committed to the bank. Its history is then cleared, so
            // later undo-stack sizes count only the action under test.
            drawer->selectSlot (7);
            drawer->pattern = customPattern ("Before");
            drawer->commitPattern();
            drawer->canvas.model.clearHistory();
            // Returns the bank's copy, the state every rejected load must leave intact.
            return slot (7);
        }
    };

    // Item texts of a menu by ID, and its section headers in order.
    struct MenuContents
    {
        // Keyed by menu item ID, so the std::map iterates in ID order.
        std::map<int, juce::String> items;
        juce::StringArray headers;
    };

    MenuContents contentsOf (const juce::PopupMenu& menu)
    {
        MenuContents c;
        // Walks the menu's items in order. Section headers go to headers, and items with ID 0 are
        // skipped.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSectionHeader)
                c.headers.add (item.text);
            else if (item.itemID != 0)
                c.items[item.itemID] = item.text;
        }
        return c;
    }

    // Linear search by text. It returns 0 when no item matches, which callers treat as a failed
    // lookup.
    int idOf (const MenuContents& c, const juce::String& name)
    {
        for (const auto& [id, text] : c.items)
            if (text == name)
                return id;
        return 0;
    }
}

TEST_F (LoadFixture, LoadOfAGoodFileFromAnyFolderBecomesTheSlotsPatternInOneUndoStep)
{
    const auto before = prepareSlot();

    // Length, square cuts and points all differ from prepareSlot's pattern, so each one proves it
    // was read from the file.
    auto wanted = customPattern ("From Disk");
    wanted.lengthBeats = 1.5f;
    wanted.faderStepped = true;
    wanted.record = { point (0.0f, 0.25f), point (0.5f, 1.4f), point (1.0f, 0.6f) };
    const auto file = elsewhere.getChildFile ("groove.korvanepreset");
    // The file is written with the same writer the app uses, in a folder outside the segment
    // folder.
    ASSERT_TRUE (file.replaceWithText (writePatternText (wanted)));
    answerChooserWith (file);

    drawer->loadButton.onClick();
    EXPECT_EQ (chooserCalls, 1);
    EXPECT_EQ (slot (7).name, "From Disk");
    EXPECT_EQ (slot (7).record, wanted.record);
    EXPECT_EQ (slot (7).lengthBeats, 1.5f);
    EXPECT_TRUE (slot (7).faderStepped);
    // The slot keeps its own note instead of taking one from the file.
    EXPECT_EQ (slot (7).note, 67) << "the slot's own note";
    EXPECT_EQ (drawer->pattern, slot (7));
    EXPECT_EQ (drawer->statusText, "LOADED: groove.korvanepreset");
    // The SQUARE CUTS toggle is refreshed from the loaded pattern's faderStepped.
    EXPECT_TRUE (drawer->squareCutsToggle.getToggleState()) << "the controls show the loaded pattern";

    // The load is a single undo step, and undoing it restores the prepared slot exactly.
    ASSERT_EQ (drawer->canvas.model.undoStack.size(), 1u);
    drawer->canvas.model.undo();
    EXPECT_EQ (slot (7), before);
}

// Three kinds of bad content each get their own reason, followed by the file name.
TEST_F (LoadFixture, LoadOfAFileItCannotUseLeavesTheSlotAndSaysWhy)
{
    struct Case { const char* file; const char* content; const char* status; };
    const Case cases[] = {
        { "broken.korvanepreset", "<<< not a pattern", "NOT LOADED  -  NOT VALID XML: broken.korvanepreset" },
        { "state.xml",            "<STATE a=\"1\"/>",  "NOT LOADED  -  NOT A PATTERN: state.xml" },
        { "empty.korvanepreset",  "",                  "NOT LOADED  -  EMPTY: empty.korvanepreset" },
    };

    for (const auto& c : cases)
    {
        // Tags every failure in this iteration with the file name.
        SCOPED_TRACE (c.file);
        // Prepared again per case, so each case starts from a fresh slot and an empty history.
        const auto before = prepareSlot();
        const auto file = elsewhere.getChildFile (c.file);
        ASSERT_TRUE (file.replaceWithText (c.content));
        answerChooserWith (file);

        drawer->loadButton.onClick();
        EXPECT_EQ (slot (7), before);
        EXPECT_EQ (drawer->pattern, before);
        EXPECT_TRUE (drawer->canvas.model.undoStack.empty());
        EXPECT_EQ (drawer->statusText, c.status);
    }

    // Something that is no plain file is never opened.
    const auto before = prepareSlot();
    // Answers with the scratch folder itself, which is not a plain file.
    answerChooserWith (elsewhere);
    drawer->loadButton.onClick();
    EXPECT_EQ (slot (7), before);
    EXPECT_EQ (drawer->statusText, "NOT LOADED  -  NOT A PLAIN FILE: " + elsewhere.getFileName());
}

TEST_F (LoadFixture, ACancelledChooserChangesNothing)
{
    const auto before = prepareSlot();
    drawer->setStatus ("AS IT WAS");
    // A default-constructed File stands for a cancelled dialog.
    answerChooserWith (juce::File());

    drawer->loadButton.onClick();
    EXPECT_EQ (chooserCalls, 1);
    EXPECT_EQ (slot (7), before);
    EXPECT_TRUE (drawer->canvas.model.undoStack.empty());
    // A cancel leaves even the previous status text in place.
    EXPECT_EQ (drawer->statusText, "AS IT WAS");
}

TEST_F (LoadFixture, PresetOffersUserSegmentsFactoryAndBasicPatternsByName)
{
    // A pattern saved with + SEG becomes user segment 0.
    drawer->pattern = customPattern ("Mine To Keep");
    drawer->saveSegmentButton.onClick();
    ASSERT_TRUE (drawer->library.segments[0].isUser);

    const auto menu = contentsOf (drawer->createPresetMenu());
    // Sections appear in the order user segments, factory patterns, basic patterns.
    EXPECT_EQ (menu.headers, juce::StringArray ("YOUR SEGMENTS", "FACTORY PATTERNS", "BASIC PATTERNS"));
    // The item count equals the library size, so no segment is missing or doubled.
    EXPECT_EQ (menu.items.size(), drawer->library.segments.size()) << "every segment once";
    // IDs run from 1 in library order: the user segment first, then the factory patterns, with
    // "Stop / Go" last.
    EXPECT_EQ (menu.items.at (1), "Mine To Keep");
    EXPECT_EQ (menu.items.at (2), "Baby Korvane 1 - Pocket");
    EXPECT_EQ (menu.items.rbegin()->second, "Stop / Go");

    // Without user segments there is no section for them.
    drawer->library.deleteUserSegment (0);
    // With the user segment deleted, its header disappears and the other two remain.
    EXPECT_EQ (contentsOf (drawer->createPresetMenu()).headers, juce::StringArray ("FACTORY PATTERNS", "BASIC PATTERNS"));
}

TEST_F (LoadFixture, PresetAppliesAFactoryPatternOrAUserSegmentInOneUndoStep)
{
    drawer->pattern = customPattern ("Mine To Keep");
    drawer->pattern.record = { point (0.0f, 0.9f), point (1.0f, 0.1f) };
    drawer->saveSegmentButton.onClick();
    // A copy of the saved preset, captured into the expected-value lambda below.
    const auto mine = drawer->library.segments[0].preset;

    struct Case { const char* name; std::function<KorvanePatternPreset()> expected; };
    // One factory entry, taken from createPatterns() at index 7, and one user segment, each looked
    // up by its menu text.
    const Case cases[] = {
        { "Chirp 1 - Clean", [] { return KorvaneFactory::createPatterns()[7]; } },
        { "Mine To Keep", [mine] { return mine; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = prepareSlot();
        // The ID is found through the built menu, as a real click would deliver it.
        const auto id = idOf (contentsOf (drawer->createPresetMenu()), c.name);
        ASSERT_GT (id, 0);

        drawer->applyPresetChoice (id);
        const auto expected = c.expected();
        EXPECT_EQ (slot (7).name, expected.name);
        EXPECT_EQ (slot (7).record, expected.record);
        EXPECT_EQ (slot (7).fader, expected.fader);
        EXPECT_EQ (slot (7).lengthBeats, expected.lengthBeats);
        // Applying a preset is one undo step, and undoing it restores the prepared slot.
        ASSERT_EQ (drawer->canvas.model.undoStack.size(), 1u);

        drawer->canvas.model.undo();
        EXPECT_EQ (slot (7), before);
    }

    // A dismissed menu, or an answer that is no item, changes nothing.
    const auto before = prepareSlot();
    (void) drawer->createPresetMenu();
    // 0 is a dismissed menu; -1 and 100000 match no item. None of them may change the slot or add
    // history.
    for (const int result : { 0, -1, 100000 })
        drawer->applyPresetChoice (result);
    EXPECT_EQ (slot (7), before);
    EXPECT_TRUE (drawer->canvas.model.undoStack.empty());
}

//==============================================================================
// Where LOAD and PRESET sit: the band between the length row and the GRID section, at every
// window size; and the review pictures of the drawer at 880, 1040 and 1560 px.

TEST_F (DrawerFixture, LoadAndPresetFillTheBandUnderTheLengthRowAtEveryWidth)
{
    // The drawer's three window sizes, checked one after another on the same drawer.
    for (const auto size : { juce::Point<int> (880, 643), juce::Point<int> (1040, 760), juce::Point<int> (1560, 1140) })
    {
        SCOPED_TRACE (size.toString());
        drawer->setSize (size.x, size.y);
        // A long status is shown so the layout is checked with text in the status line.
        drawer->setStatus ("LOADED: groove.korvanepreset");

        // The two buttons share a row below the length row and above the GRID caption. Together
        // they span from HALVE's left edge to DOUBLE's right edge, with a gap between them.
        const auto load = drawer->loadButton.getBounds(), preset = drawer->presetButton.getBounds();
        const auto lengthRowBottom = drawer->halveButton.getBottom();
        EXPECT_GT (load.getY(), lengthRowBottom);
        EXPECT_EQ (load.getY(), preset.getY());
        EXPECT_LT (load.getBottom(), drawer->gridCaptionArea.getY());
        EXPECT_EQ (load.getX(), drawer->halveButton.getX()) << "aligned with the length row";
        EXPECT_EQ (preset.getRight(), drawer->doubleButton.getRight());
        EXPECT_LT (load.getRight(), preset.getX()) << "a gap between them";
        // Equal widths within 1 px allow for an odd pixel left by the split.
        EXPECT_NEAR (load.getWidth(), preset.getWidth(), 1);
        EXPECT_EQ (load.getHeight(), drawer->halveButton.getHeight());
        EXPECT_TRUE (drawer->panelArea.toNearestInt().contains (load.getUnion (preset)));

        // Their texts fit with room to spare in the look and feel's button font.
        const auto font = drawer->getLookAndFeel().getTextButtonFont (drawer->presetButton, preset.getHeight());
        EXPECT_LT (font.getStringWidthFloat ("PRESET") + 8.0f, (float) preset.getWidth());

        // No other visible child may overlap the band the two buttons fill.
        for (auto* other : drawer->getChildren())
        {
            if (other == &drawer->loadButton || other == &drawer->presetButton || ! other->isVisible())
                continue;
            EXPECT_FALSE (other->getBounds().intersects (load.getUnion (preset)))
                << other->getComponentID() << " " << other->getBounds().toString();
        }

        const auto image = render();
        // Saved under a name carrying the window width, one image per size.
        saveReviewImage (image, "drawer-load-preset-" + juce::String (size.x));

        // Each button draws its label: text clearly lighter than the panel around it.
        for (const auto r : { load, preset })
        {
            // The brightness spread inside each button must exceed 0.3, meaning its label was
            // drawn against its background.
            float lightest = 0.0f, darkest = 1.0f;
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                {
                    const auto b = image.getPixelAt (x, y).getBrightness();
                    lightest = std::max (lightest, b);
                    darkest = std::min (darkest, b);
                }
            EXPECT_GT (lightest - darkest, 0.3f) << r.toString();
        }
    }
}

TEST_F (DrawerFixture, LoadAndPresetHaveTheirTooltipsAndTheHelpLightsThem)
{
    EXPECT_EQ (drawer->loadButton.getTooltip(), "Load a pattern file into this slot");
    EXPECT_EQ (drawer->presetButton.getTooltip(), "Choose a factory pattern or one of your segments for this slot");

    // The pattern-length help page's area covers LOAD, PRESET and HALVE.
    const auto lengthPage = drawer->helpTarget (SequencerDrawer::HelpPart::patternLength);
    EXPECT_TRUE (lengthPage.contains (drawer->loadButton.getBounds()));
    EXPECT_TRUE (lengthPage.contains (drawer->presetButton.getBounds()));
    EXPECT_TRUE (lengthPage.contains (drawer->halveButton.getBounds()));
    // The + SEG button is covered by the segment library page instead.
    EXPECT_TRUE (drawer->helpTarget (SequencerDrawer::HelpPart::segmentLibrary).contains (drawer->saveSegmentButton.getBounds())) << "the page that names + SEG";
}

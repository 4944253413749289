#include "common/EditorTestKit.h"
#include "common/ReadableText.h"
#include "common/ReviewImage.h"
#include "engine/TakeExport.h"
#include "look/StyleContract.h"

#include <iostream>

// Every text of the editor and the sequencer drawer, at the smallest, the default and the largest
// window, reads whole or ends in a visible ellipsis. The controls are found by walking the
// component tree, so a control added later is checked without being named here; the texts the
// editor, the drawer and the canvas paint themselves are caught by painting the whole window.

using editortest::EditorFixture;

namespace
{
struct Size { int w, h; };
const Size sizes[] = { { 880, 643 }, { 1040, 760 }, { 1560, 1140 } };

std::string at (Size size, const char* page)
{
    return std::string (page) + " at " + std::to_string (size.w) + "x" + std::to_string (size.h);
}

bool shownWithin (const juce::Component& c, const juce::Component& root)
{
    for (auto* p = &c; p != &root; p = p->getParentComponent())
        if (p == nullptr || ! p->isVisible())
            return false;
    return true;
}

// Looks whose text, if a control carries one, is not drawn: the header icons, the wordmark's
// button and the SNAP switch, whose caption is a label of its own.
bool drawsNoText (const juce::Component& c)
{
    const auto& id = c.getComponentID();
    return id == ComponentIds::headerSettings || id == ComponentIds::headerSeq || id == ComponentIds::headerRec
        || id == ComponentIds::headerCurveRec || id == ComponentIds::creditsLogo || id == ComponentIds::mainSnapToggle;
}

std::string nameOf (const juce::Component& c, const juce::String& text)
{
    return std::string (typeid (c).name()) + " '" + text.toStdString() + "' at "
         + editortest::str (c.getBoundsInParent());
}

struct TextWalk
{
    std::string where;
    std::vector<std::string> problems;
    std::vector<DrawnText> fitted;   // texts that were drawn smaller or cut, for the summary
    int checked = 0;

    // The component's text must be among what it draws, and all it draws must read.
    void expectReads (juce::Component& c, const juce::String& text)
    {
        ++checked;
        const auto drawn = readable::textsDrawnBy (c);
        bool found = false;

        for (const auto& t : drawn)
        {
            found = found || t.wanted == text;
            if (t.shown != t.wanted || t.shownHeight != t.wantedHeight)
                fitted.push_back (t);
        }

        if (! found)
            problems.push_back (where + ": " + nameOf (c, text) + " does not draw its text through the text helpers");

        for (auto& p : readable::problemsIn (drawn, where + ": " + nameOf (c, text)))
            problems.push_back (std::move (p));
    }

    void visit (juce::Component& c)
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        {
            // Each item as the box shows it once chosen; the parameter is not touched.
            const int chosen = box->getSelectedId();
            for (int i = 0; i < box->getNumItems(); ++i)
            {
                box->setSelectedId (box->getItemId (i), juce::dontSendNotification);
                expectReads (*box, box->getItemText (i));
            }
            box->setSelectedId (chosen, juce::dontSendNotification);
            return;
        }

        if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            if (label->getText().isNotEmpty())
                expectReads (*label, label->getText());
            return;
        }

        if (auto* button = dynamic_cast<juce::Button*> (&c))
        {
            if (button->getButtonText().isNotEmpty() && ! drawsNoText (*button))
                expectReads (*button, button->getButtonText());
            return;
        }

        for (auto* child : c.getChildren())
            if (child->isVisible())
                visit (*child);
    }
};

struct EditorTextWalk : EditorFixture
{
    editortest::ManualClock clock;

    EditorTextWalk() { access.setClock (clock.function()); }

    void settle() { EditorFixture::settle (clock.nowMs); }

    void open (juce::Button& headerButton)
    {
        editortest::click (headerButton);
        settle();
    }

    // The controls of what is shown now, and the texts the window paints itself.
    void expectEveryTextReads (Size size, const char* page)
    {
        TextWalk walk;
        walk.where = at (size, page);

        for (auto* child : editor->getChildren())
            if (shownWithin (*child, *editor))
                walk.visit (*child);

        auto window = readable::textsDrawnBy (*editor);
        for (auto& p : readable::problemsIn (window, walk.where + ": window", readable::Clipping::boxMayScrollOut))
            walk.problems.push_back (std::move (p));
        for (const auto& t : window)
            if (t.shown != t.wanted || t.shownHeight != t.wantedHeight)
                walk.fitted.push_back (t);

        for (const auto& p : walk.problems)
            ADD_FAILURE() << p;

        EXPECT_GT (walk.checked, 0) << walk.where << ": the walk found no control";

        std::cout << walk.where << ": " << walk.checked << " controls, " << window.size() << " texts in the window\n";
        for (const auto& t : walk.fitted)
            std::cout << "    " << readable::describe (t) << "\n";
    }

    void writeReviewPicture (Size size, const char* name)
    {
        saveReviewImage (editor->createComponentSnapshot (editor->getLocalBounds()), "review/readable-text",
                         juce::String (name) + "-" + juce::String (size.w));
    }
};
}

TEST_F (EditorTextWalk, everyTextReadsWholeOrEndsInAVisibleEllipsisAtEverySize)
{
    for (const auto size : sizes)
    {
        editor->setBoundsConstrained ({ 0, 0, size.w, size.h });
        ASSERT_EQ (editor->getWidth(), size.w);
        settle();

        expectEveryTextReads (size, "PLATTER");

        open (access.settingsButton());
        ASSERT_TRUE (access.settingsOpen());
        expectEveryTextReads (size, "PERFORMANCE");
        writeReviewPicture (size, "performance");

        open (access.headerRecButton());
        ASSERT_TRUE (access.recorderOpen());
        // A status of the length the user meets after an export.
        access.exportFinished ({}, "/home/someone/Music/KorvaneLab_20250101_120000.wav");
        expectEveryTextReads (size, "RECORDER");
        writeReviewPicture (size, "recorder");
        // The processor's longest outcome, which takes the status line's second line.
        access.exportFinished (takeExport::text::rateChanging, {});
        expectEveryTextReads (size, "RECORDER, a long status");
        writeReviewPicture (size, "recorder-long-status");

        open (access.seqButton());
        ASSERT_TRUE (access.sequencerOpen());
        // The drawer's longest status: arming a live take.
        editortest::click (access.curveRecButton());
        expectEveryTextReads (size, "SEQUENCER");
        writeReviewPicture (size, "drawer");

        editortest::click (access.curveRecButton());   // cancels the take
        open (access.seqButton());
        ASSERT_FALSE (access.sequencerOpen());
    }
}

// The usage guide's card has fixed boxes for its header and title: every page of every section
// reads, at every size.
TEST_F (EditorTextWalk, everyHelpPageReadsAtEverySize)
{
    auto* help = access.helpOverlay();
    ASSERT_NE (help, nullptr);

    for (const auto size : sizes)
    {
        editor->setBoundsConstrained ({ 0, 0, size.w, size.h });
        settle();

        // PLATTER first (no button), then PERFORMANCE, RECORDER and the drawer.
        const std::vector<juce::Button*> pageButtons { nullptr, &access.settingsButton(), &access.headerRecButton(), &access.seqButton() };

        for (auto* pageButton : pageButtons)
        {
            if (pageButton != nullptr)
                open (*pageButton);

            editortest::click (access.helpButton());
            ASSERT_TRUE (help->isVisible());
            const auto section = HelpOverlay::sectionName (help->currentSection()).toStdString();

            for (int page = 0; page < HelpOverlay::pageCount (help->currentSection()); ++page)
            {
                access.tick();
                expectEveryTextReads (size, ("help " + section + " page " + std::to_string (page + 1)).c_str());
                help->turnPage (1);
            }

            editortest::click (help->closeButton);
            ASSERT_FALSE (help->isVisible());
        }

        open (access.seqButton());   // back to the PLATTER page
        ASSERT_FALSE (access.sequencerOpen());
    }
}

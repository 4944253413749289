// Each guide page names the part of the window it lights beside its own text, so reordering or
// adding pages cannot pair a text with another page's controls.
#include "editor/HelpOverlay.h"

#include <gtest/gtest.h>

#include <set>

TEST (HelpTopics, everyPartOfTheWindowHasExactlyOnePage)
{
    std::set<HelpTopic> named;
    int pages = 0;
    for (int s = 0; s < HelpOverlay::numSections; ++s)
    {
        for (int p = 0; p < HelpOverlay::pageCount (s); ++p)
        {
            const auto e = HelpOverlay::entry (s, p);
            EXPECT_TRUE (named.insert (e.topic).second) << e.title << " lights a part another page lights too";
            ++pages;
        }
    }

    // The topics run from the first to the last without a gap, so a count shows one left out.
    EXPECT_EQ ((int) named.size(), pages);
    EXPECT_EQ ((int) HelpTopic::segmentLibrary + 1, pages) << "a part of the window that no page explains";
}

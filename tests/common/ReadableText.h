#pragma once

#include "look/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

// Checks of what the interface's text helpers drew (DrawnTextLog): every text reads whole, or is
// cut with an ellipsis that is really there, never cut mid-word without one.
namespace readable
{
inline const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

inline std::string describe (const DrawnText& t)
{
    std::ostringstream s;
    s << "'" << t.wanted << "' in a box " << t.box.getWidth() << " px wide drawn as '" << t.shown << "' at "
      << t.shownHeight << " px (asked " << t.wantedHeight << " px), ink " << t.inkLeft << ".." << t.inkRight
      << ", clip " << t.clip.getX() << ".." << t.clip.getRight();
    return s.str();
}

// What may hide part of a text box: nothing but the box itself (a control drawn on its own), or
// also a scrolling parent (a whole window, whose segment strip scrolls tiles out of view).
enum class Clipping { boxMustBeWhole, boxMayScrollOut };

// Empty when the text reads; otherwise what is wrong with it.
inline std::string problemWith (const DrawnText& t, Clipping clipping = Clipping::boxMustBeWhole)
{
    if (t.wanted.isEmpty())
        return {};

    if (t.shown.isEmpty())
        return "nothing shown";

    const bool whole = t.shown == t.wanted;
    const bool cut = t.shown.endsWith (ellipsis) && t.shown.length() > 1
                     && t.wanted.startsWith (t.shown.dropLastCharacters (1)) && t.shown.length() - 1 < t.wanted.length();

    if (! whole && ! cut)
        return "cut without an ellipsis";

    if (t.shownHeight < juce::jmin (t.wantedHeight, minimumTextHeight) - 0.01f)
        return "drawn below the smallest text height";

    // The drawn line, the ellipsis included, lies inside its box and inside what is painted.
    if (t.inkRight - t.inkLeft > t.box.getWidth() + 0.01f)
        return "wider than its box";

    const bool boxScrolledOut = t.box.getX() < (float) t.clip.getX() - 0.5f || t.box.getRight() > (float) t.clip.getRight() + 0.5f;

    if ((t.inkLeft < (float) t.clip.getX() - 0.5f || t.inkRight > (float) t.clip.getRight() + 0.5f)
        && ! (clipping == Clipping::boxMayScrollOut && boxScrolledOut))
        return "partly outside the painted area";

    return {};
}

// Every text in the log that does not read, described with its numbers; empty when all read.
inline std::vector<std::string> problemsIn (const std::vector<DrawnText>& entries, const std::string& where,
                                            Clipping clipping = Clipping::boxMustBeWhole)
{
    std::vector<std::string> problems;

    for (const auto& t : entries)
        if (const auto p = problemWith (t, clipping); ! p.empty())
            problems.push_back (where + ": " + p + ": " + describe (t));

    return problems;
}

// Paints the component (and its children) into an image while a log collects its texts.
inline std::vector<DrawnText> textsDrawnBy (juce::Component& c)
{
    DrawnTextLog log;
    c.createComponentSnapshot (c.getLocalBounds());
    return std::move (log.entries);
}

// What the component (with its children) drew for `text`, by the text helpers; an empty entry
// when it drew no such text.
inline DrawnText drawnText (juce::Component& c, const juce::String& text)
{
    const auto drawn = textsDrawnBy (c);
    const auto found = std::find_if (drawn.begin(), drawn.end(), [&] (const DrawnText& t) { return t.wanted == text; });
    return found != drawn.end() ? *found : DrawnText {};
}
}

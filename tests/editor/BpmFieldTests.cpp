// The BPM value turns editable in place: the digits stay where they were drawn when the text
// editor opens over them, at every window size.
#include "common/EditorTestKit.h"

#include "common/ImageProbes.h"
#include "common/ReviewImage.h"

#include <iostream>
#include <sstream>

using editortest::EditorFixture;
using editortest::str;
using editortest::Size;
using editortest::sizes;

namespace
{

// The label with whatever it holds (its text editor while editing), over a transparent ground.
juce::Image renderLabel (juce::Label& label) { return renderComponent (label); }

// Bounds of the digits' ink: the pixels in the text colour, well covered. The last row is left
// out: the field's underline lies there while it is being edited.
juce::Rectangle<int> inkBox (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;

    for (int y = 0; y < image.getHeight() - 1; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            if (c.getAlpha() < 96 || c.getBrightness() < 0.6f || c.getSaturation() > 0.2f)
                continue;
            left = juce::jmin (left, x);
            right = juce::jmax (right, x);
            top = juce::jmin (top, y);
            bottom = juce::jmax (bottom, y);
        }

    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

// The label and a margin round it, out of the whole window, scaled up for a person to look at.
juce::Image fieldPicture (juce::Component& editor, juce::Label& label)
{
    const auto area = label.getBoundsInParent().expanded (12, 8).getIntersection (editor.getLocalBounds());
    return editor.createComponentSnapshot (area, true, 4.0f);
}
}

TEST_F (EditorFixture, BpmDigitsStayInPlaceWhenTheFieldTurnsEditable)
{
    auto& label = access.bpmValueLabel();

    for (auto size : sizes)
    {
        editor->setBoundsConstrained ({ 0, 0, size.w, size.h });
        ASSERT_EQ (editor->getWidth(), size.w);
        set ("bpm", 128.5f);
        ASSERT_EQ (label.getText(), "128.50");

        const auto shown = inkBox (renderLabel (label));
        ASSERT_FALSE (shown.isEmpty()) << "no digits drawn at " << size.w;
        const bool review = size.w == 880;
        if (review)
            saveReviewImage (fieldPicture (*editor, label), "gallery/editor", "bpm_field_880_shown");

        label.showEditor();
        auto* text = label.getCurrentTextEditor();
        ASSERT_NE (text, nullptr) << "the label did not open its editor at " << size.w;
        ASSERT_EQ (text->getText(), "128.50");
        const auto editing = inkBox (renderLabel (label));
        if (review)
            saveReviewImage (fieldPicture (*editor, label), "gallery/editor", "bpm_field_880_editing");

        std::ostringstream where;
        where << " at " << size.w << " x " << size.h << ": shown " << str (shown) << ", editing " << str (editing);
        std::cout << "[ measure ] BPM digits" << where.str() << std::endl;
        EXPECT_LE (std::abs (editing.getX() - shown.getX()), 1) << "the digits' left edge moved" << where.str();
        EXPECT_LE (std::abs (editing.getY() - shown.getY()), 1) << "the digits' top moved" << where.str();
        EXPECT_LE (std::abs (editing.getRight() - shown.getRight()), 1) << "the digits' right edge moved" << where.str();
        EXPECT_LE (std::abs (editing.getBottom() - shown.getBottom()), 1) << "the digits' bottom moved" << where.str();

        label.hideEditor (true);
        ASSERT_EQ (label.getCurrentTextEditor(), nullptr);
    }
}

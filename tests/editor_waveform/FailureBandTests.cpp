// A failed drop is told in a band that never covers the drop invitation's icon or title, at every
// window size; with a sample loaded the band lies over the top of the waveform.
#include "WaveformTestKit.h"

#include "common/EditorTestKit.h"
#include "common/ImageProbes.h"
#include "look/Palette.h"

using namespace wavetest;

namespace
{
// Editor window sizes the first test sets in turn; each is checked in full before the next.
struct Size { int w, h; };
const Size sizes[] = { { 880, 643 }, { 1040, 760 }, { 1560, 1140 } };

juce::Image renderView (juce::Component& view) { return renderComponent (view); }

// Bounds of the pixels where two renders of the same moment differ: what the failure drew.
juce::Rectangle<int> changedArea (const juce::Image& a, const juce::Image& b)
{
    // Walks every pixel of `a` and reads `b` at the same place, so `b` must be at least as large;
    // two identical renders give an empty rectangle.
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> area;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

// Bounds of the pixels of `within` close to a colour.
juce::Rectangle<int> inkOf (const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> within)
{
    // Only pixels inside `within`, clipped to the image, are read. A pixel counts when its alpha
    // is above 200 and each of red, green and blue is within `tolerance` of the target: a channel
    // 7 off fails at tolerance 6 but passes at 60.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> area;
    within = within.getIntersection (image.getBounds());
    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            if (c.getAlpha() > 200 && std::abs (c.getRed() - colour.getRed()) <= tolerance
                && std::abs (c.getGreen() - colour.getGreen()) <= tolerance && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
        }
    return area;
}

std::string str (juce::Rectangle<int> r) { return editortest::str (r); }

// Fixture for the failure band: its clock lets a test hold time still while it renders and pumps,
// then step past the display period.
struct FailureBand : editortest::EditorFixture
{
    // The view reads this through setClock; tests add to it to expire the failure without waiting
    // in real time.
    double nowMs = 100000.0;

    WaveformComponent& view()
    {
        // A view of another type is reported through EXPECT_NE rather than stopping the test here.
        auto* w = dynamic_cast<WaveformComponent*> (&access.waveform());
        EXPECT_NE (w, nullptr);
        return *w;
    }

    void dropMissing()
    {
        // The path is never created, so the load fails; pumping until the failure text appears
        // makes the band ready to render.
        view().filesDropped ({ programScratchFolder().getChildFile ("never-there.wav").getFullPathName() }, 10, 10);
        ASSERT_TRUE (messagepump::pumpUntil ([this] { return view().getLoadFailureText().isNotEmpty(); }));
    }
};
}

TEST_F (FailureBand, BandNeverCoversTheDropIconOrTitleAtAnySize)
{
    // Time stays fixed from here on, so the failure cannot expire between the before and after
    // renders.
    view().setClock ([this] { return nowMs; });

    for (auto size : sizes)
    {
        // setBoundsConstrained may clamp the size; the width check keeps a clamped size from
        // passing as tested.
        editor->setBoundsConstrained ({ 0, 0, size.w, size.h });
        ASSERT_EQ (editor->getWidth(), size.w);
        auto& v = view();
        const int w = v.getWidth(), h = v.getHeight();

        // The invitation as the empty view draws it: the icon's 22 x 20 strokes (4 px wide,
        // round ends) around (cx, cy - 30), the title in a 17 px line from cy + 9.
        const float cx = (float) (w - 3) / 2.0f + 1.5f, cy = (float) (h - 3) / 2.0f + 1.5f;
        const auto icon = juce::Rectangle<float>::leftTopRightBottom (cx - 13.0f, cy - 32.0f, cx + 13.0f, cy - 8.0f).getSmallestIntegerContainer();
        // The title is taken as the full view width, 17 px tall from cy + 9 rounded, so any band
        // in that row counts as covering it.
        const juce::Rectangle<int> title (0, juce::roundToInt (cy + 9.0f), w, 17);

        // Rendered before the drop so that changedArea sees only what the failure drew.
        const auto before = renderView (v);
        // Above the title the icon is the only near-white ink (the title shares its colour).
        const auto iconInk = inkOf (before, Palette::cueB6.interpolatedWith (Palette::text, 0.45f), 6,
                                    v.getLocalBounds().withBottom (title.getY()));
        ASSERT_FALSE (iconInk.isEmpty()) << "no icon drawn at " << size.w;
        // Checking that the drawn icon lies inside the computed box keeps the later no-overlap
        // checks from passing against a box in the wrong place.
        ASSERT_TRUE (icon.contains (iconInk)) << "the icon is drawn at " << str (iconInk) << ", outside " << str (icon) << " at " << size.w;

        dropMissing();
        // Same clock value as `before`, so the only difference between the two renders is the
        // failure.
        const auto after = renderView (v);
        const auto band = changedArea (before, after);
        // The wide tolerance of 60 takes in the anti-aliased edges of the text drawn in the record
        // colour.
        const auto text = inkOf (after, Palette::record, 60, v.getLocalBounds());
        if (size.w == 880)
            saveReviewImage (after, "drop_failure_band_880_empty");

        EXPECT_FALSE (text.isEmpty()) << "no failure text drawn at " << size.w;
        EXPECT_TRUE (band.contains (text)) << "text " << str (text) << " outside what changed " << str (band);
        EXPECT_FALSE (band.intersects (icon)) << "the failure band " << str (band) << " covers the drop icon " << str (icon)
                                              << " at " << size.w << " x " << size.h << " (view " << w << " x " << h << ")";
        EXPECT_FALSE (band.intersects (title)) << "the failure band " << str (band) << " covers the title " << str (title)
                                               << " at " << size.w << " x " << size.h;
        EXPECT_TRUE (v.getLocalBounds().contains (band)) << str (band) << " leaves the view at " << size.w;
        // The band's reported bounds must hold every changed pixel, so the bounds the view gives
        // match what it paints.
        EXPECT_EQ (v.getFailureBandBounds().getIntersection (band), band) << "the band's bounds do not hold what it drew at " << size.w;
        EXPECT_FALSE (v.getDropIconBounds().intersects (v.getFailureBandBounds().toFloat())) << size.w;

        // The failure goes after its few seconds.
        nowMs += WaveformComponent::failureShowMs;
        // With the clock moved on by the display period, no record-colour ink may remain anywhere
        // in the view.
        EXPECT_TRUE (inkOf (renderView (v), Palette::record, 60, v.getLocalBounds()).isEmpty()) << "the failure stayed at " << size.w;
    }
}

TEST_F (FailureBand, WithASampleTheBandLiesOverTheTopOfTheWaveform)
{
    view().setClock ([this] { return nowMs; });
    editor->setBoundsConstrained ({ 0, 0, 880, 643 });

    // One second of mono sine at 44100 Hz and 0.8 peak, installed directly rather than dropped, so
    // only the later failed drop reaches the band.
    auto sample = std::make_shared<SampleData>();
    sample->buffer.setSize (1, 44100);
    for (int i = 0; i < 44100; ++i)
        sample->buffer.setSample (0, i, 0.8f * (float) std::sin (0.03 * i));
    sample->sampleRate = 44100.0;
    ASSERT_TRUE (processor->installSample (sample, programScratchFolder().getChildFile ("band.wav").getFullPathName(), false));
    // Waiting for the thumbnail means the waveform is drawn under the band when its bounds are
    // read.
    ASSERT_TRUE (messagepump::pumpUntil ([this] { return processor->thumbnail.isFullyLoaded(); }));

    dropMissing();
    const auto band = view().getFailureBandBounds();
    // Over a loaded waveform the band is placed at a fixed 3 px from the top and 16 px tall.
    EXPECT_EQ (band.getY(), 3) << str (band);
    EXPECT_EQ (band.getHeight(), 16) << str (band);
    saveReviewImage (renderView (view()), "drop_failure_band_880_sample");
}

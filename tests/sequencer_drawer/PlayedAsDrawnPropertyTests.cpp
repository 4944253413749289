// Random patterns and random edits, each committed as the panel commits it, then played through
// the processor: after every commit the whole pass plays where the lanes draw it, in Loop and in
// Bounce, and a press on the record lane that edits nothing changes nothing that plays.

#include "PlayedDrawnKit.h"

#include "patterns/CurveEvaluation.h"
#include "patterns/PatternTextWriter.h"

namespace
{
    std::string patternText (const KorvanePatternPreset& p)
    {
        std::ostringstream out;
        out << (p.recordPosition ? "position" : "speed") << " " << p.lengthBeats << " beats, start " << p.startPos
            << (p.loop ? ", loop" : ", once") << ", record " << curveText (p.record) << ", fader " << curveText (p.fader);
        return out.str();
    }

    float between (juce::Random& r, float lo, float hi) { return lo + (hi - lo) * r.nextFloat(); }

    float logBetween (juce::Random& r, float lo, float hi) { return std::exp (between (r, std::log (lo), std::log (hi))); }

    // A record curve of a few points across the pass; speeds anywhere within the deck's range,
    // positions wandering over a few loops around the start.
    std::vector<CurvePoint> randomRecord (juce::Random& r, bool position)
    {
        const int n = 2 + r.nextInt (5);
        std::vector<CurvePoint> c;
        float y = position ? between (r, -0.5f, 1.5f) : between (r, -2.0f, 3.0f);

        for (int i = 0; i < n; ++i)
        {
            CurvePoint p;
            p.x = n == 1 ? 0.0f : (float) i / (float) (n - 1);
            if (i > 0 && i + 1 < n)
                p.x += between (r, -0.3f, 0.3f) / (float) (n - 1);
            p.y = y;
            p.type = r.nextInt (3) == 0 ? CurvePointType::Linear : CurvePointType::Smooth;
            c.push_back (p);
            y = position ? y + between (r, -0.8f, 1.2f) : juce::jlimit (-4.0f, 4.0f, y + between (r, -2.0f, 2.0f));
        }
        return c;
    }

    std::vector<CurvePoint> randomFader (juce::Random& r)
    {
        std::vector<CurvePoint> c;
        for (int i = 0, n = r.nextInt (4); i < n; ++i)
        {
            CurvePoint p;
            p.x = between (r, 0.0f, 1.0f);
            p.y = r.nextBool() ? 1.0f : between (r, 0.0f, 1.0f);
            c.push_back (p);
        }
        std::sort (c.begin(), c.end(), [] (const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
        return c;
    }

    KorvanePatternPreset randomPattern (juce::Random& r, float beats)
    {
        KorvanePatternPreset p;
        p.name = "Random";
        p.lengthBeats = beats;
        p.recordPosition = r.nextBool();
        p.record = randomRecord (r, p.recordPosition);
        p.fader = randomFader (r);
        p.startPos = between (r, 0.0f, 1.0f);
        p.loop = r.nextInt (4) != 0;
        p.loopSample = r.nextBool();
        p.sanitise();
        return p;
    }
}

struct PlayedAsDrawnProperty : PlayedDrawnFixture
{
    juce::Random random { 26 };
    juce::StringArray steps;  // what was done to the current case, for a failure's message
    double worstOfAll = 0.0;
    int passes = 0;

    bool canvasHasPoint (juce::Point<float> p) { return canvas().hitTestPoint (p).lane >= 0; }

    // A spot on a lane where no point or handle is.
    juce::Point<float> emptySpot (int lane)
    {
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            const auto spot = screenFor (lane, between (random, 0.02f, 0.98f), between (random, 0.05f, 0.95f));
            if (! canvasHasPoint (spot))
                return spot;
        }
        return screenFor (lane, 0.5f, 0.5f);
    }

    void played (const juce::String& what)
    {
        steps.add (what);
        const auto pass = playPass();
        ++passes;
        worstOfAll = std::max (worstOfAll, pass.worst);
        EXPECT_LT (pass.worst, tolerance) << pass.describe() << "\nafter: " << steps.joinIntoString (" / ")
                                          << "\nslot: " << patternText (slot (drawer->selectedSlot));
    }

    // The edits, each as the user makes it.
    void pressThenLoop()
    {
        const auto before = slot (drawer->selectedSlot);
        click (emptySpot (record));
        drawer->loopToggle.setToggleState (! drawer->pattern.loop, juce::sendNotificationSync);

        const auto after = slot (drawer->selectedSlot);
        EXPECT_EQ (after.recordPosition, before.recordPosition) << steps.joinIntoString (" / ");
        EXPECT_EQ (after.record, before.record) << curveText (after.record) << "\nwas " << curveText (before.record);
        EXPECT_EQ (after.startPos, before.startPos);
        EXPECT_NE (after.loop, before.loop);
        played ("press, LOOP");
    }

    void deletePoint()
    {
        const int lane = drawer->pattern.fader.empty() || random.nextBool() ? record : fader;
        if (lane == record)
            click (emptySpot (record));
        const auto& curve = drawer->pattern.curve ((CurveLane) lane);
        if (curve.empty())
            return;
        canvas().model.setSelection (lane, { random.nextInt ((int) curve.size()) });
        key (juce::KeyPress::deleteKey);
        played (lane == record ? "delete record point" : "delete fader point");
    }

    void movePoint()
    {
        const int lane = drawer->pattern.fader.empty() || random.nextInt (3) != 0 ? record : fader;
        if (lane == record)
            click (emptySpot (record));
        const auto& curve = drawer->pattern.curve ((CurveLane) lane);
        if (curve.empty())
            return;
        const auto from = canvas().pointToScreen (lane, curve[(size_t) random.nextInt ((int) curve.size())]);
        const auto r = canvas().geometry().laneBounds (lane);
        const juce::Point<float> by (between (random, -0.15f, 0.15f) * r.getWidth(), between (random, -0.3f, 0.3f) * r.getHeight());
        dragFromTo (from, from + by, random.nextBool() ? juce::ModifierKeys::shiftModifier : 0);
        played (lane == record ? "move record point" : "move fader point");
    }

    void copyAndPaste()
    {
        click (emptySpot (record));
        const auto& curve = drawer->pattern.record;
        if (! drawer->pattern.recordPosition || curve.size() < 2)
            return;
        const int first = random.nextInt ((int) curve.size() - 1);
        canvas().model.setSelection (record, { first, first + 1 });
        key ('c', juce::ModifierKeys::commandModifier);
        hover (screenFor (record, between (random, 0.0f, 0.9f), 0.5f));
        key ('v', juce::ModifierKeys::commandModifier);
        played ("copy and paste");
    }

    void doubleClick()
    {
        const int lane = random.nextBool() ? record : fader;
        click (screenFor (lane, between (random, 0.02f, 0.98f), between (random, 0.05f, 0.95f)), 0, 2);
        played (lane == record ? "double-click record lane" : "double-click fader lane");
    }

    void placeSegment()
    {
        const int index = random.nextInt ((int) drawer->library.segments.size());
        drawer->dropSegment (index, between (random, 0.0f, 0.9f));
        if (! drawer->placement.placementActive)
            return;
        played ("drop " + drawer->library.segments[(size_t) index].preset.name);

        drawer->resizePlacement (drawer->pattern.lengthBeats * between (random, 0.05f, 1.0f), between (random, 1.0f, 3.0f));
        played ("resize to " + juce::String (drawer->placement.placementWidthBeats) + " beats at scale "
                + juce::String (drawer->placement.placementScale));
        key (juce::KeyPress::escapeKey);
    }

    void load()
    {
        auto file = scratch.getChildFile ("random.korvanepreset");
        auto p = randomPattern (random, drawer->pattern.lengthBeats);
        p.startPos = between (random, 0.0f, 1.0f);  // whatever the file says
        ASSERT_TRUE (file.replaceWithText (writePatternText (p)));
        drawer->loadPatternFile (file);
        played ("LOAD " + juce::String (patternText (p)));
    }

    void changeLength()
    {
        juce::TextButton* buttons[] = { &drawer->halveButton, &drawer->shorterButton, &drawer->longerButton, &drawer->doubleButton };
        auto* b = buttons[random.nextInt (4)];
        b->onClick();
        played ("length " + b->getButtonText());
    }

    void toggleLoop()
    {
        drawer->loopToggle.setToggleState (! drawer->pattern.loop, juce::sendNotificationSync);
        played ("LOOP");
    }
};

TEST_F (PlayedAsDrawnProperty, AfterEveryCommitTheWholePassPlaysAsDrawnInLoopAndBounce)
{
    constexpr int cases = 40;

    for (int c = 0; c < cases; ++c)
    {
        const auto edge = c % 2 == 0 ? Edge::loop : Edge::bounce;
        const auto loopSeconds = logBetween (random, 0.05f, 4.0f);
        // Mostly shorter patterns, some up to 64 beats; the tempo keeps a pass short where it can.
        const auto beats = random.nextInt (5) == 0 ? logBetween (random, 16.0f, 64.0f) : logBetween (random, 0.25f, 16.0f);
        const auto bpm = juce::jlimit (40.0f, 300.0f, 60.0f * beats / between (random, 0.4f, 1.5f));
        const auto pattern = randomPattern (random, beats);
        // SMOOTH off, at its default, or anywhere up to 30 ms: the lanes draw the platter's lag too.
        const auto smooth = c % 3 == 0 ? 0.0f : (c % 3 == 1 ? 12.0f : between (random, 0.0f, 30.0f));

        steps.clear();
        steps.add ("case " + juce::String (c) + (edge == Edge::bounce ? " BOUNCE" : " LOOP") + ", loop "
                   + juce::String (loopSeconds, 3) + " s at " + juce::String (bpm, 1) + " BPM, SMOOTH "
                   + juce::String (smooth, 1) + " ms: " + patternText (pattern));
        SCOPED_TRACE (steps[0]);

        useMaterial (loopSeconds, bpm, edge, smooth);
        commitToSlot (c % 12, pattern);
        played ("commit");

        for (int edit = 0, edits = beats > 16.0f ? 2 : 4; edit < edits; ++edit)
        {
            switch (random.nextInt (9))
            {
                case 0: pressThenLoop(); break;
                case 1: deletePoint(); break;
                case 2: movePoint(); break;
                case 3: copyAndPaste(); break;
                case 4: doubleClick(); break;
                case 5: placeSegment(); break;
                case 6: load(); break;
                case 7: changeLength(); break;
                default: toggleLoop(); break;
            }

        }
    }

    std::cout << passes << " passes, the worst " << worstOfAll << " of a loop from the drawing" << std::endl;
}

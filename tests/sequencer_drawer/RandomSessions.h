/*
 * Builds random patterns and sessions of random user edits for property tests that check a slot
 * plays what its lanes draw. randomPattern picks the lane kind, then fills the record lane with
 * randomRecord and the fader lane with randomFader before calling sanitise. RandomSessionFixture
 * makes each edit through the canvas's mouse and key helpers or the drawer's own controls, all
 * drawing on its shared `random`. When an edit changes the slot, it calls the subclass's `played`,
 * which plays the pass and weighs it. Edits on the record lane click an empty spot first, so a
 * speed pattern is shown as points before one is picked.
 */
#pragma once

// Random patterns and sessions of random edits that play what the lanes draw. A pattern has a
// few points across the pass, speeds anywhere within the deck's range, positions wandering over
// a few loops around the start.

#include "PlayedDrawnKit.h"

#include "patterns/PatternTextWriter.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace randompatterns
{
    // nextFloat lies in [0, 1), so the result runs from lo up to just under hi.
    inline float between (juce::Random& r, float lo, float hi) { return lo + (hi - lo) * r.nextFloat(); }

    // Uniform in the logarithm: between 0.25 and 16, half the draws fall below 2, the geometric
    // middle. Both bounds must be above zero.
    inline float logBetween (juce::Random& r, float lo, float hi) { return std::exp (between (r, std::log (lo), std::log (hi))); }

    inline std::string patternText (const KorvanePatternPreset& p)
    {
        // Used in failure messages: "once" marks a pattern that does not loop, and "resetting"
        // marks one whose loopSample is off.
        std::ostringstream out;
        out << (p.recordPosition ? "position" : "speed") << " " << p.lengthBeats << " beats, start " << p.startPos
            << (p.loop ? ", loop" : ", once") << (p.loopSample ? "" : " resetting") << ", record " << curveText (p.record)
            << ", fader " << curveText (p.fader);
        return out.str();
    }

    // With `jumps`, now and then a Hold point, or (on a position curve) two points at one x.
    inline std::vector<CurvePoint> randomRecord (juce::Random& r, bool position, bool jumps = false)
    {
        // Two to six points.
        const int n = 2 + r.nextInt (5);
        std::vector<CurvePoint> c;
        float y = position ? between (r, -0.5f, 1.5f) : between (r, -2.0f, 3.0f);

        for (int i = 0; i < n; ++i)
        {
            CurvePoint p;
            p.x = n == 1 ? 0.0f : (float) i / (float) (n - 1);
            // Only interior points are jittered, by at most 0.3 of the spacing each, so neighbours
            // keep at least 0.4 of a step between them and stay in order. With n = 3 the middle x
            // lands in 0.35 .. 0.65.
            if (i > 0 && i + 1 < n)
                p.x += between (r, -0.3f, 0.3f) / (float) (n - 1);
            p.y = y;

            if (jumps)
            {
                const int type = r.nextInt (8);
                // One in eight Hold, two in eight Linear, five in eight Smooth.
                p.type = type == 0 ? CurvePointType::Hold : (type < 3 ? CurvePointType::Linear : CurvePointType::Smooth);
            }
            else
            {
                p.type = r.nextInt (3) == 0 ? CurvePointType::Linear : CurvePointType::Smooth;
            }
            c.push_back (p);

            // One time in six, a second point at the same x makes a vertical step. The last point
            // never gets one, and the walk goes on from the stepped height.
            if (jumps && position && i + 1 < n && r.nextInt (6) == 0)
            {
                auto step = p;
                step.y = y + between (r, -0.4f, 0.4f);
                c.push_back (step);
                y = step.y;
            }

            // A position path drifts by -0.8 .. 1.2 loops per point with no bound, so it can cross
            // several laps. A speed stays clamped to -4 .. 4.
            y = position ? y + between (r, -0.8f, 1.2f) : juce::jlimit (-4.0f, 4.0f, y + between (r, -2.0f, 2.0f));
        }
        return c;
    }

    inline std::vector<CurvePoint> randomFader (juce::Random& r)
    {
        std::vector<CurvePoint> c;
        // Zero to three fader points, half of them fully at 1.
        for (int i = 0, n = r.nextInt (4); i < n; ++i)
        {
            CurvePoint p;
            p.x = between (r, 0.0f, 1.0f);
            p.y = r.nextBool() ? 1.0f : between (r, 0.0f, 1.0f);
            c.push_back (p);
        }
        // The x values are drawn in random order, so the points are sorted by x.
        std::sort (c.begin(), c.end(), [] (const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
        return c;
    }

    inline KorvanePatternPreset randomPattern (juce::Random& r, float beats, bool jumps = false)
    {
        KorvanePatternPreset p;
        p.name = "Random";
        p.lengthBeats = beats;
        // A position path or a speed pattern, each half the time; the record lane is then drawn in
        // that kind.
        p.recordPosition = r.nextBool();
        p.record = randomRecord (r, p.recordPosition, jumps);
        p.fader = randomFader (r);
        p.startPos = between (r, 0.0f, 1.0f);
        // Three patterns in four loop.
        p.loop = r.nextInt (4) != 0;
        p.loopSample = r.nextBool();
        p.sanitise();
        return p;
    }

    // A session of random edits, each made as the user makes it and followed by `played`, which
    // plays the slot and weighs the pass against the lanes.
    struct RandomSessionFixture : PlayedDrawnFixture
    {
        juce::Random random;
        juce::StringArray steps;  // what was done in the current session, for a failure's message
        bool jumps = false;       // whether loaded patterns may jump

        // Called after most edits with a label that is added to `steps`.
        virtual void played (const juce::String& what) = 0;

        bool canvasHasPoint (juce::Point<float> p) { return canvas().hitTestPoint (p).lane >= 0; }

        // A spot on a lane where no point or handle is.
        juce::Point<float> emptySpot (int lane)
        {
            // Fifty tries at a random spot. After that the lane's centre is returned even if a
            // point lies there.
            for (int attempt = 0; attempt < 50; ++attempt)
            {
                const auto spot = screenFor (lane, between (random, 0.02f, 0.98f), between (random, 0.05f, 0.95f));
                if (! canvasHasPoint (spot))
                    return spot;
            }
            return screenFor (lane, 0.5f, 0.5f);
        }

        // The edits.
        void deletePoint()
        {
            // The record lane is used when the fader lane is empty, and half the time otherwise.
            const int lane = drawer->pattern.fader.empty() || random.nextBool() ? record : fader;
            if (lane == record)
                click (emptySpot (record));
            // The curve is read only after the click, since that click can turn the record lane
            // into points.
            const auto& curve = drawer->pattern.curve ((CurveLane) lane);
            if (curve.empty())
                return;
            canvas().model.setSelection (lane, { random.nextInt ((int) curve.size()) });
            key (juce::KeyPress::deleteKey);
            played (lane == record ? "delete record point" : "delete fader point");
        }

        // `reach`: how far up or down at most, in lane heights (far enough crosses a lap's edge).
        void movePoint (float reach = 0.3f)
        {
            // The record lane is used two times in three when there are fader points.
            const int lane = drawer->pattern.fader.empty() || random.nextInt (3) != 0 ? record : fader;
            if (lane == record)
                click (emptySpot (record));
            const auto& curve = drawer->pattern.curve ((CurveLane) lane);
            if (curve.empty())
                return;
            const auto from = canvas().pointToScreen (lane, curve[(size_t) random.nextInt ((int) curve.size())]);
            const auto r = canvas().geometry().laneBounds (lane);
            // Up to 15 % of the lane's width sideways and up to `reach` of its height up or down.
            const juce::Point<float> by (between (random, -0.15f, 0.15f) * r.getWidth(), between (random, -reach, reach) * r.getHeight());
            // Shift is held half the time.
            dragFromTo (from, from + by, random.nextBool() ? juce::ModifierKeys::shiftModifier : 0);
            played (lane == record ? "move record point" : "move fader point");
        }

        // Two neighbouring record points copied (the lane shown as points first); false when
        // it has none.
        bool copyTwoRecordPoints()
        {
            click (emptySpot (record));
            const auto& curve = drawer->pattern.record;
            if (! drawer->pattern.recordPosition || curve.size() < 2)
                return false;
            // `first` ranges over 0 .. size - 2, so `first + 1` is always a valid index.
            const int first = random.nextInt ((int) curve.size() - 1);
            canvas().model.setSelection (record, { first, first + 1 });
            key ('c', juce::ModifierKeys::commandModifier);
            return true;
        }

        void copyAndPaste()
        {
            if (! copyTwoRecordPoints())
                return;
            // Pasting at x up to 0.9 leaves room in the pattern for the two copied points.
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
            // The drop can be refused, as with a path too long for points; then nothing is played.
            if (! drawer->placement.placementActive)
                return;
            played ("drop " + drawer->library.segments[(size_t) index].preset.name);

            // Width 5 % .. 100 % of the pattern's length, scale 1 .. 3. This is weighed as a
            // second pass before escape ends the placement.
            drawer->resizePlacement (drawer->pattern.lengthBeats * between (random, 0.05f, 1.0f), between (random, 1.0f, 3.0f));
            played ("resize to " + juce::String (drawer->placement.placementWidthBeats) + " beats at scale "
                    + juce::String (drawer->placement.placementScale));
            key (juce::KeyPress::escapeKey);
        }

        void load()
        {
            auto file = scratch.getChildFile ("random.korvanepreset");
            auto p = randomPattern (random, drawer->pattern.lengthBeats, jumps);
            // The start is overwritten after randomPattern's sanitise, so the loaded file may
            // start anywhere in the loop.
            p.startPos = between (random, 0.0f, 1.0f);  // whatever the file says
            ASSERT_TRUE (file.replaceWithText (writePatternText (p)));
            drawer->loadPatternFile (file);
            played ("LOAD " + juce::String (patternText (p)));
        }

        void changeLength()
        {
            juce::TextButton* buttons[] = { &drawer->halveButton, &drawer->shorterButton, &drawer->longerButton, &drawer->doubleButton };
            auto* b = buttons[random.nextInt (4)];
            // The handler is called directly, without a simulated click.
            b->onClick();
            played ("length " + b->getButtonText());
        }

        void toggleLoop()
        {
            // A synchronous notification sends the flip through the toggle's own handler, as a
            // click would.
            drawer->loopToggle.setToggleState (! drawer->pattern.loop, juce::sendNotificationSync);
            played ("LOOP");
        }
    };
}

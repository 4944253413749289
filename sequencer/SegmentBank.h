#pragma once

#include "SegmentLibrary.h"
#include "patterns/NeedlePath.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The strip of segment tiles at the bottom of the sequencer drawer. Each tile shows one segment
// of the drawer's library: a preview of its record and crossfader curves, its name and a mark for
// user segments. The wheel scrolls; a click uses the segment, a right press opens the segment
// menu, and a drag carries "seg:" + the index to the curve canvas. It owns nothing but its view
// state and callbacks; message thread only.
class SegmentBank : public juce::Component
{
public:
    SegmentBank();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    // The tile under a point, or -1 (gaps belong to no tile).
    int tileAt (juce::Point<int>) const;

    // Geometry for the current size: eight tiles fill the strip, never narrower than 70 px.
    int tileWidth() const noexcept;
    int tilePitch() const noexcept { return tileWidth() + gap; }
    int contentWidth() const noexcept;
    int maxScrollOffset() const noexcept;

    // The drag description of a tile: "seg:" followed by its index.
    static juce::var dragDescriptionFor (int index);

    static constexpr int gap = 6;
    static constexpr int dragThreshold = 5;
    static constexpr int edgeShadeWidth = 28;

    std::vector<Segment>* segments = nullptr; // the drawer's library; null: nothing drawn or hit
    NeedleMaterial material;                  // what a position segment's needle is drawn over
    std::function<void (int index)> onUse;
    std::function<void (int index)> onMenu;

    int hoveredTile = -1;
    int pressedTile = -1;
    int scrollOffset = 0;
    bool dragStarted = false;

protected:
    // Hands the drag to the container (tests watch it here; a drag needs a real mouse).
    virtual void startTileDrag (juce::DragAndDropContainer&, const juce::var& description, const juce::ScaledImage&);

private:
    int segmentCount() const noexcept { return segments != nullptr ? (int) segments->size() : 0; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentBank)
};

// One tile: body, frame, the record and crossfader previews, the name and the user mark. Also
// draws the drag image. A position segment shows where its needle plays in the loop over
// `material`, as the canvas's lanes show a path (folded into the loop, not cut at its edges).
void drawSegmentTile (juce::Graphics&, juce::Rectangle<float> area, const Segment&, bool hovered,
                      const NeedleMaterial& material = {});

// A curve's corner points as a polyline (or as steps), Bezier handles and point types ignored.
void drawMiniCurve (juce::Graphics&, const std::vector<CurvePoint>& points, float minValue, float maxValue,
                    bool stepped, juce::Rectangle<float> area, juce::Colour colour);

#pragma once

#include <juce_graphics/juce_graphics.h>

#include "patterns/PatternModel.h"

// Where the curve canvas draws its lanes and where a pointer lands on them, for one size of the
// canvas, one loop region and one grid: the lanes' rectangles, the value scales, the grid
// snapping and the mapping between values and pixels. A plain value: the canvas makes one from
// its size, the loop parameters and the pattern whenever it needs it.
//
// The record lane spans the whole sample (bottom = sample start, top = sample end) with the loop
// region as a band; its values are needle positions, fractions of the loop region. The fader
// lane's values are crossfader values 0 .. 1 on its plot.
struct EnvelopeGeometry
{
    float width = 0.0f, height = 0.0f;       // the canvas, in px
    float loopStart = 0.0f, loopEnd = 1.0f;  // the loop region, fractions of the sample
    float gridSteps = 16.0f;                 // grid steps across the pattern (PatternGrid)
    bool steppedFader = false;               // the fader lane takes only 0 and 1

    // The scale of every canvas metric: width / 660, within 0.85 .. 1.8.
    float uiScale() const;

    // A canvas too small for its margins gets lanes of zero height rather than negative ones.
    juce::Rectangle<float> motionLaneBounds() const;  // the record lane
    juce::Rectangle<float> faderLaneBounds() const;
    juce::Rectangle<float> faderPlotBounds() const;   // where crossfader values 0 .. 1 map
    juce::Rectangle<float> sampleStripBounds() const;
    juce::Rectangle<float> laneBounds (int lane) const;

    // Pixels per unit of a lane's value: one loop length on the record lane.
    float valueScale (int lane) const;

    // The loop region's share of the sample, never quite 0.
    float loopSpan() const;

    // Height in lane r of a needle position (clamped to the loop region).
    float positionToY (float position, juce::Rectangle<float> lane) const;

    // Screen point of a value at x (0 .. 1 of the pattern): on the record lane the value is the
    // needle position drawn there.
    juce::Point<float> toScreen (int lane, float x, float value) const;

    // A Smooth point under a screen position: x snapped to the grid unless free, a record value
    // inside the loop region, 0 or 1 on a stepped fader lane.
    CurvePoint screenToPoint (int lane, juce::Point<float> screen, bool free) const;

    // A pointer's x as 0 .. 1 across the record lane (where a paste or a drop lands).
    float laneFraction (float screenX) const;

    float snapX (float x) const;           // on the nearest grid line, within 0 .. 1
    float snapXUnclamped (float x) const;
    float gridStep() const;                // one grid step, as a share of the pattern
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Free drawing functions shared by the look and feel and the views. Angles are radians with 0 at
// twelve o'clock growing clockwise (JUCE's convention).

// Alpha byte of v: 0 at or below 0, 255 at or above 1, else round(v x 255) with halves to even.
juce::uint8 alphaByte (float v);

void drawPanel (juce::Graphics&, juce::Rectangle<float> area, float cornerSize);

// The wordmark fitted by its view box (not its ink) into the left 80 % of the area, vertically
// centred. Draws nothing if the artwork fails to parse.
void drawWordmark (juce::Graphics&, juce::Rectangle<int> area);
// Where drawWordmark puts the wordmark's view box for an area.
juce::Rectangle<float> wordmarkPlacement (juce::Rectangle<int> area);
std::unique_ptr<juce::Drawable> parseWordmark();

// Accent at the bottom-left, magenta half way, orange at the top-right.
juce::ColourGradient makeBrandGradient (juce::Rectangle<float> area);

void fillBrandPath (juce::Graphics&, const juce::Path&, juce::Rectangle<float> gradientArea,
                    float grainLayerOpacity, float grainTileOpacity,
                    float grainOffsetX = 0.0f, float grainOffsetY = 0.0f);
void fillBrandPathLayer (juce::Graphics&, const juce::Path&, juce::Rectangle<float> gradientArea,
                         float layerOpacity, float grainLayerOpacity, float grainTileOpacity,
                         float grainOffsetX = 0.0f, float grainOffsetY = 0.0f);
void fillBrandSquircle (juce::Graphics&, juce::Rectangle<float> rectangle, float radius,
                        juce::Rectangle<float> gradientArea, float grainLayerOpacity, float grainTileOpacity);
void fillBrandSquircleLayer (juce::Graphics&, juce::Rectangle<float> rectangle, float radius,
                             float layerOpacity, float grainLayerOpacity, float grainTileOpacity);

// A rounded rectangle whose corners are single cubics with handles at 0.45 of the corner radius;
// the corner radii are capped at half of each side.
juce::Path makeSquirclePath (juce::Rectangle<float> rectangle, float radius);

// The 128 x 128 grain tile: kept in the shared resources while a look and feel exists, built
// afresh (and not kept) otherwise.
juce::Image getGrainTexture();
juce::Image createGrainTexture();

juce::Path makeCirclePath (juce::Point<float> centre, float radius);
juce::Path makeArcStrokePath (juce::Point<float> centre, float radius, float startAngle, float endAngle, float thickness);

void fillButtonIcon (juce::Graphics&, juce::Button&, const juce::Path&, juce::Colour);

// Hash and value noise of the dot grid (unsigned 32-bit arithmetic with wrap-around).
float hashToUnit (int a, int b, int c);
float latticeNoise (float u, float v);

struct GridDot
{
    juce::Point<float> centre;
    float size = 0.0f;
    juce::uint8 alpha = 0;
};

float dotGridPitch (float width);
// The dots drawDotGrid paints over the area, row by row; a positive holeRadius leaves out the
// dots whose centre lies nearer than that to holeCentre.
std::vector<GridDot> layoutDotGrid (juce::Rectangle<int> area, juce::Point<float> holeCentre, float holeRadius);
void drawDotGrid (juce::Graphics&, juce::Rectangle<int> area,
                  juce::Point<float> holeCentre = { -1.0f, -1.0f }, float holeRadius = 0.0f);

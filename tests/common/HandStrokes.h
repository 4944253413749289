#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <ostream>

// The hands the disc's travel is tested with, headless and in a real window alike: a hand that
// creeps a pixel at a time, a steady hand whose message thread stalls, and a hand going to and
// fro. Each says how far along its stroke the pointer is `ms` after the stroke began, in pixels:
// round the circle it was pressed on (CIRCULAR) or down from where it was pressed (VERTICAL).
namespace handstrokes
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double pixelsPerTurn = 300.0;  // the VERTICAL sensitivity the tests set

// The point of the circle of `radius` round `centre`, `angle` radians from 3 o'clock.
inline juce::Point<double> onCircle (juce::Point<double> centre, double radius, double angle)
{
    return { centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle) };
}

// Where the pointer is `pixels` along a stroke pressed on the circle of `radius` round `centre`
// at `angle`: round the circle, or straight down.
inline juce::Point<double> along (bool circular, juce::Point<double> centre, double radius, double angle, double pixels)
{
    return circular ? onCircle (centre, radius, angle + pixels / radius)
                    : onCircle (centre, radius, angle) + juce::Point<double> (0.0, pixels);
}

// A pixel every `msPerPixel`.
struct Creep
{
    const char* name;
    bool circular;
    double msPerPixel;

    double pixelsAt (double ms) const { return std::floor (ms / msPerPixel); }
};

// Half a turn a second, while the message thread stalls for `stallMs` mid-stroke.
struct Stalled
{
    const char* name;
    bool circular;
    double stallMs;

    static constexpr double turnsPerSecond = 0.5;
    double pixelsAt (double ms, double radius) const
    {
        const double turns = turnsPerSecond * ms * 0.001;
        return circular ? turns * twoPi * radius : turns * pixelsPerTurn;
    }
};

// `amplitudePx` either side of where it pressed, `hz` times a second, for 2 s, ending at one side.
struct ToAndFro
{
    const char* name;
    bool circular;
    double amplitudePx;
    double hz;

    double pixelsAt (double ms) const { return amplitudePx * std::sin (twoPi * hz * ms * 0.001); }
    double strokeMs() const { return 2000.0 + 250.0 / hz; }
};

// Slow paces and stalls, in both drag modes.
inline const Creep slowHands[] = {
    { "verticalAPixelEvery50ms",  false,  50.0 },
    { "verticalAPixelEvery100ms", false, 100.0 },
    { "verticalAPixelEvery200ms", false, 200.0 },
    { "circularAPixelEvery50ms",  true,   50.0 },
    { "circularAPixelEvery100ms", true,  100.0 },
    { "circularAPixelEvery200ms", true,  200.0 },
};

inline const Stalled stalledHands[] = {
    { "vertical50ms",  false,  50.0 },
    { "vertical100ms", false, 100.0 },
    { "vertical150ms", false, 150.0 },
    { "circular50ms",  true,   50.0 },
    { "circular150ms", true,  150.0 },
};

inline void PrintTo (const Creep& c, std::ostream* os) { *os << c.name; }
inline void PrintTo (const Stalled& c, std::ostream* os) { *os << c.name; }
inline void PrintTo (const ToAndFro& c, std::ostream* os) { *os << c.name; }
}

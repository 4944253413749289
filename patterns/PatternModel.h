#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A movement pattern: a record curve (platter speed or needle position across the pattern), a
// crossfader curve and the options that say how the pattern starts, repeats and mixes with the
// live crossfader. Every producer sanitises a pattern before it is published, stored or edited,
// so readers (the audio thread above all) can rely on sorted, bounded, finite curves.

// The type of a point governs the segment that runs from that point to the next one.
enum class CurvePointType : std::int32_t
{
    Smooth = 0, // cubic Hermite with monotone tangents on record curves; a line on fader curves
    Linear = 1,
    Hold   = 2, // the point's value holds until the next point
    Bezier = 3  // through this point's outgoing handle and the next point's incoming handle
};

// What a curve's values mean; it selects the range its values are clamped to.
enum class CurveKind
{
    Speed,      // record curve of a speed pattern: 1 = forward at normal speed, -4 .. 4
    Position,   // record curve of a position pattern: loop lengths from the loop start, -16 .. 17
    Crossfader  // fader curve: 0 closed .. 1 open
};

struct CurveRange
{
    float yMin, yMax;
};

CurveRange curveRangeOf (CurveKind kind) noexcept;

// Index of a preset's two curves as editors address them.
enum class CurveLane
{
    Record = 0,
    Fader  = 1
};

// The same lanes as indices, for the views' arrays of one entry per lane.
inline constexpr int recordLane = (int) CurveLane::Record;
inline constexpr int faderLane = (int) CurveLane::Fader;

// Seven 32-bit fields, in this order. Handles are offsets from their point; producers without
// handles leave all four at 0. Any raw int may sit in `type` until the curve is sanitised.
struct CurvePoint
{
    float x = 0.0f;
    float y = 0.0f;
    CurvePointType type = CurvePointType::Smooth;
    float inX  = 0.0f;
    float inY  = 0.0f;
    float outX = 0.0f;
    float outY = 0.0f;
};

static_assert (sizeof (CurvePoint) == 7 * 4, "CurvePoint is seven 32-bit fields");

constexpr std::size_t maxCurvePoints = 256;

// Not finite = NaN or +-infinity, i.e. all exponent bits set. Tested on the bits so that the
// check survives any floating-point optimisation switch.
bool isFiniteFloat (float v) noexcept;

// Brings every point into range (x 0 .. 1, y yMin .. yMax, type 0 .. 3, handles bounded), sorts
// stably by x and keeps at most the first 256 points. Never adds a point.
void sanitiseCurve (std::vector<CurvePoint>& curve, float yMin, float yMax);

struct KorvanePatternPreset
{
    juce::String name { "Init" };
    int note = firstNote;         // slot note 60 .. 71 (slot index = note - firstNote)
    float lengthBeats = 2.0f;     // one pass, 0.25 .. 64 beats
    float startPos = 0.5f;        // needle start as a fraction of the loop region, 0 .. 1
    bool faderStepped = false;    // the fader curve holds each point's value until the next
    bool loop = true;             // repeat while the note is held; false: one pass
    bool loopSample = true;       // the needle carries on at each repeat; false: back to startPos
    bool recordPosition = false;  // the record curve is a needle position, not a speed
    bool faderStandalone = false; // the fader curve alone drives the crossfader
    std::vector<CurvePoint> record;
    std::vector<CurvePoint> fader;

    static constexpr int firstNote = 60;
    static constexpr int lastNote = 71;
    static constexpr float defaultLengthBeats = 2.0f;
    static constexpr float minLengthBeats = 0.25f;
    static constexpr float maxLengthBeats = 64.0f;
    static constexpr float defaultStartPos = 0.5f;
    static constexpr int maxNameLength = 64;  // characters a saved name keeps, and a read one

    CurveKind recordKind() const noexcept { return recordPosition ? CurveKind::Position : CurveKind::Speed; }

    // Brings every field into its range; the name and the five flags are left alone.
    void sanitise();

    // The needle position the record curve describes at x, 0 .. 1 (meant for position patterns).
    float positionAt (float x) const noexcept;

    std::vector<CurvePoint>& curve (CurveLane lane) noexcept             { return lane == CurveLane::Record ? record : fader; }
    const std::vector<CurvePoint>& curve (CurveLane lane) const noexcept { return lane == CurveLane::Record ? record : fader; }
};

bool operator== (const CurvePoint& a, const CurvePoint& b) noexcept;
inline bool operator!= (const CurvePoint& a, const CurvePoint& b) noexcept { return ! (a == b); }
bool operator== (const KorvanePatternPreset& a, const KorvanePatternPreset& b) noexcept;
inline bool operator!= (const KorvanePatternPreset& a, const KorvanePatternPreset& b) noexcept { return ! (a == b); }

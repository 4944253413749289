#include "NeedlePath.h"

#include "CurveEvaluation.h"
#include "PatternMotion.h"
#include "engine/TwoStageSmoother.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr float pieceEpsilon = 1.0e-6f;  // narrower pieces are steps (as evaluateCurve has it)

    bool isOddLap (double lap) noexcept
    {
        return std::fmod (lap, 2.0) != 0.0;
    }

    double usableTempo (double bpm) noexcept
    {
        return std::isfinite (bpm) ? std::max (bpm, 1.0) : 120.0;
    }

    double usableRate (double rate) noexcept
    {
        return std::isfinite (rate) ? std::max (rate, 0.001) : 1.0;
    }

    double cubicAt (double t, const float (&c)[4]) noexcept
    {
        const auto s = 1.0 - t;
        return s * s * s * c[0] + 3.0 * s * s * t * c[1] + 3.0 * s * t * t * c[2] + t * t * t * c[3];
    }

    double cubicSlopeAt (double t, const float (&c)[4]) noexcept
    {
        const auto s = 1.0 - t;
        return 3.0 * (s * s * ((double) c[1] - c[0]) + 2.0 * s * t * ((double) c[2] - c[1]) + t * t * ((double) c[3] - c[2]));
    }

    // Three-point Gauss-Legendre over [a, b]: exact for the fifth-degree y(t) x'(t) of a piece.
    template <typename F>
    double gauss3 (double a, double b, F f) noexcept
    {
        const auto half = 0.5 * (b - a), mid = 0.5 * (a + b);
        const auto d = half * std::sqrt (0.6);
        return half * (5.0 / 9.0 * f (mid - d) + 8.0 / 9.0 * f (mid) + 5.0 / 9.0 * f (mid + d));
    }

    // The steepest a cubic piece rises or falls, dy/dx, over the whole piece.
    double pieceSteepness (const CurvePiece& p) noexcept
    {
        const double a0 = (double) p.x[1] - p.x[0], a1 = (double) p.x[2] - p.x[1], a2 = (double) p.x[3] - p.x[2];
        const double b0 = (double) p.y[1] - p.y[0], b1 = (double) p.y[2] - p.y[1], b2 = (double) p.y[3] - p.y[2];
        const double width = (double) p.x[3] - p.x[0];

        if (! (width > 0.0))
            return std::numeric_limits<double>::infinity();

        // Handles a third of the way along: x runs evenly, and y' is a quadratic whose largest
        // size lies at an end or at its vertex.
        if (std::abs (a0 - a1) <= 1.0e-4 * width && std::abs (a1 - a2) <= 1.0e-4 * width)
        {
            auto q = [&] (double t) { return (1.0 - t) * (1.0 - t) * b0 + 2.0 * (1.0 - t) * t * b1 + t * t * b2; };
            auto m = std::max (std::abs (q (0.0)), std::abs (q (1.0)));
            const auto curvature = b0 - 2.0 * b1 + b2;

            if (curvature != 0.0)
            {
                const auto t = (b0 - b1) / curvature;
                if (t > 0.0 && t < 1.0)
                    m = std::max (m, std::abs (q (t)));
            }

            return m / (width / 3.0);
        }

        // Otherwise sampled densely, with a little to spare for what falls between the samples.
        double m = 0.0;
        constexpr int samples = 64;

        for (int k = 0; k <= samples; ++k)
        {
            const auto t = (double) k / samples;
            const auto dx = cubicSlopeAt (t, p.x), dy = cubicSlopeAt (t, p.y);

            if (dx <= 1.0e-9 * width)
            {
                if (std::abs (dy) > 1.0e-9)
                    return std::numeric_limits<double>::infinity();
                continue;
            }

            m = std::max (m, std::abs (dy / dx));
        }

        return m * 1.02;
    }
}

//==============================================================================
LoopEdge loopEdgeOfBoundaryMode (BoundaryMode boundaryMode) noexcept
{
    // A pattern never stops at an edge: Stop wraps as Loop does.
    return boundaryMode == BoundaryMode::bounce ? LoopEdge::bounce : LoopEdge::wrap;
}

bool NeedleMaterial::hasSample() const noexcept
{
    return std::isfinite (loopSeconds) && loopSeconds > 0.0;
}

double NeedleMaterial::loopsPerPass (double lengthBeats) const noexcept
{
    if (! hasSample() || ! std::isfinite (lengthBeats))
        return 0.0;

    // The deck plays rateFactor seconds of material per second at normal speed.
    return lengthBeats * 60.0 / usableTempo (bpm) * usableRate (rateFactor) / loopSeconds;
}

double NeedleMaterial::topPatternSpeed() const noexcept
{
    return topPatternSpeedAtRate (usableRate (rateFactor));
}

double NeedleMaterial::steepestPlayableSlope (double lengthBeats) const noexcept
{
    // A position pattern's slope plays as a speed value too, held to the same top.
    return topPatternSpeed() * loopsPerPass (lengthBeats);
}

float NeedleMaterial::narrowestPathStep (double lengthBeats) const noexcept
{
    const auto passSeconds = (std::isfinite (lengthBeats) ? std::max (lengthBeats, 0.01) : 2.0) * 60.0 / usableTempo (bpm);
    const auto rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto chunks = 6.0 * std::max (chunkFrames, 1) / rate;
    return (float) std::min (chunks / passSeconds, 1.0 / 16.0);
}

bool NeedleMaterial::operator== (const NeedleMaterial& o) const noexcept
{
    return loopSeconds == o.loopSeconds && bpm == o.bpm && rateFactor == o.rateFactor && edge == o.edge
        && sampleRate == o.sampleRate && chunkFrames == o.chunkFrames
        && drivenPole[0] == o.drivenPole[0] && drivenPole[1] == o.drivenPole[1]
        && spinUpPole[0] == o.spinUpPole[0] && spinUpPole[1] == o.spinUpPole[1]
        && speedBefore == o.speedBefore && spinningUp == o.spinningUp;
}

//==============================================================================
double lapOf (double position) noexcept
{
    if (! std::isfinite (position) || (position >= 0.0 && position <= 1.0))
        return 0.0;

    // A lap holds its top end, as the loop holds 1: 2 is the top of the lap from 1, not the
    // bottom of the next; below the loop a lap holds its bottom end.
    return position > 1.0 ? std::ceil (position) - 1.0 : std::floor (position);
}

double lapOfStart (double start) noexcept
{
    const auto end = std::round (start);
    return lapOf (std::abs (start - end) <= lapEndSlack ? end : start);
}

double foldIntoLoopPrecisely (double position, LoopEdge edge) noexcept
{
    if (! std::isfinite (position))
        return 0.0;

    const auto lap = lapOf (position);
    const auto within = std::clamp (position - lap, 0.0, 1.0);

    // Bounce reflects the needle at each edge: every second lap runs back down the loop.
    return edge == LoopEdge::bounce && isOddLap (lap) ? 1.0 - within : within;
}

float foldIntoLoop (double position, LoopEdge edge) noexcept
{
    // A hair below a whole lap may round up to 1 in single precision: that is the lap's end.
    return std::clamp ((float) foldIntoLoopPrecisely (position, edge), 0.0f, 1.0f);
}

int foldDirection (double position, LoopEdge edge) noexcept
{
    return edge == LoopEdge::bounce && std::isfinite (position) && isOddLap (lapOf (position)) ? -1 : 1;
}

double unfoldNear (float shown, double near, LoopEdge edge) noexcept
{
    const double s = isFiniteFloat (shown) ? std::clamp (shown, 0.0f, 1.0f) : 0.0;

    if (! std::isfinite (near))
        return s;

    const auto lap = lapOf (near);
    auto onLap = [&] (double k) { return edge == LoopEdge::bounce && isOddLap (k) ? k + 1.0 - s : k + s; };
    double best = onLap (lap), bestDistance = std::numeric_limits<double>::max();

    // The path's own lap first: on a tie it wins. A lap's shared end shows on one lap only (2 is
    // the top of the lap from 1, never the bottom of the next), so a candidate must show `shown`.
    for (const double k : { lap, lap - 1.0, lap + 1.0 })
    {
        const auto v = onLap (k);
        const auto d = std::abs (v - near);

        if (d < bestDistance && std::abs (foldIntoLoopPrecisely (v, edge) - s) < 1.0e-9)
        {
            best = v;
            bestDistance = d;
        }
    }

    return best;
}

//==============================================================================
namespace
{
    // The curve's first value and the lap it starts on, or nothing for a pattern without points.
    bool curveStart (const KorvanePatternPreset& p, float& first, double& lap) noexcept
    {
        if (! p.recordPosition || p.record.empty())
            return false;

        first = evaluateCurve (p.record, 0.0f, false, p.startPos, true);
        if (! isFiniteFloat (first))
            return false;

        lap = lapOfStart (first);
        return true;
    }
}

double curveStartLap (const std::vector<CurvePoint>& curve, float fallback) noexcept
{
    return lapOfStart (evaluateCurve (curve, 0.0f, false, fallback, true));
}

float startPositionOf (const KorvanePatternPreset& p) noexcept
{
    float first = 0.0f;
    double lap = 0.0;
    if (! curveStart (p, first, lap))
        return p.startPos;

    // The lap exactly, not the first value folded (which rounds, and may pick the lap below).
    return (float) std::clamp ((double) first - lap, 0.0, 1.0);
}

double curveOffsetOf (const KorvanePatternPreset& p) noexcept
{
    float first = 0.0f;
    double lap = 0.0;
    return curveStart (p, first, lap) ? lap : 0.0;
}

//==============================================================================
namespace
{
    // Whether a speed curve's value jumps somewhere inside the pass: two points at one x, or a
    // held value that steps to the next point's.
    bool speedJumps (const std::vector<CurvePoint>& c) noexcept
    {
        for (std::size_t i = 0; i + 1 < c.size(); ++i)
            if (c[i + 1].y != c[i].y && (! (c[i + 1].x - c[i].x > pieceEpsilon) || c[i].type == CurvePointType::Hold))
                return true;

        return false;
    }
}

NeedlePath::NeedlePath (const KorvanePatternPreset& pattern, const NeedleMaterial& material, int maxSteps)
    : materialUsed (material)
{
    const auto first = startPositionOf (pattern);
    start = isFiniteFloat (first) ? (double) first : (double) KorvanePatternPreset::defaultStartPos;

    if (! pattern.recordPosition)
    {
        scale = material.loopsPerPass (pattern.lengthBeats);

        if (! (scale > 0.0 && std::isfinite (scale)))
            return;

        // A speed that jumps plays as a ramp across one step of the player's grid; a smoothed
        // speed as the platter follows it, sample by sample.
        if (speedJumps (pattern.record) || smoothsSpeed (false))
        {
            kind = Kind::table;
            buildTable (pattern, maxSteps);
            return;
        }

        kind = Kind::speed;
        buildSpeedPieces (pattern);
        return;
    }

    kind = Kind::curve;
    curve = pattern.record;
    fallback = (float) start;
    offset = curveOffsetOf (pattern);

    // Without a sample nothing plays: the path is the curve the user draws. (An empty curve
    // stands still at the start, once the platter has come to rest from its speed at the note.)
    if (! material.hasSample())
        return;

    withinTopSpeed = steepestSlopeOf (curve, 0.0f, 1.0f) <= material.steepestPlayableSlope (pattern.lengthBeats);

    if (! withinTopSpeed || smoothsSpeed (true))
    {
        kind = Kind::table;
        buildTable (pattern, maxSteps);
    }
}

float NeedlePath::playableSpeed (float speed) const noexcept
{
    const auto top = (float) materialUsed.topPatternSpeed();
    return clampTo (playablePatternSpeed (speed), -top, top);
}

bool NeedlePath::smoothsSpeed (bool positionPattern) const noexcept
{
    const auto k = positionPattern ? 1 : 0;
    return materialUsed.drivenPole[k] > 0.0 || (materialUsed.spinningUp && materialUsed.spinUpPole[k] > 0.0);
}

void NeedlePath::buildSpeedPieces (const KorvanePatternPreset& pattern)
{
    const auto& c = pattern.record;

    auto constantPiece = [this] (float x0, float x1, float speed)
    {
        Piece p;
        p.x0 = x0;
        p.x1 = x1;
        p.value = playableSpeed (speed);
        pieces.push_back (p);
    };

    if (c.empty())
    {
        constantPiece (0.0f, 1.0f, 1.0f);  // an empty speed curve plays forward at speed 1
    }
    else
    {
        if (c.front().x > 0.0f)
            constantPiece (0.0f, c.front().x, c.front().y);

        for (std::size_t i = 0; i + 1 < c.size(); ++i)
        {
            const auto x0 = c[i].x, x1 = c[i + 1].x;

            if (! (x1 - x0 > pieceEpsilon))
                continue;

            CurvePiece cubic;

            if (c[i].type == CurvePointType::Hold || ! curvePieceAt (c, i, false, true, cubic))
            {
                constantPiece (x0, x1, c[i].y);
                continue;
            }

            Piece p;
            p.x0 = x0;
            p.x1 = x1;
            p.constant = false;
            std::copy (std::begin (cubic.x), std::end (cubic.x), p.cx);
            std::copy (std::begin (cubic.y), std::end (cubic.y), p.cy);

            // A piece whose control points stay within the top speed stays within it throughout.
            const auto top = materialUsed.topPatternSpeed();
            for (const auto y : cubic.y)
                p.clamped = p.clamped || ! (std::abs ((double) y) <= top);

            pieces.push_back (p);
        }

        if (c.back().x < 1.0f)
            constantPiece (c.back().x, 1.0f, c.back().y);
    }

    double before = 0.0;

    for (auto& p : pieces)
    {
        p.before = before;
        before += pieceIntegral (p, p.x1);
    }
}

double NeedlePath::pieceIntegral (const Piece& p, float x) const noexcept
{
    const auto to = std::clamp (x, p.x0, p.x1);

    if (p.constant)
        return (double) p.value * ((double) to - p.x0);

    CurvePiece cubic;
    std::copy (std::begin (p.cx), std::end (p.cx), cubic.x);
    std::copy (std::begin (p.cy), std::end (p.cy), cubic.y);

    const double T = to >= p.x1 ? 1.0 : (to <= p.x0 ? 0.0 : (double) curvePieceParameterAt (cubic, to));

    // The integral of y dx along the piece, in its own parameter.
    if (! p.clamped)
        return gauss3 (0.0, T, [&] (double t) { return cubicAt (t, p.cy) * cubicSlopeAt (t, p.cx); });

    // Where the curve leaves the top speed the player holds it there: integrated in short parts.
    constexpr int parts = 32;
    double sum = 0.0;

    for (int k = 0; k < parts; ++k)
        sum += gauss3 (T * k / parts, T * (k + 1) / parts, [&] (double t)
        {
            return (double) playableSpeed ((float) cubicAt (t, p.cy)) * cubicSlopeAt (t, p.cx);
        });

    return sum;
}

double NeedlePath::speedIntegral (float x) const noexcept
{
    if (pieces.empty())
        return 0.0;

    const auto within = std::clamp (isFiniteFloat (x) ? x : 0.0f, 0.0f, 1.0f);

    // The last piece that starts at or before x.
    auto it = std::upper_bound (pieces.begin(), pieces.end(), within, [] (float v, const Piece& p) { return v < p.x0; });
    if (it != pieces.begin())
        --it;

    return it->before + pieceIntegral (*it, within);
}

void NeedlePath::buildTable (const KorvanePatternPreset& pattern, int maxSteps, bool forPositionCurve)
{
    // The pattern player's own speeds, step by step of its grid from the note: each step the deck
    // ramps the speed from the step's first speed to its last, sample by sample (the ramp's value
    // at each sample's end), the platter follows it through its smoothing, and the needle moves
    // at the platter's speed.
    const auto L = (double) pattern.lengthBeats;
    const auto tempo = usableTempo (materialUsed.bpm);
    const auto rate = usableRate (materialUsed.rateFactor);
    const auto sampleRate = std::isfinite (materialUsed.sampleRate) && materialUsed.sampleRate > 0.0 ? materialUsed.sampleRate : 44100.0;
    const auto passFrames = L * 60.0 / tempo * sampleRate;
    const auto chunk = (double) patternSpeedGridFrames;
    const auto chunks = std::ceil (passFrames / chunk);
    const auto perStep = forPositionCurve ? 1.0 : std::max (1.0, std::ceil (chunks / (double) std::max (maxSteps, 16)));
    const auto stepFrames = chunk * perStep;
    const auto steps = (std::size_t) std::max (1.0, std::ceil (passFrames / stepFrames));
    const auto loopsPerFrameAtSpeed1 = 1.0 / (materialUsed.loopSeconds * sampleRate);
    const auto k = pattern.recordPosition ? 1 : 0;
    const auto smoothed = smoothsSpeed (pattern.recordPosition);
    const PlatterPoles poles { materialUsed.drivenPole[k], materialUsed.spinUpPole[k] };

    PatternSpeedGrid grid (pattern, L, tempo / 60.0, sampleRate, rate, materialUsed.loopSeconds);
    auto speedAt = [&] (double frames) { return grid.at (std::min (frames * grid.beatsPerSample(), L)) * rate; };

    // The platter the pass begins with, as the player gives it to the deck at the note.
    const auto before = playablePatternSpeed (materialUsed.speedBefore);
    double previous = 0.0;
    auto platter = patternPlatterAtStart (pattern, L, tempo / 60.0, sampleRate, rate, materialUsed.loopSeconds, poles,
                                          { before, before, ! materialUsed.spinningUp }, &previous);

    // A position pattern's platter smooths again what its curve asks for. For the curve to play
    // as this path does, it runs ahead of the path by what undoing that smoothing adds: with
    // stage pole c and lead c / (1 - c), the lead times the platter's change since the note,
    // once for each stage (the first stage's speed is the output's, undone once).
    const auto c = forPositionCurve ? materialUsed.drivenPole[1] : 0.0;
    const auto lead = c > 0.0 && c < 1.0 ? c / (1.0 - c) : 0.0;
    const auto firstStageOf = [c] (double now, double last) { return (now - c * last) / (1.0 - c); };
    const auto startSpeed = platter.speed, startFirstStage = lead > 0.0 ? firstStageOf (platter.speed, previous) : 0.0;

    tableX.assign (steps + 1, 0.0f);
    table.assign (steps + 1, start);
    tableSpeed.assign (steps + 1, (float) (smoothed ? platter.speed : speedAt (0.0)));
    tableLoopsPerPass = L * 60.0 / tempo / materialUsed.loopSeconds;

    auto s0 = speedAt (0.0);
    double travelled = 0.0;  // in samples at speed 1

    for (std::size_t j = 1; j <= steps; ++j)
    {
        const auto framesBefore = stepFrames * (double) (j - 1);
        const auto n = std::min (stepFrames, passFrames - framesBefore);
        const auto x = (float) std::min ((framesBefore + n) / passFrames, 1.0);
        const auto s1 = speedAt (framesBefore + n);

        // Each sample takes the speed in its middle; the step is one straight piece of the grid.
        // The pass may end within the step's last sample, which then plays only its share here.
        const auto line = [&] (double t) { return s0 + (s1 - s0) * (t - framesBefore) / n; };
        const int whole = (int) std::floor (n + 1.0e-9);
        const auto share = j == steps ? n - whole : 0.0;

        if (! smoothed)
        {
            travelled += whole * 0.5 * (line (framesBefore + 0.5) + line (framesBefore + whole - 0.5));
        }
        else if (perStep == 1.0)
        {
            if (lead > 0.0)
            {
                // The speed one sample before the step's end too, for the first stage's.
                if (whole > 1)
                    travelled += platter.ramp (line (framesBefore - 0.5), line (framesBefore + whole - 1.5), whole - 1, poles);
                previous = platter.speed;
                if (whole > 0)
                    travelled += platter.step (line (framesBefore + whole - 0.5), poles);
            }
            else if (whole > 0)
            {
                travelled += platter.ramp (line (framesBefore - 0.5), line (framesBefore + whole - 0.5), whole, poles);
            }
        }
        else
        {
            // Too many chunks to step through one by one (a small preview): each step's mean.
            const auto mean = 0.5 * (s0 + s1);
            travelled += platter.driven ? TwoStageSmoother (poles.driven).steps (platter.stage1, platter.speed, mean, n)
                                        : platter.ramp (mean, mean, (int) std::round (n), poles);
        }

        if (share > 1.0e-9)
        {
            // The sample across the pass's end takes its share of this pass and of the next.
            const auto across = share * line (framesBefore + whole + 0.5 * share) + (1.0 - share) * speedAt (0.5 * (1.0 - share));
            auto after = platter;
            travelled += share * (smoothed ? after.step (across, poles) : across);
        }

        double ahead = 0.0;
        if (lead > 0.0)
            ahead = lead * ((platter.speed - startSpeed) + (firstStageOf (platter.speed, previous) - startFirstStage));

        table[j] = start + (travelled + ahead) * loopsPerFrameAtSpeed1;
        tableX[j] = x;
        tableSpeed[j] = (float) (smoothed ? platter.speed : s1);
        s0 = s1;
    }
}

NeedlePath NeedlePath::positionCurveOf (const KorvanePatternPreset& pattern, const NeedleMaterial& material)
{
    NeedlePath path (pattern, material);

    // Only a speed pattern whose platter a position pattern would smooth differently.
    if (pattern.recordPosition || path.kind == Kind::still || ! (material.drivenPole[1] > 0.0))
        return path;

    path.kind = Kind::table;
    path.pieces.clear();
    path.buildTable (pattern, 0, true);
    return path;
}

double NeedlePath::at (float x) const noexcept
{
    switch (kind)
    {
        case Kind::still:
            return start;

        case Kind::speed:
            return start + scale * speedIntegral (x);

        case Kind::curve:
        {
            const auto v = evaluateCurve (curve, isFiniteFloat (x) ? x : 0.0f, false, fallback, true);
            return isFiniteFloat (v) ? (double) v - offset : start;
        }

        case Kind::table:
        {
            const auto within = std::clamp (isFiniteFloat (x) ? x : 0.0f, 0.0f, 1.0f);
            const auto after = std::upper_bound (tableX.begin() + 1, tableX.end() - 1, within);
            const auto j = (std::size_t) (after - tableX.begin()) - 1;
            const auto span = (double) tableX[j + 1] - tableX[j];
            const auto t = span > 0.0 ? std::clamp (((double) within - tableX[j]) / span, 0.0, 1.0) : 1.0;

            // Within a step the speed runs from the one at its start to the one at its end, so
            // the needle bows away from the straight line between them, as much as that change.
            const auto bow = 0.5 * ((double) tableSpeed[j + 1] - tableSpeed[j]) * span * tableLoopsPerPass;
            return table[j] + (table[j + 1] - table[j]) * t + bow * t * (t - 1.0);
        }
    }

    return start;
}

float NeedlePath::shownAt (float x) const noexcept
{
    return foldIntoLoop (at (x), materialUsed.edge);
}

float NeedlePath::showCurveValue (double y) const noexcept
{
    return foldIntoLoop (y - offset, materialUsed.edge);
}

double NeedlePath::missBy (float x, double y) const noexcept
{
    return std::abs ((y - offset) - at (x));
}

//==============================================================================
const NeedlePath& NeedlePathCache::get (const KorvanePatternPreset& pattern, const NeedleMaterial& material, int maxSteps)
{
    // Only what the path depends on is compared: a name or a fader edit keeps it.
    const bool same = path != nullptr && keyMaterial == material && keySteps == maxSteps
                   && key.recordPosition == pattern.recordPosition && key.startPos == pattern.startPos
                   && key.lengthBeats == pattern.lengthBeats && key.loop == pattern.loop
                   && key.loopSample == pattern.loopSample && key.record == pattern.record;

    if (! same)
    {
        path = std::make_unique<NeedlePath> (pattern, material, maxSteps);
        key.recordPosition = pattern.recordPosition;
        key.startPos = pattern.startPos;
        key.lengthBeats = pattern.lengthBeats;
        key.loop = pattern.loop;
        key.loopSample = pattern.loopSample;
        key.record = pattern.record;
        keyMaterial = material;
        keySteps = maxSteps;
    }

    return *path;
}

//==============================================================================
double steepestSlopeOf (const std::vector<CurvePoint>& c, float from, float to) noexcept
{
    double steepest = 0.0;
    const auto infinite = std::numeric_limits<double>::infinity();
    auto within = [from, to] (float x) { return x >= from - pieceEpsilon && x <= to + pieceEpsilon; };

    for (std::size_t i = 0; i + 1 < c.size(); ++i)
    {
        const auto x0 = c[i].x, x1 = c[i + 1].x;

        if (! within (x0) || ! within (x1))
            continue;

        const bool jumps = c[i + 1].y != c[i].y;

        // Two points at one x, or a held value that steps to the next point's at its x.
        if (! (x1 - x0 > pieceEpsilon) || c[i].type == CurvePointType::Hold)
        {
            if (jumps)
                return infinite;
            continue;
        }

        CurvePiece piece;
        if (curvePieceAt (c, i, false, true, piece))
            steepest = std::max (steepest, pieceSteepness (piece));
    }

    return steepest;
}

//==============================================================================
namespace
{
    // n Smooth points evenly spaced on the path, moved by `shift` loop lengths.
    std::vector<CurvePoint> pointsOnPath (const NeedlePath& path, int n, double shift)
    {
        std::vector<CurvePoint> points ((std::size_t) n);

        for (int k = 0; k < n; ++k)
        {
            auto& p = points[(size_t) k];
            p.x = (float) k / (float) (n - 1);
            p.y = (float) (path.at (p.x) + shift);
        }

        return points;
    }

    // How far the curve through `points` strays from the path, in loop lengths.
    double strayFrom (const NeedlePath& path, const std::vector<CurvePoint>& points, double shift)
    {
        double worst = 0.0;
        constexpr int samples = 1024;

        for (int i = 0; i <= samples; ++i)
        {
            const auto x = (float) i / samples;
            const auto drawn = (double) evaluateCurve (points, x, false, 0.0f, true) - shift;
            worst = std::max (worst, std::abs (drawn - path.at (x)));
        }

        return worst;
    }
}

bool needlePathPoints (const KorvanePatternPreset& pattern, const NeedleMaterial& material, std::vector<CurvePoint>& out)
{
    if (pattern.recordPosition)
    {
        out = pattern.record;
        return true;
    }

    // The path as the pattern plays it, with the platter's smoothing over the material, less
    // what the position pattern's own platter smooths again when it plays the points.
    const auto path = NeedlePath::positionCurveOf (pattern, material);
    const auto range = curveRangeOf (CurveKind::Position);

    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();

    for (int i = 0; i <= 1024; ++i)
    {
        const auto v = path.at ((float) i / 1024.0f);
        lo = std::min (lo, v);
        hi = std::max (hi, v);
    }

    if (! std::isfinite (lo) || ! std::isfinite (hi) || hi - lo > (double) (range.yMax - range.yMin))
        return false;

    // Whole laps: the deck plays the same, and the points stay within the range.
    double shift = 0.0;
    if (hi > range.yMax)
        shift = -std::ceil (hi - range.yMax);
    else if (lo < range.yMin)
        shift = std::ceil (range.yMin - lo);

    if (lo + shift < range.yMin || hi + shift > range.yMax)
        return false;

    constexpr double holds = 0.005;  // of a loop: nothing anyone hears or sees

    for (const int n : { 9, 17, 33, 65, 129, (int) maxCurvePoints })
    {
        auto points = pointsOnPath (path, n, shift);

        if (strayFrom (path, points, shift) <= holds)
        {
            out = std::move (points);
            return true;
        }
    }

    return false;
}

std::vector<CurvePoint> speedToPositionCurve (const KorvanePatternPreset& pattern, double loopSeconds, double bpm)
{
    NeedleMaterial material;
    material.loopSeconds = loopSeconds;
    material.bpm = bpm;

    std::vector<CurvePoint> points;
    if (needlePathPoints (pattern, material, points))
        return points;

    // The path does not fit: nine points on it, stopped at the range's ends.
    const NeedlePath path (pattern, material);
    const auto range = curveRangeOf (CurveKind::Position);
    points = pointsOnPath (path, 9, 0.0);

    for (auto& p : points)
        p.y = std::isfinite (p.y) ? std::clamp (p.y, range.yMin, range.yMax) : pattern.startPos;

    return points;
}

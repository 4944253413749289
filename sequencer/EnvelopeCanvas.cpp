#include "sequencer/EnvelopeCanvas.h"

#include "patterns/CurveEvaluation.h"
#include "patterns/NeedlePath.h"
#include "patterns/PatternGrid.h"
#include "processor/KorvaneAudioProcessor.h"
#include "processor/ParameterAccess.h"
#include "sequencer/PlayingMaterial.h"

#include <cmath>
#include <limits>

int segmentIndexOf (const juce::var& description)
{
    const auto text = description.toString();
    if (! text.startsWith ("seg:"))
        return -1;

    // Parsed by hand so an absurdly long number saturates instead of overflowing.
    auto rest = text.substring (4).trimStart();
    bool negative = false;
    if (rest.startsWithChar ('-') || rest.startsWithChar ('+'))
    {
        negative = rest[0] == '-';
        rest = rest.substring (1);
    }

    long long value = 0;
    for (auto c : rest)
    {
        if (c < '0' || c > '9')
            break;
        value = std::min<long long> (value * 10 + (c - '0'), std::numeric_limits<int>::max());
    }
    return (int) (negative ? -value : value);
}

EnvelopeCanvas::EnvelopeCanvas()
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
}

EnvelopeCanvas::~EnvelopeCanvas() = default;

//==============================================================================
float EnvelopeCanvas::uiScale() const
{
    return juce::jlimit (0.85f, 1.8f, (float) getWidth() / 660.0f);
}

// A canvas too small for its margins gets lanes of zero height rather than negative ones.
juce::Rectangle<float> EnvelopeCanvas::motionLaneBounds() const
{
    const float u = uiScale(), W = (float) getWidth(), H = (float) getHeight();
    const float E0 = std::max (H - 8.0f, 0.0f), h0 = std::min (E0, 18.0f * u), E = E0 - h0;
    const float inner = std::max (W - 12.0f, 0.0f), left = std::min (inner, 72.0f * u);
    return { 6.0f + left, 4.0f + h0, inner - left, std::max (std::min (E, 0.7f * E - 5.0f), 0.0f) };
}

juce::Rectangle<float> EnvelopeCanvas::faderLaneBounds() const
{
    const float u = uiScale(), H = (float) getHeight();
    const float E0 = std::max (H - 8.0f, 0.0f), h0 = std::min (E0, 18.0f * u), E = E0 - h0;
    const float h = std::max (std::min (E, 0.3f * E - 5.0f), 0.0f);
    const auto m = motionLaneBounds();
    return { m.getX(), 4.0f + h0 + E - h, m.getWidth(), h };
}

juce::Rectangle<float> EnvelopeCanvas::faderPlotBounds() const
{
    const float u = uiScale();
    const auto f = faderLaneBounds();
    return { f.getX(), f.getY() + 8.0f * u, f.getWidth(), std::max (f.getHeight() - 16.0f * u, 0.0f) };
}

juce::Rectangle<float> EnvelopeCanvas::sampleStripBounds() const
{
    const auto m = motionLaneBounds();
    return { 6.0f, m.getY(), 64.0f * uiScale(), std::max (m.getHeight(), 0.0f) };
}

juce::Rectangle<float> EnvelopeCanvas::laneBounds (int lane) const
{
    return lane == (int) CurveLane::Fader ? faderLaneBounds() : motionLaneBounds();
}

float EnvelopeCanvas::valueScale (int lane) const
{
    if (lane == (int) CurveLane::Fader)
        return faderPlotBounds().getHeight();
    return motionLaneBounds().getHeight() * std::max (loopEndValue() - loopStartValue(), 1.0e-5f);
}

float EnvelopeCanvas::loopStartValue() const
{
    return parameterValueOr (processor != nullptr ? processor->loopStartParam : nullptr, 0.0f);
}

float EnvelopeCanvas::loopEndValue() const
{
    return parameterValueOr (processor != nullptr ? processor->loopEndParam : nullptr, 1.0f);
}

double EnvelopeCanvas::loopSeconds() const
{
    return playingMaterialOf (processor).loopSeconds;
}

double EnvelopeCanvas::beatsPerMinute() const
{
    return playingMaterialOf (processor).bpm;
}

NeedleMaterial EnvelopeCanvas::needleMaterial() const
{
    return playingMaterialOf (processor);
}

float EnvelopeCanvas::gridSteps() const
{
    return PatternGrid::stepsAcross (gridDivisions, pattern != nullptr ? pattern->lengthBeats : 4.0f);
}

float EnvelopeCanvas::snapXUnclamped (float x) const
{
    return PatternGrid::snapUnclamped (x, gridSteps());
}

float EnvelopeCanvas::snapX (float x) const
{
    return PatternGrid::snap (x, gridSteps());
}

float EnvelopeCanvas::integratePosition (float x, const std::vector<CurvePoint>& speedCurve) const
{
    if (pattern == nullptr)
        return 0.5f;

    const auto material = needleMaterial();
    return foldIntoLoop (integrateSpeedCurve (speedCurve, x, pattern->startPos, pattern->lengthBeats, material.loopSeconds, material.bpm),
                         material.edge);
}

bool EnvelopeCanvas::isUnusedConversion (const KorvanePatternPreset& p) const
{
    return hasPendingConversion && p.recordPosition && p.record == pendingConvertedRecord;
}

KorvanePatternPreset EnvelopeCanvas::withoutUnusedConversion (KorvanePatternPreset p) const
{
    if (isUnusedConversion (p))
    {
        p.record = pendingConversionSource.record;
        p.recordPosition = false;
        p.startPos = pendingConversionSource.startPos;
    }
    return p;
}

const NeedlePath& EnvelopeCanvas::needlePath() const
{
    static const KorvanePatternPreset none;
    const auto* drawn = pattern != nullptr ? pattern : &none;

    // Points a press made and no edit used: the slot still plays the speed pattern (whose length
    // and everything else the path reads are still the pattern's; a commit would have settled).
    if (isUnusedConversion (*drawn))
        drawn = &pendingConversionSource;

    return pathCache.get (*drawn, needleMaterial());
}

float EnvelopeCanvas::patternPositionAt (const KorvanePatternPreset& preset, float x) const
{
    return placementPathCache.get (preset, needleMaterial()).shownAt (x);
}

const NeedlePath& EnvelopeCanvas::placementPath() const
{
    return placementPathCache.get (placementPattern, needleMaterial());
}

float EnvelopeCanvas::needlePositionAt (float x) const
{
    return pattern != nullptr ? needlePath().shownAt (x) : 0.5f;
}

float EnvelopeCanvas::shownRecordValue (double y) const
{
    return pattern != nullptr ? foldIntoLoop (y - curveOffsetOf (*pattern), needleMaterial().edge) : foldIntoLoop (y);
}

int EnvelopeCanvas::recordDirection (double y) const
{
    return pattern != nullptr ? foldDirection (y - curveOffsetOf (*pattern), needleMaterial().edge) : 1;
}

bool EnvelopeCanvas::convertToPositionPattern()
{
    if (pattern == nullptr || pattern->recordPosition)
        return true;

    std::vector<CurvePoint> points;
    if (! needlePathPoints (*pattern, needleMaterial(), points))
        return false;

    pattern->record = std::move (points);
    pattern->recordPosition = true;
    return true;
}

float EnvelopeCanvas::positionToY (float position, juce::Rectangle<float> r) const
{
    const float start = loopStartValue(), span = std::max (loopEndValue() - start, 1.0e-5f);
    return r.getY() + r.getHeight() - (start + span * juce::jlimit (0.0f, 1.0f, position)) * r.getHeight();
}

juce::Point<float> EnvelopeCanvas::pointToScreen (int lane, const CurvePoint& point) const
{
    if (lane == (int) CurveLane::Fader)
    {
        const auto f = faderLaneBounds(), p = faderPlotBounds();
        return { f.getX() + f.getWidth() * point.x, p.getY() + p.getHeight() - p.getHeight() * point.y };
    }

    const auto m = motionLaneBounds();
    const bool position = pattern != nullptr && pattern->recordPosition;
    return { m.getX() + m.getWidth() * point.x, positionToY (position ? shownRecordValue (point.y) : needlePositionAt (point.x), m) };
}

CurvePoint EnvelopeCanvas::screenToPoint (int lane, juce::Point<float> screen, bool free) const
{
    CurvePoint point;
    const auto r = laneBounds (lane);

    // A lane squeezed to nothing maps every pointer to its start rather than to NaN.
    point.x = r.getWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, (screen.x - r.getX()) / r.getWidth()) : 0.0f;

    if (lane == (int) CurveLane::Fader)
    {
        const auto p = faderPlotBounds();
        point.y = p.getHeight() > 0.0f ? juce::jlimit (0.0f, 1.0f, (p.getBottom() - screen.y) / p.getHeight()) : 0.0f;
    }
    else
    {
        const float start = loopStartValue(), end = std::max (loopEndValue(), start);
        const float f = r.getHeight() > 0.0f ? (r.getBottom() - screen.y) / r.getHeight() : start;
        point.y = (juce::jlimit (start, end, f) - start) / std::max (end - start, 1.0e-5f);
    }

    if (! free)
        point.x = snapXUnclamped (point.x);

    if (isSteppedFaderLane (lane))
        point.y = point.y > 0.5f ? 1.0f : 0.0f;

    return point;
}

std::vector<CurvePoint>* EnvelopeCanvas::laneCurve (int lane) const
{
    if (pattern == nullptr || ! isLane (lane))
        return nullptr;
    return &pattern->curve ((CurveLane) lane);
}

bool EnvelopeCanvas::isSteppedFaderLane (int lane) const
{
    return lane == (int) CurveLane::Fader && pattern != nullptr && pattern->faderStepped;
}

float EnvelopeCanvas::gridStep() const
{
    return 1.0f / gridSteps();
}

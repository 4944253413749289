#include "sequencer/EnvelopeEditModel.h"

#include "patterns/CurveEvaluation.h"

#include <algorithm>
#include <numeric>

//==============================================================================
// History

void EnvelopeEditModel::pushUndo (const KorvanePatternPreset& snapshot)
{
    // While a press has converted a speed pattern without editing it, the bank still holds the
    // speed pattern: that is the state the step must lead back to.
    undoStack.push_back (withoutUnusedConversion (snapshot));

    if ((int) undoStack.size() > maxUndoSteps)
        undoStack.erase (undoStack.begin());
    redoStack.clear();
}

void EnvelopeEditModel::undo()
{
    stepHistory (undoStack, redoStack);
}

void EnvelopeEditModel::redo()
{
    stepHistory (redoStack, undoStack);
}

// Undo and redo are mirror images: the newest step of one stack becomes the pattern, which goes
// onto the other (without the 100-step limit, which only new edits apply).
void EnvelopeEditModel::stepHistory (std::vector<KorvanePatternPreset>& from, std::vector<KorvanePatternPreset>& to)
{
    if (pattern == nullptr || from.empty())
        return;

    to.push_back (withoutUnusedConversion (*pattern));
    hasPendingConversion = false;
    *pattern = std::move (from.back());
    from.pop_back();
    clearSelection();
    if (listener != nullptr)
        listener->historyStepped();
}

void EnvelopeEditModel::clearHistory()
{
    undoStack.clear();
    redoStack.clear();
    hasPendingConversion = false;
}

void EnvelopeEditModel::beginGesture()
{
    if (pattern != nullptr)
        editSnapshot = *pattern;
    editSnapshotPushed = false;
}

void EnvelopeEditModel::pushEditSnapshotOnce()
{
    if (editSnapshotPushed)
        return;
    pushUndo (editSnapshot);
    editSnapshotPushed = true;
}

//==============================================================================
// Selection

void EnvelopeEditModel::selectionChanged()
{
    if (listener != nullptr)
        listener->selectionChanged();
}

void EnvelopeEditModel::clearSelection()
{
    selection[0].clear();
    selection[1].clear();
    selectionChanged();
}

void EnvelopeEditModel::setSelection (int lane, std::vector<int> indices)
{
    selection[0].clear();
    selection[1].clear();
    if (isLane (lane))
    {
        selection[lane] = std::move (indices);
        activeLane = lane;
    }
    selectionChanged();
}

bool EnvelopeEditModel::isSelected (int lane, int index) const
{
    if (! isLane (lane))
        return false;
    const auto& s = selection[lane];
    return std::find (s.begin(), s.end(), index) != s.end();
}

int EnvelopeEditModel::selectedLane() const
{
    if (isLane (activeLane) && ! selection[activeLane].empty())
        return activeLane;
    if (! selection[recordLane].empty())
        return recordLane;
    if (! selection[faderLane].empty())
        return faderLane;
    return -1;
}

void EnvelopeEditModel::selectAll()
{
    if (pattern == nullptr)
        return;

    // The selection will be edited like a pressed point: a speed pattern's record lane becomes
    // its needle path first, and the selection names those points.
    if (activeLane == recordLane && ! convertBeforeRecordEdit())
        return;

    std::vector<int> all ((size_t) (isLane (activeLane) ? pattern->curve ((CurveLane) activeLane).size() : 0));
    std::iota (all.begin(), all.end(), 0);
    setSelection (activeLane, std::move (all));
}

bool EnvelopeEditModel::togglePointSelection (int lane, int index)
{
    if (! isLane (lane))
        return false;

    auto& chosen = selection[lane];
    const auto found = std::find (chosen.begin(), chosen.end(), index);
    const bool nowSelected = found == chosen.end();
    if (nowSelected)
        chosen.push_back (index);
    else
        chosen.erase (found);
    std::sort (chosen.begin(), chosen.end());
    selection[1 - lane].clear();
    activeLane = lane;
    selectionChanged();
    return nowSelected;
}

int EnvelopeEditModel::commonPointType (int lane) const
{
    const auto* curve = laneCurve (lane);
    if (curve == nullptr)
        return -1;

    int common = -1;
    for (int index : selection[lane])
    {
        if (index < 0 || index >= (int) curve->size())
            continue;
        auto type = (*curve)[(size_t) index].type;
        if (lane == faderLane && type == CurvePointType::Smooth)
            type = CurvePointType::Linear;
        if (common < 0)
            common = (int) type;
        else if (common != (int) type)
            return -1;
    }
    return common;
}

//==============================================================================
// Every edit ends here.

void EnvelopeEditModel::notifyEdited()
{
    // Points of a speed pattern's path that this edit left alone go back to the speed pattern.
    settlePendingConversion();

    // The needle starts where the lane draws the path's start, on whatever lap the curve begins.
    if (pattern != nullptr)
        pattern->startPos = startPositionOf (*pattern);

    if (listener != nullptr)
        listener->patternEdited();
}

//==============================================================================
// The needle path

NeedleMaterial EnvelopeEditModel::needleMaterial() const
{
    return material != nullptr ? material() : NeedleMaterial {};
}

float EnvelopeEditModel::pathGap() const
{
    return pattern != nullptr ? needleMaterial().narrowestPathStep (pattern->lengthBeats) : 0.0f;
}

const NeedlePath& EnvelopeEditModel::needlePath() const
{
    static const KorvanePatternPreset none;
    const auto* drawn = pattern != nullptr ? pattern : &none;

    // Points a press made and no edit used: the slot still plays the speed pattern (whose length
    // and everything else the path reads are still the pattern's; a commit would have settled).
    if (isUnusedConversion (*drawn))
        drawn = &pendingConversionSource;

    return pathCache.get (*drawn, needleMaterial());
}

float EnvelopeEditModel::integratePosition (float x, const std::vector<CurvePoint>& speedCurve) const
{
    if (pattern == nullptr)
        return 0.5f;

    // The curve's own path, as the deck plays its speeds over the material at the tempo and rate
    // the slot plays at, before the platter smooths them.
    const auto m = needleMaterial();
    NeedleMaterial own;
    own.loopSeconds = m.loopSeconds;
    own.bpm = m.bpm;
    own.rateFactor = m.rateFactor;
    own.edge = m.edge;

    KorvanePatternPreset speeds;
    speeds.record = speedCurve;
    speeds.startPos = pattern->startPos;
    speeds.lengthBeats = pattern->lengthBeats;
    return NeedlePath (speeds, own).shownAt (x);
}

float EnvelopeEditModel::needlePositionAt (float x) const
{
    return pattern != nullptr ? needlePath().shownAt (x) : 0.5f;
}

float EnvelopeEditModel::shownRecordValue (double y) const
{
    return pattern != nullptr ? foldIntoLoop (y - curveOffsetOf (*pattern), needleMaterial().edge) : foldIntoLoop (y);
}

int EnvelopeEditModel::recordDirection (double y) const
{
    return pattern != nullptr ? foldDirection (y - curveOffsetOf (*pattern), needleMaterial().edge) : 1;
}

float EnvelopeEditModel::valueDirection (int lane, const CurvePoint& point) const
{
    return lane == recordLane && pattern != nullptr && pattern->recordPosition ? (float) recordDirection (point.y) : 1.0f;
}

float EnvelopeEditModel::shownValue (int lane, const CurvePoint& point) const
{
    if (lane == faderLane)
        return point.y;
    const bool position = pattern != nullptr && pattern->recordPosition;
    return position ? shownRecordValue (point.y) : needlePositionAt (point.x);
}

std::vector<CurvePoint>* EnvelopeEditModel::laneCurve (int lane) const
{
    if (pattern == nullptr || ! isLane (lane))
        return nullptr;
    return &pattern->curve ((CurveLane) lane);
}

std::vector<int> EnvelopeEditModel::pointsOutOfReach (const KorvanePatternPreset& p) const
{
    std::vector<int> behind;
    if (! p.recordPosition || p.record.empty())
        return behind;

    const auto& path = &p == pattern ? needlePath() : otherPathCache.get (p, needleMaterial());
    if (path.isWithinTopSpeed())
        return behind;

    constexpr double reach = 0.01;  // of a loop
    for (size_t i = 0; i < p.record.size(); ++i)
        if (path.missBy (p.record[i].x, p.record[i].y) > reach)
            behind.push_back ((int) i);
    return behind;
}

std::vector<int> EnvelopeEditModel::pointsOutOfReach() const
{
    // Points a press made of a speed pattern's path lie on it.
    if (pattern == nullptr || isUnusedConversion (*pattern))
        return {};
    return pointsOutOfReach (*pattern);
}

bool EnvelopeEditModel::isSteppedFaderLane (int lane) const
{
    return lane == faderLane && pattern != nullptr && pattern->faderStepped;
}

//==============================================================================
// The pending conversion

bool EnvelopeEditModel::convertToPositionPattern()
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

bool EnvelopeEditModel::convertBeforeRecordEdit()
{
    if (pattern == nullptr || pattern->recordPosition)
        return true;

    const auto source = *pattern;

    if (! convertToPositionPattern())
    {
        // Points that cut the path short would change what plays at the next commit.
        if (listener != nullptr)
            listener->editRefused ("SPEED PATTERN KEPT  -  ITS NEEDLE PATH WILL NOT FIT INTO POINTS");
        return false;
    }

    // Until an edit uses the points, the bank still holds the speed pattern: undo steps lead
    // back to it, and a commit of anything else puts it back.
    pendingConversionSource = source;
    hasPendingConversion = true;
    pendingConvertedRecord = pattern->record;
    return true;
}

void EnvelopeEditModel::settlePendingConversion()
{
    if (! hasPendingConversion)
        return;

    if (pattern != nullptr && isUnusedConversion (*pattern))
    {
        *pattern = withoutUnusedConversion (*pattern);

        // The selection named the points, which are gone.
        selection[recordLane].clear();
        if (listener != nullptr)
            listener->recordPointsReplaced();
    }

    hasPendingConversion = false;
}

bool EnvelopeEditModel::isUnusedConversion (const KorvanePatternPreset& p) const
{
    return hasPendingConversion && p.recordPosition && p.record == pendingConvertedRecord;
}

KorvanePatternPreset EnvelopeEditModel::withoutUnusedConversion (KorvanePatternPreset p) const
{
    if (isUnusedConversion (p))
    {
        p.record = pendingConversionSource.record;
        p.recordPosition = false;
        p.startPos = pendingConversionSource.startPos;
    }
    return p;
}

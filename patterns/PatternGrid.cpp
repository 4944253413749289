/*
 * Snaps positions and placement widths to a pattern's editing grid. A step count that is not
 * finite falls back to 4, and any count is raised to at least 1, so no call divides by zero.
 */
#include "PatternGrid.h"

#include <algorithm>
#include <cmath>

namespace PatternGrid
{
    float stepsAcross (int divisionsPerBeat, float lengthBeats) noexcept
    {
        const auto steps = (float) divisionsPerBeat * lengthBeats;
        // A NaN product gives 4. A product of 0.5 (0.25 beats at 2 per beat) is raised to 1.
        return std::isfinite (steps) ? std::max (steps, 1.0f) : 4.0f;
    }

    float snapUnclamped (float x, float steps) noexcept
    {
        const auto s = std::isfinite (steps) ? std::max (steps, 1.0f) : 4.0f;
        // With 6 steps, x = 0.42 gives round (2.52) = 3, so 0.5.
        return std::round (s * x) / s; // std::round takes halves away from zero
    }

    float snap (float x, float steps) noexcept
    {
        const auto snapped = snapUnclamped (x, steps);
        // An infinite x stays infinite through the rounding and so also lands on 0, not on a range
        // end.
        return std::isfinite (snapped) ? std::clamp (snapped, 0.0f, 1.0f) : 0.0f;
    }

    float beatStep (int divisionsPerBeat) noexcept
    {
        return 1.0f / (float) std::max (divisionsPerBeat, 1);
    }

    float clampWidthBeats (float widthBeats, int divisionsPerBeat, float roomBeats) noexcept
    {
        const auto room = std::max (roomBeats, 0.0f);
        // When the room is under one step, the lower bound shrinks to the room, so std::clamp
        // never gets a low above its high.
        return std::clamp (widthBeats, std::min (room, beatStep (divisionsPerBeat)), room);
    }

    float snapWidthBeats (float widthBeats, int divisionsPerBeat, float roomBeats) noexcept
    {
        const auto step = beatStep (divisionsPerBeat);
        // At 4 per beat, 0.3 beats is 1.2 steps, which rounds to 1, so 0.25 before the clamp.
        return clampWidthBeats (std::round (widthBeats / step) * step, divisionsPerBeat, roomBeats);
    }
}

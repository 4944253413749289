#pragma once

// The editing grid of a pattern: `divisionsPerBeat` steps per beat across its length. The one
// snapping rule of the sequencer: the canvas, the splice and the placement widths all use it.
namespace PatternGrid
{
    // Grid steps across a pattern of `lengthBeats`: divisionsPerBeat x lengthBeats, at least 1
    // (need not be whole: 1.5 beats at 4 per beat is 6 steps, 0.75 at 2 is 1.5). 4 when the
    // product is not finite.
    float stepsAcross (int divisionsPerBeat, float lengthBeats) noexcept;

    // x (a share of the pattern) on the nearest of `steps` grid lines, halves away from zero.
    float snapUnclamped (float x, float steps) noexcept;

    // The same, within 0 .. 1; a NaN x snaps to 0.
    float snap (float x, float steps) noexcept;

    // One grid step in beats: 1 / divisionsPerBeat (at least one division).
    float beatStep (int divisionsPerBeat) noexcept;

    // A placement width in beats inside the room left: at least one step (or the room, when that
    // is smaller), at most the room.
    float clampWidthBeats (float widthBeats, int divisionsPerBeat, float roomBeats) noexcept;

    // The same after taking the width to the nearest whole number of steps.
    float snapWidthBeats (float widthBeats, int divisionsPerBeat, float roomBeats) noexcept;
}

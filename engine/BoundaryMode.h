#pragma once

// What the deck does when the needle reaches an edge of the loop region: the `boundaryMode`
// parameter's choices, in their order. The deck plays it; pattern playback and the sequencer's
// lanes fold the needle into the loop by it.
enum class BoundaryMode : int
{
    stop = 0,   // the needle halts at the edge (and fades out there)
    loop = 1,   // the needle wraps round to the other edge
    bounce = 2  // the needle reflects at the edge and reads back
};

// The mode of a choice index; an index outside the choices takes the nearest one.
constexpr BoundaryMode boundaryModeOfChoice (int index) noexcept
{
    return index <= 0 ? BoundaryMode::stop : index == 1 ? BoundaryMode::loop : BoundaryMode::bounce;
}

#pragma once

// The drop-in of a popup menu window as pure functions of the time since its first step (ms):
// the window drops 12 px into place on a damped spring (natural frequency 17 rad/s, damping
// ratio 0.62), fades in over 150 ms, and its items fade in one after another, 22 ms apart, each
// over 170 ms. At 420 ms everything is put in its final state.
namespace PopupTimeline
{
    constexpr double dropPixels = 12.0;
    constexpr double windowFadeMs = 150.0;
    constexpr double itemStaggerMs = 22.0;
    constexpr double itemFadeMs = 170.0;
    constexpr double endMs = 420.0;

    // 1 at t = 0, tending to 0 with a small overshoot below 0.
    double springEnvelope (double tMs);

    // How far above its place the window is drawn: round(12 x envelope).
    int dropOffset (double tMs);

    // 1 - (1 - p)^3 with p = clamp(t / 150, 0, 1).
    float windowAlpha (double tMs);

    // 1 - (1 - q)^2 with q = clamp((t - 22 k) / 170, 0, 1) for the k-th item.
    float itemAlpha (double tMs, int itemIndex);

    inline bool isFinished (double tMs) { return tMs >= endMs; }
}

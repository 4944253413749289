#pragma once

// The platter's top speed, for every layer that moves it or draws it: the deck, the pattern
// player, the parameters, MIDI, live takes and the views. Speeds are relative (1 is normal
// playback) and signed (negative turns backwards).

// The fastest the platter turns either way: four times normal speed.
inline constexpr double maxPlatterSpeed = 4.0;

// A speed held to -maxPlatterSpeed .. maxPlatterSpeed; an infinite one is held at the limit like
// any other. A speed that is not a number stays one: what it means is its reader's to say (the
// deck stops the platter, the processor's last gate before the deck takes the block's default, a
// pattern plays 0).
constexpr double clampPlatterSpeed (double speed) noexcept
{
    return speed > maxPlatterSpeed ? maxPlatterSpeed : speed < -maxPlatterSpeed ? -maxPlatterSpeed : speed;
}

// The same in single precision: the limit is exact in float, so a float is held exactly where the
// double law would hold it.
constexpr float clampPlatterSpeed (float speed) noexcept
{
    constexpr auto limit = (float) maxPlatterSpeed;
    return speed > limit ? limit : speed < -limit ? -limit : speed;
}

// The top speed a pattern may ask of the platter while the deck plays rateFactor seconds of
// material per second at normal speed: the deck holds the speed times the rate factor to the top
// speed, so above a rate of 1 the pattern's own top comes down with it.
constexpr double topPatternSpeedAtRate (double rateFactor) noexcept
{
    return maxPlatterSpeed / (rateFactor > 1.0 ? rateFactor : 1.0);
}

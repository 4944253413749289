/*
 * Replaces a non-finite value in each listed field of the deck's control record with what a
 * default-built record holds, and sets non-finite jump requests on the voice to -1. One small
 * template does the check; the public function applies it field by field, in constant time.
 */
#include "engine/FiniteDeckInputs.h"

#include <cmath>

namespace
{
template <typename T>
void keepFinite (T& value, T fallback) noexcept
{
    // NaN and both infinities are replaced; finite values pass unchanged, even out-of-range ones.
    if (! std::isfinite (value))
        value = fallback;
}
}

void keepDeckInputsFinite (DeckSettings& s, DeckVoice& deck) noexcept
{
    constexpr DeckSettings defaults {};

    keepFinite (s.speedStart, defaults.speedStart);
    keepFinite (s.speedEnd, defaults.speedEnd);
    keepFinite (s.handSpeedStart, defaults.handSpeedStart);
    keepFinite (s.handSpeedEnd, defaults.handSpeedEnd);
    keepFinite (s.handSmoothingMs, defaults.handSmoothingMs);
    keepFinite (s.inertiaMs, defaults.inertiaMs);
    keepFinite (s.spinUpMs, defaults.spinUpMs);
    keepFinite (s.brakeMs, defaults.brakeMs);
    keepFinite (s.faderStart, defaults.faderStart);
    keepFinite (s.faderEnd, defaults.faderEnd);
    keepFinite (s.faderLagMs, defaults.faderLagMs);
    keepFinite (s.rateFactor, defaults.rateFactor);
    keepFinite (s.sampleGainDb, defaults.sampleGainDb);
    keepFinite (s.loopStart, defaults.loopStart);
    keepFinite (s.loopEnd, defaults.loopEnd);

    // Negative means "no request" to the deck.
    keepFinite (deck.pendingCue, -1.0f);
    keepFinite (deck.pendingNeedle, -1.0f);
    // The fallback must match the field's type: `-1.0` here (double) against `-1.0f` above, or
    // template deduction fails.
    keepFinite (deck.pendingSyncSeconds, -1.0);
}

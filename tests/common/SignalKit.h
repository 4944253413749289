/*
 * Builds repeatable signals as SampleData, either seeded noise, a sine per channel or a constant.
 * It also measures output vectors by one frequency's fitted amplitude, a ratio in decibels and the
 * largest jump between neighbouring samples. Every generator sets the sample rate before sizing
 * the buffer.
 */
#pragma once

#include "engine/SampleData.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Test signals and measurements shared by the interpolation, deck and block tests and the
// benchmarks.
namespace decktest
{
constexpr double twoPi = 6.283185307179586;

// White noise between -peak and peak, the same for the same seed.
inline SampleData makeNoise (int frames, double rate, int channels, int seed, float peak = 0.8f)
{
    SampleData data;
    data.sampleRate = rate;
    data.buffer.setSize (channels, frames);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            data.buffer.setSample (ch, i, random.nextFloat() * (2.0f * peak) - peak);
    return data;
}

// Channel 0 gets `amplitude` and every further channel gets `secondChannelAmplitude`, so the
// default of 0 gives a tone with silent extra channels. Each channel starts at phase 0; 1000 Hz at
// 48000 Hz repeats every 48 frames.
inline SampleData makeSine (int frames, double rate, double frequency, float amplitude, int channels = 1,
                            float secondChannelAmplitude = 0.0f)
{
    SampleData data;
    data.sampleRate = rate;
    data.buffer.setSize (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
    {
        const float a = ch == 0 ? amplitude : secondChannelAmplitude;
        for (int i = 0; i < frames; ++i)
            data.buffer.setSample (ch, i, a * (float) std::sin (twoPi * frequency * i / rate));
    }
    return data;
}

inline SampleData makeConstant (int frames, float value, double rate = 48000.0)
{
    SampleData data;
    data.sampleRate = rate;
    data.buffer.setSize (1, frames);
    for (int i = 0; i < frames; ++i)
        data.buffer.setSample (0, i, value);
    return data;
}

// Amplitude of the component at `frequency` by a least-squares fit of sine, cosine and offset
// over [begin, end).
inline double amplitudeAt (const std::vector<float>& x, double frequency, double rate, size_t begin, size_t end)
{
    // Sums for the normal equations of the model v ≈ a·sin + b·cos + c, gathered in one pass over
    // the range.
    double ss = 0, sc = 0, cc = 0, s1 = 0, c1 = 0, n = 0, xs = 0, xc = 0, x1 = 0;
    for (size_t i = begin; i < end; ++i)
    {
        const double ph = twoPi * frequency * (double) i / rate;
        const double s = std::sin (ph), c = std::cos (ph), v = x[i];
        ss += s * s; sc += s * c; cc += c * c; s1 += s; c1 += c; n += 1;
        xs += v * s; xc += v * c; x1 += v;
    }
    // Solve the 3x3 normal equations by Cramer's rule.
    const double m[3][3] = { { ss, sc, s1 }, { sc, cc, c1 }, { s1, c1, n } };
    const double r[3] = { xs, xc, x1 };
    auto det = [] (const double a[3][3])
    {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
             + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det (m);
    // Only the sine and cosine coefficients are solved, by replacing column k with r. The offset c
    // is fitted so a DC bias does not leak into them, but it is not needed afterwards.
    double coef[2];
    for (int k = 0; k < 2; ++k)
    {
        double mk[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                mk[i][j] = j == k ? r[i] : m[i][j];
        coef[k] = det (mk) / d;
    }
    // The root of a² + b² does not depend on phase: 0.5·sin(ph + 1) fits as a ≈ 0.27, b ≈ 0.42 and
    // still gives 0.5.
    return std::sqrt (coef[0] * coef[0] + coef[1] * coef[1]);
}

// A ratio of 0.5 gives about -6.02 dB and 2 gives about +6.02 dB; a ratio of 0 gives minus
// infinity.
inline double toDb (double ratio) { return 20.0 * std::log10 (ratio); }

inline double largestStep (const std::vector<float>& x, size_t begin, size_t end)
{
    double worst = 0.0;
    // Starts at begin + 1 so both samples of each pair lie in the range; a range of fewer than two
    // frames returns 0.
    for (size_t i = begin + 1; i < end; ++i)
        worst = std::max (worst, (double) std::abs (x[i] - x[i - 1]));
    return worst;
}
} // namespace decktest

#include "engine/Sinc.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
constexpr double kaiserBeta = 8.0;

std::array<float, sincTableSize> buildSincTable()
{
    std::array<float, sincTableSize> table {};
    const double windowNorm = besselI0 (kaiserBeta);

    for (int i = 0; i < sincTableSize; ++i)
    {
        const double x = (double) i / (double) sincStepsPerCrossing;
        const double px = juce::MathConstants<double>::pi * x;
        const double sinc = x < 1e-9 ? 1.0 : std::sin (px) / px;
        const double t = x / (double) sincZeroCrossings;
        const double window = t >= 1.0 ? 0.0 : besselI0 (kaiserBeta * std::sqrt (1.0 - t * t)) / windowNorm;
        table[(size_t) i] = (float) (window * sinc);
    }

    return table;
}

// Eight independent partial sums: a single running sum is one long dependency chain of float
// additions, while eight lanes map onto SIMD registers and let the compiler vectorise the loop.
inline float sumOf (const float* values, int count) noexcept
{
    float lanes[8] = {};
    int j = 0;

    for (; j + 8 <= count; j += 8)
        for (int l = 0; l < 8; ++l)
            lanes[l] += values[j + l];

    float rest = 0.0f;
    for (; j < count; ++j)
        rest += values[j];

    return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7])) + rest;
}

inline float dotOf (const float* a, const float* b, int count) noexcept
{
    float lanes[8] = {};
    int j = 0;

    for (; j + 8 <= count; j += 8)
        for (int l = 0; l < 8; ++l)
            lanes[l] += a[j + l] * b[j + l];

    float rest = 0.0f;
    for (; j < count; ++j)
        rest += a[j] * b[j];

    return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7])) + rest;
}
} // namespace

const float* sincTable()
{
    // A function-local static is built exactly once; concurrent first callers block until the
    // one build has finished, and later calls read the finished array without synchronisation.
    static const std::array<float, sincTableSize> table = buildSincTable();
    return table.data();
}

double besselI0 (double x)
{
    double sum = 1.0;
    double term = 1.0;

    for (int k = 1; k <= 59; ++k)
    {
        const double q = x / (2.0 * k);
        term *= q * q;
        sum += term;

        if (term < sum * 1e-14)
            break;
    }

    return sum;
}

int computeSincKernel (const float* table, double position, double speed, int& first, float* weights)
{
    // Frames are at most 1e8 apart; anything far beyond (or not a number) would only overflow the
    // int frame indices below, so it is pinned to a harmless place.
    if (! (std::abs (position) < 1.0e9))
        position = position > 0.0 ? 1.0e9 : (position < 0.0 ? -1.0e9 : 0.0);

    double r = std::abs (speed);
    if (! (r >= 1.0))
        r = 1.0; // also catches a speed that is not a number
    else if (r > 16.0)
        r = 16.0;

    const float cutoff = (float) (0.97 / r);
    const double halfWidth = 16.0 / (double) cutoff;

    first = (int) std::ceil (position - halfWidth);
    const int last = (int) std::floor (position + halfWidth);
    const int count = juce::jlimit (1, maxSincKernelWeights, last - first + 1);

    const float step = cutoff * (float) sincStepsPerCrossing;
    const double offset = (double) first - position;

    // Two passes: the table positions first, four taps at a time, then the table look-ups, which
    // need a gather the baseline instruction set does not have. The arrays have room for the
    // last group of four running past count.
    alignas (16) int index[maxSincKernelWeights + 3];
    alignas (16) float fraction[maxSincKernelWeights + 3];

   #if defined(__SSE2__)
    // The same operations as the scalar loop below, lane by lane: the double sum rounded to
    // float, its magnitude times step, capped at the last step (which makes the fraction 0),
    // truncated. Written out because GCC keeps the float-to-int conversion scalar otherwise.
    {
        const __m128d offset2 = _mm_set1_pd (offset);
        const __m128d two = _mm_set1_pd (2.0);
        const __m128 step4 = _mm_set1_ps (step);
        const __m128 last4 = _mm_set1_ps ((float) sincTableLastStep);
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128d j01 = _mm_set_pd (1.0, 0.0);

        for (int j = 0; j < count; j += 4)
        {
            const __m128d j23 = _mm_add_pd (j01, two);
            const __m128 o = _mm_movelh_ps (_mm_cvtpd_ps (_mm_add_pd (j01, offset2)),
                                            _mm_cvtpd_ps (_mm_add_pd (j23, offset2)));
            const __m128 d = _mm_min_ps (_mm_mul_ps (_mm_and_ps (o, magnitude), step4), last4);
            const __m128i idx = _mm_cvttps_epi32 (d);
            _mm_store_si128 (reinterpret_cast<__m128i*> (index + j), idx);
            _mm_store_ps (fraction + j, _mm_sub_ps (d, _mm_cvtepi32_ps (idx)));
            j01 = _mm_add_pd (j23, two);
        }
    }
   #else
    for (int j = 0; j < count; ++j)
    {
        const float d = std::min (std::abs ((float) ((double) j + offset)) * step, (float) sincTableLastStep);
        const int idx = (int) d;
        index[j] = idx;
        fraction[j] = d - (float) idx;
    }
   #endif

    for (int j = 0; j < count; ++j)
    {
        const float a = table[index[j]];
        weights[j] = a + (table[index[j] + 1] - a) * fraction[j];
    }

    const float sum = sumOf (weights, count);

    if (sum > 1e-6f)
    {
        const float scale = 1.0f / sum;
        for (int j = 0; j < count; ++j)
            weights[j] *= scale;
    }

    return count;
}

float convolveKernel (const float* samples, int first, int count, int numFrames, const float* weights)
{
    if (first >= 0 && first + count <= numFrames)
        return dotOf (weights, samples + first, count);

    // Near the ends: the edge frames repeat, no silence is padded in.
    float acc = 0.0f;
    const int lastFrame = numFrames - 1;

    for (int j = 0; j < count; ++j)
        acc += weights[j] * samples[juce::jlimit (0, lastFrame, first + j)];

    return acc;
}

juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& source, double ratio,
                                         const std::atomic<bool>* cancel)
{
    const int numChannels = source.getNumChannels();
    const int sourceFrames = source.getNumSamples();

    // Worked out in double: a tiny ratio from a damaged header must not overflow an int or ask
    // for gigabytes. Not a number, infinite and too long all refuse.
    const double wanted = std::floor ((double) sourceFrames / ratio);
    if (! (wanted <= (double) maxSampleFrames))
        return {};

    const int outFrames = wanted > 0.0 ? (int) wanted : 0; // a negative ratio gives no frames
    juce::AudioBuffer<float> result (numChannels, outFrames);

    if (outFrames == 0 || numChannels == 0)
        return result;

    const float* table = sincTable();
    float weights[maxSincKernelWeights];
    float* const* out = result.getArrayOfWritePointers();

    for (int i = 0; i < outFrames; ++i)
    {
        // Relaxed: the flag only asks us to stop; no data is handed over through it.
        if ((i & 16383) == 0 && cancel != nullptr && cancel->load (std::memory_order_relaxed))
            return {};

        int first = 0;
        const int count = computeSincKernel (table, (double) i * ratio, ratio, first, weights);

        for (int ch = 0; ch < numChannels; ++ch)
            out[ch][i] = convolveKernel (source.getReadPointer (ch), first, count, sourceFrames, weights);
    }

    return result;
}

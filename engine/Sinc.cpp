#include "engine/Sinc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// The AVX2 path is compiled with function-level target attributes, so the rest of the library
// keeps the baseline instruction set and one build runs on every x86-64 CPU. This file is built
// without floating-point contraction: a multiply and an add fused into one FMA would round once
// instead of twice and the two paths would no longer agree bit for bit.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
 #define KORVANE_SINC_AVX2 1
 #include <immintrin.h>
 #define KORVANE_AVX2_TARGET __attribute__ ((target ("avx2,fma")))
#else
 #define KORVANE_SINC_AVX2 0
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
// Both paths add the lanes in this order, with the remainder summed on its own: their sums agree.
inline float reduceLanes (const float* lanes, float rest) noexcept
{
    return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7])) + rest;
}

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

    return reduceLanes (lanes, rest);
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

    return reduceLanes (lanes, rest);
}

// Near the ends of a channel: the edge frames repeat, no silence is padded in. One or two channels
// (right may be null; its sum is then 0). Each channel adds its taps one at a time, in order, each
// tap reading its frame clamped into the channel; rare enough to stay scalar on every path. The
// taps before the first frame all read the first frame and those past the last frame the last, so
// the read runs in three stretches without a clamp per tap, and the two channels' sums, two
// independent chains of additions, run side by side: the same additions in the same order.
//
// Inlined into each path, so the AVX2 reads never call baseline code. Such a call ran the baseline's
// SSE instructions with the upper halves of the vector registers still in use (the compiler put no
// vzeroupper before it, nor on the way back), which more than doubled the time of this loop and of
// the deck's own code after it.
__attribute__ ((always_inline)) inline SincFrame dotsAtEdges (const float* weights, int first, int count,
                                                             int numFrames, const float* left,
                                                             const float* right) noexcept
{
    if (numFrames < 1)
        return {}; // an empty channel has no frame to repeat

    // Taps [0, before) lie before frame 0 and taps [after, count) beyond the last frame; worked out
    // in 64 bits, as first may be any int.
    const int before = (int) juce::jlimit<long long> (0, count, -(long long) first);
    const int after = (int) juce::jlimit<long long> (before, count, (long long) numFrames - first);
    const int lastFrame = numFrames - 1;

    float accLeft = 0.0f, accRight = 0.0f;
    int j = 0;

    if (right != nullptr)
    {
        for (; j < before; ++j)
        {
            accLeft += weights[j] * left[0];
            accRight += weights[j] * right[0];
        }
        for (; j < after; ++j)
        {
            accLeft += weights[j] * left[first + j];
            accRight += weights[j] * right[first + j];
        }
        for (; j < count; ++j)
        {
            accLeft += weights[j] * left[lastFrame];
            accRight += weights[j] * right[lastFrame];
        }
        return { accLeft, accRight };
    }

    for (; j < before; ++j)
        accLeft += weights[j] * left[0];
    for (; j < after; ++j)
        accLeft += weights[j] * left[first + j];
    for (; j < count; ++j)
        accLeft += weights[j] * left[lastFrame];
    return { accLeft, 0.0f };
}

inline bool insideChannel (int first, int count, int numFrames) noexcept
{
    return first >= 0 && first + count <= numFrames;
}

// Where a kernel lies and how it reads the table; the same for both paths.
struct KernelSpan
{
    int first = 0;
    int count = 1;
    float step = 0.0f;    // table entries per source frame
    double offset = 0.0;  // first - position: tap j lies j + offset frames from the read position
};

// Up to normal speed the kernel keeps the full band, and the reading speed never changes its
// shape: its two divisions are folded here, rounded exactly as at run time.
constexpr float fullBandCutoff = (float) (0.97 / 1.0);
constexpr double fullBandHalfWidth = 16.0 / (double) fullBandCutoff;

// Inlined into each path's builder, so each compiles it for its own instruction set.
__attribute__ ((always_inline)) inline KernelSpan kernelSpan (double position, double speed) noexcept
{
    // Frames are at most 1e8 apart; anything far beyond (or not a number) would only overflow the
    // int frame indices below, so it is pinned to a harmless place.
    if (! (std::abs (position) < 1.0e9))
        position = position > 0.0 ? 1.0e9 : (position < 0.0 ? -1.0e9 : 0.0);

    double r = std::abs (speed);
    float cutoff = fullBandCutoff;
    double halfWidth = fullBandHalfWidth;

    if (r > 1.0) // not taken by a speed that is not a number: the full band
    {
        r = std::min (r, 16.0);
        cutoff = (float) (0.97 / r);
        halfWidth = 16.0 / (double) cutoff;
    }

    KernelSpan k;
    // The rounded start is a whole number well inside int's range: as a double it equals
    // (double) first, and the offset is taken from it without a round trip through int.
    const double firstFrame = std::ceil (position - halfWidth);
    k.first = (int) firstFrame;
    const int last = (int) std::floor (position + halfWidth);
    k.count = juce::jlimit (1, maxSincKernelWeights, last - k.first + 1);
    k.step = cutoff * (float) sincStepsPerCrossing;
    k.offset = firstFrame - position;
    return k;
}

inline void scaleToUnitSum (float* weights, int count, float sum) noexcept
{
    if (sum > 1e-6f)
    {
        const float scale = 1.0f / sum;
        for (int j = 0; j < count; ++j)
            weights[j] *= scale;
    }
}

// The normalised weights of a kernel on the baseline path.
void buildKernelBaseline (const float* table, const KernelSpan& k, float* weights) noexcept
{
    const int count = k.count;
    const float step = k.step;
    const double offset = k.offset;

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

    scaleToUnitSum (weights, count, sumOf (weights, count));
}

int computeSincKernelBaseline (const float* table, double position, double speed, int& first, float* weights) noexcept
{
    const KernelSpan k = kernelSpan (position, speed);
    first = k.first;
    buildKernelBaseline (table, k, weights);
    return k.count;
}

// Normalised weights applied to one or two channels (right may be null) on the baseline path.
SincFrame applyKernelBaseline (const float* weights, int first, int count, const float* left, const float* right,
                               int numFrames) noexcept
{
    if (! insideChannel (first, count, numFrames))
        return dotsAtEdges (weights, first, count, numFrames, left, right);
    return { dotOf (weights, left + first, count), right != nullptr ? dotOf (weights, right + first, count) : 0.0f };
}

#if KORVANE_SINC_AVX2
// reduceLanes in registers: the same additions in the same order.
KORVANE_AVX2_TARGET inline float reduceLanesAvx2 (__m256 lanes, float rest) noexcept
{
    const __m128 s = _mm_add_ps (_mm256_castps256_ps128 (lanes), _mm256_extractf128_ps (lanes, 1)); // l0+l4 .. l3+l7
    const __m128 pairs = _mm_add_ps (s, _mm_shuffle_ps (s, s, _MM_SHUFFLE (2, 3, 0, 1)));            // s0+s1, -, s2+s3, -
    const __m128 all = _mm_add_ss (pairs, _mm_movehl_ps (pairs, pairs));                              // (s0+s1)+(s2+s3)
    return _mm_cvtss_f32 (all) + rest;
}

// Eight taps' weights from their table positions: each tap's entry and its successor are read as
// one 64-bit load and the pairs sorted into entries and successors, then interpolated as on the
// baseline. On the machines measured this beat both the 32-bit gather (two per eight taps) and
// the 64-bit one.
KORVANE_AVX2_TARGET inline __m256 interpolated8 (const float* table, const int* index, const float* fraction) noexcept
{
    const auto pair = [table] (int i)
    {
        long long bits; // copied, not cast: the table holds floats
        std::memcpy (&bits, table + i, sizeof (bits));
        return bits;
    };
    // Per 128-bit half: the entry and successor of tap 0, then of tap 1 (4 and 5 in the upper half).
    const __m256 p0145 = _mm256_castsi256_ps (_mm256_set_epi64x (pair (index[5]), pair (index[4]), pair (index[1]), pair (index[0])));
    const __m256 p2367 = _mm256_castsi256_ps (_mm256_set_epi64x (pair (index[7]), pair (index[6]), pair (index[3]), pair (index[2])));
    const __m256 a = _mm256_shuffle_ps (p0145, p2367, 0x88); // the entries of taps 0 to 7, in order
    const __m256 b = _mm256_shuffle_ps (p0145, p2367, 0xdd); // their successors
    return _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), _mm256_loadu_ps (fraction)));
}

// The weights before normalising, and their sum added up as on the baseline. Two passes, like the
// baseline's: the table positions of all taps eight at a time, per lane exactly the baseline's
// operations (the offset formed in double and rounded to float, its magnitude times the step,
// capped at the last step, truncated); then the table reads. Reading the positions back from
// memory keeps the compiler from extracting them from a register one by one, which was slower.
KORVANE_AVX2_TARGET __attribute__ ((always_inline)) inline float rawWeightsAvx2 (const float* table, const KernelSpan& k,
                                                                                float* weights) noexcept
{
    const int count = k.count;
    alignas (32) int index[maxSincKernelWeights + 7];
    alignas (32) float fraction[maxSincKernelWeights + 7];

    {
        const __m256d offset = _mm256_set1_pd (k.offset);
        const __m256 step = _mm256_set1_ps (k.step);
        const __m256 last = _mm256_set1_ps ((float) sincTableLastStep);
        const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        __m256d j4 = _mm256_set_pd (3.0, 2.0, 1.0, 0.0);

        for (int j = 0; j < count; j += 8)
        {
            const __m256d high = _mm256_add_pd (j4, _mm256_set1_pd (4.0));
            const __m256 o = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (_mm256_add_pd (j4, offset))),
                                                   _mm256_cvtpd_ps (_mm256_add_pd (high, offset)), 1);
            const __m256 d = _mm256_min_ps (_mm256_mul_ps (_mm256_and_ps (o, magnitude), step), last);
            const __m256i idx = _mm256_cvttps_epi32 (d);
            _mm256_store_si256 (reinterpret_cast<__m256i*> (index + j), idx);
            _mm256_store_ps (fraction + j, _mm256_sub_ps (d, _mm256_cvtepi32_ps (idx)));
            j4 = _mm256_add_pd (high, _mm256_set1_pd (4.0));
        }
    }

    __m256 lanes = _mm256_setzero_ps();
    int j = 0;

    for (; j + 8 <= count; j += 8)
    {
        const __m256 w = interpolated8 (table, index + j, fraction + j);
        _mm256_storeu_ps (weights + j, w);
        lanes = _mm256_add_ps (lanes, w);
    }

    // The remainder joins the sum one tap at a time, as on the baseline.
    float rest = 0.0f;
    for (; j < count; ++j)
    {
        const float a = table[index[j]];
        weights[j] = a + (table[index[j] + 1] - a) * fraction[j];
        rest += weights[j];
    }

    return reduceLanesAvx2 (lanes, rest);
}

KORVANE_AVX2_TARGET int computeSincKernelAvx2 (const float* table, double position, double speed, int& first,
                                               float* weights) noexcept
{
    const KernelSpan k = kernelSpan (position, speed);
    first = k.first;
    scaleToUnitSum (weights, k.count, rawWeightsAvx2 (table, k, weights));
    return k.count;
}

KORVANE_AVX2_TARGET float dotOfAvx2 (const float* a, const float* b, int count) noexcept
{
    __m256 lanes = _mm256_setzero_ps();
    int j = 0;

    for (; j + 8 <= count; j += 8)
        lanes = _mm256_add_ps (lanes, _mm256_mul_ps (_mm256_loadu_ps (a + j), _mm256_loadu_ps (b + j)));

    float rest = 0.0f;
    for (; j < count; ++j)
        rest += a[j] * b[j];

    return reduceLanesAvx2 (lanes, rest);
}

// Both dot products in one pass over the weights. When `scaled`, the pass also normalises the
// weights and leaves them normalised; multiplying by 1 when the sum is too small to normalise
// changes nothing, so each channel gets the baseline's value.
template <bool stereo, bool scaled>
KORVANE_AVX2_TARGET __attribute__ ((always_inline)) inline SincFrame dotsAvx2 (float* weights, int count, float scale,
                                                                          const float* left, const float* right) noexcept
{
    const __m256 scale8 = _mm256_set1_ps (scale);
    __m256 lanesLeft = _mm256_setzero_ps();
    __m256 lanesRight = _mm256_setzero_ps();
    int j = 0;

    for (; j + 8 <= count; j += 8)
    {
        __m256 w = _mm256_loadu_ps (weights + j);
        if (scaled)
        {
            w = _mm256_mul_ps (w, scale8);
            _mm256_storeu_ps (weights + j, w);
        }
        lanesLeft = _mm256_add_ps (lanesLeft, _mm256_mul_ps (w, _mm256_loadu_ps (left + j)));
        if (stereo)
            lanesRight = _mm256_add_ps (lanesRight, _mm256_mul_ps (w, _mm256_loadu_ps (right + j)));
    }

    float restLeft = 0.0f, restRight = 0.0f;
    for (; j < count; ++j)
    {
        if (scaled)
            weights[j] *= scale;
        const float w = weights[j];
        restLeft += w * left[j];
        if (stereo)
            restRight += w * right[j];
    }

    return { reduceLanesAvx2 (lanesLeft, restLeft), stereo ? reduceLanesAvx2 (lanesRight, restRight) : 0.0f };
}
#endif

bool cpuRunsAvx2() noexcept
{
   #if KORVANE_SINC_AVX2
    __builtin_cpu_init(); // needed when this runs before the library's other constructors
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
   #else
    return false;
   #endif
}

// Decided while the library loads, before any audio or loading can run, and only read after that.
// Read before its initialisation it would still be false: the baseline, which every CPU runs.
const bool avx2Runs = cpuRunsAvx2();
} // namespace

namespace
{
#if KORVANE_SINC_AVX2
// Normalised weights applied to one or two channels (right may be null) on the AVX2 path.
KORVANE_AVX2_TARGET SincFrame applyKernelAvx2 (float* weights, int first, int count, const float* left,
                                               const float* right, int numFrames) noexcept
{
    if (! insideChannel (first, count, numFrames))
        return dotsAtEdges (weights, first, count, numFrames, left, right);

    return right != nullptr ? dotsAvx2<true, false> (weights, count, 1.0f, left + first, right + first)
                            : dotsAvx2<false, false> (weights, count, 1.0f, left + first, nullptr);
}

// Normalising and both dot products in one pass over the weights (see dotsAvx2). Inlined into both
// reads, as are the dot products: called, they add a tenth to the instructions of a read.
KORVANE_AVX2_TARGET __attribute__ ((always_inline)) inline SincFrame readSpanAvx2 (const float* table,
                                                                              const KernelSpan& k,
                                                                              const float* left, const float* right,
                                                                              int numFrames, float* weights) noexcept
{
    const float sum = rawWeightsAvx2 (table, k, weights);

    if (! insideChannel (k.first, k.count, numFrames))
    {
        scaleToUnitSum (weights, k.count, sum);
        return dotsAtEdges (weights, k.first, k.count, numFrames, left, right);
    }

    const float scale = sum > 1e-6f ? 1.0f / sum : 1.0f;
    return right != nullptr ? dotsAvx2<true, true> (weights, k.count, scale, left + k.first, right + k.first)
                            : dotsAvx2<false, true> (weights, k.count, scale, left + k.first, nullptr);
}
#endif

inline bool sameBits (double a, double b) noexcept
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

inline bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

// Whether `kept` already holds the weights this span builds; when not, it is marked as holding them,
// and the caller builds them into it. Compared bit for bit, never as numbers: 0 and -0, or two NaNs,
// are not taken for each other.
__attribute__ ((always_inline)) inline bool alreadyKept (KeptSincKernel& kept, SincPath path, const float* table,
                                                         const KernelSpan& k) noexcept
{
    if (kept.count == k.count && sameBits (kept.offset, k.offset) && sameBits (kept.step, k.step) && kept.path == path
        && kept.table == table)
        return true;

    kept.offset = k.offset;
    kept.step = k.step;
    kept.count = k.count;
    kept.path = path;
    kept.table = table;
    return false;
}
} // namespace

// The baseline's read: the kernel, then one dot product per channel.
SincFrame readSincBaseline (const float* table, double position, double speed, const float* left, const float* right,
                            int numFrames, float* weights)
{
    const KernelSpan k = kernelSpan (position, speed);
    buildKernelBaseline (table, k, weights);
    return applyKernelBaseline (weights, k.first, k.count, left, right, numFrames);
}

SincFrame readSincKeptBaseline (const float* table, double position, double speed, const float* left,
                                const float* right, int numFrames, KeptSincKernel& kept)
{
    const KernelSpan k = kernelSpan (position, speed);
    if (! alreadyKept (kept, SincPath::baseline, table, k))
        buildKernelBaseline (table, k, kept.weights);
    return applyKernelBaseline (kept.weights, k.first, k.count, left, right, numFrames);
}

#if KORVANE_SINC_AVX2
KORVANE_AVX2_TARGET SincFrame readSincAvx2 (const float* table, double position, double speed, const float* left,
                                            const float* right, int numFrames, float* weights)
{
    return readSpanAvx2 (table, kernelSpan (position, speed), left, right, numFrames, weights);
}

KORVANE_AVX2_TARGET SincFrame readSincKeptAvx2 (const float* table, double position, double speed, const float* left,
                                                const float* right, int numFrames, KeptSincKernel& kept)
{
    const KernelSpan k = kernelSpan (position, speed);
    if (alreadyKept (kept, SincPath::avx2, table, k))
        return applyKernelAvx2 (kept.weights, k.first, k.count, left, right, numFrames);
    return readSpanAvx2 (table, k, left, right, numFrames, kept.weights);
}
#else
SincFrame readSincAvx2 (const float* table, double position, double speed, const float* left, const float* right,
                        int numFrames, float* weights)
{
    return readSincBaseline (table, position, speed, left, right, numFrames, weights);
}

SincFrame readSincKeptAvx2 (const float* table, double position, double speed, const float* left, const float* right,
                            int numFrames, KeptSincKernel& kept)
{
    return readSincKeptBaseline (table, position, speed, left, right, numFrames, kept);
}
#endif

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

SincPath chosenSincPath() noexcept
{
    return avx2Runs ? SincPath::avx2 : SincPath::baseline;
}

bool sincPathRuns (SincPath path) noexcept
{
    return path == SincPath::baseline || (path == SincPath::avx2 && avx2Runs);
}

int computeSincKernel (SincPath path, const float* table, double position, double speed, int& first, float* weights)
{
   #if KORVANE_SINC_AVX2
    if (path == SincPath::avx2)
        return computeSincKernelAvx2 (table, position, speed, first, weights);
   #endif

    juce::ignoreUnused (path);
    return computeSincKernelBaseline (table, position, speed, first, weights);
}

float convolveKernel (SincPath path, const float* samples, int first, int count, int numFrames, const float* weights)
{
    if (! insideChannel (first, count, numFrames))
        return dotsAtEdges (weights, first, count, numFrames, samples, nullptr).left;

   #if KORVANE_SINC_AVX2
    if (path == SincPath::avx2)
        return dotOfAvx2 (weights, samples + first, count);
   #endif

    juce::ignoreUnused (path);
    return dotOf (weights, samples + first, count);
}

juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& source, double ratio,
                                         const std::atomic<bool>* cancel, SincPath path)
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
    // A whole-number ratio (96 to 48 kHz, say) reads every frame at the same fraction of a frame,
    // and the channel pairs of one frame read at the same place: both reuse the kernel.
    KeptSincKernel kernel;
    float* const* out = result.getArrayOfWritePointers();

    for (int i = 0; i < outFrames; ++i)
    {
        // Relaxed: the flag only asks us to stop; no data is handed over through it.
        if ((i & 16383) == 0 && cancel != nullptr && cancel->load (std::memory_order_relaxed))
            return {};

        // Channels in pairs: a sample has one or two, and a pair shares one kernel.
        for (int ch = 0; ch < numChannels; ch += 2)
        {
            const bool pair = ch + 1 < numChannels;
            const SincFrame frame = readSincKept (path, table, (double) i * ratio, ratio, source.getReadPointer (ch),
                                                  pair ? source.getReadPointer (ch + 1) : nullptr, sourceFrames, kernel);
            out[ch][i] = frame.left;
            if (pair)
                out[ch + 1][i] = frame.right;
        }
    }

    return result;
}

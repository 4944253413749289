/*
 * Checks that the sinc resampler's baseline and AVX2 paths produce identical bits at every level:
 * kernel weights, dot products, whole stereo and mono reads, reads past a channel's ends, reads
 * through a kept kernel, resampled buffers and rendered deck scenes. Expected bits come either
 * from lawKernel, rebuilt here tap by tap, or from the baseline path. Each running path is held to
 * them by comparing raw float bits through bitsOf, so 0.0 against -0.0 counts as a difference.
 * Tests that need both paths at once skip on a CPU without AVX2 and FMA; the others run on
 * whichever paths runningSincPaths reports.
 */
#include <gtest/gtest.h>

#include "DeckScenes.h"
#include "SincKernel.h"
#include "engine/Sinc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The AVX2 path must give the baseline's bits: weights, dot products, whole reads, resampled
// buffers and rendered deck blocks.

using namespace decktest;

namespace
{
// Copying through memcpy reads the float's bit pattern without breaking aliasing rules; equal bits
// is a stricter test than ==, which treats -0.0 and 0.0 as equal.
std::uint32_t bitsOf (float v)
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof (b));
    return b;
}

// Wraps computeSincKernel so a test gets first, count and weights as one Kernel value; count is
// the function's return value.
Kernel kernelOn (SincPath path, double position, double speed)
{
    Kernel k;
    k.count = computeSincKernel (path, sincTable(), position, speed, k.first, k.w);
    return k;
}

// The kernel law one tap at a time, everything worked out at run time, the sum added in eight
// lanes and then the remainder: the kernel as the deck built it before it had two paths.
Kernel lawKernel (double position, double speed)
{
    // A NaN fails both comparisons below and lands on 0, and infinities land on ±1e9, so every
    // position yields a finite first tap.
    if (! (std::abs (position) < 1.0e9))
        position = position > 0.0 ? 1.0e9 : (position < 0.0 ? -1.0e9 : 0.0);
    // A NaN speed fails r >= 1 and is read as speed 1, as is any speed below 1, so slow and
    // backward playing use the full-band kernel; infinity caps at 16.
    double r = std::abs (speed);
    if (! (r >= 1.0))
        r = 1.0;
    else if (r > 16.0)
        r = 16.0;

    // Cutoff is rounded to float before halfWidth is taken from it, so the tap span follows the
    // float cutoff. At speed 1 the cutoff is 0.97f and halfWidth is about 16.49.
    const float cutoff = (float) (0.97 / r);
    const double halfWidth = 16.0 / (double) cutoff;
    Kernel k;
    // With halfWidth near 16.49, position 0 reads taps -16 through 16 (33 taps), while position
    // 0.5 reads -15 through 16 (32 taps).
    k.first = (int) std::ceil (position - halfWidth);
    const int last = (int) std::floor (position + halfWidth);
    // Count is held between 1 and maxSincKernelWeights whatever the span works out to.
    k.count = juce::jlimit (1, maxSincKernelWeights, last - k.first + 1);
    // A tap's distance in frames times cutoff times 512 gives its place in the sinc table; the
    // fractional part interpolates linearly between neighbouring entries.
    const float step = cutoff * 512.0f;
    const float* t = sincTable();

    for (int j = 0; j < k.count; ++j)
    {
        // First minus position is taken in double before the cast to float, so a position near 1e8
        // keeps its fraction until the distance is small. The index is capped at 8192 so distant
        // taps stay in the table.
        const float d = std::min (std::abs ((float) ((double) j + ((double) k.first - position))) * step, 8192.0f);
        const int idx = (int) d;
        const float fraction = d - (float) idx;
        k.w[j] = t[idx] + (t[idx + 1] - t[idx]) * fraction;
    }

    // The sum is formed as eight running lanes plus a serial remainder, then the lanes are paired
    // in a fixed order. Float addition is not associative, so this exact grouping is part of the
    // law both paths must match.
    float lanes[8] = {};
    int j = 0;
    for (; j + 8 <= k.count; j += 8)
        for (int l = 0; l < 8; ++l)
            lanes[l] += k.w[j + l];
    float rest = 0.0f;
    for (; j < k.count; ++j)
        rest += k.w[j];
    const float sum = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7])) + rest;

    // A sum at or below 1e-6 leaves the weights unnormalised; otherwise each weight is multiplied
    // by the reciprocal, which can differ in its last bit from dividing by the sum.
    if (sum > 1e-6f)
        for (int i = 0; i < k.count; ++i)
            k.w[i] *= 1.0f / sum;
    return k;
}

// Empty when equal; otherwise where and how they differ.
std::string kernelDifference (const Kernel& expected, const Kernel& actual)
{
    // A mismatch in first or count is reported before any weight is compared, since taps at
    // different offsets cannot be matched.
    if (expected.first != actual.first || expected.count != actual.count)
        return "first " + std::to_string (actual.first) + " count " + std::to_string (actual.count) + ", expected first "
             + std::to_string (expected.first) + " count " + std::to_string (expected.count);
    for (int j = 0; j < expected.count; ++j)
        if (bitsOf (expected.w[j]) != bitsOf (actual.w[j]))
            return "tap " + std::to_string (j) + ": " + juce::String (actual.w[j], 10).toStdString() + ", expected "
                 + juce::String (expected.w[j], 10).toStdString();
    return {};
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Read positions: integers, fractions, negative, beyond any sample, far from 0 where a double's
// fraction is coarse, and positions that are pinned or not a number.
const double tablePositions[] = { 0.0, 0.25, 0.5, 0.999999, 17.3, -5.0, -300.75, 1000.0, 1000.37, 123456.789,
                                   4194304.5, 99999999.999, 1.0e9 + 5.0, -1.0e12, nan };
// Speeds: the full band (0, below 1, 1 and -1), just above 1, fast, at and beyond the 16x cap,
// negative, and not a number or infinite.
const double tableSpeeds[] = { 0.0, 0.3, 1.0, -1.0, 1.0000001, 1.7, 3.675, 4.0, -4.0, 9.9, 15.999, 16.0, -16.0,
                               16.5, 100.0, -1.0e6, nan, inf };

// Tests that compare AVX2 to baseline check this first and skip when the CPU cannot run AVX2.
bool avx2Runs() { return sincPathRuns (SincPath::avx2); }
} // namespace

// The chosen path must be AVX2 exactly when the CPU reports both AVX2 and FMA. The baseline must
// always run, and a newly built DeckVoice must start on the chosen path.
TEST (SincPaths, theCpusAvx2AndFmaChooseTheAvx2Path)
{
    __builtin_cpu_init();
    const bool cpuHasBoth = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    EXPECT_EQ (chosenSincPath(), cpuHasBoth ? SincPath::avx2 : SincPath::baseline);
    EXPECT_EQ (sincPathRuns (SincPath::avx2), cpuHasBoth);
    EXPECT_TRUE (sincPathRuns (SincPath::baseline));
    EXPECT_EQ (DeckVoice().sincPath, chosenSincPath()) << "a new deck reads on the chosen path";
}

// Every table position is paired with every table speed, then random cases follow. Both the
// baseline and AVX2 builders must equal lawKernel bit for bit.
TEST (SincPaths, bothBuildersGiveTheLawsWeightsBitForBit)
{
    if (! avx2Runs())
        GTEST_SKIP() << "this CPU has no AVX2 and FMA";

    for (double position : tablePositions)
        for (double speed : tableSpeeds)
        {
            const Kernel law = lawKernel (position, speed);
            EXPECT_EQ (kernelDifference (law, kernelOn (SincPath::baseline, position, speed)), "")
                << "baseline at position " << position << " speed " << speed;
            EXPECT_EQ (kernelDifference (law, kernelOn (SincPath::avx2, position, speed)), "")
                << "AVX2 at position " << position << " speed " << speed;
        }

    // A fixed seed makes each random case reproducible from its failure message.
    std::mt19937 rng (18);
    std::uniform_real_distribution<double> position (-1000.0, 1.0e8), speed (-40.0, 40.0), fraction (0.0, 1.0);
    for (int trial = 0; trial < 20000; ++trial)
    {
        // Half the speeds within the full band, where most playing happens.
        const double p = trial % 3 == 0 ? std::floor (position (rng)) + fraction (rng) : position (rng);
        // Even trials span ±40, so speeds beyond the 16x cap are covered on both signs.
        const double v = trial % 2 == 0 ? speed (rng) : speed (rng) / 40.0;
        const Kernel law = lawKernel (p, v);
        const auto baseline = kernelDifference (law, kernelOn (SincPath::baseline, p, v));
        const auto avx2 = kernelDifference (law, kernelOn (SincPath::avx2, p, v));
        // ASSERT stops the test at the first mismatch rather than reporting thousands.
        ASSERT_EQ (baseline, "") << "baseline at position " << p << " speed " << v;
        ASSERT_EQ (avx2, "") << "AVX2 at position " << p << " speed " << v;
    }
}

// Every kernel length from 1 to the maximum is tried, with first at the start, inside, flush with
// the end, and reaching three frames before the start or two past the end.
TEST (SincPaths, dotProductsAgreeBitForBitAtEveryLengthAndAtTheEdges)
{
    if (! avx2Runs())
        GTEST_SKIP() << "this CPU has no AVX2 and FMA";

    const int frames = 2000;
    std::vector<float> samples ((size_t) frames), weights (maxSincKernelWeights);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    for (auto& s : samples)
        s = value (rng);
    for (auto& w : weights)
        w = value (rng) * 0.1f;

    for (int count = 1; count <= maxSincKernelWeights; ++count)
        for (int first : { 0, 1, 700, frames - count, -3, frames - count + 2 })
        {
            const float baseline = convolveKernel (SincPath::baseline, samples.data(), first, count, frames, weights.data());
            const float avx2 = convolveKernel (SincPath::avx2, samples.data(), first, count, frames, weights.data());
            ASSERT_EQ (bitsOf (baseline), bitsOf (avx2))
                << "count " << count << " first " << first << ": " << baseline << " against " << avx2;
        }
}

// Two channels of noise, 3000 frames at 48 kHz, as a read takes them.
struct NoiseChannels
{
    SampleData sample;
    const float* left;
    const float* right;
    int frames;

    // Tests bind it with const auto& structured bindings, which extend the temporary's lifetime
    // for the whole scope, so left and right keep pointing into a live buffer.
    explicit NoiseChannels (int seed)
        : sample (makeNoise (3000, 48000.0, 2, seed)),
          left (sample.buffer.getReadPointer (0)),
          right (sample.buffer.getReadPointer (1)),
          frames (sample.buffer.getNumSamples())
    {
    }
};

// A read as a failure names it.
std::string readPlace (SincPath path, double position, double speed)
{
    return sincPathName (path) + std::string (" at position ") + std::to_string (position) + " speed " + std::to_string (speed);
}

// Expected values are the baseline kernel's dot product with each channel; the reads on each
// running path must match them bit for bit.
TEST (SincPaths, aReadGivesTheKernelsDotProductsOnEitherPath)
{
    // Two channels, one channel, and reads reaching past either end of the sample.
    const auto& [sample, left, right, frames] = NoiseChannels (9);
    float scratch[maxSincKernelWeights];

    for (SincPath path : runningSincPaths())
    {
        for (double position : { 1500.0, 1500.37, 2.5, -40.25, 2990.5, 4000.0 })
            for (double speed : { 1.0, -0.5, 3.675, 4.0, 16.0 })
            {
                const Kernel k = kernelOn (SincPath::baseline, position, speed);
                const float expectedLeft = convolveKernel (SincPath::baseline, left, k.first, k.count, frames, k.w);
                const float expectedRight = convolveKernel (SincPath::baseline, right, k.first, k.count, frames, k.w);

                const SincFrame stereo = readSinc (path, sincTable(), position, speed, left, right, frames, scratch);
                // Copying the scratch weights into a Kernel that keeps k's first and count lets
                // kernelDifference check that the read leaves its kernel's weights behind.
                Kernel kept = k;
                std::copy (scratch, scratch + k.count, kept.w);
                EXPECT_EQ (kernelDifference (k, kept), "") << "the weights a read leaves behind";
                // With no right channel, the left result must match the stereo read's left and
                // right must be exactly 0.
                const SincFrame mono = readSinc (path, sincTable(), position, speed, left, nullptr, frames, scratch);
                const std::string where = readPlace (path, position, speed);
                EXPECT_EQ (bitsOf (stereo.left), bitsOf (expectedLeft)) << where << ": " << stereo.left << " against " << expectedLeft;
                EXPECT_EQ (bitsOf (stereo.right), bitsOf (expectedRight)) << where << ": " << stereo.right << " against " << expectedRight;
                EXPECT_EQ (bitsOf (mono.left), bitsOf (expectedLeft)) << where << ", one channel";
                EXPECT_EQ (mono.right, 0.0f) << where << ", one channel";
            }
    }
}

// Near a channel's ends every tap reads its frame clamped into the channel, and the products are
// added one tap at a time in order: the law the edge reads keep bit for bit, however they run.
float clampedTapSum (const float* samples, int first, int count, int frames, const float* weights)
{
    // Taps are added one at a time in order, each reading its frame clamped into 0..frames-1. A
    // one-frame channel therefore reads the same frame for every tap.
    float acc = 0.0f;
    for (int j = 0; j < count; ++j)
        acc += weights[j] * samples[std::clamp (first + j, 0, frames - 1)];
    return acc;
}

// Convolution past a channel's ends must equal clampedTapSum on every path. Whole reads, fresh and
// kept, must equal it too.
TEST (SincPaths, readsPastEitherEndAddTheClampedTapsInOrder)
{
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> weights (maxSincKernelWeights);
    for (auto& w : weights)
        w = value (rng) * 0.1f;

    // Kernels that start before the first frame, end past the last, or both; channels as short as
    // one frame.
    struct Case { int frames, first, count; };
    // The last two cases put first near the int limits, where first plus count still fits in an
    // int, so every tap clamps to one end.
    const Case cases[] = {
        { 3000, -16, 33 }, { 3000, -1, 33 }, { 3000, -32, 33 }, { 3000, -33, 33 }, { 3000, -600, 535 },
        { 3000, 2968, 33 }, { 3000, 2999, 33 }, { 3000, 3000, 33 }, { 3000, 3200, 132 }, { 3000, 2600, 535 },
        { 40, -16, 33 }, { 40, -60, 132 }, { 40, 30, 33 }, { 8, -3, 33 }, { 8, -200, 535 }, { 1, -16, 33 },
        { 1, 0, 2 }, { 3000, -2147483000, 33 }, { 3000, 2147483000, 33 },
    };

    for (const auto& c : cases)
    {
        std::vector<float> samples ((size_t) c.frames);
        for (auto& v : samples)
            v = value (rng);
        const float expected = clampedTapSum (samples.data(), c.first, c.count, c.frames, weights.data());

        for (SincPath path : runningSincPaths())
        {
            const float sum = convolveKernel (path, samples.data(), c.first, c.count, c.frames, weights.data());
            EXPECT_EQ (bitsOf (sum), bitsOf (expected))
                << sincPathName (path) << ", " << c.frames << " frames, first " << c.first << ", " << c.count
                << " taps: " << sum << " against " << expected;
        }
    }

    // Whole reads at the ends, one channel and two, fresh and with the kernel kept from before.
    const auto& [sample, left, right, frames] = NoiseChannels (23);
    float scratch[maxSincKernelWeights];
    for (SincPath path : runningSincPaths())
    {
        // One kept kernel serves all of a path's reads. Each read therefore follows one at another
        // position or speed, and a repeated position comes after a change of speed.
        KeptSincKernel kept;
        for (double position : { 0.0, 0.0, 1.0884, 15.5, -3.25, 2999.0, 2984.75, 2984.75, 3010.0 })
            for (double speed : { 1.0884, 4.0 })
            {
                const Kernel k = kernelOn (SincPath::baseline, position, speed);
                const float expectedLeft = clampedTapSum (left, k.first, k.count, frames, k.w);
                const float expectedRight = clampedTapSum (right, k.first, k.count, frames, k.w);
                const std::string where = readPlace (path, position, speed);

                const SincFrame fresh = readSinc (path, sincTable(), position, speed, left, right, frames, scratch);
                EXPECT_EQ (bitsOf (fresh.left), bitsOf (expectedLeft)) << where << ": " << fresh.left << " against " << expectedLeft;
                EXPECT_EQ (bitsOf (fresh.right), bitsOf (expectedRight)) << where << ": " << fresh.right << " against " << expectedRight;
                const SincFrame keptRead = readSincKept (path, sincTable(), position, speed, left, right, frames, kept);
                EXPECT_EQ (bitsOf (keptRead.left), bitsOf (expectedLeft)) << where << ", kept kernel";
                EXPECT_EQ (bitsOf (keptRead.right), bitsOf (expectedRight)) << where << ", kept kernel";
                const SincFrame mono = readSincKept (path, sincTable(), position, speed, left, nullptr, frames, kept);
                EXPECT_EQ (bitsOf (mono.left), bitsOf (expectedLeft)) << where << ", kept kernel, one channel";
                EXPECT_EQ (mono.right, 0.0f) << where << ", kept kernel, one channel";
            }
    }
}

// Read after read, readSincKept must give the bits of a fresh readSinc. Its kept kernel must also
// hold the fresh read's count and weights, whether the kernel was reused or rebuilt.
TEST (SincPaths, aKeptKernelReadsTheBitsOfAFreshReadWhateverChangesBetweenReads)
{
    const auto& [sample, left, right, frames] = NoiseChannels (21);

    // One voice's reads in turn: some keep the kernel of the read before, some change one thing
    // it was built from.
    struct Read { const char* change; double position, speed; bool mono; };
    const Read reads[] = {
        { "first read", 1500.25, 1.0, false },
        { "a frame on at speed 1", 1501.25, 1.0, false },
        { "backwards", 1502.25, -1.0, false },
        { "slower, in the same full band", 1503.25, 0.5, false },
        { "one channel", 1504.25, 1.0, true },
        { "another fraction of a frame", 1505.0, 1.0, false },
        { "speed 2", 1505.0, 2.0, false },
        { "a slightly lower cutoff over the same taps", 1505.0, 2.0005, false },
        { "past the start", 3.5, 1.0, false },
        { "a frame on, still past the start", 4.5, 1.0, false },
        { "past the end", 2998.5, 1.0, true },
        { "not a number, read at 0", std::numeric_limits<double>::quiet_NaN(), 1.0, false },
        { "at 0", 0.0, 1.0, false },
    };

    for (SincPath path : runningSincPaths())
    {
        KeptSincKernel kept;
        for (const auto& r : reads)
        {
            float scratch[maxSincKernelWeights];
            const float* r2 = r.mono ? nullptr : right;
            const SincFrame fresh = readSinc (path, sincTable(), r.position, r.speed, left, r2, frames, scratch);
            const SincFrame read = readSincKept (path, sincTable(), r.position, r.speed, left, r2, frames, kept);
            const std::string where = sincPathName (path) + std::string (", ") + r.change;
            EXPECT_EQ (bitsOf (read.left), bitsOf (fresh.left)) << where << ": " << read.left << " against " << fresh.left;
            EXPECT_EQ (bitsOf (read.right), bitsOf (fresh.right)) << where << ": " << read.right << " against " << fresh.right;
            // Count comes from a fresh kernel on the same path, so a kernel kept from an earlier
            // read cannot pass with a stale length.
            ASSERT_EQ (kept.count, kernelOn (path, r.position, r.speed).count) << where;
            for (int j = 0; j < kept.count; ++j)
                ASSERT_EQ (bitsOf (kept.weights[j]), bitsOf (scratch[j])) << where << ", tap " << j;
        }
    }

    // The cross-path check below needs both paths running.
    if (! avx2Runs())
        return;

    // A kernel kept on one path, read on the other.
    KeptSincKernel kept;
    // The kernel is built on the baseline path, then the same read runs on AVX2 with identical
    // position and speed.
    readSincKept (SincPath::baseline, sincTable(), 700.37, 3.675, left, right, frames, kept);
    float scratch[maxSincKernelWeights];
    const SincFrame fresh = readSinc (SincPath::avx2, sincTable(), 700.37, 3.675, left, right, frames, scratch);
    const SincFrame read = readSincKept (SincPath::avx2, sincTable(), 700.37, 3.675, left, right, frames, kept);
    EXPECT_EQ (bitsOf (read.left), bitsOf (fresh.left));
    EXPECT_EQ (bitsOf (read.right), bitsOf (fresh.right));
    // After the AVX2 read the kept kernel records AVX2 as its path, and the values equal a fresh
    // AVX2 read.
    EXPECT_EQ (kept.path, SincPath::avx2);
}

TEST (SincPaths, resampledBuffersAreIdenticalOnBothPaths)
{
    if (! avx2Runs())
        GTEST_SKIP() << "this CPU has no AVX2 and FMA";

    struct Row { int channels; double ratio; };
    // Ratios go both ways around 1, plus one at 2, one well above 1 and one at 0.5, with channel
    // counts of 1, 2 and 3.
    const Row rows[] = { { 2, 44100.0 / 48000.0 }, { 2, 48000.0 / 44100.0 }, { 1, 2.0 }, { 2, 7.3 }, { 3, 0.5 } };
    for (const auto& r : rows)
    {
        const auto source = makeNoise (6000, 44100.0, r.channels, 13);
        const auto baseline = resampleBuffer (source.buffer, r.ratio, nullptr, SincPath::baseline);
        const auto avx2 = resampleBuffer (source.buffer, r.ratio, nullptr, SincPath::avx2);
        ASSERT_EQ (avx2.getNumChannels(), baseline.getNumChannels());
        ASSERT_EQ (avx2.getNumSamples(), baseline.getNumSamples());
        // A non-empty result keeps the frame loop below from passing with nothing to compare.
        ASSERT_GT (baseline.getNumSamples(), 0);
        for (int ch = 0; ch < baseline.getNumChannels(); ++ch)
            for (int i = 0; i < baseline.getNumSamples(); ++i)
                ASSERT_EQ (bitsOf (avx2.getSample (ch, i)), bitsOf (baseline.getSample (ch, i)))
                    << "ratio " << r.ratio << " channel " << ch << " frame " << i << ": " << avx2.getSample (ch, i)
                    << " against " << baseline.getSample (ch, i);
    }
}

// Each output frame i must equal a one-channel readSinc at position i times ratio, with the ratio
// as speed, on the path that resampled.
TEST (SincPaths, everyResampledFrameIsTheReadAtItsPosition)
{
    // Whole-number ratios read every frame at the same fraction of a frame, and the channel pairs
    // of a frame read at the same place, so the resampler reuses kernels there; the others build
    // one per frame. Either way each frame is what a read of its own gives.
    struct Row { int channels; double ratio; };
    const Row rows[] = { { 2, 2.0 }, { 1, 4.0 }, { 3, 2.0 }, { 2, 0.5 }, { 3, 44100.0 / 48000.0 } };

    for (SincPath path : runningSincPaths())
    {
        for (const auto& r : rows)
        {
            const auto source = makeNoise (3000, 48000.0, r.channels, 29);
            const auto result = resampleBuffer (source.buffer, r.ratio, nullptr, path);
            ASSERT_EQ (result.getNumChannels(), r.channels);
            ASSERT_GT (result.getNumSamples(), 0);

            for (int i = 0; i < result.getNumSamples(); ++i)
                for (int ch = 0; ch < r.channels; ++ch)
                {
                    float scratch[maxSincKernelWeights];
                    // The right channel is null, so the read's left result is the only value to
                    // compare, one source channel at a time.
                    const SincFrame read = readSinc (path, sincTable(), (double) i * r.ratio, r.ratio,
                                                     source.buffer.getReadPointer (ch), nullptr, 3000, scratch);
                    ASSERT_EQ (bitsOf (result.getSample (ch, i)), bitsOf (read.left))
                        << sincPathName (path) << ", ratio " << r.ratio << ", channel " << ch
                        << ", frame " << i << ": " << result.getSample (ch, i) << " against " << read.left;
                }
        }
    }
}

// Each scene renders twice, once per path, and the rendered audio must match bit for bit.
TEST (SincPaths, deckScenesRenderTheSameSamplesOnBothPaths)
{
    if (! avx2Runs())
        GTEST_SKIP() << "this CPU has no AVX2 and FMA";

    for (const auto& scene : deckScenes())
    {
        // renderScene's hook forces the deck onto one path before rendering, overriding the path a
        // new DeckVoice starts on.
        const auto baseline = renderScene (scene, [] (DeckVoice& d) { d.sincPath = SincPath::baseline; });
        const auto avx2 = renderScene (scene, [] (DeckVoice& d) { d.sincPath = SincPath::avx2; });
        ASSERT_EQ (avx2.audio.size(), baseline.audio.size()) << scene.name;
        for (size_t i = 0; i < baseline.audio.size(); ++i)
            ASSERT_EQ (bitsOf (avx2.audio[i]), bitsOf (baseline.audio[i]))
                << scene.name << ", value " << i << ": " << avx2.audio[i] << " against " << baseline.audio[i];
        // The deck's state after the scene must also compare equal, not only its audio.
        EXPECT_EQ (avx2.state, baseline.state) << scene.name;
    }
}

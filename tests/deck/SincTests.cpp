/*
 * Checks the windowed-sinc interpolation that reads a buffer at fractional positions and speeds,
 * and the offline resampler built on it. The tests start with the shared table, then the kernel
 * that computeSincKernel fills for one position and speed: its first frame, its tap count and its
 * normalised weights. convolveKernel then reads real buffers through that kernel, including reads
 * past both ends. The resampleBuffer tests cover output lengths, refused ratios, cancellation and
 * measured accuracy on sine tones. Most kernel tests go through kernelFor, so each one fills the
 * table, position and speed the same way.
 */
#include <gtest/gtest.h>

#include "common/SignalKit.h"
#include "SincKernel.h"
#include "engine/Sinc.h"

#include <atomic>
#include <random>

using namespace decktest;

namespace
{
// Fills a Kernel from the shared table: the tap count comes back as the return value, while the
// first frame and the weights are written through the out parameters.
Kernel kernelFor (double position, double speed)
{
    Kernel k;
    k.count = computeSincKernel (sincTable(), position, speed, k.first, k.w);
    return k;
}
} // namespace

TEST (Sinc, tableHoldsTheKaiserWindowedSincWithZeroGuards)
{
    const float* t = sincTable();
    // Two calls give the same pointer. The checks below read the table at 512 entries per unit of
    // x, so index 512 is x = 1 and index 4096 is x = 8.
    ASSERT_EQ (t, sincTable()) << "the table is built once and shared";

    EXPECT_FLOAT_EQ (t[0], 1.0f);
    EXPECT_NEAR (t[512], 0.0f, 1e-7) << "zero crossing at x = 1";
    EXPECT_NEAR (t[4096], 0.0f, 1e-7) << "zero crossing at x = 8";
    // The last two entries are exact zeros. An interpolated read at the far end also touches index
    // + 1, so it stays inside the table and yields zero.
    EXPECT_EQ (t[8192], 0.0f);
    EXPECT_EQ (t[8193], 0.0f);

    // x = 0.5: sinc = 2/pi, window at t = 1/32.
    const double window = besselI0 (8.0 * std::sqrt (1.0 - 1.0 / 1024.0)) / besselI0 (8.0);
    // Index 256 is x = 0.5. Over a half-width of 16 that puts the window at t = 0.5 / 16 = 1/32,
    // giving I0(8·sqrt(1 − t²)) / I0(8), which is multiplied by sinc(0.5) = 2/pi.
    EXPECT_NEAR (t[256], window * 2.0 / 3.141592653589793, 1e-7);
}

TEST (Sinc, besselI0MatchesReferenceValues)
{
    struct Row { double x, expected; };
    const Row rows[] = {
        { 0.0, 1.0 },
        { 1.0, 1.2660658777520082 },
        { 2.5, 3.2898391440501231 },
        { 8.0, 427.56411572180479 },
    };
    // The tolerance is relative, 1e-12 of each expected value, so the x = 8 row (about 427.56) is
    // checked as tightly as x = 0.
    for (const auto& r : rows)
        EXPECT_NEAR (besselI0 (r.x), r.expected, r.expected * 1e-12) << "x = " << r.x;
}

TEST (Sinc, kernelWeightCountsBySpeedAndPosition)
{
    // speed, count at integer, .25 and .5 positions. |speed| <= 1 uses the full band; the span
    // widens with speed up to 16.
    struct Row { double speed; int atInteger, atQuarter, atHalf; };
    // The counts follow a support radius of 16·r / 0.97 frames, where r is |speed| clamped to
    // 1..16, the law the scalar test below rebuilds. At speed 4 the radius is about 65.98: an
    // integer position takes offsets −65..65, 131 taps, while .25 takes −65.25..65.75 and .5 takes
    // ±0.5..±65.5, 132 each. Speed 100 clamps to 16 and gives the largest count, 528.
    const Row rows[] = {
        { 0.0, 33, 33, 32 },
        { 0.5, 33, 33, 32 },
        { 1.0, 33, 33, 32 },
        { -1.0, 33, 33, 32 },
        { 3.0, 99, 99, 98 },
        { -3.0, 99, 99, 98 },
        { 4.0, 131, 132, 132 },
        { 100.0, 527, 528, 528 },
    };
    const double base = 1000.0;

    for (const auto& r : rows)
    {
        const int expected[3] = { r.atInteger, r.atQuarter, r.atHalf };
        const double fractions[3] = { 0.0, 0.25, 0.5 };
        for (int f = 0; f < 3; ++f)
        {
            const auto k = kernelFor (base + fractions[f], r.speed);
            EXPECT_EQ (k.count, expected[f]) << "speed " << r.speed << " position +" << fractions[f];
            // The weights are normalised, so every kernel sums to one whatever its tap count.
            EXPECT_NEAR (k.sum(), 1.0, 1e-6) << "speed " << r.speed << " position +" << fractions[f];
        }
    }

    const auto integerKernel = kernelFor (base, 1.0);
    // At speed 1 the radius is about 16.49 frames, so the first tap of an integer position sits
    // exactly 16 frames before it.
    EXPECT_EQ (integerKernel.first, 1000 - 16);
}

TEST (Sinc, vectorisedKernelMatchesTheScalarLaw)
{
    // The table read written out one tap at a time, in the order of operations of the law.
    const float* t = sincTable();
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> position (-100.0, 5000.0), speed (-20.0, 20.0);

    for (int trial = 0; trial < 2000; ++trial)
    {
        const double p = position (rng), v = speed (rng);
        const auto k = kernelFor (p, v);

        // In the reference law, r clamps |v| to 1..16 and the cutoff 0.97 / r narrows the band as
        // speed rises. The step then turns a frame offset into table indices at 512 per unit.
        const double r = juce::jlimit (1.0, 16.0, std::abs (v));
        const float cutoff = (float) (0.97 / r);
        const float step = cutoff * 512.0f;
        float raw[maxSincKernelWeights];
        float sum = 0.0f;
        for (int j = 0; j < k.count; ++j)
        {
            // This is the tap's distance from the position in table units. The offset is formed in
            // double before the cast to float, so a large position keeps its fraction.
            const float d = std::abs ((float) (j + ((double) k.first - p))) * step;
            int idx = (int) d;
            float frac = d - (float) idx;
            // Past the table's support, the read is pinned to the guard entry at 8192 with no
            // fraction, which gives exactly zero.
            if (idx >= 8192)
            {
                idx = 8192;
                frac = 0.0f;
            }
            // Linear interpolation between neighbouring entries; idx + 1 can reach the second
            // guard at 8193.
            raw[j] = t[idx] + (t[idx + 1] - t[idx]) * frac;
            sum += raw[j];
        }
        for (int j = 0; j < k.count; ++j)
        {
            // The taps are the same; only the order of the sum's additions differs (partial sums
            // against one running sum over up to 528 taps), so the rounding of the sum is allowed.
            const float expected = raw[j] * (1.0f / sum);
            ASSERT_NEAR (k.w[j], expected, 3e-6f * std::abs (expected))
                << "position " << p << " speed " << v << " tap " << j;
        }
    }
}

TEST (Sinc, kernelDependsOnlyOnSpeedMagnitude)
{
    // The weights are compared with ASSERT_EQ, so a speed and its negation must give bit-identical
    // kernels, not merely close ones.
    for (double speed : { 3.0, 0.3, 7.5 })
    {
        const auto forwards = kernelFor (123.37, speed);
        const auto backwards = kernelFor (123.37, -speed);
        ASSERT_EQ (forwards.count, backwards.count);
        ASSERT_EQ (forwards.first, backwards.first);
        for (int j = 0; j < forwards.count; ++j)
            ASSERT_EQ (forwards.w[j], backwards.w[j]) << "speed " << speed << " tap " << j;
    }
}

TEST (Sinc, weightsSumToOneAtAnyPositionAndSpeed)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> position (-200.0, 20000.0), speed (-20.0, 20.0);
    // The largest deviation is kept together with where it happened, so a failure reports a
    // position and speed that can be replayed.
    double worst = 0.0, worstPosition = 0.0, worstSpeed = 0.0;

    for (int trial = 0; trial < 20000; ++trial)
    {
        const double p = position (rng), v = speed (rng);
        const double error = std::abs (kernelFor (p, v).sum() - 1.0);
        if (error > worst)
        {
            worst = error;
            worstPosition = p;
            worstSpeed = v;
        }
    }
    EXPECT_LE (worst, 5e-6) << "at position " << worstPosition << " speed " << worstSpeed;
}

TEST (Sinc, kernelIsMirrorSymmetricAtHalfFramePositions)
{
    for (double speed : { 1.0, 3.0, 4.0, 16.0 })
    {
        // At an x.5 position the taps sit at offsets ±0.5, ±1.5 and so on. Tap j and tap count − 1
        // − j are therefore the same distance from the position and must carry the same weight.
        const auto k = kernelFor (5000.5, speed);
        for (int j = 0; j < k.count / 2; ++j)
            ASSERT_NEAR (k.w[j], k.w[k.count - 1 - j], 1e-9) << "speed " << speed << " tap " << j;
    }
}

TEST (Sinc, constantBufferReadsAsItsValueInsideAndBeyondBothEnds)
{
    const int frames = 200;
    const float value = 0.625f;
    std::vector<float> samples ((size_t) frames, value);
    float w[maxSincKernelWeights];

    // The positions include some before frame 0 and some past the last frame (199). The weights
    // sum to one and reads outside the buffer take an edge frame's value, so a constant buffer
    // reads as its value everywhere.
    for (double speed : { 1.0, 4.0, 16.0 })
        for (double position : { -5.0, -300.0, 0.0, 0.5, 100.25, 199.0, 203.7, 900.0 })
        {
            int first = 0;
            const int count = computeSincKernel (sincTable(), position, speed, first, w);
            const float v = convolveKernel (samples.data(), first, count, frames, w);
            EXPECT_NEAR (v, value, 5e-6) << "position " << position << " speed " << speed;
        }
}

TEST (Sinc, edgeFramesRepeatBeyondTheEnds)
{
    // A ramp: reading far before the start gives the first frame, far past the end the last.
    std::vector<float> ramp (100);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i;
    float w[maxSincKernelWeights];
    int first = 0;

    int count = computeSincKernel (sincTable(), -50.0, 1.0, first, w);
    // At −50 every tap at speed 1 lies before frame 0, so all of them read frame 0's value, 0. At
    // 160 the first tap is at 160 − 16 = 144, past frame 99, so the read is 99.
    EXPECT_NEAR (convolveKernel (ramp.data(), first, count, 100, w), 0.0f, 1e-4);
    count = computeSincKernel (sincTable(), 160.0, 1.0, first, w);
    EXPECT_NEAR (convolveKernel (ramp.data(), first, count, 100, w), 99.0f, 1e-3);
}

TEST (Sinc, kernelSurvivesPositionsAndSpeedsThatAreNotNumbers)
{
    // NaN, both infinities and 1e300 are each fed in as the position and as the speed. The kernel
    // must still have at least one tap, stay within maxSincKernelWeights and sum to one.
    for (double bad : { std::nan (""), HUGE_VAL, -HUGE_VAL, 1e300 })
    {
        const auto atPosition = kernelFor (bad, 1.0);
        EXPECT_GE (atPosition.count, 1);
        EXPECT_NEAR (atPosition.sum(), 1.0, 1e-5) << "position " << bad;
        const auto atSpeed = kernelFor (10.0, bad);
        EXPECT_GE (atSpeed.count, 1);
        EXPECT_LE (atSpeed.count, maxSincKernelWeights);
        EXPECT_NEAR (atSpeed.sum(), 1.0, 1e-5) << "speed " << bad;
    }
}

//==============================================================================
TEST (Resample, outputLengthsFollowTheRatio)
{
    struct Row { int frames; double ratio; int channels; int expectedFrames; };
    // Output frames are the input frames divided by the ratio: 48000 at 2.0 gives 24000, and 44100
    // at 44100/48000 gives 48000. A ratio above the frame count, and the rows at −1.0 and −0.0,
    // give zero frames but keep the channel count.
    const Row rows[] = {
        { 48000, 2.0, 2, 24000 },
        { 48000, 0.5, 1, 96000 },
        { 44100, 44100.0 / 48000.0, 2, 48000 },
        { 100, 101.0, 2, 0 },   // ratio above the frame count: empty, channels kept
        { 100, -1.0, 2, 0 },
        { 100, -0.0, 2, 0 },
    };
    for (const auto& r : rows)
    {
        juce::AudioBuffer<float> source (r.channels, r.frames);
        source.clear();
        const auto result = resampleBuffer (source, r.ratio, nullptr);
        EXPECT_EQ (result.getNumSamples(), r.expectedFrames) << r.frames << " frames at ratio " << r.ratio;
        EXPECT_EQ (result.getNumChannels(), r.channels) << r.frames << " frames at ratio " << r.ratio;
    }
}

TEST (Resample, refusesResultsBeyondTheSampleLimitOrWithoutANumber)
{
    // A damaged header can claim an absurd rate; the result would overflow an int or need
    // gigabytes. It is refused as an empty buffer instead.
    juce::AudioBuffer<float> source (2, 1000);
    source.clear();
    // These cases return no channels as well as no frames. At 1e-6, 1000 frames would become 1e9;
    // at 9.99e-6 they would become about 100.1 million. 0 and NaN have no finite result at all.
    for (double ratio : { 1e-6, 9.99e-6, 0.0, std::nan ("") })
    {
        const auto result = resampleBuffer (source, ratio, nullptr);
        EXPECT_EQ (result.getNumChannels(), 0) << "ratio " << ratio;
        EXPECT_EQ (result.getNumSamples(), 0) << "ratio " << ratio;
    }

    // Ten frames that would become 100000010: just over the limit.
    juce::AudioBuffer<float> tiny (1, 10);
    tiny.clear();
    const auto justOver = resampleBuffer (tiny, 1.0 / 10000001.0, nullptr);
    EXPECT_EQ (justOver.getNumChannels(), 0);
    EXPECT_EQ (justOver.getNumSamples(), 0);
}

TEST (Resample, cancelSetBeforeTheCallReturnsEmpty)
{
    juce::AudioBuffer<float> source (2, 4800);
    source.clear();
    // A flag already set when the call starts makes it return an empty buffer with no channels.
    // Once cleared, the same call gives 4800 / 0.5 = 9600 frames.
    std::atomic<bool> cancel { true };
    const auto result = resampleBuffer (source, 0.5, &cancel);
    EXPECT_EQ (result.getNumChannels(), 0);
    EXPECT_EQ (result.getNumSamples(), 0);

    cancel = false;
    EXPECT_EQ (resampleBuffer (source, 0.5, &cancel).getNumSamples(), 9600);
}

TEST (Resample, sineAt1kHzFrom44100To48000IsWithin80dB)
{
    const double amplitude = 0.5;
    const auto source = makeSine (44100, 44100.0, 1000.0, (float) amplitude);
    const auto result = resampleBuffer (source.buffer, 44100.0 / 48000.0, nullptr);
    ASSERT_EQ (result.getNumSamples(), 48000);

    // Away from the ends, where the edge frames repeat.
    double worst = 0.0, errorEnergy = 0.0, signalEnergy = 0.0;
    // The first and last 100 output frames are skipped. Reads there reach past the source's ends,
    // where the edge frames repeat instead of continuing the sine.
    for (int i = 100; i < 47900; ++i)
    {
        const double ideal = amplitude * std::sin (twoPi * 1000.0 * i / 48000.0);
        const double e = result.getSample (0, i) - ideal;
        worst = std::max (worst, std::abs (e));
        errorEnergy += e * e;
        signalEnergy += ideal * ideal;
    }
    // Both figures are relative: the peak error against the amplitude, and the summed error energy
    // against the summed signal energy. Each must be at least 80 dB down.
    const double peakDb = toDb (worst / amplitude);
    const double rmsDb = 10.0 * std::log10 (errorEnergy / signalEnergy);
    EXPECT_LE (peakDb, -80.0) << "peak error relative to the amplitude, dB";
    EXPECT_LE (rmsDb, -80.0) << "error energy relative to the signal, dB";
}

TEST (Resample, toneAtEightTenthsOfNyquistKeepsItsLevel)
{
    // 0.8 × 22050 = 17640 Hz, close to the source's Nyquist frequency.
    const double f = 0.8 * 22050.0;
    const auto source = makeSine (44100, 44100.0, f, 0.5f);
    const auto result = resampleBuffer (source.buffer, 44100.0 / 48000.0, nullptr);
    std::vector<float> out (result.getReadPointer (0), result.getReadPointer (0) + result.getNumSamples());
    // The level is measured between 200 frames from each end, and it must move by no more than 0.1
    // dB.
    const double level = toDb (amplitudeAt (out, f, 48000.0, 200, out.size() - 200) / 0.5);
    EXPECT_LE (std::abs (level), 0.1) << "level change at " << f << " Hz, dB";
}

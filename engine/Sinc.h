#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// Band-limited reading of sample material: a Kaiser-windowed sinc kernel looked up in one shared
// table, widened and lowered in cutoff as the reading speed rises so fast scrubbing does not alias.
// The deck builds a kernel per voice and output sample; the loader resamples whole files with it.

constexpr int sincZeroCrossings = 16;
constexpr int sincStepsPerCrossing = 512;
constexpr int sincTableLastStep = sincZeroCrossings * sincStepsPerCrossing; // 8192
constexpr int sincTableSize = sincTableLastStep + 2;                        // two zero guards
constexpr int maxSincKernelWeights = 535;

// The largest sample the engine accepts; a resampled result beyond it is refused.
constexpr int maxSampleFrames = 100000000;

// The shared table of sincTableSize values. The first call builds it (concurrent first callers
// wait for that one build); the processor's constructor calls it through its deck so the audio
// thread only ever gets the finished table. Never freed.
const float* sincTable();

// Modified Bessel function of the first kind, order 0 (power series).
double besselI0 (double x);

// The kernel builder and the dot product exist twice: the baseline for any x86-64 CPU, and a path
// for CPUs with AVX2 and FMA that builds and applies eight taps at a time. Every weight, partial
// sum and product is rounded alike on both, so they give the same bits; only the speed differs.
enum class SincPath
{
    baseline = 0,
    avx2 = 1
};

// The fastest path this CPU runs, decided once when the library loads from what the CPU reports.
// The deck, the resampler and the calls without a path below all use it.
SincPath chosenSincPath() noexcept;

// Whether this CPU can run `path`; only such a path may be passed to the functions below.
bool sincPathRuns (SincPath path) noexcept;

// Fills `weights` (room for maxSincKernelWeights) for reading at fractional frame `position` while
// advancing `speed` source frames per output frame; `first` receives the source frame of
// weights[0]. Returns the number of weights. The weights sum to 1.
int computeSincKernel (SincPath path, const float* table, double position, double speed, int& first, float* weights);

inline int computeSincKernel (const float* table, double position, double speed, int& first, float* weights)
{
    return computeSincKernel (chosenSincPath(), table, position, speed, first, weights);
}

// Dot product of `count` weights with one channel of `numFrames` frames starting at `first`;
// frames outside the channel read as its nearest edge frame.
float convolveKernel (SincPath path, const float* samples, int first, int count, int numFrames, const float* weights);

inline float convolveKernel (const float* samples, int first, int count, int numFrames, const float* weights)
{
    return convolveKernel (chosenSincPath(), samples, first, count, numFrames, weights);
}

// One read of one or two channels at `position` while advancing `speed` source frames per output
// frame: exactly what computeSincKernel followed by convolveKernel on each channel gives, which
// the AVX2 path works out in one pass over the weights. `right` may be null (one channel, and
// SincFrame::right is 0); `weights` (room for maxSincKernelWeights) receives the kernel.
struct SincFrame
{
    float left = 0.0f;
    float right = 0.0f;
};

SincFrame readSincBaseline (const float* table, double position, double speed, const float* left, const float* right,
                            int numFrames, float* weights);
SincFrame readSincAvx2 (const float* table, double position, double speed, const float* left, const float* right,
                        int numFrames, float* weights);

// Dispatched inline: the deck calls it per voice and output sample.
inline SincFrame readSinc (SincPath path, const float* table, double position, double speed, const float* left,
                           const float* right, int numFrames, float* weights)
{
    return path == SincPath::avx2 ? readSincAvx2 (table, position, speed, left, right, numFrames, weights)
                                  : readSincBaseline (table, position, speed, left, right, numFrames, weights);
}

// The weights of a voice's last read, kept for its next one. The weights depend only on where the
// taps lie from the read position (a fraction of a frame), the reading speed's cutoff and the
// number of taps; a voice whose reads keep those exactly (speed 1 from a sample at the output
// rate, say) needs the very same weights every time, and building them is most of a read.
struct KeptSincKernel
{
    // What the weights were built from, compared bit for bit; count 0 keeps nothing.
    double offset = 0.0;
    float step = 0.0f;
    int count = 0;
    SincPath path = SincPath::baseline;
    const float* table = nullptr;
    float weights[maxSincKernelWeights] {};
};

// readSinc, building the kernel only when it differs from the one `kept` holds; the result is the
// same bits either way.
SincFrame readSincKeptBaseline (const float* table, double position, double speed, const float* left,
                                const float* right, int numFrames, KeptSincKernel& kept);
SincFrame readSincKeptAvx2 (const float* table, double position, double speed, const float* left, const float* right,
                            int numFrames, KeptSincKernel& kept);

inline SincFrame readSincKept (SincPath path, const float* table, double position, double speed, const float* left,
                               const float* right, int numFrames, KeptSincKernel& kept)
{
    return path == SincPath::avx2 ? readSincKeptAvx2 (table, position, speed, left, right, numFrames, kept)
                                  : readSincKeptBaseline (table, position, speed, left, right, numFrames, kept);
}

// Converts a whole buffer; ratio = source rate / target rate. Returns an empty buffer (no
// channels, no frames) when `cancel` is seen set, or when the result would be longer than
// maxSampleFrames or the ratio is not a number. `cancel` may be null.
juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& source, double ratio,
                                         const std::atomic<bool>* cancel, SincPath path = chosenSincPath());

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

// Fills `weights` (room for maxSincKernelWeights) for reading at fractional frame `position` while
// advancing `speed` source frames per output frame; `first` receives the source frame of
// weights[0]. Returns the number of weights. The weights sum to 1.
int computeSincKernel (const float* table, double position, double speed, int& first, float* weights);

// Dot product of `count` weights with one channel of `numFrames` frames starting at `first`;
// frames outside the channel read as its nearest edge frame.
float convolveKernel (const float* samples, int first, int count, int numFrames, const float* weights);

// Converts a whole buffer; ratio = source rate / target rate. Returns an empty buffer (no
// channels, no frames) when `cancel` is seen set, or when the result would be longer than
// maxSampleFrames or the ratio is not a number. `cancel` may be null.
juce::AudioBuffer<float> resampleBuffer (const juce::AudioBuffer<float>& source, double ratio,
                                         const std::atomic<bool>* cancel);

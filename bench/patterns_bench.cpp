/*
 * Times three pieces of the pattern code: reading one position of a 256-point curve for each shape
 * setup, reading one factory pattern's speed at a position, and building the whole factory list.
 * The read loops cycle through 4096 random positions made before timing, so drawing random numbers
 * stays out of the timed work.
 */
#include "patterns/CurveEvaluation.h"
#include "patterns/FactoryPatterns.h"

#include <benchmark/benchmark.h>

namespace
{
    enum class Shape { smooth, straight, linear, hold, bezier, stepped };

    // type is given to every point of the curve; stepped and smooth go straight into
    // evaluateCurve's two flags.
    struct ShapeSetup { CurvePointType type; bool stepped, smooth; };

    ShapeSetup setupFor (Shape shape)
    {
        switch (shape)
        {
            case Shape::smooth:   return { CurvePointType::Smooth, false, true };
            // Same point type as smooth, but with the smooth flag off.
            case Shape::straight: return { CurvePointType::Smooth, false, false };
            case Shape::linear:   return { CurvePointType::Linear, false, true };
            case Shape::hold:     return { CurvePointType::Hold,   false, true };
            case Shape::bezier:   return { CurvePointType::Bezier, false, true };
            case Shape::stepped:  return { CurvePointType::Smooth, true,  true };
        }

        // Reached only by a value outside the enum, giving a zero-initialised setup.
        return {};
    }

    // A full 256-point curve of one point type, read at positions spread over the whole curve
    // in a scrambled order so that the branch predictor cannot learn the search.
    void evaluateCurve256 (benchmark::State& state, Shape shape)
    {
        const auto setup = setupFor (shape);
        juce::Random random (1);
        std::vector<CurvePoint> curve;

        // x is spaced evenly from 0 to 1 (point 255 lands exactly on 1.0); the value is random in
        // [-1, 1).
        for (int i = 0; i < 256; ++i)
            curve.push_back ({ (float) i / 255.0f, random.nextFloat() * 2 - 1, setup.type,
                               -0.6f / 255.0f, random.nextFloat() * 0.1f, 0.9f / 255.0f, random.nextFloat() * 0.1f });

        sanitiseCurve (curve, -4, 4);

        std::vector<float> xs (4096);

        for (auto& x : xs)
            x = random.nextFloat();

        size_t i = 0;

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (evaluateCurve (curve, xs[i], setup.stepped, 1.0f, setup.smooth));
            // 4096 is a power of two, so the mask wraps 4095 back to 0 and the positions repeat in
            // the same order.
            i = (i + 1) & 4095;
        }

        // One item per evaluation, so the reported rate is curve reads per second.
        state.SetItemsProcessed (state.iterations());
    }

    void positionPatternSpeed (benchmark::State& state)
    {
        // auto copies the element out of the temporary list, so the pattern outlives it; index 28
        // must stay below the list's size.
        auto pattern = KorvaneFactory::createPatterns()[28]; // Random Moves 3: Bezier points
        juce::Random random (2);
        std::vector<float> xs (4096);

        for (auto& x : xs)
            x = random.nextFloat();

        size_t i = 0;

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (patternSpeedAt (pattern, xs[i], 2.0, 2.0, 1.0, 0.0));
            i = (i + 1) & 4095;
        }
    }

    void createFactoryPatterns (benchmark::State& state)
    {
        // Each iteration builds the whole list and destroys it at the end of the statement, so
        // both costs are timed.
        for (auto _ : state)
            benchmark::DoNotOptimize (KorvaneFactory::createPatterns());
    }
}

BENCHMARK_CAPTURE (evaluateCurve256, smooth_hermite, Shape::smooth);
BENCHMARK_CAPTURE (evaluateCurve256, smooth_on_fader, Shape::straight);
BENCHMARK_CAPTURE (evaluateCurve256, linear, Shape::linear);
BENCHMARK_CAPTURE (evaluateCurve256, hold, Shape::hold);
BENCHMARK_CAPTURE (evaluateCurve256, bezier, Shape::bezier);
BENCHMARK_CAPTURE (evaluateCurve256, stepped, Shape::stepped);
BENCHMARK (positionPatternSpeed);
BENCHMARK (createFactoryPatterns)->Unit (benchmark::kMicrosecond);

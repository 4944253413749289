#pragma once

// Two one-pole low-passes in a row on one pole: how the platter follows its motor, brake and hand,
// and how the crossfader lags. Each sample the first stage moves toward the target and the output
// toward the first stage, so a jump in the target starts the output moving gently and lets it
// settle without overshoot. The deck plays it; the pattern lanes and the crossfader preview draw
// it; all of them through this one law.
//
// The law holds only its pole. The two stages belong to whoever smooths (the deck keeps each pair
// under its own names), and are passed to every step.
class TwoStageSmoother
{
public:
    // pole: how much of its distance to the target a stage keeps per sample; 0 follows at once.
    explicit constexpr TwoStageSmoother (double pole) noexcept : c (pole) {}

    constexpr double pole() const noexcept { return c; }

    // One sample toward `target`; returns the new output.
    double step (double& stage1, double& output, double target) const noexcept
    {
        stage1 = target + (stage1 - target) * c;
        output = stage1 + (output - stage1) * c;
        return output;
    }

    // n samples toward one target that does not move, in closed form; returns the sum of the n
    // outputs (with the output a speed: the distance travelled in samples' worth of it).
    double steps (double& stage1, double& output, double target, double n) const noexcept;

    // n samples toward a target that moves in a straight line, in closed form: `from` one sample
    // before the first, `to` at the n-th (the targets from + (to - from) k / n, k = 1 .. n, as the
    // deck ramps a chunk's speeds). Returns the sum of the n outputs, as steps does.
    double ramp (double& stage1, double& output, double from, double to, double n) const noexcept;

    // The same with the pole to the power n already known (a walk of many ramps of one length).
    double ramp (double& stage1, double& output, double from, double to, double n, double poleToTheN) const noexcept;

    // How much the outputs still to come add up to beyond `target`, summed until they reach it:
    // with the output a speed, the distance the pair has yet to travel beyond a steady one.
    double distanceToCome (double stage1, double output, double target) const noexcept;

private:
    double c;
};

// The pole of each stage of the platter's smoother over `ms` milliseconds at `sampleRate`: each
// stage takes half the time, so the two in a row take about the whole. A time that is not a
// number, negative or too short to matter follows at once (pole 0).
double platterSmoothingCoefficient (float ms, double sampleRate);

// The pole of each stage of the crossfader's lag: `ms` is the 10 to 90 % rise time of the pair.
// Lags under 0.02 ms (or not a number) follow at once; above 20 ms they act as 20 ms.
double faderLagCoefficient (float ms, double sampleRate);

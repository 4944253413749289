/*
 * Tests popIn, which fades and scales a component in about a pivot point. Most tests run without
 * the message loop: a SteppedClock feeds the animation its time, and stepAt calls timerCallback by
 * hand. The animation deletes itself when it finishes or once its component is gone, so tests hold
 * it through a WeakReference and check get() for null. The last two tests use the real timer and
 * clock on the message loop instead.
 */
#include "LookTestSupport.h"

#include "look/PopIn.h"

namespace
{
    // A clock the test steps by hand.
    struct SteppedClock
    {
        double nowMs = 1000.0;
        // The returned function captures this, so the clock must outlive every animation it is
        // given; keeping it as a fixture member ensures that.
        AnimationClock function() { return [this] { return nowMs; }; }
    };

    struct PopInFixture : public ::testing::Test
    {
        juce::Component parent;
        // Held by pointer so a test can delete the child while its animation is still running.
        std::unique_ptr<juce::Component> child = std::make_unique<juce::Component>();
        SteppedClock clock;

        void SetUp() override
        {
            parent.setBounds (0, 0, 400, 300);
            parent.addAndMakeVisible (*child);
            child->setBounds (40, 30, 200, 100);
        }

        // One timer step at start + t ms; the animation may delete itself.
        void stepAt (const juce::WeakReference<PopInAnim>& anim, double t, double startMs)
        {
            // The time is set before the callback so the step sees t ms after the start, and a
            // step on an animation that has already deleted itself does nothing.
            clock.nowMs = startMs + t;
            if (auto* a = anim.get())
                a->timerCallback();
        }
    };

    double scaleOf (const juce::Component& c) { return c.getTransform().mat00; }
}

TEST_F (PopInFixture, startsTransparentAtEightyPercentAboutThePivot)
{
    const auto anim = popIn (*child, { 140, 80 }, clock.function());
    ASSERT_NE (anim.get(), nullptr);

    const auto t = child->getTransform();
    // The pivot (140, 80) in the parent, minus the child's position (40, 30), gives (100, 50).
    // Scaling by 0.8 about that point adds a shift of 0.2 x pivot, which is (20, 10).
    const juce::Point<float> pivot (100.0f, 50.0f); // from minus the child's position
    EXPECT_EQ (child->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ (t.mat00, 0.8f);
    EXPECT_FLOAT_EQ (t.mat11, 0.8f);
    EXPECT_FLOAT_EQ (t.mat01, 0.0f);
    EXPECT_FLOAT_EQ (t.mat10, 0.0f);
    EXPECT_FLOAT_EQ (t.mat02, 0.2f * pivot.x);
    EXPECT_FLOAT_EQ (t.mat12, 0.2f * pivot.y);
    EXPECT_TRUE (anim->isTimerRunning());
    EXPECT_EQ (anim->getTimerInterval(), 16);

    // Runs to the end so the animation finishes and deletes itself within this test.
    stepAt (anim, 450.0, 1000.0);
}

TEST_F (PopInFixture, timelineFadesOverA140MsAndSettlesAtExactIdentityAfter450Ms)
{
    const auto anim = popIn (*child, { 40, 30 }, clock.function());
    const double start = clock.nowMs;

    struct Sample { double t; double alpha; };
    for (auto s : { Sample { 0.0, 0.0 }, Sample { 35.0, 0.25 }, Sample { 70.0, 0.5 }, Sample { 140.0, 1.0 }, Sample { 300.0, 1.0 } })
    {
        stepAt (anim, s.t, start);
        // Alpha rises linearly over 140 ms, so 35 ms gives 0.25; the tolerance allows one 8-bit
        // alpha step.
        EXPECT_NEAR (child->getAlpha(), s.alpha, 1.0 / 255.0) << "t " << s.t;
    }

    // Spring with overshoot: past 1 at about 150 ms, peak near 1.019 at about 210 ms.
    double peak = 0.0, peakAt = 0.0, last = 0.0;
    // Steps every 16 ms, the timer's interval, from 0 to 448 ms, tracking the largest scale and
    // the scale at the last sample.
    for (double t = 0.0; t < 450.0; t += 16.0)
    {
        stepAt (anim, t, start);
        ASSERT_NE (anim.get(), nullptr) << "ended early at " << t;
        if (scaleOf (*child) > peak) { peak = scaleOf (*child); peakAt = t; }
        last = scaleOf (*child);
    }

    stepAt (anim, 449.0, start);
    EXPECT_NEAR (scaleOf (*child), 1.0, 0.002) << "just before the end the spring is within 0.2 % of rest";
    EXPECT_NEAR (peak, 1.019, 0.002) << "peak at " << peakAt << " ms";
    EXPECT_NEAR (peakAt, 210.0, 20.0);
    // At 448 ms the scale is still not exactly 1, so the exact identity comes only from the final
    // step at 450 ms.
    EXPECT_NE (last, 1.0);

    stepAt (anim, 450.0, start);
    EXPECT_TRUE (child->getTransform().isIdentity()) << "transform " << child->getTransform().mat00;
    EXPECT_EQ (child->getAlpha(), 1.0f);
    EXPECT_EQ (anim.get(), nullptr) << "the animation deletes itself at the end";
}

TEST_F (PopInFixture, componentDeletedMidWayEndsTheAnimationWithoutTouchingIt)
{
    const auto anim = popIn (*child, { 100, 60 }, clock.function());
    const double start = clock.nowMs;

    stepAt (anim, 100.0, start);
    ASSERT_NE (anim.get(), nullptr);

    child.reset();
    // Once the child is gone, the very next step must end the animation.
    stepAt (anim, 116.0, start);
    EXPECT_EQ (anim.get(), nullptr) << "the next step after the deletion deletes the animation";
}

TEST_F (PopInFixture, runsOnTheMessageLoopWithTheRealClock)
{
    // Without a clock argument the animation keeps its own time and timer, so it advances only
    // while the dispatch loop runs.
    const auto anim = popIn (*child, { 140, 80 });
    ASSERT_NE (anim.get(), nullptr);

    const auto deadline = juce::Time::getMillisecondCounter() + 3000;
    // Runs the loop in 20 ms slices until the animation deletes itself or 3 s pass, so a stuck
    // animation fails the test instead of hanging it.
    while (anim.get() != nullptr && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (anim.get(), nullptr);
    EXPECT_TRUE (child->getTransform().isIdentity());
    EXPECT_EQ (child->getAlpha(), 1.0f);
}

TEST_F (PopInFixture, componentDeletedWhileTheRealTimerRunsIsSafe)
{
    const auto anim = popIn (*child, { 140, 80 });
    // The timer runs for 40 ms, then the child is deleted while the animation is still in
    // progress.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
    child.reset();

    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    while (anim.get() != nullptr && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (anim.get(), nullptr);
}

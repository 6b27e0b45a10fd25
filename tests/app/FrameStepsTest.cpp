// The step arithmetic of one frame, the cursor-wrap rule and the frame timer's measurement.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "app/FrameTimer.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(FrameSteps, PhysicsStepsAndParticleStepFollowTheScaledTime) {
    struct Case {
        float timeScale;
        float deltaTime;
        bool paused;
        float scaled;        // what components, animation and audio get
        float physicsStep;   // every physics step's length
        int physicsSteps;    // the first step plus the catch-up steps
        float particleStep;
    };
    const float step = kPhysicsStepCap;
    const Case cases[] = {
        // The comparison is strict and in float: 0.05 s is three steps long but runs two.
        {1.0f, 0.04f, false, 0.04f, step, 2, kParticleStepCap},
        {1.0f, 0.05f, false, 0.05f, step, 2, kParticleStepCap},
        {1.0f, 0.1f, false, 0.1f, step, 6, kParticleStepCap},
        {1.0f, 0.5f, false, 0.5f, step, 29, kParticleStepCap},
        {2.0f, 0.25f, false, 0.5f, step, 29, kParticleStepCap},
        // At most one step's length: one step of exactly that length.
        {1.0f, 0.01f, false, 0.01f, 0.01f, 1, 0.01f},
        {1.0f, step, false, step, step, 1, step},
        {0.5f, 0.02f, false, 0.01f, 0.01f, 1, 0.01f},
        {1.0f, 0.02f, false, 0.02f, step, 1, 0.02f},
        // Nothing to simulate: one step of 0.
        {0.0f, 0.04f, false, 0.0f, 0.0f, 1, 0.0f},
        {1.0f, 0.0f, false, 0.0f, 0.0f, 1, 0.0f},
        {1.0f, 0.04f, true, 0.0f, 0.0f, 1, 0.0f},
        // A negative or NaN scale counts as 0 rather than giving a negative step that never ends.
        {-1.0f, 0.04f, false, 0.0f, 0.0f, 1, 0.0f},
        {kNaN, 0.04f, false, 0.0f, 0.0f, 1, 0.0f},
        {kInf, 0.0f, false, 0.0f, 0.0f, 1, 0.0f},
        {-kInf, 0.04f, false, 0.0f, 0.0f, 1, 0.0f},
        // Huge and infinite scales: the catch-up is bounded and no step is NaN.
        {1e30f, 0.04f, false, 4e28f, step, 1 + kMaxCatchUpSteps, kParticleStepCap},
        {kInf, 0.04f, false, kInf, step, 1 + kMaxCatchUpSteps, kParticleStepCap},
        // A long frame below the bound keeps every step.
        {1.0f, 9.0f, false, 9.0f, step, 539, kParticleStepCap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.timeScale << " dt " << c.deltaTime << " paused " << c.paused);
        const FrameSteps s = ComputeFrameSteps(ScaledFrameTime(c.timeScale, c.deltaTime, c.paused));
        if (std::isinf(c.scaled)) {
            EXPECT_TRUE(std::isinf(s.scaled));
        } else {
            EXPECT_FLOAT_EQ(s.scaled, c.scaled);
        }
        EXPECT_FLOAT_EQ(s.physicsStep, c.physicsStep);
        EXPECT_EQ(1 + s.catchUpSteps, c.physicsSteps);
        EXPECT_FLOAT_EQ(s.particleStep, c.particleStep);
        EXPECT_FALSE(std::isnan(s.physicsStep));
        EXPECT_GE(s.physicsStep, 0.0f);
    }
}

TEST(FrameSteps, CapsAreTheFloatFractions) {
    EXPECT_EQ(kPhysicsStepCap, 0.016666668f);
    EXPECT_EQ(kParticleStepCap, 0.033333335f);
}

TEST(FrameTimer, CursorWrapNeedsAPreviousFrameTimeAndNoPause) {
    struct Case {
        float timeScale;
        float previousDelta;
        int pauseFlag;  // -1 for none
        bool wraps;
    };
    const Case cases[] = {
        {1.0f, 0.0f, -1, false},  // the first frame
        {1.0f, 0.016f, -1, true},
        {0.0f, 0.016f, -1, false},
        {1.0f, 0.016f, 0, false},
        {1.0f, 0.016f, 1, false},
        {1.0f, 0.016f, 2, false},
        // The product itself, not the frame time the systems see (0 for both).
        {-1.0f, 0.016f, -1, true},
        {kNaN, 0.016f, -1, true},
        {-1.0f, 0.016f, 1, false},
        {1e-30f, 1e-30f, -1, false},  // the float product is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.timeScale << " dt " << c.previousDelta << " pause " << c.pauseFlag);
        FrameTimer timer;
        timer.m_TimeScale = c.timeScale;
        timer.m_DeltaTime = c.previousDelta;
        if (c.pauseFlag >= 0) timer.m_PauseFlags[c.pauseFlag] = true;
        EXPECT_EQ(timer.CursorWrapAllowed(), c.wraps);
    }
}

TEST(FrameTimer, MeasureTakesTheIntervalAndRestartsIt) {
    FrameTimer timer;
    EXPECT_EQ(timer.m_DeltaTime, 0.0f);
    EXPECT_EQ(timer.m_TimeScale, 1.0f);
    EXPECT_LE(timer.m_LastTime, timer.m_CurrentTime);

    const std::int64_t before = timer.m_LastTime;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A negative scale: the systems see 0, the stored scale stays as a script wrote it.
    timer.m_TimeScale = -3.0f;
    const FrameSteps steps = timer.Measure();
    // The frame time measures real time whatever the scale.
    EXPECT_GE(timer.m_DeltaTime, 0.005f);
    EXPECT_EQ(steps.scaled, 0.0f);
    EXPECT_EQ(steps.physicsStep, 0.0f);
    // The clock is read again into both stamps.
    EXPECT_EQ(timer.m_LastTime, timer.m_CurrentTime);
    EXPECT_GE(timer.m_LastTime - before, 5'000'000);
    EXPECT_EQ(timer.m_TimeScale, -3.0f);

    // Start puts everything back as at construction.
    timer.Start();
    EXPECT_EQ(timer.m_DeltaTime, 0.0f);
    EXPECT_EQ(timer.m_TimeScale, 1.0f);
}

}  // namespace

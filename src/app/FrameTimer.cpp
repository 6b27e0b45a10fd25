// Frame timing and the step arithmetic of one frame.
#include "app/FrameTimer.h"

#include <chrono>
#include <cmath>

float ScaledFrameTime(float timeScale, float deltaTime, bool paused) {
    if (paused) return 0.0f;
    const float scaled = timeScale * deltaTime;
    // Negative or NaN would give a negative step, and the catch-up loop would never end.
    if (std::isnan(scaled) || scaled < 0.0f) return 0.0f;
    return scaled;
}

FrameSteps ComputeFrameSteps(float scaled) {
    FrameSteps steps;
    steps.scaled = scaled;
    steps.physicsStep = kPhysicsStepCap < scaled ? kPhysicsStepCap : scaled;
    steps.particleStep = kParticleStepCap < scaled ? kParticleStepCap : scaled;
    float rest = scaled - steps.physicsStep;
    while (rest > steps.physicsStep && steps.catchUpSteps < kMaxCatchUpSteps) {
        ++steps.catchUpSteps;
        rest = rest - steps.physicsStep;
    }
    return steps;
}

std::int64_t SteadyClockNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

FrameTimer::FrameTimer() { Start(); }

void FrameTimer::Start() {
    m_LastTime = SteadyClockNanoseconds();
    m_CurrentTime = SteadyClockNanoseconds();
    m_DeltaTime = 0.0f;
    m_TimeScale = 1.0f;
}

FrameSteps FrameTimer::Measure() {
    // Frame time.
    m_CurrentTime = SteadyClockNanoseconds();
    m_DeltaTime = static_cast<float>(m_CurrentTime - m_LastTime) / 1e9f;
    // Scaled time and the steps.
    const FrameSteps steps = ComputeFrameSteps(ScaledFrameTime(m_TimeScale, m_DeltaTime, IsPaused()));
    // Restart the interval.
    m_LastTime = SteadyClockNanoseconds();
    m_CurrentTime = m_LastTime;
    return steps;
}

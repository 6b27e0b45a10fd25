// Frame timing: the FrameTimer that the Application holds (two steady-clock stamps, the unscaled
// frame time, the time scale that scripts set, three pause flags), and the step arithmetic of one
// frame: the scaled time, the physics step with its catch-up steps and the particle step.
#pragma once

#include <cstdint>

// Physics never steps by more than this; the particles never by more than kParticleStepCap.
inline constexpr float kPhysicsStepCap = 1.0f / 60.0f;   // 0.016666668
inline constexpr float kParticleStepCap = 1.0f / 30.0f;  // 0.033333335
// At most this many catch-up steps follow the frame's first physics step (ten seconds of
// simulation): a huge time scale drops the rest instead of stalling the frame.
inline constexpr int kMaxCatchUpSteps = 600;

// What one frame hands to its systems.
struct FrameSteps {
    float scaled = 0.0f;         // components, animation and audio
    float physicsStep = 0.0f;    // the first physics step and every catch-up step
    int catchUpSteps = 0;        // physics steps after rendering
    float particleStep = 0.0f;   // the particle update
};

// The frame time as the systems see it: timeScale x deltaTime, 0 while paused, and 0 when the
// product is negative or not a number (a script may set any scale). Infinity stays infinity.
float ScaledFrameTime(float timeScale, float deltaTime, bool paused);

// The steps of a frame whose scaled time is scaled (as ScaledFrameTime gives it): the physics step
// is scaled capped at 1/60 s; then, in float, rest = scaled - step, and while rest > step one
// more step and rest -= step (at most kMaxCatchUpSteps); what is left is dropped. The particle
// step is scaled capped at 1/30 s.
FrameSteps ComputeFrameSteps(float scaled);

// Nanoseconds of the steady clock.
std::int64_t SteadyClockNanoseconds();

class FrameTimer {
public:
    // Reads the clock twice (last, then current); frame time 0, time scale 1.
    FrameTimer();

    // The same as construction: the Application starts the timer again once its context is ready.
    void Start();

    // Measures the frame: reads the clock into m_CurrentTime, sets m_DeltaTime to the time since
    // m_LastTime in seconds, works out the frame's steps from the time scale and the pause flags,
    // then reads the clock again into both stamps.
    FrameSteps Measure();

    bool IsPaused() const { return m_PauseFlags[0] || m_PauseFlags[1] || m_PauseFlags[2]; }

    // Whether the cursor may wrap round the screen edges this frame: no pause flag set, and the
    // time scale times the previous frame time is not 0 (so not in the first frame). The product
    // itself is read: a negative or NaN one allows the wrap, although the systems see 0 for it.
    bool CursorWrapAllowed() const { return !IsPaused() && m_TimeScale * m_DeltaTime != 0.0f; }

    std::int64_t m_LastTime = 0;
    std::int64_t m_CurrentTime = 0;
    float m_DeltaTime = 0.0f;
    // Scripts store any number here and read it back unchanged.
    float m_TimeScale = 1.0f;
    // Nothing in the engine core sets them; while any is set the scaled frame time is 0.
    bool m_PauseFlags[3] = {false, false, false};
};

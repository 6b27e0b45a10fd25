// The physics world: every collider and rigid body of the running scene, the broad phase and the
// fixed-length step.
//
// For now this is the least class that the Application needs (construction, Initialize, Step);
// the physics subsystem fills it in place.
#pragma once

#include "core/ISystem.h"

class PhysicsSystem : public ISystem<PhysicsSystem> {
public:
    PhysicsSystem() = default;
    ~PhysicsSystem() override = default;

    // Once, right after construction: the bodies' inverse masses and the started flag that Step
    // requires.
    void Initialize();
    // One step of dt seconds; a step of 0, or one before Initialize, does nothing.
    void Step(float& dt);

    bool IsStarted() const { return m_Started; }

private:
    bool m_Started = false;
};

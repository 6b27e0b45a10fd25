// The particle system: the pool of particles, the registered emitters and the updaters.
//
// For now this is the least class that the Application needs (construction last of all systems,
// the per-frame update, deletion); the particle subsystem fills it in place.
#pragma once

#include "core/ISystem.h"

class ParticleSystem : public ISystem<ParticleSystem> {
public:
    ParticleSystem() = default;
    ~ParticleSystem() override = default;

    // Once per frame, after the animation update, with a step that the frame loop caps at 1/30 s.
    void Update(float dt);
};

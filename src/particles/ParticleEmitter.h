// The particle emitter components: an abstract base that cannot be created by name, and the box
// and circle emitters.
//
// For now these are the least classes that the level loader and the component copy need (the
// attractor-id list, the names); the particle subsystem fills in emission, the members and the
// registration with the particle system in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/IComponent.h"

struct ParticleData;

class ParticleEmitter : public IComponent {
public:
    ParticleEmitter(GameObject* owner, std::string name) : IComponent(std::move(name), owner) {}

    // Called by the particle step for every registered emitter, with the step's time; writes the
    // new particles at the end of the pool's alive range.
    virtual void Emit(float dt, ParticleData& pool) {
        (void)dt;
        (void)pool;
    }

    // Ids of the attractors that pull this emitter's particles; not a reflected member.
    std::vector<std::int32_t> m_attractors;
};

class BoxParticleEmitter : public ParticleEmitter {
public:
    explicit BoxParticleEmitter(GameObject* owner) : ParticleEmitter(owner, "BoxParticleEmitter") {}
};

class CircleParticleEmitter : public ParticleEmitter {
public:
    explicit CircleParticleEmitter(GameObject* owner) : ParticleEmitter(owner, "CircleParticleEmitter") {}
};

// The five updaters that advance the particle pool once per step, always in this order: time
// (ageing and expiry), attractors, Euler integration, colour, floor. Each walks slots 0 to the
// alive count of the moment it starts.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Vector.h"

struct ParticleData;
class Attractor;

class ParticleUpdater {
public:
    virtual ~ParticleUpdater() = default;
    virtual void Update(float dt, ParticleData& pool) = 0;
};

// Ages every alive particle once and removes those whose remaining life fell below 0 (strictly):
// the last alive particle moves into the freed slot, so the alive range stays packed.
class TimeUpdater final : public ParticleUpdater {
public:
    void Update(float dt, ParticleData& pool) override;
};

// Pulls the particles that have the attractor flag towards the attractors of their own layer:
// all of them with the all-attractors flag, else those whose owner's id the particle lists.
class AttractorUpdater final : public ParticleUpdater {
public:
    void Update(float dt, ParticleData& pool) override;

    // Registration order, not owned: attractors join when they are made in a scene layer and
    // leave when they are destroyed.
    std::vector<Attractor*> m_attractors;

private:
    // What one step needs of an attractor, gathered once per step.
    struct Source {
        std::int32_t layerId;
        std::int32_t ownerId;
        TVector3<float> position;
        float force;
    };
    std::vector<Source> m_sources;
};

// Gravity into the acceleration's y, the acceleration into the velocity, the velocity into the
// position, all four components.
class EulerUpdater final : public ParticleUpdater {
public:
    void Update(float dt, ParticleData& pool) override;
};

// The colour blended from the start to the end colour by the normalised age.
class ColorUpdater final : public ParticleUpdater {
public:
    void Update(float dt, ParticleData& pool) override;
};

// Reverses and halves the vertical velocity of the particles that have the floor flag and lie
// below their floor height; the position is left as it is.
class FloorUpdater final : public ParticleUpdater {
public:
    void Update(float dt, ParticleData& pool) override;
};

// The particle system: the one pool of 1,000,000 particles, the emitters that feed it and the
// five updaters that advance it once per frame. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ISystem.h"
#include "particles/ParticleData.h"

class ParticleEmitter;
class ParticleUpdater;
class AttractorUpdater;

class ParticleSystem : public ISystem<ParticleSystem> {
public:
    // The step never exceeds this (1/30 s as a float).
    static constexpr float kMaxStep = 0.033333335f;

    // The full pool and the updaters in their fixed order: time, attractor, Euler, colour, floor.
    ParticleSystem();
    // Deletes the updaters; emitters and attractors are not touched.
    ~ParticleSystem() override;

    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Once per frame, after the animation update, with the scaled frame time.
    void Update(float dt);

    // Empties the pool at once (the script global "SceneLoad"): no particle is alive and every
    // slot's alive flag is cleared; the other arrays keep their contents until overwritten.
    void Clear();

    ParticleData m_pool;
    // The slots that the acceleration reset and the clear walk.
    std::uint32_t m_slotCount = ParticleData::kCapacity;
    // Every emitter created in a scene layer, in creation order; not owned.
    std::vector<ParticleEmitter*> m_emitters;
    // Owned.
    std::vector<ParticleUpdater*> m_updaters;
    // The second updater, which the attractors register with.
    AttractorUpdater* m_attractorUpdater = nullptr;
};

// The particle step and the pool's lifetime.
#include "particles/ParticleSystem.h"

#include <algorithm>

#include "particles/ParticleEmitter.h"
#include "particles/ParticleUpdaters.h"

ParticleSystem::ParticleSystem() {
    m_updaters.reserve(5);
    m_updaters.push_back(new TimeUpdater());
    m_attractorUpdater = new AttractorUpdater();
    m_updaters.push_back(m_attractorUpdater);
    m_updaters.push_back(new EulerUpdater());
    m_updaters.push_back(new ColorUpdater());
    m_updaters.push_back(new FloorUpdater());
}

ParticleSystem::~ParticleSystem() {
    for (ParticleUpdater* updater : m_updaters) delete updater;
}

void ParticleSystem::Update(float dt) {
    // The step, capped.
    dt = std::min(dt, kMaxStep);

    // New particles, from every registered emitter, active or not.
    for (ParticleEmitter* emitter : m_emitters) emitter->Emit(dt, m_pool);

    // Every slot's acceleration starts the step at zero, alive or not.
    std::fill_n(m_pool.m_acceleration.begin(), m_slotCount, TVector4<float>{});

    // Age, attract, integrate, colour, bounce.
    for (ParticleUpdater* updater : m_updaters) updater->Update(dt, m_pool);
}

void ParticleSystem::Clear() {
    m_pool.m_aliveCount = 0;
    for (std::uint32_t i = 0; i < m_slotCount; ++i) m_pool.m_alive.Clear(i);
}

// The particle emitters: defaults, registration with the particle system, emission, and their
// reflection (the base's description is filled first, so both kinds copy it whole).
#include "particles/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <tinyxml2.h>

#include "core/Random.h"
#include "particles/ParticleSystem.h"
#include "resources/ResourceManager.h"
#include "resources/Texture.h"
#include "scene/ComponentRegistration.h"
#include "scene/LevelLoader.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

// Turns elapsed time into new particles. Each step the particle system calls Emit on its
// registered emitters; Emit reserves free slots right behind the alive ones with TakeBatch, writes
// their positions, and has FillBatch write the other birth attributes and raise the alive count.
// The random numbers come from one shared sequence, so the order of loops and draws decides which
// particle gets which value. The constructor registers an emitter only if its owner already lies
// in a scene's layer, and the destructor undoes that.
ZARNITH_REFLECT_ABSTRACT(ParticleEmitter, NoReflectedBase, ZARNITH_PROPERTY(m_emitRate), ZARNITH_PROPERTY(m_texture),
                         ZARNITH_PROPERTY(m_endTexture), ZARNITH_PROPERTY(m_TextureFade),
                         ZARNITH_PROPERTY(m_startMinColor), ZARNITH_PROPERTY(m_startMaxColor),
                         ZARNITH_PROPERTY(m_endMinColor), ZARNITH_PROPERTY(m_endMaxColor), ZARNITH_PROPERTY(m_minSize),
                         ZARNITH_PROPERTY(m_maxSize), ZARNITH_PROPERTY(m_gravity),
                         ZARNITH_PROPERTY(m_affectedByAttractor), ZARNITH_PROPERTY(m_affectedByFloor),
                         ZARNITH_PROPERTY(m_affectedByAllAttractor), ZARNITH_PROPERTY(m_floorHeight));
ZARNITH_REFLECT_COMPONENT(BoxParticleEmitter, ParticleEmitter, ZARNITH_PROPERTY(m_pos),
                          ZARNITH_PROPERTY(m_startPosOffset), ZARNITH_PROPERTY(m_minVel), ZARNITH_PROPERTY(m_maxVel),
                          ZARNITH_PROPERTY(m_minTime), ZARNITH_PROPERTY(m_maxTime));
ZARNITH_REFLECT_COMPONENT(CircleParticleEmitter, ParticleEmitter, ZARNITH_PROPERTY(m_radX), ZARNITH_PROPERTY(m_radY),
                          ZARNITH_PROPERTY(m_radZ), ZARNITH_PROPERTY(m_center), ZARNITH_PROPERTY(m_startPosOffset),
                          ZARNITH_PROPERTY(m_minVel), ZARNITH_PROPERTY(m_maxVel), ZARNITH_PROPERTY(m_minTime),
                          ZARNITH_PROPERTY(m_maxTime));

namespace {

ResourceHandle<Texture> DefaultTexture() {
    const ResourceManager* manager = ResourceManager::Instance();
    return manager != nullptr ? manager->GetResource<Texture>("Default_Particle") : ResourceHandle<Texture>();
}

bool InSceneLayer(const GameObject* owner) {
    return owner != nullptr && owner->m_Layer != nullptr && owner->m_Layer->GetScene() != nullptr;
}

// The owner's world position, and whether it has a Transform to take it from.
bool OwnerPosition(const GameObject* owner, TVector3<float>& position) {
    // Looked up at each emission, so a Transform added or removed later counts from the next
    // batch. Without one the output argument stays untouched.
    const Transform* transform = owner != nullptr ? owner->GetComponent<Transform>() : nullptr;
    if (transform == nullptr) return false;
    position = transform->m_WorldPosition;
    return true;
}

}  // namespace

ParticleEmitter::ParticleEmitter(GameObject* owner, std::string name) : IComponent(std::move(name), owner) {
    m_texture = DefaultTexture();
    m_endTexture = DefaultTexture();
    ParticleSystem* system = ParticleSystem::Instance();
    if (system != nullptr && InSceneLayer(owner)) {
        system->m_emitters.push_back(this);
        m_joined = true;
    }
}

void ParticleEmitter::ReadLevelAttributes(const tinyxml2::XMLElement& element) {
    const char* attractors = element.Attribute("m_attractors");
    // Without the attribute the list stays as it is, whereas an unreadable piece only causes the
    // message below.
    if (attractors == nullptr) return;
    if (!ParseLevelIdList(attractors, m_attractors))
        std::printf(
            "Component '%s' of object '%s': m_attractors \"%s\" holds pieces that are not 32-bit numbers; they "
            "are left out.\n",
            element.Name(), GetOwner() != nullptr ? GetOwner()->m_Name.c_str() : "", attractors);
}

void ParticleEmitter::CopyUnreflected(const IComponent& source) {
    // The cast is to the base, so the list also passes between box and circle emitters. The
    // emission time is neither reflected nor copied here.
    if (const auto* emitter = dynamic_cast<const ParticleEmitter*>(&source)) m_attractors = emitter->m_attractors;
}

ParticleEmitter::~ParticleEmitter() {
    ParticleSystem* system = ParticleSystem::Instance();
    if (!m_joined || system == nullptr) return;
    std::vector<ParticleEmitter*>& emitters = system->m_emitters;
    const auto found = std::find(emitters.begin(), emitters.end(), this);
    // Erasing keeps the others in order, which is the order in which they emit and draw random
    // numbers.
    if (found != emitters.end()) emitters.erase(found);
}

float ParticleEmitter::Between(float a, float b) {
    // One number is drawn even when a equals b, so fixed ranges use up the sequence like wide
    // ones. With a = 2, b = 6 and r = 0.25 the result is 3.
    const float r = static_cast<float>(Random::Next()) / static_cast<float>(Random::kMax);
    return a + (b - a) * r;
}

void ParticleEmitter::TakeBatch(float dt, const ParticleData& pool, std::uint32_t& first, std::uint32_t& end) {
    m_emissionTime += dt;
    first = pool.m_aliveCount;
    end = first;
    // At 30 particles a second and 0.05 s gathered the product is 1.5: one particle is owed, and
    // the fmod below keeps about 0.0167 s, the other half.
    const float product = m_emissionTime * m_emitRate;
    // The emission time grows without bound while the rate is 0, so a later rate can make the
    // product far larger than any count: it is saturated at the capacity before the conversion,
    // beyond which the cap below decides anyway. A product that is no number emits nothing.
    if (std::isfinite(product)) {
        const float capacity = static_cast<float>(pool.m_capacity);
        const auto owed = static_cast<std::int64_t>(std::clamp(product, -capacity, capacity));
        // Signed 64-bit, so that a negative rate gives a value below first, and thus an empty
        // batch, instead of wrapping round.
        const std::int64_t wanted = static_cast<std::int64_t>(first) + owed;
        // Emission fills the pool to 999,999 at most. With 999,990 alive and 50 owed, 9 are
        // emitted; the other 41 are not made up later, since the fmod drops their time too.
        const std::int64_t last = static_cast<std::int64_t>(pool.m_capacity) - 1;
        if (wanted > first) end = static_cast<std::uint32_t>(std::max<std::int64_t>(first, std::min(wanted, last)));
    }
    // A rate of 0 divides by infinity: the time is kept whole. A time that is no number (a rate
    // that is none) starts again from 0.
    m_emissionTime = std::fmod(m_emissionTime, 1.0f / m_emitRate);
    if (!std::isfinite(m_emissionTime)) m_emissionTime = 0.0f;
}

// Expects the positions already written and first equal to the alive count. The current colour and
// the acceleration are not set here, because the same step zeroes the one and blends the other
// after emission.
void ParticleEmitter::FillBatch(ParticleData& pool, std::uint32_t first, std::uint32_t end,
                                const TVector3<float>& minVel, const TVector3<float>& maxVel, float minTime,
                                float maxTime) {
    for (std::uint32_t i = first; i < end; ++i) {
        TVector4<float>& v = pool.m_velocity[i];
        v.x = Between(minVel.x, maxVel.x);
        v.y = Between(minVel.y, maxVel.y);
        v.z = Between(minVel.z, maxVel.z);
        // The result is dropped, but the draw must stay: each velocity takes four numbers, and
        // without it all later values would shift.
        Random::Next();
        v.w = 0.0f;
    }
    for (std::uint32_t i = first; i < end; ++i) {
        const float life = Between(minTime, maxTime);
        // A life of 4 s with m_TextureFade 0.25 gives (4, 1, 0, 0.25): the fade value starts to
        // fall after 1 s, when the normalised age is 1 - 3 * 0.25 = 0.25.
        pool.m_time[i] = {life, life * m_TextureFade, 0.0f, 1.0f / life};
    }
    for (std::uint32_t i = first; i < end; ++i) {
        // Each channel is drawn by itself, so a range from black to white yields all kinds of
        // hues, not only greys.
        TVector4<float>& s = pool.m_startColor[i];
        s.x = Between(m_startMinColor.x, m_startMaxColor.x);
        s.y = Between(m_startMinColor.y, m_startMaxColor.y);
        s.z = Between(m_startMinColor.z, m_startMaxColor.z);
        s.w = Between(m_startMinColor.w, m_startMaxColor.w);
        TVector4<float>& e = pool.m_endColor[i];
        e.x = Between(m_endMinColor.x, m_endMaxColor.x);
        e.y = Between(m_endMinColor.y, m_endMaxColor.y);
        e.z = Between(m_endMinColor.z, m_endMaxColor.z);
        e.w = Between(m_endMinColor.w, m_endMaxColor.w);
    }
    for (std::uint32_t i = first; i < end; ++i) pool.m_size[i] = Between(m_minSize, m_maxSize);

    const GameObject* owner = GetOwner();
    // Read for each batch: if the owner changes layers, particles already alive keep the old id.
    const std::int32_t layerId = owner != nullptr && owner->m_Layer != nullptr ? owner->m_Layer->GetId() : 0;
    const float fade = m_TextureFade > 0.0f ? 1.0f : 0.0f;
    for (std::uint32_t i = first; i < end; ++i) {
        pool.m_layerId[i] = layerId;
        pool.m_gravity[i] = m_gravity;
        // Flags are written when false too, as the slot may still hold those of an earlier
        // particle.
        pool.m_floorFlag.Assign(i, m_affectedByFloor);
        pool.m_allAttractorsFlag.Assign(i, m_affectedByAllAttractor);
        pool.m_floorHeight[i] = m_floorHeight;
        pool.m_attractorIds[i] = m_attractors;
        pool.m_attractorFlag.Assign(i, m_affectedByAttractor);
        pool.m_fade[i] = fade;
    }
    for (std::uint32_t i = first; i < end; ++i) {
        pool.m_alive.Set(i);
        pool.m_texture[i] = m_texture;
        pool.m_endTexture[i] = m_endTexture;
        ++pool.m_aliveCount;
    }
}

BoxParticleEmitter::BoxParticleEmitter(GameObject* owner) : ParticleEmitter(owner, "BoxParticleEmitter") {}

void BoxParticleEmitter::Emit(float dt, ParticleData& pool) {
    std::uint32_t first = 0, end = 0;
    TakeBatch(dt, pool, first, end);
    // Leaving before any draw means that an emitter with nothing to emit does not advance the
    // random sequence.
    if (first == end) return;
    TVector3<float> origin{};
    const bool placed = OwnerPosition(GetOwner(), origin);
    // The offset is half the box's edge. With m_pos.x = 2, offset 0.5 and the owner at x = 10,
    // particles start between 11.5 and 12.5. Only the owner's position is applied, so the box does
    // not turn or scale with it.
    const TVector3<float> low = m_pos - m_startPosOffset;
    const TVector3<float> high = m_pos + m_startPosOffset;
    for (std::uint32_t i = first; i < end; ++i) {
        TVector4<float>& p = pool.m_position[i];
        p.x = Between(low.x, high.x);
        if (placed) p.x += origin.x;
        p.y = Between(low.y, high.y);
        if (placed) p.y += origin.y;
        p.z = Between(low.z, high.z);
        if (placed) p.z += origin.z;
        // A fourth draw per position, dropped as for the velocities.
        Random::Next();
        p.w = 1.0f;
    }
    FillBatch(pool, first, end, m_minVel, m_maxVel, m_minTime, m_maxTime);
}

CircleParticleEmitter::CircleParticleEmitter(GameObject* owner) : ParticleEmitter(owner, "CircleParticleEmitter") {}

void CircleParticleEmitter::Emit(float dt, ParticleData& pool) {
    std::uint32_t first = 0, end = 0;
    TakeBatch(dt, pool, first, end);
    if (first == end) return;
    TVector3<float> centre = m_center;
    TVector3<float> origin{};
    if (OwnerPosition(GetOwner(), origin)) centre += origin;
    for (std::uint32_t i = first; i < end; ++i) {
        // A full turn in radians, measured from the y axis towards x. The angle is spread evenly,
        // not the arc length, so with unequal radii the particles crowd near the ends of the
        // longer axis.
        const float a = Between(0.0f, 1.0f) * 6.2831855f;
        // Maps the draw to -1 to 1: 0.75 becomes 0.5, half of m_radZ above the centre. A circle
        // position thus takes two draws, a box position four.
        const float s = 2.0f * Between(0.0f, 1.0f) - 1.0f;
        pool.m_position[i] = {centre.x + std::sin(a) * m_radX, centre.y + std::cos(a) * m_radY,
                              centre.z + s * m_radZ, 1.0f};
    }
    FillBatch(pool, first, end, m_minVel, m_maxVel, m_minTime, m_maxTime);
}

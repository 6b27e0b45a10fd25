// The particle emitter components: an abstract base that holds everything a new particle
// inherits (colour and size ranges, textures, texture fade, gravity, floor and attractor options)
// and the rate, and the box and circle emitters that differ only in where they place particles.
// An emitter made in a layer of a scene registers with the particle system and emits every
// frame until it is destroyed, whether its object is active or not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Vector.h"
#include "resources/ResourceHandle.h"
#include "scene/IComponent.h"

struct ParticleData;

class ParticleEmitter : public IComponent {
public:
    // Both textures are looked up as "Default_Particle"; joins the particle system's emitters
    // when the owner lies in a layer of a scene.
    ParticleEmitter(GameObject* owner, std::string name);
    ~ParticleEmitter() override;
    // After a load: PostLoadInit.
    void PostLoadStep() override { PostLoadInit(); }
    // The level element's "m_attractors" list of attractor object ids.
    void ReadLevelAttributes(const tinyxml2::XMLElement& element) override;
    // A clone takes the attractor list.
    void CopyUnreflected(const IComponent& source) override;

    // Called by the particle step for every registered emitter, with the step's time; writes the
    // new particles at the end of the pool's alive range.
    virtual void Emit(float dt, ParticleData& pool) {
        (void)dt;
        (void)pool;
    }

    TVector4<float> m_startMinColor{0.0f, 0.0f, 0.0f, 1.0f};
    TVector4<float> m_startMaxColor{0.0f, 0.0f, 0.0f, 1.0f};
    TVector4<float> m_endMinColor{0.0f, 0.0f, 0.0f, 1.0f};
    TVector4<float> m_endMaxColor{0.0f, 0.0f, 0.0f, 1.0f};
    float m_minSize = 1.0f;
    float m_maxSize = 1.0f;
    ResourceHandle<Texture> m_texture;
    ResourceHandle<Texture> m_endTexture;
    // The fraction of a particle's life after which its texture fade value starts to fall; the
    // value starts at 1 when this is greater than 0, else at 0.
    float m_TextureFade = 1.0f;
    // Seconds not yet turned into particles.
    float m_emissionTime = 0.0f;
    float m_gravity = 0.0f;
    bool m_affectedByAttractor = false;
    bool m_affectedByFloor = false;
    bool m_affectedByAllAttractor = true;
    float m_floorHeight = 0.0f;
    // Ids of the game objects whose Attractor pulls this emitter's particles when not every
    // attractor of the layer does; not a reflected member.
    std::vector<std::int32_t> m_attractors;
    float m_emitRate = 0.0f;

protected:
    // A random value between a and b from the shared sequence.
    static float Between(float a, float b);

    // The slots first to end - 1 that this step's emission fills (first == end when none); the
    // emission time keeps what is left over.
    void TakeBatch(float dt, const ParticleData& pool, std::uint32_t& first, std::uint32_t& end);
    // Every attribute of the batch after the positions, in the order of the random draws.
    void FillBatch(ParticleData& pool, std::uint32_t first, std::uint32_t end, const TVector3<float>& minVel,
                   const TVector3<float>& maxVel, float minTime, float maxTime);

private:
    bool m_joined = false;
};

class BoxParticleEmitter : public ParticleEmitter {
public:
    explicit BoxParticleEmitter(GameObject* owner);

    // Particles inside the box m_pos +- m_startPosOffset around the owner.
    void Emit(float dt, ParticleData& pool) override;

    TVector3<float> m_pos{};
    TVector3<float> m_startPosOffset{};
    TVector3<float> m_minVel{};
    TVector3<float> m_maxVel{};
    float m_minTime = 0.0f;
    float m_maxTime = 0.0f;
};

class CircleParticleEmitter : public ParticleEmitter {
public:
    explicit CircleParticleEmitter(GameObject* owner);

    // Particles on the ellipse of radii m_radX, m_radY around m_center, spread over +- m_radZ.
    void Emit(float dt, ParticleData& pool) override;

    TVector3<float> m_center{};
    float m_radX = 0.0f;
    float m_radY = 0.0f;
    float m_radZ = 0.0f;
    // Stored and reflected; the circle's placement does not read it.
    TVector3<float> m_startPosOffset{};
    TVector3<float> m_minVel{};
    TVector3<float> m_maxVel{};
    float m_minTime = 0.0f;
    float m_maxTime = 0.0f;
};

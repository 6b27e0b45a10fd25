// The particle pool's arrays and the slot exchange that keeps the alive range packed.
#include "particles/ParticleData.h"

#include <utility>

// Allocates the parallel arrays of the pool and exchanges whole slots between them. The
// constructor gives each array and flag set one entry per slot, so one index is valid in all of
// them. A new attribute has to be added both here and to the exchange, or a moved particle would
// take over the value of the slot it lands in.
ParticleData::ParticleData()
    : m_position(kCapacity),
      m_color(kCapacity, TVector4<float>{1.0f, 1.0f, 1.0f, 1.0f}),
      m_startColor(kCapacity),
      m_endColor(kCapacity),
      m_velocity(kCapacity),
      m_acceleration(kCapacity),
      m_time(kCapacity),
      m_texture(kCapacity),
      m_endTexture(kCapacity),
      m_fade(kCapacity, 0.0f),
      m_alive(kCapacity),
      m_size(kCapacity, 0.0f),
      m_layerId(kCapacity, 0),
      m_gravity(kCapacity, 0.0f),
      m_attractorFlag(kCapacity),
      m_floorFlag(kCapacity),
      m_floorHeight(kCapacity, 0.0f),
      m_allAttractorsFlag(kCapacity),
      m_attractorIds(kCapacity) {}

void ParticleData::Swap(std::uint32_t a, std::uint32_t b) {
    if (a == b) return;
    using std::swap;
    swap(m_position[a], m_position[b]);
    swap(m_color[a], m_color[b]);
    swap(m_startColor[a], m_startColor[b]);
    swap(m_endColor[a], m_endColor[b]);
    swap(m_velocity[a], m_velocity[b]);
    swap(m_acceleration[a], m_acceleration[b]);
    swap(m_time[a], m_time[b]);
    swap(m_texture[a], m_texture[b]);
    swap(m_endTexture[a], m_endTexture[b]);
    swap(m_fade[a], m_fade[b]);
    // Flags are bits inside shared words and cannot be bound to references, so they go through
    // their own exchange.
    m_alive.Swap(a, b);
    swap(m_size[a], m_size[b]);
    swap(m_layerId[a], m_layerId[b]);
    swap(m_gravity[a], m_gravity[b]);
    m_attractorFlag.Swap(a, b);
    m_floorFlag.Swap(a, b);
    swap(m_floorHeight[a], m_floorHeight[b]);
    m_allAttractorsFlag.Swap(a, b);
    // Exchanging the lists trades their buffers, so no ids are copied and nothing is allocated.
    m_attractorIds[a].swap(m_attractorIds[b]);
}

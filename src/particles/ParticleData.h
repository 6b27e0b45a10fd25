// The particle pool: 1,000,000 slots stored as parallel arrays, one array per attribute, entry i
// of every array belonging to slot i. The alive particles are packed at the front, in slots 0 to
// m_aliveCount - 1. Every array is allocated once at full size for the pool's whole life, so that
// emitting and killing particles allocates nothing (except a copy of an emitter's attractor-id
// list when it is not empty).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Vector.h"
#include "resources/ResourceHandle.h"

// A packed array of bits, 64 to a word.
class ParticleFlags {
public:
    explicit ParticleFlags(std::uint32_t count) : m_Words((count + 63) / 64, 0) {}

    bool Get(std::uint32_t i) const { return (m_Words[i >> 6] >> (i & 63)) & 1u; }
    void Set(std::uint32_t i) { m_Words[i >> 6] |= Bit(i); }
    void Clear(std::uint32_t i) { m_Words[i >> 6] &= ~Bit(i); }
    void Assign(std::uint32_t i, bool value) { value ? Set(i) : Clear(i); }
    void Swap(std::uint32_t a, std::uint32_t b) {
        const bool va = Get(a);
        Assign(a, Get(b));
        Assign(b, va);
    }
    void ClearAll() { std::fill(m_Words.begin(), m_Words.end(), 0); }

    // Word w holds the bits of slots 64w to 64w + 63, slot 64w in bit 0.
    std::uint64_t Word(std::uint32_t w) const { return m_Words[w]; }

private:
    static std::uint64_t Bit(std::uint32_t i) { return std::uint64_t{1} << (i & 63); }
    std::vector<std::uint64_t> m_Words;
};

struct ParticleData {
    static constexpr std::uint32_t kCapacity = 1000000;

    // Every array sized to the capacity: colours (1, 1, 1, 1), everything else 0, no flag set.
    ParticleData();

    ParticleData(const ParticleData&) = delete;
    ParticleData& operator=(const ParticleData&) = delete;

    // Exchanges slots a and b in every array and every flag array, the attractor-id lists
    // included; a = b changes nothing.
    void Swap(std::uint32_t a, std::uint32_t b);

    std::vector<TVector4<float>> m_position;      // w is 1 for an emitted particle
    std::vector<TVector4<float>> m_color;         // current colour
    std::vector<TVector4<float>> m_startColor;
    std::vector<TVector4<float>> m_endColor;
    std::vector<TVector4<float>> m_velocity;      // units per second; w is 0
    std::vector<TVector4<float>> m_acceleration;  // zeroed every step before the updaters
    // x: remaining life (s); y: seconds before the texture fade starts; z: normalised age,
    // 1 - remaining / lifetime; w: 1 / lifetime.
    std::vector<TVector4<float>> m_time;
    std::vector<ResourceHandle<Texture>> m_texture;
    std::vector<ResourceHandle<Texture>> m_endTexture;
    // 1 at birth when the emitter fades its texture, then falls by 1 per second once time.y has
    // run out; the render pass blends the two textures by it.
    std::vector<float> m_fade;
    ParticleFlags m_alive;
    std::vector<float> m_size;
    // The emitter's layer: attractors and cameras act only on their own layer's particles.
    std::vector<std::int32_t> m_layerId;
    std::vector<float> m_gravity;
    ParticleFlags m_attractorFlag;
    ParticleFlags m_floorFlag;
    std::vector<float> m_floorHeight;
    // Set: every attractor of the layer acts; clear: only those whose owner's id is listed.
    ParticleFlags m_allAttractorsFlag;
    std::vector<std::vector<std::int32_t>> m_attractorIds;
    std::uint32_t m_capacity = kCapacity;
    std::uint32_t m_aliveCount = 0;
};

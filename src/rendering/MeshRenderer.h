// The component that puts a mesh resource into the world: the mesh, a colour, up to four
// textures, emission, shadow casting and world-space texture tiling, with one sampler of its own
// for the tiling wrap mode. It draws nothing itself: while active it is listed in its layer's
// render layer and mesh tree, and the geometry and shadow passes read it.
#pragma once

#include <cstdint>

#include "core/Vector.h"
#include "resources/ResourceHandle.h"
#include "scene/IComponent.h"

class Transform;
class Mesh;
class Texture;

// Stored as four bytes in level files.
enum class TilingAxis : std::int32_t { XY = 0, XZ = 1, YZ = 2 };
enum class TilingMode : std::int32_t { Mirror = 0, Repeat = 1 };
ZARNITH_REFLECTED_TYPE(TilingAxis, type_names::kTilingAxis, 4);
ZARNITH_REFLECTED_TYPE(TilingMode, type_names::kTilingMode, 4);

class MeshRenderer : public IComponent {
public:
    // Gets or adds the owner's Transform and makes the sampler (linear, repeat).
    explicit MeshRenderer(GameObject* owner);
    // Leaves the render layer when the owner has one, then deletes the sampler.
    ~MeshRenderer() override;

    // Joins the mesh-renderer list and the mesh tree with the world box, unless listed already.
    void OnActive() override;
    // Erases every list entry and the tree leaf; harmless when not listed.
    void OnInactive() override;

    // Sets the sampler's wrap from m_TilingMode (Mirror: mirrored repeat, Repeat: repeat, any other
    // value leaves it) and returns the sampler name.
    std::uint32_t UpdateSampler();
    std::uint32_t GetSampler() const { return m_Sampler; }
    Transform* GetTransform() const { return m_Transform; }

    Transform* m_Transform = nullptr;
    ResourceHandle<Mesh> m_Mesh;
    TVector4<float> m_MeshColor{1.0f, 1.0f, 1.0f, 1.0f};
    ResourceHandle<Texture> m_DiffuseTexture;
    ResourceHandle<Texture> m_NormalTexture;
    ResourceHandle<Texture> m_SpecularTexture;
    ResourceHandle<Texture> m_EmissiveTexture;
    TVector3<float> m_EmissiveColor{0.0f, 0.0f, 0.0f};
    bool m_CastShadow = true;
    std::uint32_t m_Sampler = 0;
    bool m_TilingEnabled = false;
    TilingAxis m_TilingAxis = TilingAxis::XZ;
    TilingMode m_TilingMode = TilingMode::Repeat;
    float m_TilingSize = 1.0f;
    bool m_EmissiveEnabled = false;

private:
    void Unregister();
};

// The particle billboards: for one camera that is not a UI camera, the live particles of the
// particle system that lie in front of the camera and belong to its layer, grouped by their pair
// of textures, streamed into four vertex buffers and drawn as points that a geometry stage turns
// into camera-facing quads, blended additively over the lit image with the scene's depth tested.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/Vector.h"
#include "resources/ResourceHandle.h"

class Camera;
class Shader;
class Texture;
struct ParticleData;

// The particles of one camera by batch key (texture GL name, end-texture GL name), in ascending
// key order. The four maps always hold the same keys; entry n of each belongs to one batch.
struct ParticleBatches {
    using Key = std::pair<std::uint32_t, std::uint32_t>;
    std::map<Key, std::vector<TVector4<float>>> m_Positions;
    std::map<Key, std::vector<TVector4<float>>> m_Colors;
    std::map<Key, std::vector<float>> m_Sizes;
    std::map<Key, std::vector<float>> m_Fades;
};

class ParticlePass {
public:
    // Bytes of each buffer: every slot of the pool fits.
    static constexpr GLsizeiptr kVec4Bytes = 16000000;
    static constexpr GLsizeiptr kFloatBytes = 4000000;

    // The GL name of a live texture; the pass passes Texture::GetTextureName.
    using TextureNameOf = std::function<std::uint32_t(const Texture&)>;

    // The two shaders, the vertex array and its four buffers, then the billboard program and the
    // stencil program (which no draw uses). A missing shader file throws out of here, with the GL
    // objects freed.
    ParticlePass();
    ~ParticlePass();
    ParticlePass(const ParticlePass&) = delete;
    ParticlePass& operator=(const ParticlePass&) = delete;

    // The largest billboard side, in world units: far more than any view shows, and small enough
    // that the corners stay exact through the projection and the clipper (sizes of 1e30 emitted
    // from a level overflow there and draw a block over part of the screen).
    static constexpr float kMaxSize = 10000.0f;

    // Draws the particle system's live particles for the camera into the bound framebuffer.
    void Render(const Camera& camera);

    // The selection behind Render, without GL: every slot below the alive count that is not
    // behind the camera (dot(position - p, d) >= 0, d need not be unit length) has its two
    // texture handles resolved through a per-call cache (a handle that resolves to nothing gets
    // its GUID set to 0 in the pool and the name 0), and joins its batch when its layer id is the
    // camera's. No layer id: nothing joins. A size that is not finite leaves the particle out;
    // the others are held to +-kMaxSize.
    static ParticleBatches Select(ParticleData& pool, std::optional<std::int32_t> layerId,
                                  const TVector3<float>& p, const TVector3<float>& d, const TextureNameOf& nameOf);

    GLuint m_VertexArray = 0;
    GLuint m_Buffers[4] = {};
    ResourceHandle<Shader> m_BillboardShader;
    ResourceHandle<Shader> m_StencilShader;
    // Bound in place of texture name 0: one white texel.
    GLuint m_WhiteTexture = 0;

private:
    void DeleteObjects();
};

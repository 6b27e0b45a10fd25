// ParticlePass: the selection and batching of the live particles, their upload and the draw.
#include "rendering/ParticlePass.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "particles/ParticleData.h"
#include "particles/ParticleSystem.h"
#include "rendering/Camera.h"
#include "rendering/RenderGL.h"
#include "resources/Shader.h"
#include "resources/Texture.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

namespace {

// Looked up at the first draw and kept for the rest of the process.
render_gl::UniformSlot s_View("gViewTransform");
render_gl::UniformSlot s_Proj("gProjTransform");
render_gl::UniformSlot s_Texture("gBillboardTexture");
render_gl::UniformSlot s_EndTexture("gBillboardEndTexture");

// Buffer i: its bytes, stride and float count per particle.
struct Stream {
    GLsizeiptr bytes;
    GLsizei stride;
    GLint components;
};
// The index is at once buffer, binding and attribute location: position, colour, size, fade, the
// order in which Render uploads. The sizes agree on one limit: 16000000 / 16 and 4000000 / 4 both
// give 1000000 particles, so a batch that fits one buffer fits all four.
constexpr Stream kStreams[4] = {{ParticlePass::kVec4Bytes, 16, 4},
                                {ParticlePass::kVec4Bytes, 16, 4},
                                {ParticlePass::kFloatBytes, 4, 1},
                                {ParticlePass::kFloatBytes, 4, 1}};

}  // namespace

ParticlePass::ParticlePass()
    : m_BillboardShader(render_gl::MakeShader("ParticleBillboardShader", "ParticleBillboard.vert",
                                              "ParticleBillboard.frag", "ParticleBillboard.geom")),
      m_StencilShader(render_gl::MakeShader("ParticleStencilShader", "ParticleStencil.vert", "BasicEmpty.frag",
                                            "ParticleStencil.geom")) {
    // Drivers differ on what a unit without a texture samples (Mesa gives a 1 x 1 black one), so
    // name 0 is drawn with a white texel of the pass's own.
    glCreateTextures(GL_TEXTURE_2D, 1, &m_WhiteTexture);
    glTextureStorage2D(m_WhiteTexture, 1, GL_RGBA8, 1, 1);
    const unsigned char white[4] = {255, 255, 255, 255};
    glTextureSubImage2D(m_WhiteTexture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTextureParameteri(m_WhiteTexture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(m_WhiteTexture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glCreateVertexArrays(1, &m_VertexArray);
    glCreateBuffers(4, m_Buffers);
    for (GLuint i = 0; i < 4; ++i) {
        // The storage is immutable in size, and without GL_DYNAMIC_STORAGE_BIT the
        // glNamedBufferSubData calls in Render would be rejected.
        glNamedBufferStorage(m_Buffers[i], kStreams[i].bytes, nullptr, GL_DYNAMIC_STORAGE_BIT);
        glVertexArrayVertexBuffer(m_VertexArray, i, m_Buffers[i], 0, kStreams[i].stride);
        glEnableVertexArrayAttrib(m_VertexArray, i);
        glVertexArrayAttribFormat(m_VertexArray, i, kStreams[i].components, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(m_VertexArray, i, i);
    }
    // Compilation comes last because it can throw, and a destructor does not run for an object
    // whose constructor threw. The GL names are plain integers that nothing else would release, so
    // they are freed here before the exception goes on.
    try {
        render_gl::Compile(m_BillboardShader);
        render_gl::Compile(m_StencilShader);
    } catch (...) {
        DeleteObjects();
        throw;
    }
}

ParticlePass::~ParticlePass() { DeleteObjects(); }

// Shared by the destructor and the constructor's failure path. Each name is set to 0 once deleted,
// so a second call finds nothing to do.
void ParticlePass::DeleteObjects() {
    for (GLuint& buffer : m_Buffers) {
        if (buffer != 0) glDeleteBuffers(1, &buffer);
        buffer = 0;
    }
    if (m_VertexArray != 0) glDeleteVertexArrays(1, &m_VertexArray);
    m_VertexArray = 0;
    if (m_WhiteTexture != 0) glDeleteTextures(1, &m_WhiteTexture);
    m_WhiteTexture = 0;
}

// Walks the pool once and appends each accepted particle to four vectors under the same key. All
// rejections come before the first push_back, which keeps the four maps equal in keys and each
// key's vectors equal in length; Render depends on both.
ParticleBatches ParticlePass::Select(ParticleData& pool, std::optional<std::int32_t> layerId,
                                     const TVector3<float>& p, const TVector3<float>& d,
                                     const TextureNameOf& nameOf) {
    ParticleBatches batches;
    // Keyed by texture GUID, so particles that share a texture cost one nameOf call per selection.
    // Failed look-ups are not stored: the handle's own GUID is cleared instead.
    std::unordered_map<std::uint64_t, std::uint32_t> names;
    auto resolve = [&](ResourceHandle<Texture>& handle) -> std::uint32_t {
        if (handle.GetGUID() == 0) return 0;
        const auto found = names.find(handle.GetGUID());
        if (found != names.end()) return found->second;
        const Texture* texture = handle.GetResource();
        if (texture == nullptr) {
            // Gone from the catalogue: later frames skip the lookup.
            handle.SetGUID(0);
            return 0;
        }
        const std::uint32_t name = nameOf(*texture);
        names.emplace(handle.GetGUID(), name);
        return name;
    };

    // The alive count is held to the capacity, so the loop cannot index past the pool's arrays
    // even if the count runs ahead.
    const std::uint32_t alive = std::min(pool.m_aliveCount, pool.m_capacity);
    for (std::uint32_t i = 0; i < alive; ++i) {
        const TVector4<float>& position = pool.m_position[i];
        const TVector3<float> offset{position.x - p.x, position.y - p.y, position.z - p.z};
        // Only the sign matters. With p at the origin and d = (0, 0, 1), a particle at z = -2
        // gives -2 and is skipped, while one at z = 0 gives 0 and stays. A zero direction gives 0
        // for finite positions and so rejects none of them.
        if (offset.Dot(d) < 0.0f) continue;
        // Both handles are resolved before the layer test, so dead handles are also cleared on
        // particles of other layers, though not on those behind the camera. Moving the layer test
        // up would change what the pool holds afterwards.
        const ParticleBatches::Key key{resolve(pool.m_texture[i]), resolve(pool.m_endTexture[i])};
        if (!layerId || pool.m_layerId[i] != *layerId) continue;
        const float size = pool.m_size[i];
        // This has to precede the clamp, because std::clamp hands a NaN back unchanged.
        if (!std::isfinite(size)) continue;
        batches.m_Positions[key].push_back(position);
        batches.m_Colors[key].push_back(pool.m_color[i]);
        // A size of 1e30 becomes 10000 and -1e30 becomes -10000; the sign is kept.
        batches.m_Sizes[key].push_back(std::clamp(size, -kMaxSize, kMaxSize));
        batches.m_Fades[key].push_back(pool.m_fade[i]);
    }
    return batches;
}

// Select decides what is drawn, and this method turns its batches into GL calls. It sets the
// blend, depth and program state it needs itself, but does not bind a framebuffer or set a
// viewport, so the caller must have done both.
void ParticlePass::Render(const Camera& camera) {
    // 1. The camera's layer, position and direction.
    std::optional<std::int32_t> layerId;
    if (camera.m_OwnerObject != nullptr && camera.m_OwnerObject->m_Layer != nullptr)
        layerId = camera.m_OwnerObject->m_Layer->GetId();
    const Transform* transform = camera.GetTransform();
    const TVector3<float> p = transform != nullptr ? transform->m_WorldPosition : TVector3<float>{};
    const TVector3<float> d = camera.m_LookAtDirection;

    // 2. Selection and batching.
    ParticleBatches batches;
    // Without a particle system the maps stay empty: the state below is still set and restored,
    // but no draw is issued.
    if (ParticleSystem* system = ParticleSystem::Instance()) {
        batches = Select(system->m_pool, layerId, p, d,
                         [](const Texture& texture) { return texture.GetTextureName(); });
    }

    // 3. The vertex array and the program; without a program nothing is drawn.
    glBindVertexArray(m_VertexArray);
    const GLuint program = render_gl::ProgramOf(m_BillboardShader);
    // Leaving here is possible because no blend or depth state has been touched yet; a return
    // further down would have to run the restore step.
    if (program == 0) return;
    glUseProgram(program);

    // 4. and 5. The state and the camera's matrices.
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_BLEND);
    // The source is weighted by its alpha and the destination is kept whole: a red of 0.8 at alpha
    // 0.5 adds 0.4 to what is there. A sum does not depend on draw order, so the particles need no
    // sorting by depth.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBlendEquation(GL_FUNC_ADD);
    glEnable(GL_DEPTH_TEST);
    // Particles are tested against the scene's depth but do not write their own, otherwise a near
    // one would cut out those drawn later behind it.
    glDepthMask(GL_FALSE);
    glUniformMatrix4fv(s_View.Get(program), 1, GL_FALSE, camera.GetViewMatrix().Data());
    glUniformMatrix4fv(s_Proj.Get(program), 1, GL_FALSE, camera.GetProjectionMatrix().Data());

    // 6. One draw per batch, in ascending key order; each overwrites the start of the buffers.
    auto colors = batches.m_Colors.begin();
    auto sizes = batches.m_Sizes.begin();
    auto fades = batches.m_Fades.begin();
    // The four iterators advance together without comparing keys, which is valid only because
    // Select fills all maps with the same keys.
    for (auto positions = batches.m_Positions.begin(); positions != batches.m_Positions.end();
         ++positions, ++colors, ++sizes, ++fades) {
        const auto [texture, endTexture] = positions->first;
        // Name 0 (and a name that never received an image, which cannot be bound) reads as white.
        glBindTextureUnit(0, texture != 0 && glIsTexture(texture) ? texture : m_WhiteTexture);
        glBindTextureUnit(1, endTexture != 0 && glIsTexture(endTexture) ? endTexture : m_WhiteTexture);
        glUniform1i(s_Texture.Get(program), 0);
        glUniform1i(s_EndTexture.Get(program), 1);
        const std::size_t count = positions->second.size();
        // Only the used part is uploaded: 3 particles take 48 bytes in each vec4 buffer and 12 in
        // each float buffer. GL executes commands in order, so an earlier draw still reads its own
        // data although this overwrites the same range.
        glNamedBufferSubData(m_Buffers[0], 0, static_cast<GLsizeiptr>(count * 16), positions->second.data());
        glNamedBufferSubData(m_Buffers[1], 0, static_cast<GLsizeiptr>(count * 16), colors->second.data());
        glNamedBufferSubData(m_Buffers[2], 0, static_cast<GLsizeiptr>(count * 4), sizes->second.data());
        glNamedBufferSubData(m_Buffers[3], 0, static_cast<GLsizeiptr>(count * 4), fades->second.data());
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
    }

    // 7. Restore.
    glDisable(GL_PROGRAM_POINT_SIZE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glBindTextureUnit(0, 0);
    glBindTextureUnit(1, 0);
}

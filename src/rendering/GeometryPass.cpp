// The geometry pass: the G-buffer, its clear and the meshes drawn into it.
#include "rendering/GeometryPass.h"

#include <algorithm>
#include <cstdint>

#include "animation/MeshAnimator.h"
#include "core/Matrix4.h"
#include "core/ThreadPool.h"
#include "rendering/Camera.h"
#include "rendering/MeshRenderer.h"
#include "rendering/RenderGL.h"
#include "rendering/RenderLayer.h"
#include "rendering/Renderer.h"
#include "resources/Mesh.h"
#include "resources/Texture.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

namespace {

static_assert(sizeof(TMatrix4) == 16 * sizeof(float), "bone matrices are sent as one float array");

// The size of gBoneTransforms in GeometryPass.vert; later matrices are not sent.
constexpr GLsizei kMaxBones = 128;

// Uniforms of "GeometryShader", looked up at the first draw and shared by both instances.
render_gl::UniformSlot s_ViewProj("gViewProjTransform");
render_gl::UniformSlot s_Model("gModelTransform");
render_gl::UniformSlot s_Node("gNodeTransform");
render_gl::UniformSlot s_IsAnimated("gIsAnimated");
render_gl::UniformSlot s_Bones("gBoneTransforms");
render_gl::UniformSlot s_ClipPlane("gClipPlane");
render_gl::UniformSlot s_TilingEnabled("gTilingEnabled");
render_gl::UniformSlot s_TilingAxis("gTilingAxis");
render_gl::UniformSlot s_TilingSize("gTilingSize");
render_gl::UniformSlot s_MeshColor("gMeshColor");
render_gl::UniformSlot s_EmissiveColor("gEmissiveColor");
render_gl::UniformSlot s_EmissiveEnabled("gEmissiveEnabled");
render_gl::UniformSlot s_PickingId("gPickingId");
render_gl::UniformSlot s_TextureFlags("gTextureFlags");
render_gl::UniformSlot s_DiffuseTexture("gDiffuseTexture");
render_gl::UniformSlot s_NormalTexture("gNormalTexture");
render_gl::UniformSlot s_SpecularTexture("gSpecularTexture");
render_gl::UniformSlot s_EmissiveTexture("gEmissiveTexture");

// The texture's GL name when the handle names a live texture, else 0.
GLuint TextureName(const ResourceHandle<Texture>& handle) {
    if (handle.GetGUID() == 0) return 0;
    const Texture* texture = handle.GetResource();
    return texture != nullptr ? texture->GetTextureName() : 0;
}

float WorldZ(const MeshRenderer* renderer) {
    const Transform* t = renderer->GetTransform();
    return t != nullptr ? t->m_WorldPosition.z : 0.0f;
}

// Attachment of each target, by array index.
constexpr GLenum kAttachments[GeometryPass::TargetCount] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
                                                            GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT4,
                                                            GL_COLOR_ATTACHMENT3};
constexpr GLenum kFormats[GeometryPass::TargetCount] = {GL_RGBA16F, GL_RGBA16F, GL_RGB16F, GL_RGBA16F, GL_RGBA16F};

}  // namespace

GeometryPass::GeometryPass(const TVector2<int>& screenSize)
    : RenderPass(screenSize),
      m_GeometryShader(render_gl::MakeShader("GeometryShader", "GeometryPass.vert", "GeometryPass.frag")),
      m_TextShader(render_gl::MakeShader("TextShader", "TextRender.vert", "TextRender.frag")),
      m_VideoShader(render_gl::MakeShader("VideoShader", "VideoShader.vert", "VideoShader.frag")) {
    // Before any GL object is made, so that a missing file leaves nothing behind.
    render_gl::Compile(m_GeometryShader);
    render_gl::Compile(m_TextShader);
    render_gl::Compile(m_VideoShader);
    m_ClipPlane = TVector4<float>{0.0f, 0.0f, 0.0f, 0.0f};
    glCreateFramebuffers(1, &m_Framebuffer);
    Resize();
    const GLenum drawBuffers[5] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                   GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4};
    glNamedFramebufferDrawBuffers(m_Framebuffer, 5, drawBuffers);
    render_gl::MakeQuad(m_QuadVAO, m_QuadVBO);
}

GeometryPass::~GeometryPass() {
    WaitForCulling();
    for (GLuint& t : m_GBuffer) render_gl::DeleteTexture(t);
    render_gl::DeleteTexture(m_DepthStencil);
    if (m_Framebuffer != 0) glDeleteFramebuffers(1, &m_Framebuffer);
    render_gl::DeleteQuad(m_QuadVAO, m_QuadVBO);
}

void GeometryPass::Resize() {
    for (int i = 0; i < TargetCount; ++i) {
        render_gl::DeleteTexture(m_GBuffer[i]);
        m_GBuffer[i] = render_gl::MakeTarget(kFormats[i], m_ScreenSize);
        glNamedFramebufferTexture(m_Framebuffer, kAttachments[i], m_GBuffer[i], 0);
    }
    render_gl::DeleteTexture(m_DepthStencil);
    m_DepthStencil = render_gl::MakeTarget(GL_DEPTH24_STENCIL8, m_ScreenSize);
    glNamedFramebufferTexture(m_Framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, m_DepthStencil, 0);
}

void GeometryPass::StartCulling(const Camera& camera, const RenderLayer& layer) {
    WaitForCulling();
    Renderer* renderer = Renderer::Instance();
    ThreadPool* pool = renderer != nullptr ? renderer->GetThreadPool() : nullptr;
    if (pool == nullptr) return;
    m_CullingResult = pool->enqueue(&RenderLayer::CullMeshRenderers, std::cref(layer), std::cref(camera));
}

void GeometryPass::WaitForCulling() {
    if (m_CullingResult.valid()) m_CullingResult.wait();
    m_CullingResult = {};
}

void GeometryPass::Render(const Camera& camera, const RenderLayer& layer) {
    // 1. The camera's rectangle of the G-buffer, cleared.
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    const TVector2<int>& o = camera.m_ViewportOffset;
    const TVector2<int>& s = camera.m_ViewportSize;
    glScissor(o.x, o.y, s.x, s.y);
    glViewport(o.x, o.y, s.x, s.y);
    render_gl::ClearColourDepthStencil();

    // 2. The geometry program and the camera's matrix. Without a program nothing is drawn.
    const GLuint program = render_gl::ProgramOf(m_GeometryShader);
    if (program != 0) {
        glUseProgram(program);
        glUniformMatrix4fv(s_ViewProj.Get(program), 1, GL_FALSE, camera.GetViewProjectionMatrix().Data());
        glUniform1i(s_DiffuseTexture.Get(program), 0);
        glUniform1i(s_NormalTexture.Get(program), 1);
        glUniform1i(s_SpecularTexture.Get(program), 2);
        glUniform1i(s_EmissiveTexture.Get(program), 3);

        // 3. The meshes.
        if (camera.m_IsUICamera) {
            // Back to front by world z, on a copy: the layer's list keeps its order.
            std::vector<MeshRenderer*> sorted = layer.m_MeshRenderers;
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const MeshRenderer* a, const MeshRenderer* b) { return WorldZ(a) < WorldZ(b); });
            glDisable(GL_CULL_FACE);
            glDisable(GL_DEPTH_TEST);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glBlendEquation(GL_FUNC_ADD);
            for (MeshRenderer* renderer : sorted) DrawMeshRenderer(program, *renderer);
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            for (MeshRenderer* renderer : layer.m_MeshRenderers) {
                if (renderer->m_MeshColor.w == 1.0f) DrawMeshRenderer(program, *renderer);
            }
            glDisable(GL_CULL_FACE);
            glDisable(GL_DEPTH_TEST);
        }
        // Units 0-3 as other passes expect them: no sampler overrides a texture's own state.
        for (GLuint unit = 0; unit < 4; ++unit) glBindSampler(unit, 0);
        glBindVertexArray(0);
    }

    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);

    // The culling task reads the tree and the camera, which the main thread may change once this
    // camera is drawn.
    WaitForCulling();
}

void GeometryPass::DrawMeshRenderer(GLuint program, MeshRenderer& renderer) const {
    const Mesh* mesh = renderer.m_Mesh.GetGUID() != 0 ? renderer.m_Mesh.GetResource() : nullptr;
    if (mesh == nullptr) return;
    const GameObject* owner = renderer.m_OwnerObject;

    // 1. Skinning, from the owner's first animator once it holds matrices.
    const MeshAnimator* animator = owner != nullptr ? owner->GetComponent<MeshAnimator>() : nullptr;
    if (animator != nullptr && !animator->GetFinalMatrices().empty()) {
        const std::vector<TMatrix4>& bones = animator->GetFinalMatrices();
        const GLsizei count = static_cast<GLsizei>(std::min<std::size_t>(bones.size(), kMaxBones));
        glUniform1i(s_IsAnimated.Get(program), 1);
        glUniformMatrix4fv(s_Bones.Get(program), count, GL_FALSE, bones.front().Data());
    } else {
        glUniform1i(s_IsAnimated.Get(program), 0);
    }

    // 2. The mesh's vertex array.
    glBindVertexArray(mesh->GetVAO());

    // 3. The renderer's own values.
    const TVector4<float>& c = renderer.m_MeshColor;
    const TVector3<float>& e = renderer.m_EmissiveColor;
    glUniform4f(s_MeshColor.Get(program), c.x, c.y, c.z, c.w);
    glUniform3f(s_EmissiveColor.Get(program), e.x, e.y, e.z);
    glUniform1i(s_EmissiveEnabled.Get(program), renderer.m_EmissiveEnabled ? 1 : 0);
    glUniform1ui(s_PickingId.Get(program), owner != nullptr ? owner->m_Id : 0u);
    const Transform* transform = renderer.GetTransform();
    const TMatrix4 model = transform != nullptr ? transform->GetModelMatrix() : TMatrix4::Identity();
    glUniformMatrix4fv(s_Model.Get(program), 1, GL_FALSE, model.Data());
    glUniform4f(s_ClipPlane.Get(program), m_ClipPlane.x, m_ClipPlane.y, m_ClipPlane.z, m_ClipPlane.w);

    // 4. Tiling: the renderer's sampler carries the wrap mode; without tiling no sampler is bound.
    if (renderer.m_TilingEnabled) {
        glUniform1i(s_TilingEnabled.Get(program), 1);
        glUniform1ui(s_TilingAxis.Get(program), static_cast<GLuint>(renderer.m_TilingAxis));
        glUniform1f(s_TilingSize.Get(program), renderer.m_TilingSize);
        const GLuint sampler = renderer.UpdateSampler();
        for (GLuint unit = 0; unit < 4; ++unit) glBindSampler(unit, sampler);
    } else {
        glUniform1i(s_TilingEnabled.Get(program), 0);
        for (GLuint unit = 0; unit < 4; ++unit) glBindSampler(unit, 0);
    }

    // 5. The four textures, their names as the shader's flags.
    const GLuint textures[4] = {TextureName(renderer.m_DiffuseTexture), TextureName(renderer.m_NormalTexture),
                                TextureName(renderer.m_SpecularTexture), TextureName(renderer.m_EmissiveTexture)};
    glUniform4ui(s_TextureFlags.Get(program), textures[0], textures[1], textures[2], textures[3]);
    for (GLuint unit = 0; unit < 4; ++unit) {
        // A name that never received an image is no texture object yet and cannot be bound.
        glBindTextureUnit(unit, textures[unit] != 0 && glIsTexture(textures[unit]) ? textures[unit] : 0);
    }

    // 6. Every sub-mesh from the shared buffers.
    const GLint node = s_Node.Get(program);
    for (const SubMesh& sub : mesh->GetSubMeshes()) {
        glUniformMatrix4fv(node, 1, GL_FALSE, sub.m_Transform.Data());
        glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(sub.m_IndexCount), GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(static_cast<std::uintptr_t>(sub.m_BaseIndex) * 4u),
                                 static_cast<GLint>(sub.m_BaseVertex));
    }
}

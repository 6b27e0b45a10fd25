// The geometry pass: the G-buffer, its clear and the meshes drawn into it.
#include "rendering/GeometryPass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Matrix4.h"
#include "core/ThreadPool.h"
#include "rendering/Camera.h"
#include "rendering/MeshRenderer.h"
#include "rendering/RenderGL.h"
#include "rendering/RenderLayer.h"
#include "rendering/SkinningSource.h"
#include "rendering/TextRenderer.h"
#include "rendering/Renderer.h"
#include "rendering/VideoPlayer.h"
#include "resources/Font.h"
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

// Uniforms of "TextShader".
render_gl::UniformSlot s_TextModel("gMTransform");
render_gl::UniformSlot s_TextViewProj("gVPTransform");
render_gl::UniformSlot s_TextFaceCamera("gFaceCamera");
render_gl::UniformSlot s_TextAtlas("gFontAtlas");
render_gl::UniformSlot s_TextColour("gFontColor");
render_gl::UniformSlot s_TextSDF("gSDF");
render_gl::UniformSlot s_TextWorldNormal("gWorldNormal");
render_gl::UniformSlot s_TextOutlineEnabled("gOutlineEnabled");
render_gl::UniformSlot s_TextOutlineSDF("gOutlineSDF");
render_gl::UniformSlot s_TextOutlineColour("gOutlineColor");
render_gl::UniformSlot s_TextObjectID("gObjectID");

// The edge of the glyphs in the atlas's distance field, and how far one unit of outline width
// reaches out from it, both in bytes of the field.
constexpr float kOnEdge = 180.0f;
constexpr float kOutlinePerWidth = 75.0f;

// The model matrix of a text that faces the camera: translation to its position x the rotation
// whose columns are right, up and the direction to the camera x a uniform scale by the font size
// (w stays 1).
TMatrix4 FacingMatrix(const Camera& camera, const TVector3<float>& position, float size) {
    const Transform* eye = camera.GetTransform();
    const TVector3<float> cameraPosition = eye != nullptr ? eye->m_WorldPosition : TVector3<float>{};
    const TVector3<float> d = (cameraPosition - position).Normalized();
    TVector3<float> right = TVector3<float>{0.0f, 1.0f, 0.0f}.Cross(d);
    if (right.Length() <= kNormalizeEpsilon) {
        // Seen from straight above or below: the right vector of a view along -d, as the camera's
        // view matrix takes it for a vertical view.
        const TVector3<float> f = -d;
        const TVector3<float> up = f.y >= 0.0f ? TVector3<float>{0.0f, 0.0f, -1.0f} : TVector3<float>{0.0f, 0.0f, 1.0f};
        const TMatrix4 view = TMatrix4::LookAt({0.0f, 0.0f, 0.0f}, f, up);
        right = {view[0], view[4], view[8]};
    }
    right = right.Normalized();
    const TVector3<float> up = d.Cross(right).Normalized();
    TMatrix4 m = TMatrix4::Identity();
    const TVector3<float> columns[3] = {right * size, up * size, d * size};
    for (int c = 0; c < 3; ++c) {
        m[c * 4 + 0] = columns[c].x;
        m[c * 4 + 1] = columns[c].y;
        m[c * 4 + 2] = columns[c].z;
    }
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    return m;
}

float WorldZ(TextRenderer* renderer) {
    const Transform* t = renderer->GetTransform();
    return t != nullptr ? t->m_WorldPosition.z : 0.0f;
}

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

// UI cameras blend into a target cleared to (0, 0, 0, 0) whose image is then composited: colours
// are weighed by their alpha once, here, and coverage builds up as alpha over alpha, so the target
// holds colours already multiplied by alpha (composited with ONE, ONE_MINUS_SRC_ALPHA).
void BlendForUI() {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
}

// Attachment of each target, by array index.
constexpr GLenum kAttachments[GeometryPass::TargetCount] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
                                                            GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT4,
                                                            GL_COLOR_ATTACHMENT3};
constexpr GLenum kFormats[GeometryPass::TargetCount] = {GL_RGBA16F, GL_RGBA16F, GL_RGB16F, GL_RGBA16F, GL_RGBA16F};

}  // namespace

namespace {

// Uniforms of "VideoShader".
render_gl::UniformSlot s_VideoModel("gMTransform");
render_gl::UniformSlot s_VideoViewProj("gVPTransform");
render_gl::UniformSlot s_VideoFrame("gFrameTexture");
render_gl::UniformSlot s_VideoObjectID("gObjectID");

// The layer's video players on the quad: a UI camera blends, other cameras test and write depth.
// A fill-screen player covers the camera's rectangle and ignores depth; any other one is drawn on
// its Transform's quad, two units high and as wide as the frame's aspect ratio, and is skipped
// while its owner has no Transform. A player without a texture (nothing opened) shows nothing.
void DrawVideoPlayers(GLuint program, GLuint quad, const Camera& camera, const RenderLayer& layer) {
    glUseProgram(program);
    if (camera.m_IsUICamera) {
        BlendForUI();
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
    const TMatrix4 viewProjection = camera.GetViewProjectionMatrix();
    const TMatrix4 identity = TMatrix4::Identity();
    glUniform1i(s_VideoFrame.Get(program), 0);
    for (VideoPlayer* player : layer.m_VideoPlayers) {
        if (player->GetTexture() == 0) continue;
        glBindVertexArray(quad);
        if (player->m_FillScreen && !camera.m_IsUICamera) {
            // Over whatever lies in front, at the nearest depth: the sky, water and particles
            // that follow take the picture for the nearest geometry and leave it alone.
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_ALWAYS);
            glDepthRange(0.0, 0.0);
            glUniformMatrix4fv(s_VideoModel.Get(program), 1, GL_FALSE, identity.Data());
            glUniformMatrix4fv(s_VideoViewProj.Get(program), 1, GL_FALSE, identity.Data());
        } else if (player->m_FillScreen) {
            glDisable(GL_DEPTH_TEST);
            glUniformMatrix4fv(s_VideoModel.Get(program), 1, GL_FALSE, identity.Data());
            glUniformMatrix4fv(s_VideoViewProj.Get(program), 1, GL_FALSE, identity.Data());
        } else {
            const Transform* transform = player->GetTransform();
            if (transform == nullptr) continue;
            glEnable(GL_DEPTH_TEST);
            const float aspect = static_cast<float>(player->GetWidth()) / static_cast<float>(player->GetHeight());
            const TMatrix4 model = transform->GetModelMatrix() * TMatrix4::Scale({aspect, 1.0f, 1.0f});
            glUniformMatrix4fv(s_VideoModel.Get(program), 1, GL_FALSE, model.Data());
            glUniformMatrix4fv(s_VideoViewProj.Get(program), 1, GL_FALSE, viewProjection.Data());
        }
        const GameObject* owner = player->m_OwnerObject;
        glUniform1ui(s_VideoObjectID.Get(program), owner != nullptr ? owner->m_Id : 0u);
        glBindTextureUnit(0, player->GetTexture());
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glDepthFunc(GL_LESS);
        glDepthRange(0.0, 1.0);
    }
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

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
            BlendForUI();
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
        glFrontFace(GL_CCW);
        // Units 0-3 as other passes expect them: no sampler overrides a texture's own state.
        for (GLuint unit = 0; unit < 4; ++unit) glBindSampler(unit, 0);
        glBindVertexArray(0);
    }

    // 5. The text renderers.
    RenderTexts(camera, layer);

    // 6. The video players.
    const GLuint videoProgram = render_gl::ProgramOf(m_VideoShader);
    if (videoProgram != 0) DrawVideoPlayers(videoProgram, m_QuadVAO, camera, layer);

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
    const SkinningSource* animator = owner != nullptr ? owner->GetComponent<SkinningSource>() : nullptr;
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
    // A mirrored object keeps its outer faces as the front ones.
    glFrontFace(render_gl::Mirrors(model) ? GL_CW : GL_CCW);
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

void GeometryPass::RenderTexts(const Camera& camera, const RenderLayer& layer) {
    const GLuint program = render_gl::ProgramOf(m_TextShader);
    if (program == 0) return;
    glUseProgram(program);
    // A copy: drawing rebuilds quads but must not see the list change under it.
    std::vector<TextRenderer*> texts = layer.m_TextRenderers;
    if (camera.m_IsUICamera) {
        BlendForUI();
        std::stable_sort(texts.begin(), texts.end(),
                         [](TextRenderer* a, TextRenderer* b) { return WorldZ(a) < WorldZ(b); });
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
    const TMatrix4 viewProjection = camera.GetViewProjectionMatrix();
    for (TextRenderer* text : texts) {
        // 1. A font that no longer resolves loses its handle; no font, no text.
        const Font* font = text->m_Font.GetResource();
        if (font == nullptr) {
            text->m_Font.SetGUID(0);
            continue;
        }
        if (text->m_Font.GetGUID() == 0) continue;
        const Transform* transform = text->GetTransform();
        if (transform == nullptr) continue;

        // 2. The quads, rebuilt when the text, anchor or font changed.
        glBindVertexArray(text->RebuildIfChanged());

        // 3. The model matrix.
        const TMatrix4 model = text->m_FaceCamera
                                   ? FacingMatrix(camera, transform->m_WorldPosition, text->m_FontSize)
                                   : transform->GetModelMatrix();
        // 4. The uniforms, the atlas and the draw.
        const TVector4<float>& colour = text->m_FontColor;
        const TVector4<float>& outline = text->m_OutlineColor;
        glUniformMatrix4fv(s_TextModel.Get(program), 1, GL_FALSE, model.Data());
        glUniformMatrix4fv(s_TextViewProj.Get(program), 1, GL_FALSE, viewProjection.Data());
        glUniform1i(s_TextFaceCamera.Get(program), text->m_FaceCamera ? 1 : 0);
        glUniform1i(s_TextAtlas.Get(program), 0);
        glUniform4f(s_TextColour.Get(program), colour.x, colour.y, colour.z, colour.w);
        glUniform1f(s_TextSDF.Get(program), kOnEdge / 255.0f);
        // M x (0, 0, 1, 0): the third column.
        glUniform3f(s_TextWorldNormal.Get(program), model[8], model[9], model[10]);
        glUniform1i(s_TextOutlineEnabled.Get(program), text->m_OutlineEnabled ? 1 : 0);
        glUniform1f(s_TextOutlineSDF.Get(program), (text->m_OutlineWidth * kOutlinePerWidth + kOnEdge) / 255.0f);
        glUniform4f(s_TextOutlineColour.Get(program), outline.x, outline.y, outline.z, outline.w);
        glUniform1ui(s_TextObjectID.Get(program), text->m_OwnerObject != nullptr ? text->m_OwnerObject->m_Id : 0u);
        glBindTextureUnit(0, font->GetAtlasTexture());
        if (text->GetIndexCount() > 0)
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(text->GetIndexCount()), GL_UNSIGNED_INT, nullptr);
    }
    // 5. Depth test and blending off.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

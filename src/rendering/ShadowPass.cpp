// The shadow pass: point lights into cube maps through the geometry stage, spot and directional
// lights into 2D maps.
#include "rendering/ShadowPass.h"

#include <algorithm>
#include <vector>

#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "rendering/RenderGL.h"
#include "rendering/RenderLayer.h"
#include "rendering/SkinningSource.h"
#include "resources/Mesh.h"
#include "resources/Texture.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

namespace {

// Re-makes the light's map when its resolution changed, attaches it and clears its depth.
void Attach(GLuint framebuffer, LightBase& light) {
    const GLuint map = light.GetShadowMap();
    glNamedFramebufferTexture(framebuffer, GL_DEPTH_ATTACHMENT, map, 0);
    const GLsizei size = light.m_BuiltResolution > 0 ? light.m_BuiltResolution : 1;
    glViewport(0, 0, size, size);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
}

// One uniform site per program: the two programs place their uniforms apart.
struct Sites {
    render_gl::UniformSlot model{"gMTransform"};
    render_gl::UniformSlot animated{"gIsAnimated"};
    render_gl::UniformSlot bones{"gBoneTransforms"};
    render_gl::UniformSlot node{"gNodeTransform"};
    render_gl::UniformSlot diffuse{"uDiffuseTexture"};
    render_gl::UniformSlot diffuseEnabled{"uDiffuseEnabled"};
};

}  // namespace

ShadowPass::ShadowPass() {
    m_DirectionalShader = render_gl::MakeShader("ShadowDirectionalShader", "ShadowTransform.vert", "ShadowDirectional.frag");
    render_gl::Compile(m_DirectionalShader);
    m_PointShader = render_gl::MakeShader("ShadowPointShader", "ShadowTransform.vert", "ShadowPoint.frag", "ShadowPoint.geom");
    render_gl::Compile(m_PointShader);
    glCreateFramebuffers(1, &m_Framebuffer);
    glNamedFramebufferDrawBuffer(m_Framebuffer, GL_NONE);
    glNamedFramebufferReadBuffer(m_Framebuffer, GL_NONE);
}

ShadowPass::~ShadowPass() {
    if (m_Framebuffer != 0) glDeleteFramebuffers(1, &m_Framebuffer);
}

void ShadowPass::Render(const RenderLayer& layer) {
    // 1. The framebuffer, the depth clear value, depth test and back-face culling.
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);

    // 2. Point lights: every map is cleared; casters only with a program, since drawing with
    // whatever program is current would fill the map with garbage.
    const GLuint point = render_gl::ProgramOf(m_PointShader);
    if (point != 0) glUseProgram(point);
    for (PointLight* light : layer.m_PointLights) {
        Attach(m_Framebuffer, *light);
        if (!light->m_CastShadows || point == 0 || light->GetTransform() == nullptr) continue;
        const std::vector<TMatrix4> faces = light->GetLightSpaceMatrices();
        static render_gl::UniformSlot s_Position("gLightPosition");
        static render_gl::UniformSlot s_Distance("gShadowDistance");
        static render_gl::UniformSlot s_Faces("gLightSpaceTransforms");
        const TVector3<float>& p = light->GetTransform()->m_WorldPosition;
        glUniform3f(s_Position.Get(point), p.x, p.y, p.z);
        glUniform1f(s_Distance.Get(point), light->GetRange());
        glUniformMatrix4fv(s_Faces.Get(point), static_cast<GLsizei>(faces.size()), GL_FALSE, faces.front().Data());
        DrawCasters(layer, Program::Point, point, nullptr);
    }

    // 3. Spot lights, then directional lights; those that cast nothing are left as they are.
    const GLuint directional = render_gl::ProgramOf(m_DirectionalShader);
    if (directional != 0) glUseProgram(directional);
    auto renderFlat = [&](LightBase* light) {
        if (!light->m_CastShadows) return;
        Attach(m_Framebuffer, *light);
        if (directional == 0 || light->GetTransform() == nullptr) return;
        const std::vector<TMatrix4> matrices = light->GetLightSpaceMatrices();
        DrawCasters(layer, Program::Directional, directional, matrices.front().Data());
    };
    for (SpotLight* light : layer.m_SpotLights) renderFlat(light);
    for (DirectionalLight* light : layer.m_DirectionalLights) renderFlat(light);

    // 4. Depth test and culling off.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
}

void ShadowPass::DrawCasters(const RenderLayer& layer, Program which, GLuint program, const float* lightSpace) {
    static Sites s_Point;
    static Sites s_Directional;
    Sites& sites = which == Program::Point ? s_Point : s_Directional;
    TMatrix4 light;
    if (lightSpace != nullptr)
        for (int i = 0; i < 16; ++i) light.m[i] = lightSpace[i];

    for (MeshRenderer* renderer : layer.m_MeshRenderers) {
        if (!renderer->m_CastShadow || renderer->m_Mesh.GetGUID() == 0) continue;
        const Mesh* mesh = renderer->m_Mesh.GetResource();
        const Transform* transform = renderer->GetTransform();
        if (mesh == nullptr || transform == nullptr) continue;

        // 5.1 The model matrix; the light's matrix in front of it for the flat maps.
        const TMatrix4 model = transform->GetModelMatrix();
        const TMatrix4 m = which == Program::Point ? model : light * model;
        glUniformMatrix4fv(sites.model.Get(program), 1, GL_FALSE, m.Data());
        // A mirrored caster keeps its outer faces as the front ones.
        glFrontFace(render_gl::Mirrors(model) ? GL_CW : GL_CCW);
        // 5.2 The mesh.
        glBindVertexArray(mesh->GetVAO());
        // 5.3 Skinning by the owner's first animator, once it has matrices.
        const SkinningSource* animator =
            renderer->m_OwnerObject != nullptr ? renderer->m_OwnerObject->GetComponent<SkinningSource>() : nullptr;
        if (animator != nullptr && !animator->GetFinalMatrices().empty()) {
            // The shaders hold 128 bone matrices.
            const std::vector<TMatrix4>& bones = animator->GetFinalMatrices();
            const GLsizei count = static_cast<GLsizei>(std::min<std::size_t>(bones.size(), 128));
            glUniform1i(sites.animated.Get(program), 1);
            glUniformMatrix4fv(sites.bones.Get(program), count, GL_FALSE, bones.front().Data());
        } else {
            glUniform1i(sites.animated.Get(program), 0);
        }
        // 5.4 The diffuse texture, so that cut-out leaves cast cut-out shadows.
        if (which == Program::Directional) {
            GLuint name = 0;
            if (renderer->m_DiffuseTexture.GetGUID() != 0) {
                if (const Texture* texture = renderer->m_DiffuseTexture.GetResource()) name = texture->GetTextureName();
                // A name that never received an image is no texture object yet and cannot be bound.
                if (name != 0 && !glIsTexture(name)) name = 0;
            }
            glBindTextureUnit(0, name);
            glUniform1i(sites.diffuse.Get(program), 0);
            glUniform1i(sites.diffuseEnabled.Get(program), static_cast<GLint>(name));
        }
        // 5.5 Every part.
        for (const SubMesh& part : mesh->GetSubMeshes()) {
            glUniformMatrix4fv(sites.node.Get(program), 1, GL_FALSE, part.m_Transform.Data());
            glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(part.m_IndexCount), GL_UNSIGNED_INT,
                                     reinterpret_cast<const void*>(static_cast<std::uintptr_t>(part.m_BaseIndex) * 4u),
                                     static_cast<GLint>(part.m_BaseVertex));
        }
    }
}

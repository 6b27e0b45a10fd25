// The renderer's frame: the layers camera by camera, each camera's image blended into the
// composite, the composite copied to the window.
#include "rendering/Renderer.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

#include "core/Matrix4.h"
#include "rendering/Camera.h"
#include "rendering/RenderGL.h"
#include "rendering/RenderLayer.h"
#include "resources/ResourceManager.h"
#include "resources/Shader.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"

namespace {

// Makes the handle's resource first, so that the passes' resources come after it in the catalogue,
// as its order of construction says.
ResourceHandle<Shader> MakeSimpleDrawShader() {
    ResourceManager* resources = ResourceManager::Instance();
    return resources != nullptr ? resources->Create<Shader>("SimpleDrawShader", "") : ResourceHandle<Shader>();
}

}  // namespace

Renderer::Renderer(const TVector2<int>& screenSize)
    : m_ScreenSize(screenSize),
      m_SimpleDrawShader(MakeSimpleDrawShader()),
      m_GeometryPass(screenSize),
      m_LightPass(screenSize),
      m_DebugDraw(screenSize),
      m_WaterPass(screenSize),
      m_PostProcessPass(screenSize),
      m_FinalPass(screenSize) {
    m_CurrentLayer = nullptr;
    if (Shader* shader = m_SimpleDrawShader.GetResource()) {
        shader->m_VertexFile = "BasicTransform.vert";
        shader->m_FragmentFile = "BasicDraw.frag";
        shader->Compile();
    }
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    if (maxTextureSize > 0) m_MaxTextureSize = maxTextureSize;
    glCreateFramebuffers(1, &m_MainFramebuffer);
    glNamedFramebufferDrawBuffer(m_MainFramebuffer, GL_COLOR_ATTACHMENT0);
    CreateTargets();
    render_gl::MakeQuad(m_QuadVAO, m_QuadVBO);
}

Renderer::~Renderer() {
    render_gl::DeleteTexture(m_CompositeTexture);
    render_gl::DeleteTexture(m_LitTexture);
    render_gl::DeleteTexture(m_DepthStencilTexture);
    if (m_MainFramebuffer != 0) glDeleteFramebuffers(1, &m_MainFramebuffer);
    render_gl::DeleteQuad(m_QuadVAO, m_QuadVBO);
    // The passes go with the members, from the final pass back to the geometry pass.
}

void Renderer::CreateTargets() {
    render_gl::DeleteTexture(m_CompositeTexture);
    render_gl::DeleteTexture(m_LitTexture);
    render_gl::DeleteTexture(m_DepthStencilTexture);
    m_CompositeTexture = render_gl::MakeTarget(GL_RGBA16F, m_ScreenSize);
    m_LitTexture = render_gl::MakeTarget(GL_RGBA16F, m_ScreenSize);
    m_DepthStencilTexture = render_gl::MakeTarget(GL_DEPTH24_STENCIL8, m_ScreenSize);
    glNamedFramebufferTexture(m_MainFramebuffer, GL_COLOR_ATTACHMENT0, m_LitTexture, 0);
    glNamedFramebufferTexture(m_MainFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, m_DepthStencilTexture, 0);
    (void)glCheckNamedFramebufferStatus(m_MainFramebuffer, GL_FRAMEBUFFER);
}

void Renderer::Resize(const TVector2<int>& size) {
    if (size.x <= 0 || size.y <= 0 || size == m_ScreenSize) return;
    m_ScreenSize = size;
    CreateTargets();
    if (!(m_GeometryPass.m_ScreenSize == size)) {
        m_GeometryPass.m_ScreenSize = size;
        m_GeometryPass.Resize();
    }
    if (!(m_LightPass.m_ScreenSize == size)) {
        m_LightPass.m_ScreenSize = size;
        m_LightPass.Resize();
    }
    if (!(m_PostProcessPass.m_ScreenSize == size)) {
        m_PostProcessPass.m_ScreenSize = size;
        m_PostProcessPass.Resize();
    }
    if (!(m_FinalPass.m_ScreenSize == size)) {
        m_FinalPass.m_ScreenSize = size;
        m_FinalPass.Resize();
    }
}

void Renderer::Render() {
    // 1. The culling boxes of the current layer (the other layers follow at their turn).
    if (m_CurrentLayer != nullptr) m_CurrentLayer->GetRenderLayer().Update();

    // 2. The composite, cleared.
    glBindFramebuffer(GL_FRAMEBUFFER, m_MainFramebuffer);
    glNamedFramebufferTexture(m_MainFramebuffer, GL_COLOR_ATTACHMENT0, m_CompositeTexture, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, m_ScreenSize.x, m_ScreenSize.y);
    render_gl::ClearColourDepthStencil();

    // 3. Every layer in the scene's order, camera by camera.
    if (Scene* scene = GetScene()) {
        for (Layer* layer : scene->GetLayers()) {
            RenderLayer& renderLayer = layer->GetRenderLayer();
            // Every layer's boxes are refreshed once a frame before its cameras cull: lights and
            // meshes that move in a later layer must be found where they are.
            if (layer != m_CurrentLayer) renderLayer.Update();
            for (Camera* camera : renderLayer.m_Cameras) {
                if (camera->m_IsMainCamera && !(camera->m_ViewportSize == m_ScreenSize))
                    camera->m_ViewportSize = m_ScreenSize;
            }

            glDisable(GL_SCISSOR_TEST);
            m_ShadowPass.Render(renderLayer);
            glEnable(GL_SCISSOR_TEST);

            // A copy: nothing here changes the list, but a camera must not be skipped if it did.
            const std::vector<Camera*> cameras = renderLayer.m_Cameras;
            for (Camera* camera : cameras) {
                if (camera->m_OwnerObject == nullptr || !camera->m_OwnerObject->m_IsActive) continue;
                // Main thread: a camera added before its Transform takes it now; without one it is
                // not drawn.
                if (camera->RefreshTransform() == nullptr) continue;
                HoldViewportSize(*camera);
                RenderCamera(*camera, renderLayer);
            }
            glDisable(GL_SCISSOR_TEST);
        }
    }

    // 4. The composite to the window.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK_LEFT);
    glViewport(0, 0, m_ScreenSize.x, m_ScreenSize.y);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_MainFramebuffer);
    glBlitFramebuffer(0, 0, m_ScreenSize.x, m_ScreenSize.y, 0, 0, m_ScreenSize.x, m_ScreenSize.y,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Renderer::HoldViewportSize(Camera& camera) const {
    // A side below 1 is invalid for GL; one past the screen shows nothing more (the composite is
    // screen-sized) but its colour target could take gigabytes; one past the largest texture side
    // cannot be made at all.
    const TVector2<int> size = camera.m_ViewportSize;
    const TVector2<int> held{std::clamp(size.x, 1, std::max(1, std::min(m_MaxTextureSize, m_ScreenSize.x))),
                             std::clamp(size.y, 1, std::max(1, std::min(m_MaxTextureSize, m_ScreenSize.y)))};
    if (held == size) return;
    if (!camera.m_ViewportSizeHeld) {
        camera.m_ViewportSizeHeld = true;
        const GameObject* owner = camera.m_OwnerObject;
        std::cout << "[WARNING] Camera of \"" << (owner != nullptr ? owner->m_Name : std::string()) << "\" has viewport size "
                  << size.x << " x " << size.y << "; drawn at " << held.x << " x " << held.y << std::endl;
    }
    camera.m_ViewportSize = held;
}

void Renderer::RenderCamera(Camera& camera, const RenderLayer& layer) {
    const TVector2<int> origin = camera.m_ViewportOffset;
    const TVector2<int> extent = camera.m_ViewportSize;
    const GLuint target = camera.GetRenderTexture();
    // The part of the rectangle on the screen, summed in 64 bits so that an offset near the integer
    // limit cannot wrap. The copies reach only this part: one reaching outside its source fails
    // whole, so it is clipped and keeps its place.
    const std::int64_t left = std::max<std::int64_t>(origin.x, 0);
    const std::int64_t bottom = std::max<std::int64_t>(origin.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{origin.x} + extent.x, m_ScreenSize.x);
    const std::int64_t top = std::min<std::int64_t>(std::int64_t{origin.y} + extent.y, m_ScreenSize.y);
    const bool onScreen = right > left && top > bottom;
    const GLint x0 = static_cast<GLint>(left), y0 = static_cast<GLint>(bottom);
    const GLint x1 = onScreen ? static_cast<GLint>(right) : x0, y1 = onScreen ? static_cast<GLint>(top) : y0;

    // 1. Culling, for 3D cameras.
    if (!camera.m_IsUICamera) {
        m_GeometryPass.StartCulling(camera, layer);
        m_LightPass.StartCulling(camera, layer);
    }

    // 2. The lit target of the rectangle, cleared.
    glBindFramebuffer(GL_FRAMEBUFFER, m_MainFramebuffer);
    glNamedFramebufferTexture(m_MainFramebuffer, GL_COLOR_ATTACHMENT0, m_LitTexture, 0);
    glViewport(origin.x, origin.y, extent.x, extent.y);
    glScissor(origin.x, origin.y, extent.x, extent.y);
    render_gl::ClearColourDepthStencil();

    // 3. The G-buffer.
    m_GeometryPass.Render(camera, layer);

    // 4. Its depth into the main framebuffer.
    if (onScreen) {
        glBlitNamedFramebuffer(m_GeometryPass.m_Framebuffer, m_MainFramebuffer, x0, y0, x1, y1, x0, y0, x1, y1,
                               GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }

    // 5. Whole-screen viewport, the rectangle as scissor.
    glBindFramebuffer(GL_FRAMEBUFFER, m_MainFramebuffer);
    glViewport(0, 0, m_ScreenSize.x, m_ScreenSize.y);
    glScissor(origin.x, origin.y, extent.x, extent.y);

    // 6. The camera's image: the unlit colour for a UI camera, the lit chain for any other.
    GLuint source = m_GeometryPass.m_GBuffer[GeometryPass::Colour];
    if (!camera.m_IsUICamera) {
        m_LightPass.Render(camera, layer, m_GeometryPass.m_GBuffer, m_MainFramebuffer, false);

        glViewport(origin.x, origin.y, extent.x, extent.y);
        glScissor(origin.x, origin.y, extent.x, extent.y);
        m_Skybox.Render(camera);
        m_WaterPass.Render(camera, layer, m_MainFramebuffer);
        m_ParticlePass.Render(camera);
        glBindFramebuffer(GL_FRAMEBUFFER, m_MainFramebuffer);

        glViewport(0, 0, m_ScreenSize.x, m_ScreenSize.y);
        glScissor(origin.x, origin.y, extent.x, extent.y);
        m_PostProcessPass.Render(camera, m_LitTexture, m_MainFramebuffer);
        m_FinalPass.Render(camera, m_LitTexture);
        source = m_FinalPass.m_Target;
    }

    // 7. The rectangle's part on the screen into the camera's target, at its place there.
    if (onScreen && source != 0 && target != 0) {
        glCopyImageSubData(source, GL_TEXTURE_2D, 0, x0, y0, 0, target, GL_TEXTURE_2D, 0,
                           static_cast<GLint>(left - origin.x), static_cast<GLint>(bottom - origin.y), 0, x1 - x0,
                           y1 - y0, 1);
    }

    // 8. Back to the composite, in the rectangle.
    glBindFramebuffer(GL_FRAMEBUFFER, m_MainFramebuffer);
    glNamedFramebufferTexture(m_MainFramebuffer, GL_COLOR_ATTACHMENT0, m_CompositeTexture, 0);
    glScissor(origin.x, origin.y, extent.x, extent.y);
    glViewport(origin.x, origin.y, extent.x, extent.y);

    // 9. The camera's target blended over it.
    const GLuint program = render_gl::ProgramOf(m_SimpleDrawShader);
    if (program != 0) {
        glUseProgram(program);
        static render_gl::UniformSlot s_MVP("gMVP");
        static render_gl::UniformSlot s_Texture("gTexture");
        glUniformMatrix4fv(s_MVP.Get(program), 1, GL_FALSE, TMatrix4::Identity().Data());
        glUniform1i(s_Texture.Get(program), 0);
        glBindTextureUnit(0, target);
        glEnable(GL_BLEND);
        // A UI camera's image holds colours already multiplied by their alpha (the geometry pass
        // blends them so); weighing them by alpha again would darken and thin them.
        glBlendFunc(camera.m_IsUICamera ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
        render_gl::DrawQuad(m_QuadVAO);
        glDisable(GL_BLEND);
    }
}

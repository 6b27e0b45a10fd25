// The geometry pass: the G-buffer and its clear.
#include "rendering/GeometryPass.h"

#include "core/ThreadPool.h"
#include "rendering/Camera.h"
#include "rendering/RenderGL.h"
#include "rendering/RenderLayer.h"
#include "rendering/Renderer.h"

namespace {

// Attachment of each target, by array index.
constexpr GLenum kAttachments[GeometryPass::TargetCount] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
                                                            GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT4,
                                                            GL_COLOR_ATTACHMENT3};
constexpr GLenum kFormats[GeometryPass::TargetCount] = {GL_RGBA16F, GL_RGBA16F, GL_RGB16F, GL_RGBA16F, GL_RGBA16F};

}  // namespace

GeometryPass::GeometryPass(const TVector2<int>& screenSize) : RenderPass(screenSize) {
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
    (void)layer;
    // 1. The camera's rectangle of the G-buffer, cleared.
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    const TVector2<int>& o = camera.m_ViewportOffset;
    const TVector2<int>& s = camera.m_ViewportSize;
    glScissor(o.x, o.y, s.x, s.y);
    glViewport(o.x, o.y, s.x, s.y);
    render_gl::ClearColourDepthStencil();

    // The culling task reads the tree and the camera, which the main thread may change once this
    // camera is drawn.
    WaitForCulling();
}

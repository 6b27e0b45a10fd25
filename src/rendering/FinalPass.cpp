// The final pass: exposure and gamma.
#include "rendering/FinalPass.h"

#include "core/Matrix4.h"
#include "rendering/Camera.h"
#include "rendering/RenderGL.h"

// Draws an image through a full-target quad into its own floating-point texture, applying a
// camera's gamma and exposure. The constructor makes the framebuffer before calling Resize, which
// attaches the texture to it. Render then needs only the camera and the input texture, and leaves
// its program and framebuffer bound.
FinalPass::FinalPass(const TVector2<int>& screenSize) {
    m_FinalPassShader = render_gl::MakeShader("FinalPassShader", "BasicTransform.vert", "FinalPass.frag");
    m_ScreenSize = screenSize;
    render_gl::Compile(m_FinalPassShader);
    glCreateFramebuffers(1, &m_Framebuffer);
    glNamedFramebufferDrawBuffer(m_Framebuffer, GL_COLOR_ATTACHMENT0);
    Resize();
    render_gl::MakeQuad(m_QuadVAO, m_QuadVBO);
}

FinalPass::~FinalPass() {
    if (m_Framebuffer != 0) glDeleteFramebuffers(1, &m_Framebuffer);
    render_gl::DeleteTexture(m_Target);
    render_gl::DeleteQuad(m_QuadVAO, m_QuadVBO);
}

// Reads m_ScreenSize, so a caller sets that first. The new texture has to be attached again, since
// the framebuffer would not follow the replacement by itself.
void FinalPass::Resize() {
    render_gl::DeleteTexture(m_Target);
    m_Target = render_gl::MakeTarget(GL_RGBA16F, m_ScreenSize);
    if (m_Target != 0) {
        glTextureParameteri(m_Target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTextureParameteri(m_Target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glNamedFramebufferTexture(m_Framebuffer, GL_COLOR_ATTACHMENT0, m_Target, 0);
    (void)glCheckNamedFramebufferStatus(m_Framebuffer, GL_FRAMEBUFFER);
}

void FinalPass::Render(const Camera& camera, GLuint input) {
    const GLuint program = render_gl::ProgramOf(m_FinalPassShader);
    // Leaves before any GL state is changed.
    if (program == 0) return;
    glUseProgram(program);

    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    static render_gl::UniformSlot s_RenderTexture("gRenderTexture");
    static render_gl::UniformSlot s_ScreenSize("gScreenSize");
    static render_gl::UniformSlot s_MVP("gMVP");
    static render_gl::UniformSlot s_Gamma("gGamma");
    static render_gl::UniformSlot s_Exposure("gExposure");
    // The sampler reads texture unit 0, the unit to which the input is bound below. The uniforms
    // go to the program in use, so glUseProgram must come first.
    glUniform1i(s_RenderTexture.Get(program), 0);
    glUniform2i(s_ScreenSize.Get(program), m_ScreenSize.x, m_ScreenSize.y);
    glUniformMatrix4fv(s_MVP.Get(program), 1, GL_FALSE, TMatrix4::Identity().Data());
    glUniform1f(s_Gamma.Get(program), camera.m_Gamma);
    glUniform1f(s_Exposure.Get(program), camera.m_Exposure);
    glBindTextureUnit(0, input);
    render_gl::DrawQuad(m_QuadVAO);
}

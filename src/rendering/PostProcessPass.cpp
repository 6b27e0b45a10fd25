// The bloom pass: bright pass, a separable blur in two draws, and the additive composite.
#include "rendering/PostProcessPass.h"

#include "core/Matrix4.h"
#include "rendering/Camera.h"
#include "rendering/RenderGL.h"
#include "resources/Shader.h"

namespace {

using render_gl::UniformSlot;

void SetIdentity(GLint location) { glUniformMatrix4fv(location, 1, GL_FALSE, TMatrix4::Identity().Data()); }

}  // namespace

PostProcessPass::PostProcessPass(const TVector2<int>& screenSize)
    : m_CompositeShader(render_gl::MakeShader("PostProcessPassShader", "BasicTransform.vert", "BasicDraw.frag")),
      m_BrightShader(render_gl::MakeShader("BloomPrePassShader", "BasicTransform.vert", "BloomPrePass.frag")),
      m_BlurShader(render_gl::MakeShader("GausianBlurShader", "BasicTransform.vert", "GaussianBlur.frag")),
      m_ScreenSize(screenSize) {
    for (const ResourceHandle<Shader>* s : {&m_CompositeShader, &m_BrightShader, &m_BlurShader}) render_gl::Compile(*s);
    glCreateFramebuffers(1, &m_Framebuffer);
    glNamedFramebufferDrawBuffer(m_Framebuffer, GL_COLOR_ATTACHMENT0);
    Resize();
    render_gl::MakeQuad(m_QuadVAO, m_QuadVBO);
}

PostProcessPass::~PostProcessPass() {
    if (m_Framebuffer != 0) glDeleteFramebuffers(1, &m_Framebuffer);
    render_gl::DeleteTexture(m_BloomA);
    render_gl::DeleteTexture(m_BloomB);
    render_gl::DeleteQuad(m_QuadVAO, m_QuadVBO);
}

void PostProcessPass::Resize() {
    for (GLuint* texture : {&m_BloomA, &m_BloomB}) {
        render_gl::DeleteTexture(*texture);
        *texture = render_gl::MakeTarget(GL_RGBA16F, m_ScreenSize);
        if (*texture != 0) {
            glTextureParameteri(*texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTextureParameteri(*texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }
}

void PostProcessPass::Render(const Camera& camera, GLuint litTexture, GLuint framebuffer) {
    // 1. Nothing for a camera without bloom.
    if (!camera.m_EnableBloom) return;

    // 2. The bright part of the image into A. The blur's taps reach up to four texels beyond the
    // camera's rectangle, where A and B still hold an earlier camera's bloom; both textures are
    // emptied whole first (a texture clear: no scissor, no clear colour), so that nothing of
    // another camera's bloom spreads into this rectangle.
    if (m_BloomA != 0) glClearTexImage(m_BloomA, 0, GL_RGBA, GL_FLOAT, nullptr);
    if (m_BloomB != 0) glClearTexImage(m_BloomB, 0, GL_RGBA, GL_FLOAT, nullptr);
    if (const GLuint program = render_gl::ProgramOf(m_BrightShader)) {
        static UniformSlot s_MVP("gMVP");
        static UniformSlot s_Texture("gTexture");
        static UniformSlot s_ScreenSize("gScreenSize");
        glUseProgram(program);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glNamedFramebufferTexture(m_Framebuffer, GL_COLOR_ATTACHMENT0, m_BloomA, 0);
        SetIdentity(s_MVP.Get(program));
        glUniform1i(s_Texture.Get(program), 0);
        glUniform2i(s_ScreenSize.Get(program), m_ScreenSize.x, m_ScreenSize.y);
        glBindTextureUnit(0, litTexture);
        render_gl::DrawQuad(m_QuadVAO);
    }

    // 3. Blurred across into B, then down into A again.
    if (const GLuint program = render_gl::ProgramOf(m_BlurShader)) {
        static UniformSlot s_MVP("gMVP");
        static UniformSlot s_Texture("gTexture");
        static UniformSlot s_ScreenSize("gScreenSize");
        static UniformSlot s_Horizontal("gHorizontal");
        glUseProgram(program);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        SetIdentity(s_MVP.Get(program));
        glUniform1i(s_Texture.Get(program), 0);
        glUniform2i(s_ScreenSize.Get(program), m_ScreenSize.x, m_ScreenSize.y);

        glNamedFramebufferTexture(m_Framebuffer, GL_COLOR_ATTACHMENT0, m_BloomB, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUniform1i(s_Horizontal.Get(program), 1);
        glBindTextureUnit(0, m_BloomA);
        render_gl::DrawQuad(m_QuadVAO);

        glNamedFramebufferTexture(m_Framebuffer, GL_COLOR_ATTACHMENT0, m_BloomA, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUniform1i(s_Horizontal.Get(program), 0);
        glBindTextureUnit(0, m_BloomB);
        render_gl::DrawQuad(m_QuadVAO);
    }

    // 4. A added onto the image. The pass ends on the target whichever steps ran.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (const GLuint program = render_gl::ProgramOf(m_CompositeShader)) {
        static UniformSlot s_MVP("gMVP");
        static UniformSlot s_Texture("gTexture");
        glUseProgram(program);
        SetIdentity(s_MVP.Get(program));
        glUniform1i(s_Texture.Get(program), 0);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE);
        glBindTextureUnit(0, m_BloomA);
        render_gl::DrawQuad(m_QuadVAO);
        glDisable(GL_BLEND);
    }
}

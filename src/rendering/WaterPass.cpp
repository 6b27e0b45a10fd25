// The water pass: the reflection and refraction renders of each water surface and its quad.
#include "rendering/WaterPass.h"

#include <cstdio>
#include <memory>

#include <stb_image.h>

#include "core/Matrix4.h"
#include "rendering/Camera.h"
#include "rendering/RenderGL.h"
#include "rendering/RenderLayer.h"
#include "rendering/WaterSimulator.h"
#include "resources/Shader.h"
#include "scene/Transform.h"

namespace {

constexpr const char* kDistortionMap = "EngineResources/WaterDUDV_T.png";
constexpr const char* kNormalMap = "EngineResources/WaterDUDV_N.png";
// No distortion, and a normal straight up.
constexpr unsigned char kNeutralDistortion[3] = {128, 128, 128};
constexpr unsigned char kNeutralNormal[3] = {128, 128, 255};

// The quad in the y = 0 plane: x, y, z, u, v.
constexpr float kQuad[20] = {
    -1.0f, 0.0f, -1.0f, 0.0f, 0.0f,  //
    -1.0f, 0.0f, 1.0f,  0.0f, 1.0f,  //
    1.0f,  0.0f, 1.0f,  1.0f, 1.0f,  //
    1.0f,  0.0f, -1.0f, 1.0f, 0.0f,
};

// Uniforms of "WaterShader", looked up at the first draw and kept.
render_gl::UniformSlot s_Model("uMTransform");
render_gl::UniformSlot s_ViewProj("uVPTransform");
render_gl::UniformSlot s_Reflection("uReflectionTex");
render_gl::UniformSlot s_Refraction("uRefractionTex");
render_gl::UniformSlot s_Depth("uDepthTex");
render_gl::UniformSlot s_DUDV("uDUDVTex");
render_gl::UniformSlot s_Normal("uDUDVNorm");
render_gl::UniformSlot s_FresnelPower("uFresnelPower");
render_gl::UniformSlot s_WaveFactor("uWaveFactor");
render_gl::UniformSlot s_WaveStrength("uWaveStrength");
render_gl::UniformSlot s_WaterDepth("uWaterDepth");
render_gl::UniformSlot s_TilingFactor("uTilingFactor");
render_gl::UniformSlot s_CamNear("uCamNear");
render_gl::UniformSlot s_CamFar("uCamFar");
render_gl::UniformSlot s_WaterColor("uWaterColor");
render_gl::UniformSlot s_CameraPosition("uCameraPosition");

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
struct PixelsFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

GLuint MakeDepthStencil(const TVector2<int>& size) {
    if (size.x <= 0 || size.y <= 0) return 0;
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_DEPTH24_STENCIL8, size.x, size.y);
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

}  // namespace

WaterPass::WaterPass(const TVector2<int>& screenSize)
    : m_ScreenSize(screenSize),
      m_GeometryPass(screenSize),
      m_LightPass(screenSize),
      m_WaterShader(render_gl::MakeShader("WaterShader", "WaterShader.vert", "WaterShader.frag")) {
    // Before any GL object of its own is made, so that a missing file leaves nothing behind.
    render_gl::Compile(m_WaterShader);
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    m_MaxTextureSize = std::max(maxSide, 1);
    glCreateFramebuffers(1, &m_Framebuffer);
    glNamedFramebufferDrawBuffer(m_Framebuffer, GL_COLOR_ATTACHMENT0);
    m_DepthStencil = MakeDepthStencil(m_ScreenSize);
    glNamedFramebufferTexture(m_Framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, m_DepthStencil, 0);
    m_DUDVTexture = LoadMap(kDistortionMap, kNeutralDistortion);
    m_NormalTexture = LoadMap(kNormalMap, kNeutralNormal);

    glCreateBuffers(1, &m_QuadVBO);
    glNamedBufferStorage(m_QuadVBO, sizeof(kQuad), kQuad, 0);
    glCreateVertexArrays(1, &m_QuadVAO);
    glVertexArrayVertexBuffer(m_QuadVAO, 0, m_QuadVBO, 0, kVertexStride);
    glEnableVertexArrayAttrib(m_QuadVAO, 0);
    glVertexArrayAttribFormat(m_QuadVAO, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(m_QuadVAO, 0, 0);
    glEnableVertexArrayAttrib(m_QuadVAO, 1);
    glVertexArrayAttribFormat(m_QuadVAO, 1, 2, GL_FLOAT, GL_FALSE, 12);
    glVertexArrayAttribBinding(m_QuadVAO, 1, 0);
}

WaterPass::~WaterPass() {
    render_gl::DeleteTexture(m_DUDVTexture);
    render_gl::DeleteTexture(m_NormalTexture);
    render_gl::DeleteQuad(m_QuadVAO, m_QuadVBO);
    render_gl::DeleteTexture(m_DepthStencil);
    if (m_Framebuffer != 0) glDeleteFramebuffers(1, &m_Framebuffer);
    // The owned passes go with the members.
}

GLuint WaterPass::LoadMap(const char* path, const unsigned char (&fallback)[3]) {
    // The decoder's vertical flip is left as the last texture load set it.
    int width = 1, height = 1, channels = 0;
    std::unique_ptr<stbi_uc, PixelsFree> pixels;
    if (std::unique_ptr<std::FILE, FileClose> file{std::fopen(path, "rb")})
        pixels.reset(stbi_load_from_file(file.get(), &width, &height, &channels, 3));
    if (pixels == nullptr) width = height = 1;
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGB8, width, height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(texture, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE,
                        pixels != nullptr ? pixels.get() : fallback);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return texture;
}

void WaterPass::ResizeTo(const TVector2<int>& size) {
    m_ScreenSize = size;
    if (!(m_GeometryPass.m_ScreenSize == size)) {
        m_GeometryPass.m_ScreenSize = size;
        m_GeometryPass.Resize();
    }
    if (!(m_LightPass.m_ScreenSize == size)) {
        m_LightPass.m_ScreenSize = size;
        m_LightPass.Resize();
    }
    render_gl::DeleteTexture(m_DepthStencil);
    m_DepthStencil = MakeDepthStencil(size);
    glNamedFramebufferTexture(m_Framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, m_DepthStencil, 0);
}

void WaterPass::Render(Camera& camera, const RenderLayer& layer, GLuint framebuffer) {
    if (layer.m_WaterSimulators.empty()) return;
    const TVector2<int> V = camera.m_ViewportSize;
    const TVector2<int> O = camera.m_ViewportOffset;

    // The list may not change while the inner renders run; they draw no water.
    for (WaterSimulator* water : layer.m_WaterSimulators) {
        Transform* transform = water->GetTransform();
        if (transform == nullptr) continue;  // an owner without a Transform is not drawn
        // 1. The target size; a scale that is not finite has nothing to render.
        const TVector2<int> size = water->TargetSizeFor(V, m_MaxTextureSize);
        if (size.x < 1 || size.y < 1) continue;

        // 2.-3. The pass's targets and the water's textures at that size.
        if (!(m_ScreenSize == size)) ResizeTo(size);
        water->EnsureTextures(m_ScreenSize);

        // 4. The camera covers the whole target, from its corner: the inner passes take the
        // camera's rectangle, and the depth copy and the targets start at (0, 0).
        if (!(camera.m_ViewportSize == size)) camera.m_ViewportSize = size;
        camera.m_ViewportOffset = {0, 0};

        // 5.
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glViewport(0, 0, size.x, size.y);

        // 6. The reflection: what lies above half a unit below the surface, seen mirrored.
        const float y = transform->m_WorldPosition.y;
        camera.m_ReflectionMode = true;
        camera.m_ReflectionHeight = y;
        RenderInner(camera, layer, water->m_ReflectionTexture, {0.0f, 1.0f, 0.0f, 0.5f - y}, size);

        // 7. The refraction: what lies below half a unit above it.
        camera.m_ReflectionMode = false;
        RenderInner(camera, layer, water->m_RefractionTexture, {0.0f, -1.0f, 0.0f, y + 0.5f}, size);

        // 8. The quad over the camera's rectangle of the target.
        glEnable(GL_SCISSOR_TEST);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBlendEquation(GL_FUNC_ADD);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(O.x, O.y, V.x, V.y);
        glScissor(O.x, O.y, V.x, V.y);
        DrawQuad(camera, *water, *transform);

        // 13.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
    }

    if (!(camera.m_ViewportSize == V)) camera.m_ViewportSize = V;
    camera.m_ViewportOffset = O;
}

void WaterPass::RenderInner(Camera& camera, const RenderLayer& layer, GLuint texture, const TVector4<float>& plane,
                            const TVector2<int>& size) {
    m_GeometryPass.StartCulling(camera, layer);
    m_LightPass.StartCulling(camera, layer);

    glNamedFramebufferTexture(m_Framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glDepthMask(GL_TRUE);  // the light pass leaves writes off, and a clear obeys the mask
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(0.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glEnable(GL_CLIP_DISTANCE0);

    m_GeometryPass.m_ClipPlane = plane;
    m_GeometryPass.Render(camera, layer);
    glDisable(GL_CLIP_DISTANCE0);
    // Some drivers clip by a non-zero plane even with the distance disabled.
    m_GeometryPass.m_ClipPlane = {0.0f, 0.0f, 0.0f, 0.0f};

    glBlitNamedFramebuffer(m_GeometryPass.m_Framebuffer, m_Framebuffer, 0, 0, size.x, size.y, 0, 0, size.x, size.y,
                           GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glViewport(0, 0, size.x, size.y);
    glScissor(0, 0, size.x, size.y);
    m_LightPass.Render(camera, layer, m_GeometryPass.m_GBuffer, m_Framebuffer, true);
    glViewport(0, 0, size.x, size.y);
    m_Skybox.Render(camera);
}

void WaterPass::DrawQuad(const Camera& camera, WaterSimulator& water, const Transform& transform) {
    // 9. The camera unmirrored, with the target's size for its aspect.
    const TMatrix4 viewProjection = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    const float s = water.m_PlaneSize;
    const TMatrix4 model = transform.GetModelMatrix() * TMatrix4::Scale({s, s, s});

    // 10.-12.
    const GLuint program = render_gl::ProgramOf(m_WaterShader);
    if (program == 0) return;
    glUseProgram(program);
    glUniformMatrix4fv(s_Model.Get(program), 1, GL_FALSE, model.Data());
    glUniformMatrix4fv(s_ViewProj.Get(program), 1, GL_FALSE, viewProjection.Data());
    glUniform1i(s_Reflection.Get(program), 0);
    glUniform1i(s_Refraction.Get(program), 1);
    glUniform1i(s_Depth.Get(program), 2);
    glUniform1i(s_DUDV.Get(program), 3);
    glUniform1i(s_Normal.Get(program), 4);
    glUniform1f(s_FresnelPower.Get(program), water.m_FresnelPower);
    glUniform1f(s_WaveFactor.Get(program), water.m_WaveFactor);
    glUniform1f(s_WaveStrength.Get(program), water.m_WaveStrength);
    glUniform1f(s_WaterDepth.Get(program), water.m_WaterDepth);
    glUniform1f(s_TilingFactor.Get(program), water.m_TilingFactor);
    glUniform1f(s_CamNear.Get(program), camera.m_NearPlane);
    glUniform1f(s_CamFar.Get(program), camera.m_FarPlane);
    glUniform3f(s_WaterColor.Get(program), water.m_WaterColor.x, water.m_WaterColor.y, water.m_WaterColor.z);
    const Transform* eye = camera.GetTransform();
    const TVector3<float> p = eye != nullptr ? eye->m_WorldPosition : TVector3<float>{};
    glUniform3f(s_CameraPosition.Get(program), p.x, p.y, p.z);

    glBindTextureUnit(0, water.m_ReflectionTexture);
    glBindTextureUnit(1, water.m_RefractionTexture);
    glBindTextureUnit(2, m_GeometryPass.m_DepthStencil);
    glBindTextureUnit(3, m_DUDVTexture);
    glBindTextureUnit(4, m_NormalTexture);
    glBindVertexArray(m_QuadVAO);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glBindVertexArray(0);
}

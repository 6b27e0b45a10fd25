// The light pass: stencil-masked light volumes, directional and ambient quads, the emissive blur,
// and the ambient-occlusion step that only the ambient term uses.
#include "rendering/LightPass.h"

#include <cmath>
#include <random>
#include <stdexcept>

#include "core/Matrix4.h"
#include "core/ThreadPool.h"
#include "input/Input.h"
#include "rendering/Camera.h"
#include "rendering/Lights.h"
#include "rendering/RenderGL.h"
#include "rendering/RenderLayer.h"
#include "rendering/Renderer.h"
#include "resources/Shader.h"
#include "scene/Transform.h"

namespace {

using render_gl::UniformSlot;

// Uniform sites of the light shaders: each shader keeps its own, shared by every light pass.
struct LightSites {
    // Render and SetPerRender ask each slot for its location with the program they are about to
    // draw with. No light shader is sent the whole set: the point light gets no cone angles, and
    // the ambient quad gets neither screen size nor attenuation.
    UniformSlot screenSize{"gScreenSize"};
    UniformSlot cameraPosition{"gCameraPosition"};
    UniformSlot lightAtten{"gLightAtten"};
    UniformSlot fogAtten{"gFogAtten"};
    UniformSlot fogColor{"gFogColor"};
    UniformSlot position{"gPosition"};
    UniformSlot normal{"gNormal"};
    UniformSlot diffuse{"gDiffuse"};
    UniformSlot specular{"gSpecular"};
    UniformSlot shadowMap{"gShadowMap"};
    // Set for point lights alone, from the same range that scales their volume.
    UniformSlot shadowDistance{"gShadowDistance"};
    // Set for spot and directional lights, from the first of the light's matrices.
    UniformSlot lightSpace{"gLightSpaceTransform"};
    // The volume matrix for point and spot lights, the identity for the directional and ambient
    // quads.
    UniformSlot mvp{"gMVP"};
    UniformSlot lightPosition{"lightPosition"};
    UniformSlot lightDirection{"lightDirection"};
    UniformSlot lightColor{"lightColor"};
    UniformSlot lightIntensity{"lightIntensity"};
    UniformSlot innerAngle{"innerAngle"};
    UniformSlot outerAngle{"outerAngle"};
    // Despite its name this receives the spot's falloff exponent, so it is sent as it stands,
    // without the conversion to radians that the two angles above get.
    UniformSlot falloffAngle{"falloffAngle"};
    UniformSlot ambientColor{"gLightColor"};
    UniformSlot ssao{"gSSAO"};
};

// A uniform's location belongs to one program, so the four shaders can't share a set even where
// the names are equal.
LightSites s_Point;
LightSites s_Spot;
LightSites s_Directional;
LightSites s_Ambient;

// Spot angles are kept in degrees and sent in radians: 45 becomes about 0.785.
constexpr float kDegToRadians = 3.14159265f / 180.0f;

// Not transposed: the matrices are already stored column by column, as GL reads them. Like
// SetVector, it writes to the program in use, so glUseProgram has to come first.
void SetMatrix(GLint location, const TMatrix4& m) { glUniformMatrix4fv(location, 1, GL_FALSE, m.Data()); }
void SetVector(GLint location, const TVector3<float>& v) { glUniform3f(location, v.x, v.y, v.z); }

// The uniforms every light of one shader shares in one call, and the G-buffer on units 0 to 3
// (position, normal, diffuse, specular).
void SetPerRender(LightSites& s, GLuint program, const Camera& camera, const TVector2<int>& size, const GLuint (&g)[5],
                  bool withScreenAndAtten) {
    // The ambient quad passes false here; the point, spot and directional lights pass true. The
    // program must already be current, because the glUniform calls below act on whichever one is
    // in use.
    if (withScreenAndAtten) {
        glUniform2i(s.screenSize.Get(program), size.x, size.y);
        SetVector(s.lightAtten.Get(program), camera.m_LightAttenuation);
    }
    // A camera without a Transform is taken to stand at the origin.
    const Transform* t = camera.GetTransform();
    SetVector(s.cameraPosition.Get(program), t != nullptr ? t->m_WorldPosition : TVector3<float>{});
    glUniform2f(s.fogAtten.Get(program), camera.m_FogAttenuation.x, camera.m_FogAttenuation.y);
    SetVector(s.fogColor.Get(program), camera.m_FogColor);
    glUniform1i(s.position.Get(program), 0);
    glUniform1i(s.normal.Get(program), 1);
    glUniform1i(s.diffuse.Get(program), 2);
    glUniform1i(s.specular.Get(program), 3);
    // Array indices of the G-buffer: 3 position, 4 normal, 0 colour, 1 specular.
    glBindTextureUnit(0, g[3]);
    // Units follow the shaders' order, not the array's, so the indices look shuffled. Index 2, the
    // emissive target, is left out because the blur reads it later, and unit 4 stays free for the
    // caller's shadow map or occlusion texture.
    glBindTextureUnit(1, g[4]);
    glBindTextureUnit(2, g[0]);
    glBindTextureUnit(3, g[1]);
}

// Marks in the stencil the pixels whose surface lies inside the volume: back faces behind the
// surface count up, front faces behind it count down. Depth clamping keeps the faces that lie past
// the far plane (a volume larger than the view): clipped away, they would mark nothing, and the
// light step, which draws them, would shade nothing there. It stays on for the light step and is
// turned off with the stencil test after it.
void StencilStep(GLuint nullProgram, const TMatrix4& volume, const Mesh& mesh) {
    // The caller must have bound the volume's vertex array and the target framebuffer, whose depth
    // decides the marks and whose stencil receives them. Face culling must be off as well, since
    // the count needs both the front and the back faces.
    glEnable(GL_DEPTH_CLAMP);
    // The volume leaves no colour. This setting belongs to the bound framebuffer and lasts until
    // BeginLightStep selects attachment 0 again.
    glDrawBuffer(GL_NONE);
    glEnable(GL_DEPTH_TEST);
    // The volume is tested against the scene's depth but must not write its own, or later lights
    // would be tested against this cube.
    glDepthMask(GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    // The stencil test always passes here, so the depth test alone decides which operation runs.
    glStencilFunc(GL_ALWAYS, 0, 0);
    // The second operation runs when the depth test fails. For a surface inside the volume, the
    // back face fails and the front face passes: 0 + 1 = 1. For one in front of the volume both
    // fail: +1 - 1 = 0. For one behind it both pass and the count stays 0.
    glStencilOpSeparate(GL_BACK, GL_KEEP, GL_INCR_WRAP, GL_KEEP);
    // Wrapping matters because the faces come in no fixed order. A front face drawn first takes 0
    // to 255, and the back face brings it back to 0; a clamped decrement would stay at 0 and end
    // at 1, marking a pixel outside the volume.
    glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_DECR_WRAP, GL_KEEP);
    // glClear obeys the stencil write mask, so the mask must be open before the clear below.
    glStencilMask(0xFF);
    glClearStencil(0);
    // Cleared for each light, since marks left by the previous volume would let this light shade
    // pixels outside its own.
    glClear(GL_STENCIL_BUFFER_BIT);
    glUseProgram(nullProgram);
    static UniformSlot s_NullMVP("gMVP");
    if (nullProgram != 0) SetMatrix(s_NullMVP.Get(nullProgram), volume);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.GetIndices().size()), GL_UNSIGNED_INT, nullptr);
}

// The light step's shared state: additive blending over the marked pixels, back faces only.
void BeginLightStep() {
    // The marks already hold the result of the depth test. With the test still on, back faces
    // lying behind the surface would be rejected, and those are the very pixels to light.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Each light adds to what is already there: 0.2 from one and 0.3 from the next give 0.5.
    glBlendFunc(GL_ONE, GL_ONE);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glEnable(GL_CULL_FACE);
    // Dropping the front faces shades a pixel once per light instead of twice, and the back faces
    // remain visible when the camera stands inside the volume.
    glCullFace(GL_FRONT);
    // Shading must leave the marks as they are while the volume is being drawn.
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // Any count other than 0 passes, so a pixel that wrapped to 255 would be lit just like one at
    // 1.
    glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
    glStencilMask(0xFF);
}

TMatrix4 VolumeMatrix(const Camera& camera, const TVector3<float>& position, float range) {
    // Applied from right to left: scale, move, then project. With range 5 and position (10, 0, 0),
    // the mesh point (1, 0, 0) lands at (15, 0, 0) in the world. The light's rotation plays no
    // part.
    return camera.GetViewProjectionMatrix() * TMatrix4::Translation(position) * TMatrix4::Scale({range, range, range});
}

template <typename T>
std::vector<T> Take(std::future<std::vector<T>>& result) {
    // get() empties the future, so each StartCulling serves one Render. Calling get() on an empty
    // future is undefined, hence the explicit error when Render runs without a new StartCulling.
    // An exception thrown inside the culling task comes out of get() as well.
    if (!result.valid()) throw std::future_error(std::future_errc::no_state);
    return result.get();
}

}  // namespace

LightPass::LightPass(const TVector2<int>& screenSize)
    : m_ScreenSize(screenSize),
      m_PointShader(render_gl::MakeShader("LightShaderPoint", "BasicTransform.vert", "LightPoint.frag")),
      m_SpotShader(render_gl::MakeShader("LightShaderSpot", "BasicTransform.vert", "LightSpot.frag")),
      m_DirectionalShader(render_gl::MakeShader("LightShaderDirectional", "BasicTransform.vert", "LightDirectional.frag")),
      m_AmbientShader(render_gl::MakeShader("LightShaderAmbient", "BasicTransform.vert", "LightAmbient.frag")),
      m_EmissiveShader(render_gl::MakeShader("LightShaderEmissive", "BasicTransform.vert", "LightEmissive.frag")),
      m_NullShader(render_gl::MakeShader("NullShader", "BasicTransform.vert", "BasicEmpty.frag")),
      m_BlurShader(render_gl::MakeShader("GausianBlurShader", "BasicTransform.vert", "GaussianBlur.frag")),
      m_VolumeMesh("PointLightVolumeMesh", "EngineResources/StencilCube.fbx"),
      m_SimpleBlurShader(render_gl::MakeShader("SimpleBlurShader", "BasicTransform.vert", "SimpleBlur.frag")),
      m_SSAOShader(render_gl::MakeShader("SSAOShader", "BasicTransform.vert", "SSAO.frag")) {
    // Compiled before the textures and framebuffers below are made: a constructor that throws
    // never reaches the destructor, so nothing would delete them.
    for (const ResourceHandle<Shader>* s : {&m_PointShader, &m_SpotShader, &m_DirectionalShader, &m_AmbientShader,
                                            &m_EmissiveShader, &m_NullShader, &m_SSAOShader, &m_SimpleBlurShader,
                                            &m_BlurShader}) {
        render_gl::Compile(*s);
    }
    m_VolumeMesh.Load();

    // One white texel stands in wherever a shader expects a shadow map or an occlusion texture and
    // there is none to use: every read gives 1.
    glCreateTextures(GL_TEXTURE_2D, 1, &m_WhiteTexture);
    glTextureStorage2D(m_WhiteTexture, 1, GL_RGBA8, 1, 1);
    const unsigned char white[4] = {255, 255, 255, 255};
    // Rows are read without padding. The setting is global to the context, so it also covers the
    // noise upload below, whose rows are 4 x 12 = 48 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(m_WhiteTexture, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
    render_gl::MakeQuad(m_QuadVAO, m_QuadVBO);

    // Has to run before the noise upload, which reads the 16 vectors it creates, one for each
    // texel of the 4 x 4 texture.
    BuildOcclusionSamples();
    glCreateTextures(GL_TEXTURE_2D, 1, &m_NoiseTexture);
    // A float format, because the vectors have components from -1 to 1 and an unsigned normalized
    // one would cut off the negative half.
    glTextureStorage2D(m_NoiseTexture, 1, GL_RGB16F, 4, 4);
    glTextureSubImage2D(m_NoiseTexture, 0, 0, 0, 4, 4, GL_RGB, GL_FLOAT, m_Noise.data());
    // Nearest filtering keeps the 16 vectors distinct instead of mixing neighbours, and repeat
    // wrapping lets the small texture tile the whole screen.
    glTextureParameteri(m_NoiseTexture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(m_NoiseTexture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTextureParameteri(m_NoiseTexture, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTextureParameteri(m_NoiseTexture, GL_TEXTURE_WRAP_T, GL_REPEAT);

    for (GLuint* fb : {&m_OcclusionFramebuffer, &m_OcclusionBlurFramebuffer, &m_EmissiveFramebuffer}) {
        glCreateFramebuffers(1, fb);
        glNamedFramebufferDrawBuffer(*fb, GL_COLOR_ATTACHMENT0);
    }
    // Comes after the framebuffers exist, because Resize attaches the new textures to them.
    Resize();
}

LightPass::~LightPass() {
    // The culling tasks hold references to a layer and a camera; waiting here keeps them from
    // running on after the pass is gone.
    WaitForCulling();
    for (GLuint* t : {&m_WhiteTexture, &m_NoiseTexture, &m_OcclusionTexture, &m_OcclusionBlurTexture, &m_EmissiveA,
                      &m_EmissiveB})
        render_gl::DeleteTexture(*t);
    for (GLuint* fb : {&m_OcclusionFramebuffer, &m_OcclusionBlurFramebuffer, &m_EmissiveFramebuffer})
        if (*fb != 0) glDeleteFramebuffers(1, fb);
    render_gl::DeleteQuad(m_QuadVAO, m_QuadVBO);
}

void LightPass::BuildOcclusionSamples() {
    // Created anew with a fixed seed, so every pass and every run gets the same kernel and noise.
    // Adding or reordering a draw changes all the values after it.
    std::mt19937 generator;  // the standard default seed, 5489
    // Maps a 32-bit value to 0..1: 2147483648 gives 0.5. The largest values round up to exactly 1
    // in the float conversion.
    auto draw = [&generator] { return static_cast<float>(generator()) / 4294967296.0f; };
    m_Kernel.clear();
    for (int i = 0; i < 64; ++i) {
        // z stays within 0..1 while x and y span -1..1, so the samples fill a half space around +z
        // rather than a full sphere.
        const float z = draw();
        const float y = draw() * 2.0f - 1.0f;
        const float x = draw() * 2.0f - 1.0f;
        TVector3<float> s{x, y, z};
        const float length = std::sqrt((x * x + y * y) + z * z);
        // A vector too short to normalize becomes zero instead of being divided by almost nothing.
        s = length > 1e-5f ? s / length : TVector3<float>{};
        s *= draw();
        // i / 64, squared, pulls the early samples towards the origin: the factor is 0.1 for i =
        // 0, 0.325 for i = 32 and about 0.972 for i = 63.
        float t = static_cast<float>(i) * 0.015625f;
        t = t * t;
        s *= t * 0.9f + 0.1f;
        m_Kernel.push_back(s);
    }
    m_Noise.clear();
    for (int j = 0; j < 16; ++j) {
        const float y = draw() * 2.0f - 1.0f;
        const float x = draw() * 2.0f - 1.0f;
        // With z at 0 the vector lies in the plane across the kernel's axis. Its length is left as
        // drawn.
        m_Noise.push_back({x, y, 0.0f});
    }
}

// Reads m_ScreenSize, so the new size must be stored before the call. The old textures are deleted
// and replaced, which is why they must be attached again.
void LightPass::Resize() {
    auto target = [this](GLuint& texture, GLenum format) {
        render_gl::DeleteTexture(texture);
        texture = render_gl::MakeTarget(format, m_ScreenSize);
        if (texture != 0) {
            // Reads past the border repeat the edge texel; with wrapping, a blur would bring in
            // colour from the opposite side of the screen.
            glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    };
    target(m_OcclusionTexture, GL_R16F);
    target(m_OcclusionBlurTexture, GL_R16F);
    target(m_EmissiveA, GL_RGBA16F);
    target(m_EmissiveB, GL_RGBA16F);
    // The emissive framebuffer gets nothing here, because Render attaches m_EmissiveA and
    // m_EmissiveB to it in turn.
    glNamedFramebufferTexture(m_OcclusionFramebuffer, GL_COLOR_ATTACHMENT0, m_OcclusionTexture, 0);
    glNamedFramebufferTexture(m_OcclusionBlurFramebuffer, GL_COLOR_ATTACHMENT0, m_OcclusionBlurTexture, 0);
}

void LightPass::StartCulling(const Camera& camera, const RenderLayer& layer) {
    // Lets any earlier tasks finish before their futures are overwritten below.
    WaitForCulling();
    Renderer* renderer = Renderer::Instance();
    ThreadPool* pool = renderer != nullptr ? renderer->GetThreadPool() : nullptr;
    if (pool == nullptr) {
        // Without a pool the culling runs here; the results are the same.
        std::promise<std::vector<PointLight*>> points;
        // The value is set before the future is taken, and the future keeps the shared state alive
        // after the local promise is destroyed. Render can then take the result the same way as
        // one from the pool.
        points.set_value(RenderLayer::CullPointLights(layer, camera));
        m_PointLightsResult = points.get_future();
        std::promise<std::vector<SpotLight*>> spots;
        spots.set_value(RenderLayer::CullSpotLights(layer, camera));
        m_SpotLightsResult = spots.get_future();
        return;
    }
    // Both tasks get references, not copies: the layer and the camera must stay alive and
    // unchanged until Render has taken the results or WaitForCulling has returned.
    m_PointLightsResult = pool->enqueue(&RenderLayer::CullPointLights, std::cref(layer), std::cref(camera));
    m_SpotLightsResult = pool->enqueue(&RenderLayer::CullSpotLights, std::cref(layer), std::cref(camera));
}

void LightPass::WaitForCulling() {
    // Only waits: the futures stay valid, so Render can still take their results afterwards.
    if (m_PointLightsResult.valid()) m_PointLightsResult.wait();
    if (m_SpotLightsResult.valid()) m_SpotLightsResult.wait();
}

// Writes the raw occlusion first, then a blurred copy, which is the one the ambient step reads. It
// leaves the blur framebuffer bound, so Render binds its own target after the call.
void LightPass::RenderOcclusion(const Camera& camera, const GLuint (&gBuffer)[5]) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, m_OcclusionFramebuffer);
    // White means unoccluded: if the occlusion program failed to build, the blur gets 1
    // everywhere.
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (const GLuint program = render_gl::ProgramOf(m_SSAOShader)) {
        glUseProgram(program);
        static UniformSlot s_PositionTexture("gPositionTexture");
        static UniformSlot s_NormalTexture("gNormalTexture");
        static UniformSlot s_Noise("gTextureNoise");
        static UniformSlot s_NoiseScale("gNoiseScale");
        static UniformSlot s_Samples("gSamples");
        static UniformSlot s_View("gView");
        static UniformSlot s_Proj("gProj");
        static UniformSlot s_MVP("gMVP");
        glUniform1i(s_PositionTexture.Get(program), 0);
        glUniform1i(s_NormalTexture.Get(program), 1);
        glUniform1i(s_Noise.Get(program), 2);
        // The number of 4-texel noise tiles that fit the screen: a width of 1920 gives 480, which
        // comes to one noise texel per pixel.
        glUniform2f(s_NoiseScale.Get(program), static_cast<float>(m_ScreenSize.x) * 0.25f,
                    static_cast<float>(m_ScreenSize.y) * 0.25f);
        // Sends the 64 vectors as one run of floats, which relies on TVector3<float> being three
        // floats without padding. The constructor fills the kernel, so element 0 exists.
        glUniform3fv(s_Samples.Get(program), static_cast<GLsizei>(m_Kernel.size()), &m_Kernel[0].x);
        SetMatrix(s_View.Get(program), camera.GetViewMatrix());
        SetMatrix(s_Proj.Get(program), camera.GetProjectionMatrix());
        SetMatrix(s_MVP.Get(program), TMatrix4::Identity());
        glBindTextureUnit(0, gBuffer[3]);
        glBindTextureUnit(1, gBuffer[4]);
        glBindTextureUnit(2, m_NoiseTexture);
        render_gl::DrawQuad(m_QuadVAO);
    }
    // A second framebuffer is needed because reading a texture while drawing into it is undefined.
    glBindFramebuffer(GL_FRAMEBUFFER, m_OcclusionBlurFramebuffer);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (const GLuint program = render_gl::ProgramOf(m_SimpleBlurShader)) {
        glUseProgram(program);
        static UniformSlot s_Input("gSSAOInput");
        static UniformSlot s_MVP("gMVP");
        glUniform1i(s_Input.Get(program), 0);
        SetMatrix(s_MVP.Get(program), TMatrix4::Identity());
        glBindTextureUnit(0, m_OcclusionTexture);
        render_gl::DrawQuad(m_QuadVAO);
    }
}

// Needs a StartCulling before each call, and a framebuffer that holds the scene's depth and a
// stencil buffer for the light volumes. The viewport is used as the caller left it.
void LightPass::Render(const Camera& camera, const RenderLayer& layer, const GLuint (&gBuffer)[5], GLuint framebuffer,
                       bool noAmbientOcclusion) {
    // 1-2. The quad, and the ambient occlusion when the camera asks for it.
    glBindVertexArray(m_QuadVAO);
    // Either side can turn occlusion off: the caller by argument, the camera by its setting. The
    // ambient step uses this same flag to choose its texture.
    const bool occlusion = !noAmbientOcclusion && camera.m_EnableSSAO;
    if (occlusion) RenderOcclusion(camera, gBuffer);

    // 3. The target.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);

    // 4. While P is held the four light shaders are built again from their files at every call.
    // A missing file throws; the culling tasks must be over before the error leaves, since the
    // shutdown that follows deletes the scene they walk.
    const Input* input = Input::Instance();
    if (input != nullptr && input->IsKeyHeld('P')) {
        try {
            for (const ResourceHandle<Shader>* s : {&m_PointShader, &m_SpotShader, &m_DirectionalShader, &m_AmbientShader})
                render_gl::Compile(*s);
        } catch (...) {
            WaitForCulling();
            throw;
        }
    }

    // 5. Filled polygons.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const GLuint nullProgram = render_gl::ProgramOf(m_NullShader);

    // 6. Point lights. A light shader whose build failed is skipped, with its uniforms: drawing
    // with whatever program is current would paint the lit image.
    glBindVertexArray(m_VolumeMesh.GetVAO());
    const GLuint point = render_gl::ProgramOf(m_PointShader);
    if (point != 0) glUseProgram(point);
    // Taken before the program is checked, so the result is used up even when the shader failed to
    // build.
    const std::vector<PointLight*> points = Take(m_PointLightsResult);
    if (!points.empty() && point != 0) {
        SetPerRender(s_Point, point, camera, m_ScreenSize, gBuffer, true);
        for (PointLight* light : points) {
            const Transform* t = light->GetTransform();
            if (t == nullptr || !light->CanLight()) continue;
            const float range = light->GetRange();
            const TMatrix4 volume = VolumeMatrix(camera, t->m_WorldPosition, range);
            StencilStep(nullProgram, volume, m_VolumeMesh);

            // StencilStep left the null program current, and the uniforms below must reach the
            // point shader.
            glUseProgram(point);
            glDisable(GL_DEPTH_TEST);
            glBindTextureUnit(4, light->GetShadowMap());
            glUniform1i(s_Point.shadowMap.Get(point), 4);
            glUniform1f(s_Point.shadowDistance.Get(point), range);
            // The same matrix as in the stencil step, so the shaded faces cover the pixels that
            // were marked.
            SetMatrix(s_Point.mvp.Get(point), volume);
            SetVector(s_Point.lightPosition.Get(point), t->m_WorldPosition);
            SetVector(s_Point.lightColor.Get(point), light->m_LightColor);
            glUniform1f(s_Point.lightIntensity.Get(point), light->m_Intensity);
            BeginLightStep();
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_VolumeMesh.GetIndices().size()), GL_UNSIGNED_INT, nullptr);
            glDisable(GL_STENCIL_TEST);
            glDisable(GL_DEPTH_CLAMP);
            // The next light's StencilStep needs both faces again, and BeginLightStep had switched
            // culling on.
            glDisable(GL_CULL_FACE);
            glDisable(GL_BLEND);
        }
    }

    // 7. Spot lights: the same cube, not turned to the spot's direction.
    glBindVertexArray(m_VolumeMesh.GetVAO());
    const GLuint spot = render_gl::ProgramOf(m_SpotShader);
    if (spot != 0) glUseProgram(spot);
    const std::vector<SpotLight*> spots = Take(m_SpotLightsResult);
    if (!spots.empty() && spot != 0) {
        SetPerRender(s_Spot, spot, camera, m_ScreenSize, gBuffer, true);
        for (SpotLight* light : spots) {
            const Transform* t = light->GetTransform();
            if (t == nullptr || !light->CanLight()) continue;
            glDisable(GL_CULL_FACE);
            const TMatrix4 volume = VolumeMatrix(camera, t->m_WorldPosition, light->GetRange());
            StencilStep(nullProgram, volume, m_VolumeMesh);

            glUseProgram(spot);
            glDisable(GL_DEPTH_TEST);
            glBindTextureUnit(4, light->m_CastShadows ? light->GetShadowMap() : m_WhiteTexture);
            glUniform1i(s_Spot.shadowMap.Get(spot), 4);
            // front() needs at least one matrix, even for a light that casts no shadows.
            SetMatrix(s_Spot.lightSpace.Get(spot), light->GetLightSpaceMatrices().front());
            SetMatrix(s_Spot.mvp.Get(spot), volume);
            SetVector(s_Spot.lightDirection.Get(spot), light->m_Direction);
            SetVector(s_Spot.lightPosition.Get(spot), t->m_WorldPosition);
            SetVector(s_Spot.lightColor.Get(spot), light->m_LightColor);
            glUniform1f(s_Spot.lightIntensity.Get(spot), light->m_Intensity);
            glUniform1f(s_Spot.innerAngle.Get(spot), light->m_InnerAngle * kDegToRadians);
            glUniform1f(s_Spot.outerAngle.Get(spot), light->m_OuterAngle * kDegToRadians);
            glUniform1f(s_Spot.falloffAngle.Get(spot), light->m_FalloffExponent);
            BeginLightStep();
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_VolumeMesh.GetIndices().size()), GL_UNSIGNED_INT, nullptr);
            glDisable(GL_CULL_FACE);
            // BeginLightStep had set front-face culling; this puts back the usual back-face
            // setting.
            glCullFace(GL_BACK);
            glDisable(GL_STENCIL_TEST);
            glDisable(GL_DEPTH_CLAMP);
            glDisable(GL_BLEND);
        }
    }

    // 8. Directional lights: all of the layer's, never culled.
    const GLuint directional = render_gl::ProgramOf(m_DirectionalShader);
    if (directional != 0) glUseProgram(directional);
    glBindVertexArray(m_QuadVAO);
    if (!layer.m_DirectionalLights.empty() && directional != 0) {
        SetPerRender(s_Directional, directional, camera, m_ScreenSize, gBuffer, true);
        // One blend state serves the whole loop: these lights cover the full quad, so no stencil
        // step changes it in between.
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE);
        for (DirectionalLight* light : layer.m_DirectionalLights) {
            if (!light->CanLight()) continue;
            SetMatrix(s_Directional.mvp.Get(directional), TMatrix4::Identity());
            glBindTextureUnit(4, light->m_CastShadows ? light->GetShadowMap() : m_WhiteTexture);
            glUniform1i(s_Directional.shadowMap.Get(directional), 4);
            SetMatrix(s_Directional.lightSpace.Get(directional), light->GetLightSpaceMatrices().front());
            SetVector(s_Directional.lightDirection.Get(directional), light->m_Direction);
            SetVector(s_Directional.lightColor.Get(directional), light->m_LightColor);
            glUniform1f(s_Directional.lightIntensity.Get(directional), light->m_Intensity);
            render_gl::DrawQuad(m_QuadVAO);
        }
        glDisable(GL_BLEND);
    }

    // 9. Ambient, when the camera has an ambient colour.
    const GLuint ambient = render_gl::ProgramOf(m_AmbientShader);
    if (ambient != 0) glUseProgram(ambient);
    glBindVertexArray(m_QuadVAO);
    if (camera.m_AmbientColor.Length() != 0.0f && ambient != 0) {
        SetMatrix(s_Ambient.mvp.Get(ambient), TMatrix4::Identity());
        SetVector(s_Ambient.ambientColor.Get(ambient), camera.m_AmbientColor);
        SetPerRender(s_Ambient, ambient, camera, m_ScreenSize, gBuffer, false);
        glUniform1i(s_Ambient.ssao.Get(ambient), 4);
        // Without occlusion the white texel gives a factor of 1 everywhere.
        glBindTextureUnit(4, occlusion ? m_OcclusionBlurTexture : m_WhiteTexture);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE);
        render_gl::DrawQuad(m_QuadVAO);
        glDisable(GL_BLEND);
    }

    // 10. The emissive colour blurred, across then down.
    const GLuint blur = render_gl::ProgramOf(m_BlurShader);
    if (blur != 0) {
        glUseProgram(blur);
        glBindFramebuffer(GL_FRAMEBUFFER, m_EmissiveFramebuffer);
        static UniformSlot s_MVP("gMVP");
        static UniformSlot s_Texture("gTexture");
        static UniformSlot s_ScreenSize("gScreenSize");
        static UniformSlot s_Horizontal("gHorizontal");
        SetMatrix(s_MVP.Get(blur), TMatrix4::Identity());
        glUniform1i(s_Texture.Get(blur), 0);
        glUniform2i(s_ScreenSize.Get(blur), m_ScreenSize.x, m_ScreenSize.y);
        // The blur is split into two one-dimensional passes: a kernel 9 wide then costs 9 + 9 = 18
        // reads per pixel instead of 81. The first goes from the G-buffer into m_EmissiveA, the
        // second from there into m_EmissiveB, so neither reads the texture it writes.
        glNamedFramebufferTexture(m_EmissiveFramebuffer, GL_COLOR_ATTACHMENT0, m_EmissiveA, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUniform1i(s_Horizontal.Get(blur), 1);
        glBindTextureUnit(0, gBuffer[2]);
        render_gl::DrawQuad(m_QuadVAO);
        glNamedFramebufferTexture(m_EmissiveFramebuffer, GL_COLOR_ATTACHMENT0, m_EmissiveB, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUniform1i(s_Horizontal.Get(blur), 0);
        // The first pass's output is the input here, so the two draws can't be swapped.
        glBindTextureUnit(0, m_EmissiveA);
        render_gl::DrawQuad(m_QuadVAO);
    }

    // 11. The blurred emissive colour added. The pass always ends on the target, so that the sky,
    // water and particles after it draw there whatever was skipped.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (const GLuint emissive = render_gl::ProgramOf(m_EmissiveShader)) {
        glUseProgram(emissive);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Added on top of the lit image, so glowing surfaces brighten it without replacing it.
        glBlendFunc(GL_ONE, GL_ONE);
        static UniformSlot s_Tex("uEmissiveTex");
        static UniformSlot s_MVP("gMVP");
        glUniform1i(s_Tex.Get(emissive), 0);
        glBindTextureUnit(0, m_EmissiveB);
        SetMatrix(s_MVP.Get(emissive), TMatrix4::Identity());
        render_gl::DrawQuad(m_QuadVAO);
        glDisable(GL_BLEND);
    }
}

// The deferred light pass: adds the light of the scene into a target framebuffer from the
// G-buffer, by additive blending. Point and spot lights are drawn as light volumes (the built-in
// cube scaled by the light's range) masked by the stencil, so each lights only the pixels whose
// surface lies inside its volume; directional lights and the camera's ambient term are full-screen
// quads; last comes the G-buffer's emissive colour after a two-step blur. The point and spot lights
// come from two culling tasks started before the geometry pass, which the pass waits for.
//
// The renderer owns one; the water pass owns another. Each has its own shaders, targets and tasks.
#pragma once

#include <GL/glew.h>

#include <future>
#include <vector>

#include "core/Vector.h"
#include "resources/Mesh.h"
#include "resources/ResourceHandle.h"

class Camera;
class PointLight;
class RenderLayer;
class Shader;
class SpotLight;

class LightPass {
public:
    // Builds the shaders (a missing file throws), imports the light volume, and makes the targets.
    explicit LightPass(const TVector2<int>& screenSize);
    ~LightPass();
    LightPass(const LightPass&) = delete;
    LightPass& operator=(const LightPass&) = delete;

    // Culls the layer's point and spot lights against the camera on the application's pool.
    void StartCulling(const Camera& camera, const RenderLayer& layer);
    // Lights the G-buffer (its five colour targets in their array order) into the framebuffer.
    // noAmbientOcclusion is set by the water pass's own renders. Consumes the two culling results:
    // without a StartCulling before it, it raises std::future_error. The caller sets viewport and
    // scissor.
    void Render(const Camera& camera, const RenderLayer& layer, const GLuint (&gBuffer)[5], GLuint framebuffer,
                bool noAmbientOcclusion);
    // Makes the occlusion and emissive targets again at m_ScreenSize.
    void Resize();

    TVector2<int> m_ScreenSize;
    ResourceHandle<Shader> m_PointShader;
    ResourceHandle<Shader> m_SpotShader;
    ResourceHandle<Shader> m_DirectionalShader;
    ResourceHandle<Shader> m_AmbientShader;
    ResourceHandle<Shader> m_EmissiveShader;
    ResourceHandle<Shader> m_NullShader;
    ResourceHandle<Shader> m_BlurShader;
    GLuint m_QuadVAO = 0;
    GLuint m_QuadVBO = 0;
    // Not catalogued: imported from the built-in model at every start.
    Mesh m_VolumeMesh;
    GLuint m_WhiteTexture = 0;
    ResourceHandle<Shader> m_SimpleBlurShader;
    ResourceHandle<Shader> m_SSAOShader;

    // Ambient occlusion: kernel, noise, the noise texture and two screen-sized targets.
    std::vector<TVector3<float>> m_Kernel;
    std::vector<TVector3<float>> m_Noise;
    GLuint m_NoiseTexture = 0;
    GLuint m_OcclusionFramebuffer = 0;
    GLuint m_OcclusionTexture = 0;
    GLuint m_OcclusionBlurFramebuffer = 0;
    GLuint m_OcclusionBlurTexture = 0;

    GLuint m_EmissiveFramebuffer = 0;
    GLuint m_EmissiveA = 0;
    GLuint m_EmissiveB = 0;

    std::future<std::vector<PointLight*>> m_PointLightsResult;
    std::future<std::vector<SpotLight*>> m_SpotLightsResult;

private:
    void BuildOcclusionSamples();
    void RenderOcclusion(const Camera& camera, const GLuint (&gBuffer)[5]);
    void WaitForCulling();
};

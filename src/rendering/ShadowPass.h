// The shadow pass: renders the depth maps of every light of one layer from the layer's shadow
// casters (every mesh renderer whose mesh resolves and that casts). No culling: every light in
// the layer's lists takes part. The maps belong to the lights; the light pass samples them.
#pragma once

#include <GL/glew.h>

#include "resources/ResourceHandle.h"

class LightBase;
class RenderLayer;
class Shader;

class ShadowPass {
public:
    // Builds "ShadowDirectionalShader" and "ShadowPointShader" (a missing file throws) and the
    // depth-only framebuffer.
    ShadowPass();
    ~ShadowPass();
    ShadowPass(const ShadowPass&) = delete;
    ShadowPass& operator=(const ShadowPass&) = delete;

    // Every point light's map (cleared even when it casts nothing), then every casting spot and
    // directional light's map. Leaves the shadow framebuffer bound, the viewport at the last
    // map's size, depth test and face culling off.
    void Render(const RenderLayer& layer);

    GLuint m_Framebuffer = 0;
    ResourceHandle<Shader> m_DirectionalShader;
    ResourceHandle<Shader> m_PointShader;

private:
    enum class Program { Point, Directional };
    void DrawCasters(const RenderLayer& layer, Program program, GLuint name, const float* lightSpace);
};

// The deferred light pass: turns the G-buffer into the lit image. For now it starts no culling and
// draws nothing; the light pass's own work fills it in.
#pragma once

#include <GL/glew.h>

#include "core/Vector.h"

class Camera;
class RenderLayer;

class LightPass {
public:
    explicit LightPass(const TVector2<int>& screenSize) : m_ScreenSize(screenSize) {}
    LightPass(const LightPass&) = delete;
    LightPass& operator=(const LightPass&) = delete;

    void StartCulling(const Camera& camera, const RenderLayer& layer) { (void)camera; (void)layer; }
    // gBuffer: the geometry pass's five colour targets in their array order. noAmbientOcclusion is
    // set by the water pass's own renders.
    void Render(const Camera& camera, const RenderLayer& layer, const GLuint (&gBuffer)[5], GLuint framebuffer,
                bool noAmbientOcclusion) {
        (void)camera; (void)layer; (void)gBuffer; (void)framebuffer; (void)noAmbientOcclusion;
    }
    void Resize() {}

    TVector2<int> m_ScreenSize;
};

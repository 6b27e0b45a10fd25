// The water surfaces of a layer. For now it draws nothing; the water pass's own work fills it in.
#pragma once

#include <GL/glew.h>

#include "core/Vector.h"

class Camera;
class RenderLayer;

class WaterPass {
public:
    explicit WaterPass(const TVector2<int>& screenSize) : m_ScreenSize(screenSize) {}
    WaterPass(const WaterPass&) = delete;
    WaterPass& operator=(const WaterPass&) = delete;

    void Render(const Camera& camera, const RenderLayer& layer, GLuint framebuffer) {
        (void)camera; (void)layer; (void)framebuffer;
    }

    TVector2<int> m_ScreenSize;
};

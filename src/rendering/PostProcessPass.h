// The bloom post-process. For now it does nothing; the bloom pass's own work fills it in.
#pragma once

#include <GL/glew.h>

#include "core/Vector.h"

class Camera;

class PostProcessPass {
public:
    explicit PostProcessPass(const TVector2<int>& screenSize) : m_ScreenSize(screenSize) {}
    PostProcessPass(const PostProcessPass&) = delete;
    PostProcessPass& operator=(const PostProcessPass&) = delete;

    void Render(const Camera& camera, GLuint litTexture, GLuint framebuffer) {
        (void)camera; (void)litTexture; (void)framebuffer;
    }
    void Resize() {}

    TVector2<int> m_ScreenSize;
};

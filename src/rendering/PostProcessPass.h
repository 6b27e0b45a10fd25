// The bloom post-process: the bright part of a camera's lit image into texture A, blurred once
// across (A to B) and once down (B to A), then added onto the image. The renderer owns one and
// calls it for every 3D camera; a camera without bloom costs nothing. The pass works at the
// renderer's screen size; the renderer's scissor limits every clear and draw to the camera's
// rectangle.
#pragma once

#include <GL/glew.h>

#include "core/Vector.h"
#include "resources/ResourceHandle.h"

class Camera;
class Shader;

class PostProcessPass {
public:
    // Builds the composite, bright-pass and blur shaders in that order (a missing file throws),
    // the framebuffer, the two textures and the quad.
    explicit PostProcessPass(const TVector2<int>& screenSize);
    ~PostProcessPass();
    PostProcessPass(const PostProcessPass&) = delete;
    PostProcessPass& operator=(const PostProcessPass&) = delete;

    // Adds the camera's bloom of the source texture into the target framebuffer (blending
    // GL_ONE, GL_ONE). With the camera's bloom off, nothing changes.
    void Render(const Camera& camera, GLuint litTexture, GLuint framebuffer);
    // Makes both bloom textures again at m_ScreenSize.
    void Resize();

    ResourceHandle<Shader> m_CompositeShader;
    ResourceHandle<Shader> m_BrightShader;
    ResourceHandle<Shader> m_BlurShader;
    TVector2<int> m_ScreenSize;
    GLuint m_Framebuffer = 0;
    GLuint m_BloomA = 0;
    GLuint m_BloomB = 0;
    GLuint m_QuadVAO = 0;
    GLuint m_QuadVBO = 0;
};

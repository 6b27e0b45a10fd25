// The last step of a 3D camera's image: the lit image through the camera's exposure and gamma,
// into the pass's own screen-sized target, from which the renderer copies the camera's rectangle.
#pragma once

#include <GL/glew.h>

#include "core/Vector.h"
#include "resources/ResourceHandle.h"

class Camera;
class Shader;

class FinalPass {
public:
    explicit FinalPass(const TVector2<int>& screenSize);
    ~FinalPass();
    FinalPass(const FinalPass&) = delete;
    FinalPass& operator=(const FinalPass&) = delete;

    // Draws the input image into m_Target; nothing (the target keeps its content) when the shader
    // has no program. The clear is limited by the caller's scissor.
    void Render(const Camera& camera, GLuint input);
    // Makes m_Target again at m_ScreenSize.
    void Resize();

    ResourceHandle<Shader> m_FinalPassShader;
    GLuint m_QuadVAO = 0;
    GLuint m_QuadVBO = 0;
    TVector2<int> m_ScreenSize;
    GLuint m_Framebuffer = 0;
    GLuint m_Target = 0;
};

// The renderer's debug-overlay drawer. Nothing draws with it yet: it builds its four shaders and
// its line buffer with the renderer, so their files must be present.
#pragma once

#include <GL/glew.h>

#include "core/Vector.h"
#include "resources/ResourceHandle.h"

class Shader;

class DebugDraw {
public:
    explicit DebugDraw(const TVector2<int>& screenSize);
    ~DebugDraw();
    DebugDraw(const DebugDraw&) = delete;
    DebugDraw& operator=(const DebugDraw&) = delete;

    ResourceHandle<Shader> m_LineShader;
    ResourceHandle<Shader> m_GizmoShader;
    ResourceHandle<Shader> m_OutlineStencilShader;
    ResourceHandle<Shader> m_OutlineShader;
    GLuint m_VAO = 0;
    GLuint m_VBO = 0;
};

// The renderer (the least class, see the header).
#include "rendering/Renderer.h"

#include <GL/glew.h>

Renderer::Renderer(int width, int height) : m_Width(width), m_Height(height) {}

void Renderer::Resize(int width, int height) {
    m_Width = width;
    m_Height = height;
}

void Renderer::Render() {
    glViewport(0, 0, m_Width, m_Height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

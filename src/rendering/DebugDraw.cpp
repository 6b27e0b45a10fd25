// The debug drawer: its shaders and its line buffer.
#include "rendering/DebugDraw.h"

#include "rendering/RenderGL.h"

// Compiles four shaders and prepares a vertex array over an empty, growable buffer of tightly
// packed three-float positions, all of which needs a current GL context; the destructor frees the
// two GL objects.
DebugDraw::DebugDraw(const TVector2<int>& screenSize) {
    (void)screenSize;
    m_LineShader = render_gl::MakeShader("DebugLineShader", "DebugLine.vert", "DebugLine.frag");
    m_GizmoShader = render_gl::MakeShader("DebugGizmoShader", "DebugGizmos.vert", "DebugGizmos.frag");
    m_OutlineStencilShader = render_gl::MakeShader("DebugOutlineStencilShader", "DebugOutline.vert", "BasicEmpty.frag");
    m_OutlineShader = render_gl::MakeShader("DebugOutlineShader", "DebugOutline.vert", "DebugOutline.frag");
    for (const auto* shader : {&m_LineShader, &m_GizmoShader, &m_OutlineStencilShader, &m_OutlineShader})
        render_gl::Compile(*shader);

    glGenVertexArrays(1, &m_VAO);
    // The vertex array must be bound before the attribute is set up, because it records that
    // state, and the buffer before glVertexAttribPointer, which captures the one bound at that
    // moment.
    glBindVertexArray(m_VAO);
    glGenBuffers(1, &m_VBO);
    glBindBuffer(GL_ARRAY_BUFFER, m_VBO);
    glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
}

DebugDraw::~DebugDraw() {
    if (m_VAO != 0) glDeleteVertexArrays(1, &m_VAO);
    if (m_VBO != 0) glDeleteBuffers(1, &m_VBO);
}

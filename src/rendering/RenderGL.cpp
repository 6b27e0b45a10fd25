// Shared GL helpers of the render passes.
#include "rendering/RenderGL.h"

#include "resources/ResourceManager.h"
#include "resources/Shader.h"

namespace render_gl {

void MakeQuad(GLuint& vao, GLuint& vbo) {
    static const float kVertices[20] = {
        -1.0f, -1.0f, 0.0f, 0.0f, 0.0f,  //
        1.0f,  -1.0f, 0.0f, 1.0f, 0.0f,  //
        1.0f,  1.0f,  0.0f, 1.0f, 1.0f,  //
        -1.0f, 1.0f,  0.0f, 0.0f, 1.0f,
    };
    glCreateBuffers(1, &vbo);
    // Flags of 0 leave the vertices fixed after creation; the data is copied into the buffer by
    // this call.
    glNamedBufferStorage(vbo, sizeof(kVertices), kVertices, 0);
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, 5 * sizeof(float));
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);
    glEnableVertexArrayAttrib(vao, 1);
    glVertexArrayAttribFormat(vao, 1, 2, GL_FLOAT, GL_FALSE, 3 * sizeof(float));
    glVertexArrayAttribBinding(vao, 1, 0);
}

void DeleteQuad(GLuint& vao, GLuint& vbo) {
    if (vao != 0) glDeleteVertexArrays(1, &vao);
    if (vbo != 0) glDeleteBuffers(1, &vbo);
    vao = vbo = 0;
}

void DrawQuad(GLuint vao) {
    glBindVertexArray(vao);
    // The fan makes triangles 0-1-2 and 0-2-3 from the four corners, so the order of kVertices
    // matters.
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

GLuint MakeTarget(GLenum internalFormat, const TVector2<int>& size) {
    // GL rejects storage with a side below 1, which would leave a texture name without an image.
    // Callers test for 0 instead.
    if (size.x <= 0 || size.y <= 0) return 0;
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    // Immutable storage cannot be resized, so a new size means deleting the texture and making
    // another, as PostProcessPass::Resize does.
    glTextureStorage2D(texture, 1, internalFormat, size.x, size.y);
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

// Takes the name by reference and zeroes it, so a repeated call does nothing and the owner keeps
// no stale name.
void DeleteTexture(GLuint& texture) {
    if (texture != 0) glDeleteTextures(1, &texture);
    texture = 0;
}

ResourceHandle<Shader> MakeShader(const char* name, const char* vertexFile, const char* fragmentFile,
                                  const char* geometryFile) {
    // The passes are built after the resource manager; without one they hold no shader.
    ResourceManager* resources = ResourceManager::Instance();
    // The empty handle is carried through: Compile skips it and ProgramOf returns 0, on which the
    // passes skip their draws.
    if (resources == nullptr) return {};
    ResourceHandle<Shader> handle = resources->Create<Shader>(name, "");
    if (Shader* shader = handle.GetResource()) {
        shader->m_VertexFile = vertexFile;
        shader->m_FragmentFile = fragmentFile;
        shader->m_GeometryFile = geometryFile;
    }
    return handle;
}

void Compile(const ResourceHandle<Shader>& shader) {
    if (Shader* s = shader.GetResource()) s->Compile();
}

GLuint ProgramOf(const ResourceHandle<Shader>& shader) {
    const Shader* s = shader.GetResource();
    return s != nullptr ? s->GetProgram() : 0;
}

// Expands the determinant along elements 0, 4 and 8 and leaves out the translation. A scale of
// (-1, 1, 1) gives -1 and mirrors; (-1, -1, 1) gives 1 and does not, as two flips cancel. A
// flattened matrix with determinant 0 counts as not mirrored.
bool Mirrors(const TMatrix4& m) {
    const float det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                      m[8] * (m[1] * m[6] - m[5] * m[2]);
    return det < 0.0f;
}

void ClearColourDepthStencil() {
    glDepthMask(GL_TRUE);
    // The stencil write mask limits glClear just as the depth mask does, so all eight bits are
    // opened first. Both masks and the clear values remain set afterwards.
    glStencilMask(0xFF);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

}  // namespace render_gl

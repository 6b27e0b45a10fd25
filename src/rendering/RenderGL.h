// Small GL helpers that the render passes share: the full-screen quad, screen-sized targets and
// the per-use-site uniform location cache.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>

#include "core/Matrix4.h"
#include "core/Vector.h"
#include "resources/ResourceHandle.h"

class Shader;

namespace render_gl {

// Four vertices of (position xyz, coordinate uv), stride 20: attribute 0 at 0 and attribute 1 at
// 12 on binding 0, drawn as a triangle fan from (-1, -1) counter-clockwise.
void MakeQuad(GLuint& vao, GLuint& vbo);
void DeleteQuad(GLuint& vao, GLuint& vbo);
void DrawQuad(GLuint vao);

// A 2D texture of one level with nearest filtering; 0 for a non-positive size.
GLuint MakeTarget(GLenum internalFormat, const TVector2<int>& size);
void DeleteTexture(GLuint& texture);

// A shader resource made through the resource manager with an empty path, its files set; Compile
// is left to the caller, so that the order in which resources are made and programs are built
// can follow the owner's construction.
ResourceHandle<Shader> MakeShader(const char* name, const char* vertexFile, const char* fragmentFile,
                                  const char* geometryFile = "");
// Builds the shader's program (a missing stage file throws out of here).
void Compile(const ResourceHandle<Shader>& shader);
// The program of the shader, 0 when it has none or is gone.
GLuint ProgramOf(const ResourceHandle<Shader>& shader);

// A uniform location looked up by name at its first use and kept for the rest of the process.
// Each use site keeps its own, so both instances of a pass share it and it survives a rebuild
// (every shader of the project gives its uniforms explicit locations). A name the program does
// not have is remembered as missing for that program and looked up again only when a different
// program asks, so that a shader rebuilt from an edited file (the light shaders' live reload) that
// gains the uniform gets it, while an inactive uniform costs no look-up per draw.
class UniformSlot {
public:
    explicit constexpr UniformSlot(const char* name) : m_Name(name) {}
    GLint Get(GLuint program) {
        if (m_Location < 0 && program != 0 && program != m_MissedIn) {
            m_Location = glGetUniformLocation(program, m_Name);
            if (m_Location < 0) m_MissedIn = program;
        }
        return m_Location;
    }

private:
    const char* m_Name;
    GLint m_Location = -1;
    GLuint m_MissedIn = 0;  // the program last found without the name
};

// Whether a model matrix mirrors (its 3 x 3 part has a negative determinant), which turns the
// winding of every triangle it draws: such meshes are drawn with the front face flipped.
bool Mirrors(const TMatrix4& model);

// Depth clears obey the depth write mask, which passes may leave off: every clear of depth turns
// writes on first.
void ClearColourDepthStencil();

}  // namespace render_gl

// The sky cube: drawn at the far plane with a depth test of LEQUAL, so it shows only where no
// geometry was drawn, and added to what the light pass wrote there.
#include "rendering/Skybox.h"

#include "core/Matrix4.h"
#include "core/Vector.h"
#include "rendering/Camera.h"
#include "rendering/RenderGL.h"
#include "resources/Shader.h"
#include "resources/Texture.h"

namespace {

// The twelve triangles of the cube with corners at -1 and +1, six vertices to a face.
constexpr float kCube[36 * 3] = {
    -1, 1,  -1, -1, -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,  -1,  // z = -1
    -1, -1, 1,  -1, -1, -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,   // x = -1
    1,  -1, -1, 1,  -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1,  // x = +1
    -1, -1, 1,  -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1, 1,   // z = +1
    -1, 1,  -1, 1,  1,  -1, 1,  1,  1,  1,  1,  1,  -1, 1,  1,  -1, 1,  -1,  // y = +1
    -1, -1, -1, -1, -1, 1,  1,  -1, -1, 1,  -1, -1, -1, -1, 1,  1,  -1, 1,   // y = -1
};
static_assert(sizeof(kCube) == 432);

// Shared by both skyboxes: their programs are built from the same files.
render_gl::UniformSlot s_SkyboxTex("skyboxTex");
render_gl::UniformSlot s_SkyboxColor("skyboxColor");
render_gl::UniformSlot s_ViewProjection("viewProjection");

// The sky's view: turned like the camera, never moved. A direction along the up vector (0, 1, 0)
// would leave the look-at without a right vector; there the up vector becomes the one the
// camera's own view takes for a vertical view.
TMatrix4 SkyView(const Camera& camera) {
    TVector3<float> d = camera.m_LookAtDirection;
    if (camera.m_ReflectionMode) d.y = -d.y;
    TVector3<float> up{0.0f, 1.0f, 0.0f};
    if (up.Cross(d.Normalized()).Length() <= kNormalizeEpsilon)
        up = d.y > 0.0f ? TVector3<float>{0.0f, 0.0f, -1.0f} : TVector3<float>{0.0f, 0.0f, 1.0f};
    return TMatrix4::LookAt({0.0f, 0.0f, 0.0f}, d, up);
}

}  // namespace

Skybox::Skybox() : m_Shader(render_gl::MakeShader("SkyboxShader", "Skybox.vert", "Skybox.frag")) {
    glCreateVertexArrays(1, &m_VAO);
    glCreateBuffers(1, &m_VBO);
    glVertexArrayVertexBuffer(m_VAO, 0, m_VBO, 0, 3 * sizeof(float));
    glEnableVertexArrayAttrib(m_VAO, 0);
    glVertexArrayAttribBinding(m_VAO, 0, 0);
    glVertexArrayAttribFormat(m_VAO, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glNamedBufferStorage(m_VBO, sizeof(kCube), kCube, 0);
    render_gl::Compile(m_Shader);
}

Skybox::~Skybox() {
    if (m_VBO != 0) glDeleteBuffers(1, &m_VBO);
    if (m_VAO != 0) glDeleteVertexArrays(1, &m_VAO);
}

void Skybox::Render(const Camera& camera) {
    // 1. The texture.
    if (camera.m_SkyboxTexture.GetGUID() == 0) return;
    const Texture* texture = camera.m_SkyboxTexture.GetResource();
    if (texture == nullptr) return;

    // 2. The cube and the program.
    glBindVertexArray(m_VAO);
    const GLuint program = render_gl::ProgramOf(m_Shader);
    if (program == 0) return;
    glUseProgram(program);

    // 3-4. The texture on unit 0.
    glBindTextureUnit(0, texture->GetTextureName());
    glUniform1i(s_SkyboxTex.Get(program), 0);

    // 5. The projection times the sky's view.
    const TMatrix4 viewProjection = camera.GetProjectionMatrix() * SkyView(camera);
    glUniformMatrix4fv(s_ViewProjection.Get(program), 1, GL_FALSE, viewProjection.Data());

    // 6. The tint.
    const TVector4<float>& tint = camera.m_SkyboxColor;
    glUniform4f(s_SkyboxColor.Get(program), tint.x, tint.y, tint.z, tint.w);

    // 7. Added where the depth still holds the far value.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(GL_FUNC_ADD);
    glDrawArrays(GL_TRIANGLES, 0, 36);

    // 8. Depth writes stay on.
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
}

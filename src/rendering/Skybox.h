// The sky of a camera: a cube map seen from the centre of a unit cube, added onto the lit image
// wherever the depth buffer still holds the far value. The renderer owns one and the water pass
// another; each has its own shader resource, built from the same two files.
#pragma once

#include <GL/glew.h>

#include "resources/ResourceHandle.h"

class Camera;
class Shader;

class Skybox {
public:
    // Makes the shader resource ("SkyboxShader", or the unique name made from it), the cube's
    // vertex array and buffer, and builds the shader (a missing file throws).
    Skybox();
    ~Skybox();
    Skybox(const Skybox&) = delete;
    Skybox& operator=(const Skybox&) = delete;

    // Draws the camera's sky into the framebuffer, viewport and scissor that are current. A camera
    // without a sky texture (or whose texture is gone) leaves every GL state as it was.
    void Render(const Camera& camera);

    GLuint m_VAO = 0;
    GLuint m_VBO = 0;
    ResourceHandle<Shader> m_Shader;
};

// The water surfaces of a layer for one camera. For each surface the scene is rendered twice at a
// reduced size into the surface's two textures, seen from the camera mirrored at the water's
// height (the reflection) and from the camera itself (the refraction), each with the pass's own
// geometry pass, light pass and sky; then the water quad is blended over the camera's lit image
// with both textures, the refraction's depth, a distortion map and a normal map.
//
// The renderer owns one and calls it for every 3D camera after the sky and before the particles.
#pragma once

#include <GL/glew.h>

#include "core/Vector.h"
#include "rendering/GeometryPass.h"
#include "rendering/LightPass.h"
#include "rendering/ParticlePass.h"
#include "rendering/Skybox.h"
#include "resources/ResourceHandle.h"

class Camera;
class RenderLayer;
class Shader;
class Transform;
class WaterSimulator;

class WaterPass {
public:
    // The stride of the water quad: x, y, z, u, v.
    static constexpr GLsizei kVertexStride = 20;

    // Builds the passes, "WaterShader" (a missing file throws out of here), the framebuffer with
    // its depth-stencil texture at the screen size, the two maps and the quad.
    explicit WaterPass(const TVector2<int>& screenSize);
    ~WaterPass();
    WaterPass(const WaterPass&) = delete;
    WaterPass& operator=(const WaterPass&) = delete;

    // Draws every water surface of the layer for the camera into the target framebuffer, whose
    // rectangle is the camera's viewport. The camera is changed during the call and returned to
    // its viewport and reflection mode at its end.
    void Render(Camera& camera, const RenderLayer& layer, GLuint framebuffer);

    // A map read from a file as three-channel bytes into a GL_RGB8 texture of one level, linear,
    // repeat; a file that cannot be opened or decoded gives one texel of the fallback instead.
    static GLuint LoadMap(const char* path, const unsigned char (&fallback)[3]);

    TVector2<int> m_ScreenSize;
    GeometryPass m_GeometryPass;
    LightPass m_LightPass;
    Skybox m_Skybox;
    // Built with the pass and never drawn.
    ParticlePass m_ParticlePass;
    ResourceHandle<Shader> m_WaterShader;
    GLuint m_DUDVTexture = 0;
    GLuint m_NormalTexture = 0;
    GLuint m_Framebuffer = 0;
    GLuint m_DepthStencil = 0;
    GLuint m_QuadVAO = 0;
    GLuint m_QuadVBO = 0;

private:
    // The largest side of a target GL makes, read at construction.
    int m_MaxTextureSize = 1;
    // Follows the size one water needs: the pass, its sub-passes and the depth-stencil texture.
    void ResizeTo(const TVector2<int>& size);
    // One of the two inner renders into the texture, keeping what lies on the plane's positive side.
    void RenderInner(Camera& camera, const RenderLayer& layer, GLuint texture, const TVector4<float>& plane,
                     const TVector2<int>& size);
    void DrawQuad(const Camera& camera, WaterSimulator& water, const Transform& transform);
};

// The geometry pass: fills the G-buffer (surface colour, specular, emissive, position and normal,
// with depth and stencil) for one camera. The renderer owns one; the water pass owns another for
// its reflection and refraction renders, for which it sets m_ClipPlane.
//
// Meshes are drawn with "GeometryShader": for a 3D camera the opaque renderers (colour alpha
// exactly 1) in list order with depth and back-face culling, for a UI camera every renderer
// blended, back to front by world z. The shader's conventions are written in GeometryPass.vert
// and GeometryPass.frag.
#pragma once

#include <GL/glew.h>

#include <future>
#include <vector>

#include "core/Vector.h"
#include "rendering/RenderPass.h"
#include "resources/ResourceHandle.h"

class MeshRenderer;
class Shader;

class GeometryPass : public RenderPass {
public:
    // Targets by array index; indices 3 and 4 sit on attachments 4 and 3.
    enum Target { Colour = 0, Specular = 1, Emissive = 2, Position = 3, Normal = 4, TargetCount = 5 };

    // Makes and compiles its three shaders (a missing file throws out of here) and the targets.
    explicit GeometryPass(const TVector2<int>& screenSize);
    ~GeometryPass() override;
    GeometryPass(const GeometryPass&) = delete;
    GeometryPass& operator=(const GeometryPass&) = delete;

    // Starts the mesh culling of the layer against the camera on the application's thread pool.
    // The task is over before this pass's next Render returns, so it never reads a tree or a
    // camera that the main thread changes later.
    void StartCulling(const Camera& camera, const RenderLayer& layer);

    void Render(const Camera& camera, const RenderLayer& layer) override;
    void Resize() override;

    ResourceHandle<Shader> m_GeometryShader;
    ResourceHandle<Shader> m_TextShader;
    ResourceHandle<Shader> m_VideoShader;
    GLuint m_Framebuffer = 0;
    GLuint m_GBuffer[TargetCount] = {};
    GLuint m_DepthStencil = 0;
    TVector4<float> m_ClipPlane{0.0f, 0.0f, 0.0f, 0.0f};
    GLuint m_QuadVAO = 0;
    GLuint m_QuadVBO = 0;
    std::future<std::vector<MeshRenderer*>> m_CullingResult;

private:
    void WaitForCulling();
    void DrawMeshRenderer(GLuint program, MeshRenderer& renderer) const;
    void RenderTexts(const Camera& camera, const RenderLayer& layer);
};

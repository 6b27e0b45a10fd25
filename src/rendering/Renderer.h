// The renderer: owns every render pass, one screen-sized main framebuffer with its targets and the
// full-screen quad. Each frame it draws every layer of the scene camera by camera through the
// deferred pass chain, blends each camera's image into one composite and copies that to the
// window's back buffer (the caller swaps).
#pragma once

#include <GL/glew.h>

#include <functional>

#include "core/ISystem.h"
#include "core/Vector.h"
#include "rendering/DebugDraw.h"
#include "rendering/FinalPass.h"
#include "rendering/GeometryPass.h"
#include "rendering/LightPass.h"
#include "rendering/ParticlePass.h"
#include "rendering/PostProcessPass.h"
#include "rendering/ShadowPass.h"
#include "rendering/Skybox.h"
#include "rendering/WaterPass.h"
#include "resources/ResourceHandle.h"

class Layer;
class Scene;
class Shader;
class ThreadPool;

class Renderer : public ISystem<Renderer> {
public:
    // Builds the passes and targets at the screen size; a missing shader file throws out of here.
    explicit Renderer(const TVector2<int>& screenSize);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // One frame into the window's back buffer.
    void Render();
    // Follows a new client size; a non-positive component or an unchanged size does nothing.
    void Resize(const TVector2<int>& size);
    // (Re)makes the composite, lit and depth-stencil targets of the main framebuffer.
    void CreateTargets();

    // The layer whose culling boxes are refreshed each frame; null when the scene has none.
    void SetCurrentLayer(Layer* layer) { m_CurrentLayer = layer; }
    Layer* GetCurrentLayer() const { return m_CurrentLayer; }
    // Where the scene to draw is found each frame, and the pool the culling tasks run on: the
    // Application's, or a test's. The scene is asked for anew every frame, since a level load or
    // a shutdown replaces it.
    void SetSceneSource(std::function<Scene*()> source) { m_SceneSource = std::move(source); }
    Scene* GetScene() const { return m_SceneSource ? m_SceneSource() : nullptr; }
    void SetThreadPool(ThreadPool* pool) { m_ThreadPool = pool; }
    ThreadPool* GetThreadPool() const { return m_ThreadPool; }

    int GetWidth() const { return m_ScreenSize.x; }
    int GetHeight() const { return m_ScreenSize.y; }

    TVector2<int> m_ScreenSize;
    ResourceHandle<Shader> m_SimpleDrawShader;
    GLuint m_QuadVAO = 0;
    GLuint m_QuadVBO = 0;
    GLuint m_MainFramebuffer = 0;
    GLuint m_CompositeTexture = 0;
    GLuint m_LitTexture = 0;
    GLuint m_DepthStencilTexture = 0;
    GeometryPass m_GeometryPass;
    ShadowPass m_ShadowPass;
    LightPass m_LightPass;
    DebugDraw m_DebugDraw;
    Skybox m_Skybox;
    ParticlePass m_ParticlePass;
    WaterPass m_WaterPass;
    PostProcessPass m_PostProcessPass;
    FinalPass m_FinalPass;
    Layer* m_CurrentLayer = nullptr;

private:
    // Holds each side of the camera's viewport size to 1 .. the screen's side and the largest
    // texture side, with one printed line the first time a camera's size is changed.
    void HoldViewportSize(Camera& camera) const;
    void RenderCamera(Camera& camera, const RenderLayer& layer);

    int m_MaxTextureSize = 16384;

    std::function<Scene*()> m_SceneSource;
    ThreadPool* m_ThreadPool = nullptr;
};

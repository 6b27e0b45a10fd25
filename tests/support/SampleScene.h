// The sample scene drawn in-process as the game draws it: the systems its components join, made
// in the Application's order, the catalogue and the first level loaded from the working directory,
// the particles stepped and a few frames drawn, then the renderer's composite read back. Shared by
// the picture check and the tool that renders the README's picture (tools/render_sample_picture),
// so both show the same frame. Header-only; the caller compiles stb_image_write and CaptureStdout.
#pragma once

#include <GL/glew.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ThreadPool.h"
#include "particles/ParticleSystem.h"
#include "physics/PhysicsSystem.h"
#include "rendering/Renderer.h"
#include "resources/ResourceManager.h"
#include "scene/Layer.h"
#include "scene/LevelLoader.h"
#include "scene/Scene.h"
#include "support/CaptureStdout.h"

namespace testing_support {

class SampleScene {
public:
    static constexpr const char* kLevelPath = "Resources/Level_MorvaneLogo.xml";
    // Frames drawn after the load before anything is read: shadow maps, water targets and culling
    // results all exist by then.
    static constexpr int kWarmFrames = 4;
    // Particle steps before the scene is frozen, so that the picture shows some.
    static constexpr int kParticleSteps = 20;

    // Makes the systems and loads the level; the working directory holds a copy of game/.
    SampleScene(int width, int height) {
        PhysicsSystem::SetInstance(new PhysicsSystem());
        {
            CaptureStdout out;
            CaptureStderr err;
            m_Resources = new ResourceManager();
            m_ResourceOutput = out.Stop() + err.Stop();
        }
        m_Renderer = new Renderer(TVector2<int>{width, height});
        Renderer::SetInstance(m_Renderer);
        m_Renderer->SetThreadPool(&m_Pool);
        m_Renderer->SetSceneSource([this] { return m_Scene; });
        ParticleSystem::SetInstance(new ParticleSystem());

        CaptureStdout out;
        CaptureStderr err;
        try {
            LoadLevel(kLevelPath, [this](const std::string& name) {
                m_Renderer->SetCurrentLayer(nullptr);
                delete m_Scene;
                m_Scene = new Scene(name);
                return m_Scene;
            });
        } catch (const LevelLoadError& error) {
            m_LoadOutput = error.what();
        }
        m_LoadOutput += out.Stop() + err.Stop();
        if (m_Scene != nullptr && !m_Scene->GetLayers().empty()) m_Renderer->SetCurrentLayer(m_Scene->GetLayers().front());
    }

    // In the Application's shutdown order: the scene while every system exists.
    ~SampleScene() {
        m_Renderer->SetCurrentLayer(nullptr);
        delete m_Scene;
        Renderer::SetInstance(nullptr);
        delete m_Renderer;
        delete m_Resources;  // writes the catalogue into the working directory
        delete PhysicsSystem::Instance();
        PhysicsSystem::SetInstance(nullptr);
        delete ParticleSystem::Instance();
        ParticleSystem::SetInstance(nullptr);
    }

    SampleScene(const SampleScene&) = delete;
    SampleScene& operator=(const SampleScene&) = delete;

    // The particles' steps and the first frames; after this nothing moves between renders.
    void Warm() {
        for (int i = 0; i < kParticleSteps; ++i) ParticleSystem::Instance()->Update(1.0f / 30.0f);
        for (int i = 0; i < kWarmFrames; ++i) m_Renderer->Render();
    }

    // Draws `frames` frames and reads the composite back into `rgba` (four floats a pixel,
    // GetWidth() x GetHeight() of them, the bottom row first as GL keeps it).
    void Capture(int frames, float* rgba, std::size_t pixels) {
        for (int i = 0; i < frames; ++i) m_Renderer->Render();
        glGetTextureImage(m_Renderer->m_CompositeTexture, 0, GL_RGBA, GL_FLOAT,
                          static_cast<GLsizei>(pixels * 4 * sizeof(float)), rgba);
    }

    Scene* GetScene() const { return m_Scene; }
    Renderer& GetRenderer() const { return *m_Renderer; }
    // What the catalogue's load printed, and what the level's load printed (or the load's error).
    const std::string& ResourceOutput() const { return m_ResourceOutput; }
    const std::string& LoadOutput() const { return m_LoadOutput; }
    // The two lines a level that loads without a complaint prints.
    static std::string CleanLoadOutput() {
        return std::string("Loading : ") + kLevelPath + "\n" + kLevelPath + " Loaded!\n";
    }

private:
    ThreadPool m_Pool{2};
    ResourceManager* m_Resources = nullptr;
    Renderer* m_Renderer = nullptr;
    Scene* m_Scene = nullptr;
    std::string m_ResourceOutput;
    std::string m_LoadOutput;
};

// Writes RGBA floats (bottom row first) as an 8-bit RGB PNG; written aside and renamed over, since
// test processes running at once write the same file. False when it cannot be written.
inline bool WriteRgbPng(const float* rgba, int width, int height, const std::filesystem::path& path) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float* p = &rgba[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];  // PNG rows run top down
            unsigned char* out = &bytes[(static_cast<std::size_t>(y) * width + x) * 3];
            for (int i = 0; i < 3; ++i) out[i] = static_cast<unsigned char>(std::clamp(p[i], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
    const std::filesystem::path temporary = path.string() + "." + std::to_string(getpid()) + ".tmp";
    if (stbi_write_png(temporary.string().c_str(), width, height, 3, bytes.data(), width * 3) == 0) return false;
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) std::filesystem::remove(temporary, ec);
    return !ec;
}

}  // namespace testing_support

// A whole frame of a 640 x 360 scene (a floor, a ring of boxes, a directional light and ambient
// light) with one water surface at the resolution scale 0.25, against the same frame without
// water and against the water at 0.5. Prints the two ratios: each water costs two inner deferred
// renders at the scale's share of the pixels plus their fixed work.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/ThreadPool.h"
#include "platform/Window.h"
#include "rendering/Camera.h"
#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "rendering/Renderer.h"
#include "rendering/WaterSimulator.h"
#include "resources/Mesh.h"
#include "resources/MeshData.h"
#include "resources/ResourceManager.h"
#include "resources/Texture.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/HiddenContext.h"
#include "support/RatioReporter.h"

namespace fs = std::filesystem;

namespace {

// Times one shared scene under three settings. The first benchmark to run builds a World through
// TheWorld, and the others reuse it, so the water's scale and activity carry over and RunFrames
// sets them again on entry. RunFrames then draws one untimed frame and times further ones, waiting
// for the GPU after each. Ratios looks the results up by benchmark name, and main passes in the
// callback that destroys the World.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kBoxes = 16;

// Corner i has its x, y and z signs in bits 0, 1 and 2, so i = 5 is (1, -1, 1). Corners are
// repeated for each face because the normals differ, which gives 24 vertices and 36 indices. Both
// triangles of a face wind counterclockwise seen from outside.
MeshData Cube() {
    MeshData d;
    const TVector3<float> n[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int f = 0; f < 6; ++f) {
        // Read before the face's four vertices are added, so it is the index of the first: face 2
        // starts at 8 and gets 8, 9, 10, 8, 10, 11.
        const std::uint32_t base = static_cast<std::uint32_t>(d.m_Positions.size());
        for (int k = 0; k < 4; ++k) {
            const int i = faces[f][k];
            d.m_Positions.push_back({(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
            d.m_Normals.push_back(n[f]);
        }
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) d.m_Indices.push_back(base + k);
    }
    SubMesh part;
    part.m_Name = "Cube";
    part.m_IndexCount = static_cast<std::uint32_t>(d.m_Indices.size());
    d.m_SubMeshes.push_back(part);
    return d;
}

struct World {
    // Captured before the constructor changes the working directory, so the destructor can return
    // to it.
    fs::path previous = fs::current_path();
    fs::path dir;
    // Declared ahead of the renderer, which is given its address, so the pool is destroyed after
    // it.
    ThreadPool pool{2};
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Scene> scene;
    Layer* layer = nullptr;
    WaterSimulator* water = nullptr;

    World() {
        std::string pattern = (fs::temp_directory_path() / "zarnith-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        for (const char* folder : {"Resources/Models", "Shaders", "EngineResources"}) fs::create_directories(dir / folder);
        for (const char* folder : {"Shaders", "EngineResources"}) {
            for (const fs::directory_entry& e : fs::directory_iterator(fs::path(ZARNITH_SOURCE_DIR) / "game" / folder))
                fs::copy_file(e.path(), dir / folder / e.path().filename());
        }
        // Entered after the copies, because a relative ZARNITH_SOURCE_DIR would resolve
        // differently from here. The relative resource paths below depend on it.
        fs::current_path(dir);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Load reads it.
        std::ofstream("Resources/Models/cube.mesh", std::ios::binary) << mesh_file::Encode(Cube());

        resources = std::make_unique<ResourceManager>();
        ResourceHandle<Mesh> mesh = resources->Create<Mesh>("cube", "Resources/Models/cube.mesh");
        mesh.GetResource()->Load();
        // Every layer's editor camera asks for this sky; it is never drawn here.
        resources->Create<Texture>("Daylight Box", "Resources/Texture/sky.dds");
        renderer = std::make_unique<Renderer>(TVector2<int>{kWidth, kHeight});
        renderer->SetThreadPool(&pool);
        // Looks the scene up at call time: it is null until the next statement and again once the
        // destructor resets it. Capturing this requires that the World never moves.
        renderer->SetSceneSource([this] { return scene.get(); });
        scene = std::make_unique<Scene>("Bench");
        layer = scene->CreateLayer("L", false);
        renderer->SetCurrentLayer(layer);

        auto box = [&](const TVector3<float>& at, const TVector3<float>& scale) {
            GameObject* o = layer->Create("Box");
            Transform* t = o->AddComponent<Transform>();
            t->m_WorldPosition = at;
            t->m_WorldScale = scale;
            MeshRenderer* r = o->AddComponent<MeshRenderer>();
            r->m_Mesh = mesh;
            r->OnInactive();  // join again with the mesh's box
            r->OnActive();
        };
        box({0, -2, 0}, {30, 0.1f, 30});  // the floor under the water
        for (int i = 0; i < kBoxes; ++i) {
            // Sixteen steps of 22.5 degrees: i = 4 gives a quarter turn, which puts the box at
            // about (0, 0.5, 8).
            const float a = 6.2831853f * static_cast<float>(i) / kBoxes;
            box({8.0f * std::cos(a), 0.5f, 8.0f * std::sin(a)}, {0.8f, 2.0f, 0.8f});
        }
        GameObject* sun = layer->Create("Sun");
        sun->AddComponent<Transform>()->m_WorldRotation = {-45, 30, 0};
        DirectionalLight* light = sun->AddComponent<DirectionalLight>();
        light->m_CastShadows = false;

        GameObject* eye = layer->Create("Eye");
        eye->AddComponent<Transform>()->m_WorldPosition = {0, 6, 16};
        Camera* camera = eye->AddComponent<Camera>();
        // From (0, 6, 16) this direction meets the plane y = 0 at z = 1, near the centre of the
        // ring.
        camera->m_LookAtDirection = {0, -0.4f, -1};
        camera->m_AmbientColor = {0.3f, 0.3f, 0.3f};

        GameObject* surface = layer->Create("Water");
        surface->AddComponent<Transform>();
        water = surface->AddComponent<WaterSimulator>();
        water->m_PlaneSize = 12.0f;
        renderer->Render();
    }
    // The scene goes while the renderer and resources still exist. The directory is left before it
    // is deleted, and the error code keeps a failed deletion from throwing out of the destructor.
    ~World() {
        scene.reset();
        renderer.reset();
        resources.reset();
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::unique_ptr<World> g_World;
World& TheWorld() {
    if (!g_World) g_World = std::make_unique<World>();
    return *g_World;
}

void RunFrames(benchmark::State& state, bool withWater, float scale) {
    World& w = TheWorld();
    if (withWater) {
        // Stored before OnActive, so that whatever the call sets up sees the new scale.
        w.water->m_TextureResolutionScale = scale;
        w.water->OnActive();
    } else {
        w.water->OnInactive();
    }
    w.renderer->Render();  // the targets at this size are made outside the timing
    // Drains the untimed frame's GPU work, which would otherwise spill into the first timed one.
    glFinish();
    for (auto _ : state) {
        w.renderer->Render();
        // GL calls may return before the GPU has run them; without this wait the loop could time
        // little more than submission.
        glFinish();
    }
}

void BM_FrameWithoutWater(benchmark::State& state) { RunFrames(state, false, 0.0f); }
BENCHMARK(BM_FrameWithoutWater)->Unit(benchmark::kMillisecond);

void BM_FrameWaterQuarter(benchmark::State& state) { RunFrames(state, true, 0.25f); }
BENCHMARK(BM_FrameWaterQuarter)->Unit(benchmark::kMillisecond);

void BM_FrameWaterHalf(benchmark::State& state) { RunFrames(state, true, 0.5f); }
BENCHMARK(BM_FrameWaterHalf)->Unit(benchmark::kMillisecond);

class Ratios : public RatioReporter {
public:
    // Wall time, since CPU time would miss any time spent blocked in glFinish.
    Ratios() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        // These strings must match the benchmark function names, under which BENCHMARK registers
        // them.
        const double none = Time("BM_FrameWithoutWater");
        const double quarter = Time("BM_FrameWaterQuarter");
        const double half = Time("BM_FrameWaterHalf");
        // Prints nothing unless all three times are positive, which also rules out dividing by
        // zero. Times of 4, 5 and 7 ms would print 1.250 and 1.400.
        if (none > 0 && quarter > 0 && half > 0) {
            std::printf("a %d x %d frame: water at 0.25 / no water = %.3f, water at 0.5 / water at 0.25 = %.3f\n",
                        kWidth, kHeight, quarter / none, half / quarter);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Resetting here destroys the World before static destruction, which runs after main has
    // returned.
    return RunInHiddenContext<Ratios>(argc, argv, "water pass", 64, [] { g_World.reset(); });
}

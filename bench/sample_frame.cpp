// A whole frame of the sample scene (the game's first level with its catalogue, loaded through
// the level loader from a copy of game/) in a 640 x 360 window: Renderer::Render followed by
// glFinish, so that llvmpipe's work is counted. The cases, all in one run:
// - the full frame;
// - the frame with the expensive passes off: no light casts shadows, ambient occlusion and bloom
//   off on the main camera, the water inactive, no live particle;
// - each of shadows, ambient occlusion, bloom, water and particles alone on top of that;
// - the floor: the same camera over an empty layer (clears, composite, window blit).
// Prints the full frame and each single pass as ratios to the frame with the passes off, and that
// frame as a ratio to the floor.
//
// Nothing moves between timed frames: physics is never stepped and no component is updated; the
// particle pool is drained before the cases without particles and brought to a steady size
// before the particle cases, then left as it is while they are timed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/AISystem.h"
#include "core/ThreadPool.h"
#include "particles/ParticleData.h"
#include "particles/ParticleEmitter.h"
#include "particles/ParticleSystem.h"
#include "physics/PhysicsSystem.h"
#include "platform/Window.h"
#include "rendering/Camera.h"
#include "rendering/Lights.h"
#include "rendering/RenderLayer.h"
#include "rendering/Renderer.h"
#include "rendering/WaterSimulator.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/LevelLoader.h"
#include "scene/Scene.h"
#include "support/HiddenContext.h"
#include "support/RatioReporter.h"
// The tests' rule for copying game/, shared rather than written again.
#include "../tests/support/GameFolderCopy.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr const char* kLevel = "Resources/Level_MorvaneLogo.xml";
// The particle step the frame loop takes at 60 frames a second.
constexpr float kParticleStep = 1.0f / 60.0f;

// Which of the expensive passes a case has on.
struct Passes {
    bool shadows = false;
    bool ssao = false;
    bool bloom = false;
    bool water = false;
    bool particles = false;
};

constexpr Passes kAllOn{true, true, true, true, true};
constexpr Passes kAllOff{};

template <typename T>
std::vector<T*> ComponentsOf(const Scene& scene) {
    std::vector<T*> found;
    for (Layer* layer : scene.GetLayers()) {
        for (GameObject* object : layer->GetLiveObjects()) {
            for (T* component : object->GetComponents<T>()) found.push_back(component);
        }
    }
    return found;
}

struct World {
    fs::path previous = fs::current_path();
    fs::path dir;
    ThreadPool pool{2};
    std::unique_ptr<PhysicsSystem> physics;
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<AISystem> ai;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<ParticleSystem> particles;
    std::unique_ptr<Scene> scene;
    // The floor: one layer holding only a copy of the main camera.
    std::unique_ptr<Scene> floor;
    Scene* shown = nullptr;

    Camera* camera = nullptr;
    std::vector<LightBase*> shadowCasters;  // the lights the level has casting shadows
    std::vector<GameObject*> waterObjects;
    struct Emitter {
        ParticleEmitter* emitter;
        float rate;
    };
    std::vector<Emitter> emitters;
    // The longest life a particle of the scene can have, seconds.
    float longestLife = 0.0f;
    bool particlesSteady = false;

    // Copies game/, makes the systems and loads the catalogue and the level; throws when the scene
    // cannot be used. The destructor undoes whatever was done.
    void Load() {
        std::string pattern = (fs::temp_directory_path() / "zarnith-bench-frame-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
        dir = pattern;
        fs::current_path(dir);
        testing_support::CopyGameCheckout(fs::path(ZARNITH_SOURCE_DIR) / "game", dir);
        ResetResourcePaths();

        // The systems the scene's components reach, made as the Application makes them.
        ComponentRegistry::CreateMaps();
        physics = std::make_unique<PhysicsSystem>();
        PhysicsSystem::SetInstance(physics.get());
        physics->Initialize();
        resources = std::make_unique<ResourceManager>();  // reads the catalogue, loads every resource
        ai = std::make_unique<AISystem>();
        AISystem::SetInstance(ai.get());
        renderer = std::make_unique<Renderer>(TVector2<int>{kWidth, kHeight});
        Renderer::SetInstance(renderer.get());
        renderer->SetThreadPool(&pool);
        renderer->SetSceneSource([this] { return shown; });
        particles = std::make_unique<ParticleSystem>();
        ParticleSystem::SetInstance(particles.get());

        LoadLevel(kLevel, [this](const std::string& name) {
            renderer->SetCurrentLayer(nullptr);
            scene.reset();
            scene = std::make_unique<Scene>(name);
            return scene.get();
        });
        if (!scene || scene->GetLayers().empty()) throw std::runtime_error("the level has no layer");
        Layer* main = scene->GetLayers().front();
        shown = scene.get();
        renderer->SetCurrentLayer(main);

        for (GameObject* object : main->GetObjectsListByName("MainCamera")) {
            if (Camera* c = object->GetComponent<Camera>()) camera = c;
        }
        if (camera == nullptr) throw std::runtime_error("the level has no \"MainCamera\" with a Camera");

        for (LightBase* light : ComponentsOf<LightBase>(*scene)) {
            if (light->m_CastShadows) shadowCasters.push_back(light);
        }
        for (WaterSimulator* water : ComponentsOf<WaterSimulator>(*scene)) {
            if (water->GetOwner()->m_IsActive) waterObjects.push_back(water->GetOwner());
        }
        for (ParticleEmitter* emitter : particles->m_emitters) {
            emitters.push_back({emitter, emitter->m_emitRate});
            if (auto* box = dynamic_cast<BoxParticleEmitter*>(emitter)) longestLife = std::max(longestLife, box->m_maxTime);
            if (auto* circle = dynamic_cast<CircleParticleEmitter*>(emitter))
                longestLife = std::max(longestLife, circle->m_maxTime);
        }

        floor = std::make_unique<Scene>("Floor");
        Layer* empty = floor->CreateLayer("Empty", false);
        camera->GetOwner()->Clone(empty->Create("MainCamera"));
    }

    ~World() {
        if (renderer) renderer->SetCurrentLayer(nullptr);
        shown = nullptr;
        floor.reset();
        scene.reset();
        ParticleSystem::SetInstance(nullptr);
        particles.reset();
        Renderer::SetInstance(nullptr);
        renderer.reset();
        AISystem::SetInstance(nullptr);
        ai.reset();
        resources.reset();  // writes the catalogue into the temporary folder
        PhysicsSystem::SetInstance(nullptr);
        physics.reset();
        ComponentRegistry::DeleteMaps();
        std::error_code ec;
        fs::current_path(previous, ec);
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // The particle step, as the frame loop takes it, until the pool is empty. False when it
    // does not drain within a minute of scene time.
    bool DrainParticles() {
        for (int i = 0; i < 3600 && particles->m_pool.m_aliveCount > 0; ++i) particles->Update(kParticleStep);
        return particles->m_pool.m_aliveCount == 0;
    }

    // From an empty pool, the steps of one and a half of the longest particle life and half a
    // second more, after which every particle alive was born while the rates stood as now.
    void FillParticles() {
        const int steps = static_cast<int>((1.5f * longestLife + 0.5f) / kParticleStep);
        for (int i = 0; i < steps; ++i) particles->Update(kParticleStep);
    }

    // Puts the scene into the state of a case through the components' own fields. Returns an
    // error text when the case cannot be set up.
    const char* Configure(const Passes& on, bool overEmptyLayer) {
        for (LightBase* light : shadowCasters) light->m_CastShadows = on.shadows;
        camera->m_EnableSSAO = on.ssao;
        camera->m_EnableBloom = on.bloom;
        for (GameObject* object : waterObjects) {
            if (object->m_IsActive != on.water) {
                object->m_ToggleActive = true;
                object->m_Layer->EndFrame();
            }
        }

        if (on.particles) {
            if (!particlesSteady) {
                if (!DrainParticles()) return "the particle pool does not drain";
                for (const Emitter& e : emitters) {
                    e.emitter->m_emitRate = e.rate;
                    // The time a rate of 0 kept whole would come out at once as a burst.
                    e.emitter->m_emissionTime = 0.0f;
                }
                FillParticles();
                particlesSteady = true;
            }
            if (particles->m_pool.m_aliveCount == 0) return "the scene's emitters keep no particle alive";
        } else {
            for (const Emitter& e : emitters) e.emitter->m_emitRate = 0.0f;
            particlesSteady = false;
            if (!DrainParticles()) return "the particle pool does not drain";
        }

        if (on.shadows && shadowCasters.empty()) return "no light of the scene casts shadows";
        if (on.water && waterObjects.empty()) return "the scene has no water";

        Layer* layer = overEmptyLayer ? floor->GetLayers().front() : scene->GetLayers().front();
        shown = overEmptyLayer ? floor.get() : scene.get();
        renderer->SetCurrentLayer(layer);
        if (overEmptyLayer) {
            for (Camera* c : layer->GetRenderLayer().m_Cameras) {
                c->m_EnableSSAO = false;
                c->m_EnableBloom = false;
            }
        }
        return nullptr;
    }
};

std::unique_ptr<World> g_World;
// The live particles of the particle cases.
std::uint32_t g_SteadyParticles = 0;

World* TheWorld(benchmark::State& state) {
    // Loaded once; a scene that failed to load fails every case with the same reason.
    static std::string s_LoadError;
    if (!g_World && s_LoadError.empty()) {
        g_World = std::make_unique<World>();
        try {
            g_World->Load();
        } catch (const std::exception& e) {
            g_World.reset();
            s_LoadError = e.what();
        }
    }
    if (!g_World) {
        state.SkipWithError(s_LoadError.c_str());
        return nullptr;
    }
    return g_World.get();
}

void RunFrames(benchmark::State& state, const Passes& on, bool overEmptyLayer) {
    World* w = TheWorld(state);
    if (w == nullptr) return;
    if (const char* error = w->Configure(on, overEmptyLayer)) {
        state.SkipWithError(error);
        return;
    }
    // The targets and maps of this state are made outside the timing.
    while (glGetError() != GL_NO_ERROR) {
    }
    for (int i = 0; i < 3; ++i) w->renderer->Render();
    glFinish();
    if (glGetError() != GL_NO_ERROR) {
        state.SkipWithError("the frame raised a GL error");
        return;
    }
    for (auto _ : state) {
        w->renderer->Render();
        glFinish();
    }
    if (on.particles) g_SteadyParticles = w->particles->m_pool.m_aliveCount;
}

void BM_Frame(benchmark::State& state, Passes on) { RunFrames(state, on, false); }
void BM_EmptyLayer(benchmark::State& state) { RunFrames(state, kAllOff, true); }

// A few seconds of frames per case, by the wall clock (the finish waits for llvmpipe's threads),
// in nine runs of 0.3 s that main interleaves with the other cases' at random, so that a
// change of the machine's load falls on every case alike; each case reports the median run.
#define FRAME_TIMING Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(9)->ReportAggregatesOnly(true)
#define FRAME_CASE(name, passes) BENCHMARK_CAPTURE(BM_Frame, name, passes)->FRAME_TIMING

FRAME_CASE(full, kAllOn);
FRAME_CASE(passes_off, kAllOff);
FRAME_CASE(shadows, (Passes{true, false, false, false, false}));
FRAME_CASE(ssao, (Passes{false, true, false, false, false}));
FRAME_CASE(bloom, (Passes{false, false, true, false, false}));
FRAME_CASE(water, (Passes{false, false, false, true, false}));
FRAME_CASE(particles, (Passes{false, false, false, false, true}));
BENCHMARK(BM_EmptyLayer)->FRAME_TIMING;

class Ratios : public RatioReporter {
public:
    Ratios() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        const double off = Time("BM_Frame/passes_off");
        if (off <= 0) return;
        std::printf("the sample scene at %d x %d, against the frame with the expensive passes off:\n", kWidth, kHeight);
        for (const char* name : {"full", "shadows", "ssao", "bloom", "water", "particles"}) {
            const double t = Time(std::string("BM_Frame/") + name);
            if (t > 0) std::printf("  %-10s / passes off = %.3f\n", name, t / off);
        }
        const double floor = Time("BM_EmptyLayer");
        if (floor > 0) std::printf("passes off / empty layer = %.3f\n", off / floor);
        if (g_SteadyParticles > 0) std::printf("live particles in the particle cases: %u\n", g_SteadyParticles);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The interleaving first, so that a flag given on the command line overrides it.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    args.push_back(nullptr);
    return RunInHiddenContext<Ratios>(static_cast<int>(args.size()) - 1, args.data(), "sample frame", kWidth, kHeight,
                                      [] { g_World.reset(); });
}

// The light pass over a 256 x 256 G-buffer of a floor lit by 64 point lights of small range: the
// pass as built (each light a stencil-masked volume) against the same lights shaded by the point
// shader on full-screen quads without the stencil, and against the pass with no lights at all.
// Prints the two ratios.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <GL/glew.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "core/ThreadPool.h"
#include "platform/Window.h"
#include "rendering/Camera.h"
#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "rendering/RenderGL.h"
#include "rendering/RenderLayer.h"
#include "rendering/Renderer.h"
#include "resources/Mesh.h"
#include "resources/MeshData.h"
#include "resources/ResourceManager.h"
#include "resources/Shader.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/DaylightSky.h"
#include "support/HiddenContext.h"
#include "support/RatioReporter.h"

namespace fs = std::filesystem;

namespace {

// Side of the renderer's targets, the viewport and the shader's gScreenSize. These must agree, as
// the baseline shades the G-buffer that the renderer filled at this size.
constexpr int kSize = 256;
constexpr int kLights = 64;

// The lit scene shared by the three benchmarks. The constructor renders one whole frame, and the
// benchmarks then run lighting alone on what that frame left behind.
struct World {
    fs::path previous = fs::current_path();
    fs::path dir;
    // The renderer is given this pool's address. Being declared earlier, the pool is destroyed
    // after the renderer.
    ThreadPool pool{2};
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Scene> scene;
    Layer* layer = nullptr;
    Camera* camera = nullptr;
    // Nothing is ever added to this layer, so the pass run on it finds no lights.
    RenderLayer empty;
    std::vector<PointLight*> lights;

    World() {
        std::string pattern = (fs::temp_directory_path() / "zarnith-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        for (const char* folder : {"Resources/Models", "Shaders", "EngineResources"}) fs::create_directories(dir / folder);
        for (const char* folder : {"Shaders", "EngineResources"}) {
            for (const fs::directory_entry& e : fs::directory_iterator(fs::path(ZARNITH_SOURCE_DIR) / "game" / folder)) {
                if (e.path().extension() != ".mesh") fs::copy_file(e.path(), dir / folder / e.path().filename());
            }
        }
        // Has to precede the relative paths below, which name files inside the temporary
        // directory.
        fs::current_path(dir);

        MeshData floor;
        // A square of 40 by 40 at y = 0. Both triangles run counter-clockwise seen from above,
        // which matches the upward normals; changing the index order would turn the floor over.
        floor.m_Positions = {{-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20}};
        floor.m_Normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
        floor.m_Indices = {0, 1, 2, 0, 2, 3};
        SubMesh part;
        part.m_Name = "Floor";
        part.m_IndexCount = 6;
        floor.m_SubMeshes = {part};
        std::ofstream("Resources/Models/floor.mesh", std::ios::binary) << mesh_file::Encode(floor);

        resources = std::make_unique<ResourceManager>();
        CatalogueDaylightSky(*resources);
        ResourceHandle<Mesh> mesh = resources->Create<Mesh>("floor", "Resources/Models/floor.mesh");
        mesh.GetResource()->Load();
        renderer = std::make_unique<Renderer>(TVector2<int>{kSize, kSize});
        renderer->SetThreadPool(&pool);
        // The scene does not exist yet. The lambda reads the pointer each time it is called, so it
        // returns the scene made on the next line, and null again once the destructor has reset
        // it.
        renderer->SetSceneSource([this] { return scene.get(); });
        scene = std::make_unique<Scene>("Bench");
        layer = scene->CreateLayer("L", false);
        renderer->SetCurrentLayer(layer);

        GameObject* ground = layer->Create("Floor");
        ground->AddComponent<Transform>();
        MeshRenderer* r = ground->AddComponent<MeshRenderer>();
        r->m_Mesh = mesh;
        GameObject* eye = layer->Create("Eye");
        // From (0, 12, 12) the direction (0, -1, -1) looks down at 45 degrees and meets the floor
        // at the origin.
        eye->AddComponent<Transform>()->m_WorldPosition = {0, 12, 12};
        camera = eye->AddComponent<Camera>();
        camera->m_LookAtDirection = {0, -1, -1};

        // Small lights spread over the part of the floor the camera sees: range 2 each.
        std::mt19937 random(3);
        // The generator above has a fixed seed, so repeated runs of one build place the lights
        // alike.
        std::uniform_real_distribution<float> spread(-8.0f, 8.0f);
        for (int i = 0; i < kLights; ++i) {
            GameObject* o = layer->Create("Light");
            // x falls in -8 to 8 and z in -10 to 6, half a unit above the floor. Braced values are
            // evaluated left to right, so x is drawn before z.
            o->AddComponent<Transform>()->m_WorldPosition = {spread(random), 0.5f, spread(random) - 2.0f};
            PointLight* light = o->AddComponent<PointLight>();
            light->m_Intensity = 1.0f / 256.0f;
            light->m_CastShadows = false;
            light->m_ShadowResolution = 16;
            // Switching the light off and on runs its activation code again, now with the fields
            // above set.
            light->OnInactive();
            light->OnActive();
            lights.push_back(light);
        }
        // Has to come last, when the floor, the camera and all lights exist. The timed loops never
        // call the renderer's Render again and rely on this frame.
        renderer->Render();  // fills the G-buffer, the shadow maps and the main framebuffer's depth
    }
    // The scene is released before the renderer and the resources it was drawn with. The working
    // directory is restored before the temporary one is removed.
    ~World() {
        scene.reset();
        renderer.reset();
        resources.reset();
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The main framebuffer with the lit target, as the renderer hands it to the pass.
    void BindTarget() const {
        glBindFramebuffer(GL_FRAMEBUFFER, renderer->m_MainFramebuffer);
        // Attaches by framebuffer name, whatever is bound at the time.
        glNamedFramebufferTexture(renderer->m_MainFramebuffer, GL_COLOR_ATTACHMENT0, renderer->m_LitTexture, 0);
        // glClear is limited by the scissor rectangle, so a scissor test left on could leave part
        // of the target uncleared.
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        // Clears colour alone, so the depth from the constructor's frame stays. Without this
        // clear, added light would pile up from one iteration to the next.
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

std::unique_ptr<World> g_World;
World& TheWorld() {
    if (!g_World) g_World = std::make_unique<World>();
    return *g_World;
}

// Times culling and shading together for one layer. Both callers use the same camera and G-buffer,
// so their difference comes from the layer's contents. StartCulling comes before Render, with the
// same camera and layer.
void RunPass(World& w, const RenderLayer& layer, benchmark::State& state) {
    LightPass& pass = w.renderer->m_LightPass;
    for (auto _ : state) {
        w.BindTarget();
        pass.StartCulling(*w.camera, layer);
        pass.Render(*w.camera, layer, w.renderer->m_GeometryPass.m_GBuffer, w.renderer->m_MainFramebuffer, false);
        glFinish();
    }
}

void BM_LightPassVolumes(benchmark::State& state) {
    World& w = TheWorld();
    RunPass(w, w.layer->GetRenderLayer(), state);
}
BENCHMARK(BM_LightPassVolumes)->Unit(benchmark::kMicrosecond);

void BM_LightPassNoLights(benchmark::State& state) {
    World& w = TheWorld();
    // Measures what the pass costs before any light is shaded, the lower figure that the second
    // ratio divides by.
    RunPass(w, w.empty, state);
}
BENCHMARK(BM_LightPassNoLights)->Unit(benchmark::kMicrosecond);

// Baseline: the same point shader and lights, each over the whole screen, no stencil.
void BM_FullScreenQuads(benchmark::State& state) {
    World& w = TheWorld();
    LightPass& pass = w.renderer->m_LightPass;
    const GLuint program = render_gl::ProgramOf(pass.m_PointShader);
    // Looks a uniform up by name at each use, so these lookups are part of the baseline's time.
    // For a name the program does not use it gives -1, which glUniform calls ignore.
    auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    const GLuint* g = w.renderer->m_GeometryPass.m_GBuffer;
    const TVector3<float>& eye = w.camera->GetTransform()->m_WorldPosition;
    for (auto _ : state) {
        w.BindTarget();
        glUseProgram(program);
        glUniform2i(at("gScreenSize"), kSize, kSize);
        glUniform3f(at("gCameraPosition"), eye.x, eye.y, eye.z);
        glUniform3f(at("gLightAtten"), 1, 0, 0);
        glUniform2f(at("gFogAtten"), 20, 100);
        glUniform3f(at("gFogColor"), 0.1f, 0.1f, 0.1f);
        // A sampler uniform holds a texture unit number. Units 0 to 3 get the G-buffer textures
        // below, and unit 4 gets each light's shadow map.
        glUniform1i(at("gPosition"), 0);
        glUniform1i(at("gNormal"), 1);
        glUniform1i(at("gDiffuse"), 2);
        glUniform1i(at("gSpecular"), 3);
        glUniform1i(at("gShadowMap"), 4);
        // The identity leaves the quad's own coordinates as clip-space positions, so no camera
        // transform applies.
        glUniformMatrix4fv(at("gMVP"), 1, GL_FALSE, TMatrix4::Identity().Data());
        // The G-buffer's array order is not the unit order: entries 3, 4, 0 and 1 go to units 0,
        // 1, 2 and 3. The pairs must match the sampler values above.
        glBindTextureUnit(0, g[3]);
        glBindTextureUnit(1, g[4]);
        glBindTextureUnit(2, g[0]);
        glBindTextureUnit(3, g[1]);
        glEnable(GL_BLEND);
        // Each light is added to what is already there: 0.25 and then 0.5 on the cleared target
        // give 0.75.
        glBlendFunc(GL_ONE, GL_ONE);
        glBindVertexArray(pass.m_QuadVAO);
        for (PointLight* light : w.lights) {
            const TVector3<float>& p = light->GetTransform()->m_WorldPosition;
            glBindTextureUnit(4, light->GetShadowMap());
            glUniform1f(at("gShadowDistance"), light->GetRange());
            glUniform3f(at("lightPosition"), p.x, p.y, p.z);
            glUniform3f(at("lightColor"), 1, 1, 1);
            glUniform1f(at("lightIntensity"), light->m_Intensity);
            // Four vertices as a fan make the two triangles of the quad. Each light shades 256 x
            // 256 = 65,536 pixels, about 4.2 million for all 64, however short its range.
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        glDisable(GL_BLEND);
        glFinish();
    }
}
BENCHMARK(BM_FullScreenQuads)->Unit(benchmark::kMicrosecond);

class Ratios : public RatioReporter {
public:
    // Wall time, since the shading is done by the GPU and need not count as CPU time here.
    Ratios() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        const double volumes = Time("BM_LightPassVolumes");
        const double quads = Time("BM_FullScreenQuads");
        const double none = Time("BM_LightPassNoLights");
        // All three times are needed, so filtering out one benchmark suppresses the whole line.
        // With 300, 1200 and 200 the ratios are 0.250 and 1.500.
        if (volumes > 0 && quads > 0 && none > 0) {
            std::printf("%d point lights at %d x %d: stencil volumes / full-screen quads = %.3f, "
                        "stencil volumes / no lights = %.3f\n",
                        kLights, kSize, kSize, volumes / quads, volumes / none);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The 64 here is not kSize: the measured drawing goes to the renderer's own framebuffer. The
    // lambda destroys the world, and does nothing if none was made.
    return RunInHiddenContext<Ratios>(argc, argv, "light pass", 64, [] { g_World.reset(); });
}

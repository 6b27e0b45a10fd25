// The particle pass over 100,000 and 1,000,000 live particles that use four texture pairs, drawn
// into a 64 x 64 target, against the bare data movement of the same particles: the four pool
// arrays uploaded as they lie and one draw of all the points with the same program, textures and
// state. Prints the pass / bare ratio for each count.
#include <benchmark/benchmark.h>
#include <stb_image_write.h>
#include <stdlib.h>

#include <GL/glew.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "particles/ParticleData.h"
#include "particles/ParticleSystem.h"
#include "platform/Window.h"
#include "rendering/Camera.h"
#include "rendering/ParticlePass.h"
#include "rendering/RenderGL.h"
#include "resources/ResourceManager.h"
#include "resources/Texture.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/DaylightSky.h"
#include "support/HiddenContext.h"
#include "support/RatioReporter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 64;
// The set-up fills all slots up to the pool's capacity, which must be at least 1,000,000 for the
// larger case. The benchmarks then choose only how many of them to draw.
constexpr std::uint32_t kMaxParticles = ParticleData::kCapacity;

// What both benchmarks share: a temporary working folder, the engine objects, the filled pool and
// an off-screen target. Building and destroying it both make GL calls, so a context must be
// current at both times. It also moves the process's working directory until it is destroyed.
struct World {
    // Initialised before the constructor body runs, so it holds the directory from before the
    // change below.
    fs::path previous = fs::current_path();
    fs::path dir;
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<ParticleSystem> particles;
    std::unique_ptr<ParticlePass> pass;
    std::unique_ptr<Scene> scene;
    Camera* camera = nullptr;
    ResourceHandle<Texture> textures[4];
    GLuint framebuffer = 0, colour = 0, depth = 0;

    World() {
        std::string pattern = (fs::temp_directory_path() / "zarnith-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
        dir = pattern;
        fs::create_directories(dir / "Resources/Texture");
        // Without the recursive option this copies just the files that lie directly in Shaders.
        fs::copy(fs::path(ZARNITH_SOURCE_DIR) / "game" / "Shaders", dir / "Shaders");
        // From here on relative paths such as "Resources/Texture/P0.png" resolve inside the
        // temporary folder, so this comes before the textures are written and loaded.
        fs::current_path(dir);

        resources = std::make_unique<ResourceManager>();
        CatalogueDaylightSky(*resources);
        for (int t = 0; t < 4; ++t) {
            unsigned char pixels[4 * 4 * 3];
            // The cast keeps the value modulo 256: i = 47, t = 3 gives 1739 + 150 = 1889, stored
            // as 97. The t term makes the four images differ.
            for (int i = 0; i < 4 * 4 * 3; ++i) pixels[i] = static_cast<unsigned char>(i * 37 + t * 50);
            char name[8];
            std::snprintf(name, sizeof(name), "P%d", t);
            char path[64];
            std::snprintf(path, sizeof(path), "Resources/Texture/%s.png", name);
            // Three channels, and 12 bytes from one row to the next (4 pixels x 3).
            stbi_write_png(path, 4, 4, 3, pixels, 12);
            textures[t] = resources->Create<Texture>(name, path);
            // Loaded here in the set-up, so that no measured frame has to pay for it.
            textures[t].GetResource()->Load();
        }
        particles = std::make_unique<ParticleSystem>();
        ParticleSystem::SetInstance(particles.get());
        pass = std::make_unique<ParticlePass>();

        scene = std::make_unique<Scene>("Bench");
        Layer* layer = scene->CreateLayer("Particles", false);
        GameObject* eye = layer->Create("Camera");
        eye->AddComponent<Transform>()->m_WorldPosition = {0, 0, 10};
        camera = eye->AddComponent<Camera>();
        camera->m_ViewportSize = {kSize, kSize};
        // The eye stands at z = 10 and looks towards negative z. The particles lie at z = 0 to -6,
        // so they are 10 to 16 units ahead.
        camera->m_LookAtDirection = {0, 0, -1};

        // Every slot in front of the camera, in a cloud, the pairs (0, 1), (1, 2), (2, 3), (3, 0).
        ParticleData& pool = particles->m_pool;
        // For example i = 1234 gives x = 2.34 - 5 = -2.66, y = 0.01 - 5 = -4.99 (the division is
        // an integer one), z = -2 and the texture pair (2, 3). Neighbouring slots never share a
        // pair, so particles of one pair are scattered through the pool rather than lying in runs.
        for (std::uint32_t i = 0; i < kMaxParticles; ++i) {
            const float x = static_cast<float>(i % 1000) * 0.01f - 5.0f;
            const float y = static_cast<float>((i / 1000) % 1000) * 0.01f - 5.0f;
            pool.m_position[i] = {x, y, -static_cast<float>(i % 7), 1.0f};
            pool.m_color[i] = {0.2f, 0.4f, 0.6f, 0.5f};
            pool.m_texture[i] = textures[i % 4];
            pool.m_endTexture[i] = textures[(i + 1) % 4];
            pool.m_fade[i] = 0.5f;
            pool.m_size[i] = 0.05f;
            pool.m_layerId[i] = layer->GetId();
        }

        glCreateTextures(GL_TEXTURE_2D, 1, &colour);
        glTextureStorage2D(colour, 1, GL_RGBA16F, kSize, kSize);
        glCreateTextures(GL_TEXTURE_2D, 1, &depth);
        // The format holds depth and stencil together, as the GL_DEPTH_STENCIL_ATTACHMENT below
        // requires.
        glTextureStorage2D(depth, 1, GL_DEPTH24_STENCIL8, kSize, kSize);
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, colour, 0);
        glNamedFramebufferTexture(framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
    }
    // The GL names go first, while the context is still current. The scene and the pass are
    // released before the particle system, whose instance pointer is cleared before the object
    // dies. The old working directory is restored before the temporary folder is removed.
    ~World() {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &colour);
        glDeleteTextures(1, &depth);
        scene.reset();
        pass.reset();
        ParticleSystem::SetInstance(nullptr);
        particles.reset();
        resources.reset();
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Called at the start of each measured frame. Blending adds to what the target holds, so
    // without the clear the frames would pile up on one another.
    void Target() {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kSize, kSize);
        render_gl::ClearColourDepthStencil();
    }
};

// Held by a pointer so that the callback in main can destroy it. Left to the end of the program,
// the GL deletes in ~World could run without a context.
std::unique_ptr<World> g_World;

// Built on the first call, which both benchmarks make before their timing loop.
World& TheWorld() {
    if (!g_World) g_World = std::make_unique<World>();
    return *g_World;
}

void BM_ParticlePass(benchmark::State& state) {
    World& w = TheWorld();
    // The slots already hold their data, so the alive count is all that differs between the two
    // sizes.
    w.particles->m_pool.m_aliveCount = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        w.Target();
        w.pass->Render(*w.camera);
        // GL only queues commands; waiting here brings the drawing itself into the measured time.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Arg adds "/100000" or "/1000000" to the benchmark's name, and Ratios looks the times up under
// those names.
BENCHMARK(BM_ParticlePass)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Baseline: the pool's four arrays uploaded as they are and all the points drawn at once with the
// same program, one texture pair and the same state.
void BM_BareUploadAndDraw(benchmark::State& state) {
    // Borrows the pass's own program, vertex array and buffers, so the pass must already exist.
    // The count comes from the benchmark argument; m_aliveCount is neither read nor changed here.
    World& w = TheWorld();
    const ParticleData& pool = w.particles->m_pool;
    const auto n = static_cast<std::size_t>(state.range(0));
    const GLuint program = render_gl::ProgramOf(w.pass->m_BillboardShader);
    // The locations stay fixed for a linked program, so they are looked up once, outside the timed
    // loop.
    const GLint view = glGetUniformLocation(program, "gViewTransform");
    const GLint proj = glGetUniformLocation(program, "gProjTransform");
    const GLint tex = glGetUniformLocation(program, "gBillboardTexture");
    const GLint end = glGetUniformLocation(program, "gBillboardEndTexture");
    for (auto _ : state) {
        w.Target();
        glBindVertexArray(w.pass->m_VertexArray);
        glUseProgram(program);
        glEnable(GL_PROGRAM_POINT_SIZE);
        glEnable(GL_BLEND);
        // Adds source x alpha to the target, so the order in which the points are drawn does not
        // matter to the sum.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glEnable(GL_DEPTH_TEST);
        // Depth is tested but not written, so no particle hides another.
        glDepthMask(GL_FALSE);
        glUniformMatrix4fv(view, 1, GL_FALSE, w.camera->GetViewMatrix().Data());
        glUniformMatrix4fv(proj, 1, GL_FALSE, w.camera->GetProjectionMatrix().Data());
        glBindTextureUnit(0, w.textures[0].GetResource()->GetTextureName());
        glBindTextureUnit(1, w.textures[1].GetResource()->GetTextureName());
        glUniform1i(tex, 0);
        glUniform1i(end, 1);
        // Position and colour take 16 bytes a particle (four floats), size and fade 4 (one float):
        // 40 bytes together, or 40 MB for 1,000,000. glNamedBufferSubData cannot enlarge a buffer,
        // so the pass's buffers must already have room for n particles.
        glNamedBufferSubData(w.pass->m_Buffers[0], 0, static_cast<GLsizeiptr>(n * 16), pool.m_position.data());
        glNamedBufferSubData(w.pass->m_Buffers[1], 0, static_cast<GLsizeiptr>(n * 16), pool.m_color.data());
        glNamedBufferSubData(w.pass->m_Buffers[2], 0, static_cast<GLsizeiptr>(n * 4), pool.m_size.data());
        glNamedBufferSubData(w.pass->m_Buffers[3], 0, static_cast<GLsizeiptr>(n * 4), pool.m_fade.data());
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(n));
        glDisable(GL_PROGRAM_POINT_SIZE);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        // GL depth clears obey the depth mask, so left off it could stop the next Target call from
        // clearing depth.
        glDepthMask(GL_TRUE);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareUploadAndDraw)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

class Ratios : public RatioReporter {
public:
    Ratios() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        for (const char* n : {"100000", "1000000"}) {
            std::string passName = "BM_ParticlePass/";
            passName += n;
            std::string bareName = "BM_BareUploadAndDraw/";
            bareName += n;
            const double pass = Time(passName);
            const double bare = Time(bareName);
            // Needs both times above zero, which also rules out a division by zero.
            if (pass > 0 && bare > 0) std::printf("%s particles: particle pass / bare upload and draw = %.3f\n", n, pass / bare);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    return RunInHiddenContext<Ratios>(argc, argv, "particle pass", kSize, [] { g_World.reset(); });
}

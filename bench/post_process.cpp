// The bloom pass on a 1280 x 720 lit image with bright spots: a camera with bloom against four
// plain full-screen copies of the same image (the four quad draws bloom costs), and a camera
// without bloom, which should cost nothing. Prints the ratio and the cost without bloom.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <GL/glew.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/Matrix4.h"
#include "platform/Window.h"
#include "rendering/Camera.h"
#include "rendering/PostProcessPass.h"
#include "rendering/RenderGL.h"
#include "resources/ResourceManager.h"
#include "resources/Shader.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "support/DaylightSky.h"
#include "support/HiddenContext.h"
#include "support/RatioReporter.h"

namespace fs = std::filesystem;

namespace {

// Times the bloom pass and its baseline on one shared World, which is built on first use and holds
// the source image, a working copy and a single framebuffer. The benchmarks change that
// framebuffer's attachment, so each must attach its own target before drawing. Each iteration
// restores the copy from the source and ends by waiting for the GPU. World needs a current GL
// context both when it is built and when it is destroyed.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct World {
    fs::path previous = fs::current_path();
    fs::path dir;
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<PostProcessPass> pass;
    std::unique_ptr<Scene> scene;
    Camera* bloom = nullptr;
    Camera* plain = nullptr;
    GLuint lit = 0;
    GLuint copy = 0;
    GLuint framebuffer = 0;

    World() {
        std::string pattern = (fs::temp_directory_path() / "zarnith-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        fs::create_directories(dir / "Shaders");
        for (const fs::directory_entry& e : fs::directory_iterator(fs::path(ZARNITH_SOURCE_DIR) / "game" / "Shaders"))
            fs::copy_file(e.path(), dir / "Shaders" / e.path().filename());
        // Changed before the ResourceManager is made, so that the catalogue it writes lands in the
        // temporary folder and not in the caller's.
        fs::current_path(dir);

        resources = std::make_unique<ResourceManager>();
        CatalogueDaylightSky(*resources);
        pass = std::make_unique<PostProcessPass>(TVector2<int>{kWidth, kHeight});
        scene = std::make_unique<Scene>("Bench");
        Layer* layer = scene->CreateLayer("L", false);
        bloom = layer->Create("Bloom")->AddComponent<Camera>();
        bloom->m_EnableBloom = true;
        plain = layer->Create("Plain")->AddComponent<Camera>();

        // A dark image with a bright spot every 64 pixels.
        std::vector<float> image(static_cast<std::size_t>(kWidth) * kHeight * 4, 0.1f);
        // Each spot is one pixel, 20 across and 12 down, and alpha stays 0.1. Pixel (64, 0) starts
        // at float 64 * 4 = 256. The value 8 survives in the RGBA16F texture, which does not clamp
        // to 1.
        for (int y = 0; y < kHeight; y += 64)
            for (int x = 0; x < kWidth; x += 64)
                for (int k = 0; k < 3; ++k) image[(static_cast<std::size_t>(y) * kWidth + x) * 4 + k] = 8.0f;
        lit = render_gl::MakeTarget(GL_RGBA16F, {kWidth, kHeight});
        copy = render_gl::MakeTarget(GL_RGBA16F, {kWidth, kHeight});
        glTextureSubImage2D(lit, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, image.data());
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferDrawBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, kWidth, kHeight);
    }
    ~World() {
        glDeleteFramebuffers(1, &framebuffer);
        render_gl::DeleteTexture(lit);
        render_gl::DeleteTexture(copy);
        // Torn down in the reverse order of making, and before the directory changes back, since
        // the manager writes its catalogue when it is destroyed.
        scene.reset();
        pass.reset();
        resources.reset();
        fs::current_path(previous);
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::unique_ptr<World> g_World;
World& TheWorld() {
    if (!g_World) g_World = std::make_unique<World>();
    return *g_World;
}

// The pass adds its bloom into a copy of the image, so that every iteration starts alike.
void RunPass(World& w, const Camera& camera, benchmark::State& state) {
    glNamedFramebufferTexture(w.framebuffer, GL_COLOR_ATTACHMENT0, w.copy, 0);
    for (auto _ : state) {
        // Without this copy the bloom of one iteration would feed the next. It is timed here and
        // in the baseline, so BM_BloomOff pays for it too.
        glCopyImageSubData(w.lit, GL_TEXTURE_2D, 0, 0, 0, 0, w.copy, GL_TEXTURE_2D, 0, 0, 0, 0, kWidth, kHeight, 1);
        glBindFramebuffer(GL_FRAMEBUFFER, w.framebuffer);
        w.pass->Render(camera, w.copy, w.framebuffer);
        // GL calls may return before their work is done; without the finish the loop could time
        // little more than the handing over of commands.
        glFinish();
    }
}

void BM_BloomOn(benchmark::State& state) {
    World& w = TheWorld();
    RunPass(w, *w.bloom, state);
}
BENCHMARK(BM_BloomOn)->Unit(benchmark::kMicrosecond);

void BM_BloomOff(benchmark::State& state) {
    World& w = TheWorld();
    RunPass(w, *w.plain, state);
}
BENCHMARK(BM_BloomOff)->Unit(benchmark::kMicrosecond);

// Baseline: the same reset copy, then four plain full-screen draws of the image with the
// composite's shader into the pass's two textures.
void BM_FourQuadCopies(benchmark::State& state) {
    World& w = TheWorld();
    const GLuint program = render_gl::ProgramOf(w.pass->m_CompositeShader);
    // Each draw reads the target of the one before: lit to A, A to B, B to A, A to copy. No draw
    // reads the texture it writes, which GL would leave undefined.
    const GLuint targets[4] = {w.pass->m_BloomA, w.pass->m_BloomB, w.pass->m_BloomA, w.copy};
    for (auto _ : state) {
        glCopyImageSubData(w.lit, GL_TEXTURE_2D, 0, 0, 0, 0, w.copy, GL_TEXTURE_2D, 0, 0, 0, 0, kWidth, kHeight, 1);
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "gMVP"), 1, GL_FALSE, TMatrix4::Identity().Data());
        glUniform1i(glGetUniformLocation(program, "gTexture"), 0);
        glBindFramebuffer(GL_FRAMEBUFFER, w.framebuffer);
        GLuint source = w.lit;
        for (GLuint target : targets) {
            glNamedFramebufferTexture(w.framebuffer, GL_COLOR_ATTACHMENT0, target, 0);
            glBindTextureUnit(0, source);
            render_gl::DrawQuad(w.pass->m_QuadVAO);
            source = target;
        }
        glFinish();
    }
}
BENCHMARK(BM_FourQuadCopies)->Unit(benchmark::kMicrosecond);

class Ratios : public RatioReporter {
public:
    Ratios() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        const double on = Time("BM_BloomOn");
        const double off = Time("BM_BloomOff");
        const double copies = Time("BM_FourQuadCopies");
        // Needs all three times, so that nothing is divided by zero when a case has none. With 900
        // on, 600 for the copies and 90 off it prints 1.500 and 0.100.
        if (on > 0 && off > 0 && copies > 0) {
            std::printf("bloom at %d x %d: bloom on / four quad copies = %.3f, bloom off / bloom on = %.3f\n", kWidth,
                        kHeight, on / copies, off / on);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The callback empties g_World because its destructor makes GL calls; left to static
    // destruction after main, it could run with no context.
    return RunInHiddenContext<Ratios>(argc, argv, "bloom", 64, [] { g_World.reset(); });
}

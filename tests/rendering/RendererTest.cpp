// The renderer's frame at 64 x 48: cameras composited into their rectangles, UI cameras, inactive
// cameras, resizes, clipped rectangles, the final pass's curve, failing and missing shaders, and
// no GL error on the way. Stand-in shaders written into the working directory show which values
// arrive.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <memory>
#include <stdexcept>

#include "core/ThreadPool.h"
#include "rendering/Camera.h"
#include "rendering/RenderGL.h"
#include "rendering/Renderer.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "resources/Shader.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"
#include "support/GLErrorCount.h"
#include "support/TempWorkDir.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Writes (exposure, gamma, 0, 1): the camera's values, opaque. It keeps every uniform of the real
// file at its place, since a location is looked up once per process.
constexpr const char* kFinalStandIn = R"(#version 450 core
layout(location = 1) uniform sampler2D gRenderTexture;
layout(location = 2) uniform ivec2 gScreenSize;
layout(location = 3) uniform float gGamma;
layout(location = 4) uniform float gExposure;
layout(location = 0) out vec4 oColor;
void main() {
    float unused = gScreenSize.x == -12345 ? texture(gRenderTexture, vec2(0.5)).r : 0.0;
    oColor = vec4(gExposure, gGamma, unused, 1.0);
}
)";

// glReadPixels writes four floats straight into this struct, so the members must stay four
// consecutive floats in RGBA order.
struct Pixel {
    float r, g, b, a;
};

class RendererTest : public ::testing::Test {
protected:
    // Counting starts before the renderer exists, so errors raised while it is built are counted
    // too.
    void SetUp() override {
        ResetResourcePaths();
        testing_support::StartCountingGLErrors(&m_GLErrors);
    }
    void TearDown() override {
        // Checked before anything is released: the result covers construction and frames, not the
        // destructors below.
        EXPECT_EQ(m_GLErrors, 0) << "GL errors were raised";
        // The renderer goes first because it holds the pool's address and a callback into this
        // fixture. Counting stops only afterwards, but before the fixture and its counter are
        // gone.
        m_Renderer.reset();
        m_Scene.reset();
        m_Resources.reset();
        testing_support::StopCountingGLErrors();
        ResetResourcePaths();
    }

    // Shader files must be in place before this call, because the shaders are loaded while it
    // runs.
    void Build() {
        m_Resources = std::make_unique<ResourceManager>();
        m_Renderer = std::make_unique<Renderer>(TVector2<int>{kWidth, kHeight});
        m_Renderer->SetThreadPool(&m_Pool);
        // The callback reads m_Scene when it is called, not now. That is why it can be set before
        // the scene exists, and why a test that resets m_Scene makes it return null.
        m_Renderer->SetSceneSource([this] { return m_Scene.get(); });
        m_Scene = std::make_unique<Scene>("S");
        m_Layer = m_Scene->CreateLayer("L", false);
        m_Renderer->SetCurrentLayer(m_Layer);
    }

    // Giving cameras of one test different exposures makes them distinguishable in the red
    // channel. Gamma keeps its default, which the tests expect to arrive as 1 in green.
    Camera* AddCamera(Layer* layer, TVector2<int> offset, TVector2<int> size, float exposure, bool main = false) {
        GameObject* o = layer->Create("Cam");
        o->AddComponent<Transform>();
        Camera* c = o->AddComponent<Camera>();
        c->m_IsMainCamera = main;
        c->m_ViewportOffset = offset;
        c->m_ViewportSize = size;
        c->m_Exposure = exposure;
        c->m_LookAtDirection = {0, 0, -1};
        return c;
    }

    // The window's back buffer after a frame, before any swap.
    Pixel At(int x, int y) {
        Pixel p{};
        // A frame may leave another framebuffer bound, so the window is selected explicitly before
        // reading. Rows count from the bottom, as the viewport offsets do.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, &p);
        return p;
    }

    testing_support::TempWorkDir m_Dir;
    ThreadPool m_Pool{2};
    std::unique_ptr<ResourceManager> m_Resources;
    std::unique_ptr<Renderer> m_Renderer;
    std::unique_ptr<Scene> m_Scene;
    Layer* m_Layer = nullptr;
    int m_GLErrors = 0;
};

// The argument is evaluated once, so passing At(x, y) reads the window a single time. The do/while
// wrapper makes the macro one statement, usable in an unbraced if. Alpha is not compared.
#define EXPECT_PIXEL(p, R, G, B)            \
    do {                                    \
        const Pixel q = (p);                \
        EXPECT_NEAR(q.r, (R), 0.01f);       \
        EXPECT_NEAR(q.g, (G), 0.01f);       \
        EXPECT_NEAR(q.b, (B), 0.01f);       \
    } while (0)

TEST_F(RendererTest, CamerasFillTheirRectanglesAndLaterOnesCoverEarlierOnes) {
    m_Dir.WriteFile("Shaders/FinalPass.frag", kFinalStandIn);
    Build();
    // The first rectangle covers x 0 to 39 and y 0 to 29, the second x 20 to 59 and y 10 to 39.
    // Pixel (30, 20) lies in both, while (60, 5) is just past the right edge of the second.
    AddCamera(m_Layer, {0, 0}, {40, 30}, 0.2f);
    AddCamera(m_Layer, {20, 10}, {40, 30}, 0.6f);
    // A layer without any camera must leave the frame as it is.
    m_Scene->CreateLayer("NoCameras", false);
    m_Renderer->Render();
    EXPECT_PIXEL(At(5, 5), 0.2f, 1.0f, 0.0f);    // the first camera alone
    EXPECT_PIXEL(At(30, 20), 0.6f, 1.0f, 0.0f);  // the overlap: the later camera
    EXPECT_PIXEL(At(55, 35), 0.6f, 1.0f, 0.0f);  // the second camera alone
    EXPECT_PIXEL(At(60, 5), 0.0f, 0.0f, 0.0f);   // no camera
    EXPECT_PIXEL(At(5, 45), 0.0f, 0.0f, 0.0f);
}

TEST_F(RendererTest, AUICameraLetsTheCameraBelowThrough) {
    m_Dir.WriteFile("Shaders/FinalPass.frag", kFinalStandIn);
    Build();
    AddCamera(m_Layer, {0, 0}, {kWidth, kHeight}, 0.4f);
    Layer* ui = m_Scene->CreateLayer("UI", false);
    // Were this camera composited as opaque, the centre would read 0.9 instead of the 0.4 expected
    // from the camera below.
    AddCamera(ui, {0, 0}, {kWidth, kHeight}, 0.9f)->m_IsUICamera = true;  // its G-buffer is empty
    m_Renderer->Render();
    EXPECT_PIXEL(At(32, 24), 0.4f, 1.0f, 0.0f);
}

TEST_F(RendererTest, AnInactiveCameraIsNotDrawnAndKeepsItsImage) {
    m_Dir.WriteFile("Shaders/FinalPass.frag", kFinalStandIn);
    Build();
    Camera* c = AddCamera(m_Layer, {0, 0}, {16, 16}, 0.8f);
    m_Renderer->Render();
    EXPECT_PIXEL(At(8, 8), 0.8f, 1.0f, 0.0f);

    c->m_OwnerObject->m_IsActive = false;
    // The new exposure separates two outcomes: 0.1 in the target would mean the inactive camera
    // was still rendered, 0.8 that its image was left alone.
    c->m_Exposure = 0.1f;
    m_Renderer->Render();
    EXPECT_PIXEL(At(8, 8), 0.0f, 0.0f, 0.0f);
    float texel[4] = {};
    // The camera's offset is (0, 0), so texel (8, 8) of its own target corresponds to window pixel
    // (8, 8).
    glGetTextureSubImage(c->GetRenderTexture(), 0, 8, 8, 0, 1, 1, 1, GL_RGBA, GL_FLOAT, sizeof(texel), texel);
    EXPECT_NEAR(texel[0], 0.8f, 0.01f) << "the target still holds the last drawn image";
}

TEST_F(RendererTest, ResizesReachMainCamerasInTheNextFrame) {
    m_Dir.WriteFile("Shaders/FinalPass.frag", kFinalStandIn);
    Build();
    Camera* main = AddCamera(m_Layer, {4, 2}, {10, 10}, 0.5f, true);
    Camera* other = AddCamera(m_Layer, {0, 0}, {8, 8}, 0.5f);
    m_Renderer->Render();
    // The requested 10 x 10 is replaced by the whole screen because this is a main camera; its
    // offset is kept.
    EXPECT_EQ(main->m_ViewportSize, (TVector2<int>{kWidth, kHeight}));
    EXPECT_EQ(main->m_ViewportOffset, (TVector2<int>{4, 2}));

    m_Renderer->Resize({32, 24});
    // The renderer and its passes take the new size at once, whereas the cameras are checked only
    // after the next Render.
    EXPECT_EQ(m_Renderer->m_ScreenSize, (TVector2<int>{32, 24}));
    EXPECT_EQ(m_Renderer->m_FinalPass.m_ScreenSize, (TVector2<int>{32, 24}));
    EXPECT_EQ(m_Renderer->m_GeometryPass.m_ScreenSize, (TVector2<int>{32, 24}));
    m_Renderer->Render();
    EXPECT_EQ(main->m_ViewportSize, (TVector2<int>{32, 24}));
    EXPECT_EQ(main->m_ViewportOffset, (TVector2<int>{4, 2}));
    EXPECT_EQ(other->m_ViewportSize, (TVector2<int>{8, 8}));

    // A zero side, a negative side and the current size must each leave the screen size and the
    // composite texture untouched.
    for (TVector2<int> ignored : {TVector2<int>{0, 5}, TVector2<int>{5, -1}, TVector2<int>{32, 24}}) {
        const GLuint composite = m_Renderer->m_CompositeTexture;
        m_Renderer->Resize(ignored);
        EXPECT_EQ(m_Renderer->m_ScreenSize, (TVector2<int>{32, 24}));
        EXPECT_EQ(m_Renderer->m_CompositeTexture, composite) << "targets are not made again";
    }
}

TEST_F(RendererTest, ACameraPartlyOffScreenDrawsItsVisiblePart) {
    m_Dir.WriteFile("Shaders/FinalPass.frag", kFinalStandIn);
    Build();
    AddCamera(m_Layer, {-10, 30}, {30, 30}, 0.7f);  // from x -10 to 20, y 30 to 60
    m_Renderer->Render();
    // Only x 0 to 19 and y 30 to 47 of the rectangle are on screen. (18, 47) probes near its right
    // edge in the top row, (25, 40) lies to the right of it and (2, 20) below it.
    EXPECT_PIXEL(At(2, 40), 0.7f, 1.0f, 0.0f);
    EXPECT_PIXEL(At(18, 47), 0.7f, 1.0f, 0.0f);
    EXPECT_PIXEL(At(25, 40), 0.0f, 0.0f, 0.0f);
    EXPECT_PIXEL(At(2, 20), 0.0f, 0.0f, 0.0f);
}

// Viewport sizes from a level are held to 1 .. the screen's side (and the largest texture side),
// with one line per camera the first time; offsets stay, and their sums with the size cannot wrap.
TEST_F(RendererTest, ViewportSizesOutOfRangeAreHeldWithOneLinePerCamera) {
    m_Dir.WriteFile("Shaders/FinalPass.frag", kFinalStandIn);
    Build();
    const int huge = std::numeric_limits<int>::max();
    struct Case {
        const char* what;
        TVector2<int> offset, size, held;
        bool shows;  // whether pixel (0, 0) shows the camera
    };
    // Each side is held on its own: -5 x 10 becomes 1 x 10, and 200 x 30 becomes 64 x 30. In the
    // last case the offset plus 40 would pass the integer limit by 30; a wrapped sum could not be
    // told from a real edge, so the camera must simply stay off screen.
    const Case cases[] = {
        {"in range", {0, 0}, {20, 10}, {20, 10}, true},
        {"negative", {0, 0}, {-5, 10}, {1, 10}, true},
        {"zero", {0, 0}, {0, 0}, {1, 1}, true},
        {"wider than the screen", {0, 0}, {200, 30}, {kWidth, 30}, true},
        {"past the largest texture", {0, 0}, {huge, huge}, {kWidth, kHeight}, true},
        {"offset at the integer limit", {huge - 10, huge - 10}, {40, 40}, {40, 40}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets its own scene, so no camera of an earlier case can draw over pixel (0,
        // 0) or add a line to the output.
        Scene scene("Viewports");
        Layer* layer = scene.CreateLayer("V", false);
        m_Renderer->SetSceneSource([&scene] { return &scene; });
        m_Renderer->SetCurrentLayer(layer);
        Camera* camera = AddCamera(layer, c.offset, c.size, 0.3f);
        camera->m_OwnerObject->m_Name = "Viewer";
        std::string first, second;
        {
            // Output is captured per frame, so that a warning repeated in the second frame is told
            // apart from the first one.
            testing_support::CaptureStdout capture;
            m_Renderer->Render();
            first = capture.Stop();
        }
        {
            testing_support::CaptureStdout capture;
            m_Renderer->Render();
            second = capture.Stop();
        }
        EXPECT_EQ(camera->m_ViewportSize, c.held);
        EXPECT_EQ(camera->m_ViewportOffset, c.offset);
        if (c.size == c.held) {
            EXPECT_EQ(first, "");
        } else {
            // The line quotes the size that was asked for, then the held one, for example "-5 x
            // 10; drawn at 1 x 10".
            EXPECT_EQ(first, "[WARNING] Camera of \"Viewer\" has viewport size " + std::to_string(c.size.x) + " x " +
                                 std::to_string(c.size.y) + "; drawn at " + std::to_string(c.held.x) + " x " +
                                 std::to_string(c.held.y) + "\n");
        }
        EXPECT_EQ(second, "") << "one line per camera";
        if (c.shows) {
            EXPECT_PIXEL(At(0, 0), 0.3f, 1.0f, 0.0f);
        } else {
            EXPECT_PIXEL(At(0, 0), 0.0f, 0.0f, 0.0f);
        }
        GLint width = 0;
        glGetTextureLevelParameteriv(camera->GetRenderTexture(), 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, c.held.x) << "the colour target follows";
        // The scene and its layer are destroyed at the end of this iteration, so the renderer must
        // drop both before then.
        m_Renderer->SetCurrentLayer(nullptr);
        m_Renderer->SetSceneSource([this] { return m_Scene.get(); });
    }
}

TEST_F(RendererTest, NoSceneGivesBlack) {
    Build();
    m_Scene.reset();
    // The current layer belonged to the scene just destroyed, so it is cleared before rendering.
    m_Renderer->SetCurrentLayer(nullptr);
    m_Renderer->Render();
    EXPECT_PIXEL(At(10, 10), 0.0f, 0.0f, 0.0f);
}

TEST_F(RendererTest, EveryDepthClearWritesDepthWhateverTheMaskWasLeft) {
    Build();
    AddCamera(m_Layer, {0, 0}, {kWidth, kHeight}, 1.0f);
    // Fill the G-buffer's depth with 0, then leave writes off as a pass might.
    glBindFramebuffer(GL_FRAMEBUFFER, m_Renderer->m_GeometryPass.m_Framebuffer);
    // glClear respects both the scissor rectangle and the depth mask; either could keep part of
    // the buffer from being set to 0.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    // The clear value also stays at 0 after this, so the renderer has to set its own value as well
    // as the mask. If it misses either, the depth read below is not 1.
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    m_Renderer->Render();
    GLuint depthStencil = 0;
    glGetTextureSubImage(m_Renderer->m_GeometryPass.m_DepthStencil, 0, 10, 10, 0, 1, 1, 1, GL_DEPTH_STENCIL,
                         GL_UNSIGNED_INT_24_8, sizeof(depthStencil), &depthStencil);
    // The packed format keeps depth in the upper 24 bits and stencil in the lower 8. After the
    // shift, depth 1.0 is all 24 bits set.
    EXPECT_EQ(depthStencil >> 8, 0xFFFFFFu) << "depth cleared to 1";
}

TEST_F(RendererTest, TheFinalCurveAndPerRectangleGamma) {
    Build();
    FinalPass& pass = m_Renderer->m_FinalPass;
    ASSERT_NE(render_gl::ProgramOf(pass.m_FinalPassShader), 0u);
    // An input whose columns hold 0, 0.5, 1 and 4.
    std::vector<float> input(kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Four bands of 16 columns, which relies on the width of 64. The value 4 lies above
            // the displayable range and shows how the curve compresses bright input.
            const float v = x < 16 ? 0.0f : x < 32 ? 0.5f : x < 48 ? 1.0f : 4.0f;
            for (int c = 0; c < 3; ++c) input[(y * kWidth + x) * 4 + c] = v;
            input[(y * kWidth + x) * 4 + 3] = 0.25f;
        }
    // A float format keeps the 4 from being clamped to 1 on upload.
    const GLuint texture = render_gl::MakeTarget(GL_RGBA32F, {kWidth, kHeight});
    glTextureSubImage2D(texture, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, input.data());

    GameObject o(nullptr, 1);
    Camera* camera = o.AddComponent<Camera>();
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_SCISSOR_TEST);
    // The pass draws within the scissor rectangle its caller has set; here that is the whole
    // target, below only the right half.
    glScissor(0, 0, kWidth, kHeight);
    pass.Render(*camera, texture);
    auto read = [&](int x, int y) {
        float t[4] = {};
        glGetTextureSubImage(pass.m_Target, 0, x, y, 0, 1, 1, 1, GL_RGBA, GL_FLOAT, sizeof(t), t);
        return Pixel{t[0], t[1], t[2], t[3]};
    };
    for (int x : {8, 24, 40, 56}) {
        const float v = x < 16 ? 0.0f : x < 32 ? 0.5f : x < 48 ? 1.0f : 4.0f;
        // With the camera's default exposure and gamma, inputs 0, 0.5, 1 and 4 should give about
        // 0, 0.393, 0.632 and 0.982.
        const float expected = 1.0f - std::exp(-v);
        const Pixel p = read(x, 20);
        EXPECT_NEAR(p.r, expected, 2e-3f) << x;
        EXPECT_NEAR(p.a, 1.0f, 1e-3f) << "the image is opaque";
    }

    // A second camera in the right half with gamma 2: only its rectangle changes.
    camera->m_Gamma = 2.0f;
    glScissor(32, 0, 32, kHeight);
    pass.Render(*camera, texture);
    // Column 24 lies outside the scissor and keeps its earlier 0.393. Column 40 is drawn again
    // with gamma 2, the power 1/2, so 0.632 becomes about 0.795.
    EXPECT_NEAR(read(24, 20).r, 1.0f - std::exp(-0.5f), 2e-3f);
    EXPECT_NEAR(read(40, 20).r, std::sqrt(1.0f - std::exp(-1.0f)), 2e-3f);
    glDisable(GL_SCISSOR_TEST);
    render_gl::DeleteTexture(const_cast<GLuint&>(texture));
}

TEST_F(RendererTest, ABrokenBlendShaderLeavesTheWindowBlack) {
    m_Dir.WriteFile("Shaders/FinalPass.frag", kFinalStandIn);
    m_Dir.WriteFile("Shaders/BasicDraw.frag", "#version 450 core\nthis is not GLSL\n");
    {
        testing_support::CaptureStdout capture;  // the compile log
        Build();
    }
    // Source that does not compile leaves program 0 and lets construction finish, unlike a missing
    // file, which throws. Rendering must then cope without the blend shader and leave the window
    // black.
    EXPECT_EQ(render_gl::ProgramOf(m_Renderer->m_SimpleDrawShader), 0u);
    AddCamera(m_Layer, {0, 0}, {kWidth, kHeight}, 0.5f);
    m_Renderer->Render();
    EXPECT_PIXEL(At(32, 24), 0.0f, 0.0f, 0.0f);
}

TEST_F(RendererTest, AMissingShaderFileStopsTheConstruction) {
    // The file is removed before any shader is loaded, so the constructor itself meets the gap.
    std::filesystem::remove(m_Dir.Path() / "Shaders" / "DebugGizmos.frag");
    m_Resources = std::make_unique<ResourceManager>();
    try {
        Renderer renderer(TVector2<int>{kWidth, kHeight});
        FAIL() << "the renderer was built";
    } catch (const std::exception& e) {
        // The message names the file that could not be opened, so the exact text is compared.
        EXPECT_STREQ(e.what(), "ERROR: DebugGizmos.frag failed to open.");
    }
}

TEST_F(RendererTest, TheDebugDrawerBuildsItsFourShaders) {
    Build();
    // Besides the drawer's four, the list includes the blend and final shaders, so each must be
    // registered under its name and have linked.
    for (const char* name : {"DebugLineShader", "DebugGizmoShader", "DebugOutlineStencilShader", "DebugOutlineShader",
                             "SimpleDrawShader", "FinalPassShader"}) {
        testing_support::CaptureStdout quiet;
        const ResourceHandle<Shader> h = m_Resources->GetResource<Shader>(name);
        EXPECT_NE(render_gl::ProgramOf(h), 0u) << name;
    }
}

}  // namespace

// The water pass on a small scene drawn through the renderer (160 x 96, the camera a 128 x 72
// rectangle of it): which slabs the reflection and refraction renders keep, the camera and GL
// state the pass leaves, the targets of waters with different scales, a camera with an offset,
// the quad over the lit image, and the maps' fallback.
//
// The camera sits at (0, 3, 8) looking down the -z axis and slightly down; it is lit by its
// ambient term only, so every drawn surface is white and everything else stays black.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/ThreadPool.h"
#include "input/Input.h"
#include "rendering/Camera.h"
#include "rendering/MeshRenderer.h"
#include "rendering/RenderLayer.h"
#include "rendering/Renderer.h"
#include "rendering/WaterPass.h"
#include "rendering/WaterSimulator.h"
#include "resources/Mesh.h"
#include "resources/MeshData.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"
#include "support/GLErrorCount.h"
#include "support/TempWorkDir.h"
#include "rendering/MeshFixtures.h"

namespace {

using rendering_tests::WriteCube;

constexpr int kScreenW = 160;
constexpr int kScreenH = 96;
const TVector2<int> kViewport{128, 72};

struct Image {
    int w = 0, h = 0;
    std::vector<float> v;
    const float* At(int x, int y) const { return &v[(static_cast<std::size_t>(y) * w + x) * 4]; }
    bool Lit(int x, int y) const { return At(x, y)[0] + At(x, y)[1] + At(x, y)[2] > 0.05f; }
    int LitCount() const {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += Lit(x, y);
        return n;
    }
};

Image Read(GLuint texture) {
    Image image;
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &image.w);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_HEIGHT, &image.h);
    image.v.resize(static_cast<std::size_t>(image.w) * image.h * 4);
    glGetTextureImage(texture, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(image.v.size() * sizeof(float)),
                      image.v.data());
    return image;
}

TVector2<int> SizeOf(GLuint texture) {
    TVector2<int> s;
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &s.x);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_HEIGHT, &s.y);
    return s;
}

class WaterPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        Input::SetInstance(&m_Input);
        WriteCube(m_Dir, "Resources/Models/cube.mesh");
        m_Resources = std::make_unique<ResourceManager>();
        ResourceHandle<Mesh> cube = m_Resources->Create<Mesh>("cube", "Resources/Models/cube.mesh");
        cube.GetResource()->Load();
        m_Renderer = std::make_unique<Renderer>(TVector2<int>{kScreenW, kScreenH});
        m_Renderer->SetThreadPool(&m_Pool);
        m_Renderer->SetSceneSource([this] { return m_Scene.get(); });
        m_Scene = std::make_unique<Scene>("S");
        m_Layer = m_Scene->CreateLayer("L", false);
        m_Renderer->SetCurrentLayer(m_Layer);
        GameObject* eye = m_Layer->Create("Eye");
        eye->AddComponent<Transform>()->m_WorldPosition = {0, 3, 8};
        m_Camera = eye->AddComponent<Camera>();
        m_Camera->m_IsMainCamera = false;
        m_Camera->m_ViewportSize = kViewport;
        m_Camera->m_LookAtDirection = {0, -0.3f, -1};
        m_Camera->m_AmbientColor = {1, 1, 1};
        m_Camera->m_EnablePostProcessing = false;
    }
    void TearDown() override {
        m_Renderer.reset();
        m_Scene.reset();
        m_Resources.reset();
        Input::SetInstance(nullptr);
        ResetResourcePaths();
    }

    // A flat white box 8 x 0.1 x 8 centred at height y.
    GameObject* Slab(float y) {
        GameObject* o = m_Layer->Create("Slab");
        Transform* t = o->AddComponent<Transform>();
        t->m_WorldPosition = {0, y, 0};
        t->m_WorldScale = {4, 0.05f, 4};
        MeshRenderer* r = o->AddComponent<MeshRenderer>();
        r->m_Mesh = m_Resources->GetResource<Mesh>("cube");
        r->OnInactive();  // join again with the mesh's box
        r->OnActive();
        return o;
    }
    WaterSimulator* Water(float y, float scale) {
        GameObject* o = m_Layer->Create("Water");
        o->AddComponent<Transform>()->m_WorldPosition = {0, y, 0};
        WaterSimulator* water = o->AddComponent<WaterSimulator>();
        water->m_TextureResolutionScale = scale;
        return water;
    }
    void Remove(GameObject* o) {
        o->Destroy();
        m_Layer->EndFrame();
    }
    void Frame() { m_Renderer->Render(); }

    testing_support::TempWorkDir m_Dir;
    Input m_Input;
    ThreadPool m_Pool{2};
    std::unique_ptr<ResourceManager> m_Resources;
    std::unique_ptr<Renderer> m_Renderer;
    std::unique_ptr<Scene> m_Scene;
    Layer* m_Layer = nullptr;
    Camera* m_Camera = nullptr;
};

// The reflection keeps what lies above half a unit below the surface, the refraction what lies
// below half a unit above it; the camera comes back as it was.
TEST_F(WaterPassTest, InnerRendersKeepHalfAUnitAroundTheSurface) {
    WaterSimulator* water = Water(0.0f, 0.5f);
    water->m_PlaneSize = 0.01f;  // the quad itself stays out of the lit image's way
    struct Case {
        float slabY;
        bool reflection;
        bool shows;
    };
    const Case cases[] = {
        {-0.4f, true, true}, {-1.0f, true, false}, {0.4f, false, true}, {1.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slab at " << c.slabY << (c.reflection ? " reflection" : " refraction"));
        GameObject* slab = Slab(c.slabY);
        Frame();
        const Image image = Read(c.reflection ? water->m_ReflectionTexture : water->m_RefractionTexture);
        EXPECT_EQ(image.w, 64);
        EXPECT_EQ(image.h, 36);
        if (c.shows)
            EXPECT_GT(image.LitCount(), 100);
        else
            EXPECT_EQ(image.LitCount(), 0);
        EXPECT_EQ(m_Camera->m_ViewportSize, kViewport);
        EXPECT_EQ(m_Camera->m_ViewportOffset, (TVector2<int>{0, 0}));
        EXPECT_FALSE(m_Camera->m_ReflectionMode);
        Remove(slab);
    }
}

// The mirrored camera sees the underside of a slab just below the surface in the upper part of
// its image (it looks up), and the quad samples it with v mirrored: the lit image shows the
// reflection just below the water's far edge.
TEST_F(WaterPassTest, ACameraWithAnOffsetGetsTheSameReflectionAndRefraction) {
    WaterSimulator* water = Water(0.0f, 0.5f);
    Slab(-0.4f);
    Slab(0.4f)->GetComponent<Transform>()->m_WorldPosition = {3, 0.4f, -2};
    Frame();
    const Image reflection = Read(water->m_ReflectionTexture);
    const Image refraction = Read(water->m_RefractionTexture);
    ASSERT_GT(reflection.LitCount(), 100);
    ASSERT_GT(refraction.LitCount(), 100);

    m_Camera->m_ViewportOffset = {16, 8};
    Frame();
    EXPECT_EQ(m_Camera->m_ViewportOffset, (TVector2<int>{16, 8}));
    EXPECT_EQ(m_Camera->m_ViewportSize, kViewport);
    const Image shiftedReflection = Read(water->m_ReflectionTexture);
    const Image shiftedRefraction = Read(water->m_RefractionTexture);
    EXPECT_EQ(shiftedReflection.v, reflection.v);
    EXPECT_EQ(shiftedRefraction.v, refraction.v);
}

// Where the quad lies, the water's colour covers the lit image (nothing lies below it, so the
// water column is deep and opaque); everywhere else the image is what it is without water.
TEST_F(WaterPassTest, TheQuadCoversTheLitImageWhereThePlaneIsAndNowhereElse) {
    m_Camera->m_ViewportOffset = {16, 8};
    WaterSimulator* water = Water(0.0f, 0.5f);
    water->m_PlaneSize = 2.0f;
    water->m_WaterColor = {0, 0, 1};
    water->m_WaterDepth = 1.0f;
    water->OnInactive();
    Frame();
    const Image dry = Read(m_Renderer->m_LitTexture);
    water->OnActive();
    Frame();
    const Image wet = Read(m_Renderer->m_LitTexture);

    // The quad's corners on the screen, counter-clockwise.
    const TMatrix4 vp = m_Camera->GetViewProjectionMatrix();
    float px[4], py[4];
    const float corners[4][2] = {{-2, -2}, {-2, 2}, {2, 2}, {2, -2}};
    for (int k = 0; k < 4; ++k) {
        const TVector4<float> c = vp.MultiplyVector({corners[k][0], 0.0f, corners[k][1], 1.0f});
        px[k] = 16.0f + (c.x / c.w * 0.5f + 0.5f) * static_cast<float>(kViewport.x);
        py[k] = 8.0f + (c.y / c.w * 0.5f + 0.5f) * static_cast<float>(kViewport.y);
    }
    // Signed distance of a pixel centre inside the quad (negative outside).
    auto inside = [&](float x, float y) {
        float d = 1e9f;
        for (int k = 0; k < 4; ++k) {
            const int j = (k + 1) % 4;
            const float ex = px[j] - px[k], ey = py[j] - py[k];
            const float len = std::sqrt(ex * ex + ey * ey);
            d = std::min(d, std::fabs((ex * (y - py[k]) - ey * (x - px[k])) / len) *
                                ((ex * (y - py[k]) - ey * (x - px[k])) >= 0 ? 1.0f : -1.0f));
        }
        return d;
    };
    // The winding on the screen decides the sign; make inside positive.
    const float centreSign = inside((px[0] + px[2]) * 0.5f, (py[0] + py[2]) * 0.5f) > 0 ? 1.0f : -1.0f;
    int covered = 0, untouched = 0;
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x) {
            const float d = centreSign * inside(x + 0.5f, y + 0.5f);
            const bool inRectangle = x >= 16 && x < 16 + kViewport.x && y >= 8 && y < 8 + kViewport.y;
            if (d > 1.5f && inRectangle) {
                ++covered;
                EXPECT_NEAR(wet.At(x, y)[0], 0.0f, 0.01f) << x << "," << y;
                EXPECT_NEAR(wet.At(x, y)[2], 1.0f, 0.01f) << x << "," << y;
            } else if (d < -1.5f || !inRectangle) {
                ++untouched;
                for (int c = 0; c < 4; ++c) EXPECT_EQ(wet.At(x, y)[c], dry.At(x, y)[c]) << x << "," << y;
            }
        }
    EXPECT_GT(covered, 300);
    EXPECT_GT(untouched, 300);
}

// Each water is drawn from textures of its own size, and the pass follows the last one.
TEST_F(WaterPassTest, WatersWithDifferentScalesGetTexturesOfTheirOwnSize) {
    WaterSimulator* quarter = Water(0.0f, 0.25f);
    WaterSimulator* half = Water(0.5f, 0.5f);
    for (int frame = 0; frame < 2; ++frame) {
        Frame();
        EXPECT_EQ(quarter->m_TargetSize, (TVector2<int>{32, 18}));
        EXPECT_EQ(SizeOf(quarter->m_ReflectionTexture), (TVector2<int>{32, 18}));
        EXPECT_EQ(SizeOf(quarter->m_RefractionTexture), (TVector2<int>{32, 18}));
        EXPECT_EQ(half->m_TargetSize, (TVector2<int>{64, 36}));
        EXPECT_EQ(SizeOf(half->m_ReflectionTexture), (TVector2<int>{64, 36}));
        EXPECT_EQ(SizeOf(half->m_RefractionTexture), (TVector2<int>{64, 36}));
        EXPECT_EQ(m_Renderer->m_WaterPass.m_ScreenSize, (TVector2<int>{64, 36}));
        EXPECT_EQ(SizeOf(m_Renderer->m_WaterPass.m_DepthStencil), (TVector2<int>{64, 36}));
    }
    // A larger viewport makes them again on the next draw.
    m_Camera->m_ViewportSize = {160, 96};
    Frame();
    EXPECT_EQ(SizeOf(quarter->m_ReflectionTexture), (TVector2<int>{40, 24}));
    EXPECT_EQ(SizeOf(half->m_RefractionTexture), (TVector2<int>{80, 48}));
}

// A level scale whose targets GL cannot make: held to one pixel, and the line comes once for that
// scale; a scale that is not finite draws nothing, also with one line.
TEST_F(WaterPassTest, AScaleOutsideWhatGLMakesIsHeldAndSaidOnce) {
    WaterSimulator* water = Water(0.0f, 0.01f);
    int errors = 0;
    testing_support::StartCountingGLErrors(&errors);
    testing_support::CaptureStdout capture;
    Frame();
    Frame();
    EXPECT_EQ(capture.Stop(),
              "Water of object 'Water': m_TextureResolutionScale 0.01 asks for targets of 1 x 0; they are held to 1 x "
              "1.\n");
    EXPECT_EQ(water->m_TargetSize, (TVector2<int>{1, 1}));
    EXPECT_EQ(SizeOf(water->m_ReflectionTexture), (TVector2<int>{1, 1}));

    water->m_TextureResolutionScale = std::numeric_limits<float>::infinity();
    const GLuint texture = water->m_ReflectionTexture;
    testing_support::CaptureStdout again;
    Frame();
    Frame();
    EXPECT_EQ(again.Stop(), "Water of object 'Water': m_TextureResolutionScale inf is not finite; the water is not drawn.\n");
    EXPECT_EQ(water->m_ReflectionTexture, texture) << "left as it was";
    EXPECT_EQ(m_Camera->m_ViewportSize, kViewport);
    testing_support::StopCountingGLErrors();
    EXPECT_EQ(errors, 0);
}

// Nothing to draw: the camera and the GL state stay as they were.
TEST_F(WaterPassTest, NothingToDrawLeavesTheCameraAndTheStateAlone) {
    struct Case {
        const char* what;
        bool water;
        bool transform;
        float scale;
    };
    const Case cases[] = {
        {"no water", false, true, 0.25f},
        {"a water whose owner has no Transform", true, false, 0.25f},
        {"a scale that is not finite", true, true, std::nanf("")},
    };
    Frame();  // every pass has drawn once
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layer* layer = m_Scene->CreateLayer(std::string("Dry") + c.what, false);
        GameObject* o = layer->Create("Water");
        if (c.transform) o->AddComponent<Transform>();
        if (c.water) o->AddComponent<WaterSimulator>()->m_TextureResolutionScale = c.scale;

        glBindFramebuffer(GL_FRAMEBUFFER, m_Renderer->m_MainFramebuffer);
        glEnable(GL_SCISSOR_TEST);
        glViewport(3, 4, 50, 60);
        glScissor(5, 6, 70, 80);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDepthMask(GL_FALSE);
        glUseProgram(0);
        m_Camera->m_ViewportOffset = {7, 9};
        {
            testing_support::CaptureStdout quiet;  // the line of the scale
            m_Renderer->m_WaterPass.Render(*m_Camera, layer->GetRenderLayer(), m_Renderer->m_MainFramebuffer);
        }

        GLint viewport[4], scissor[4], fb = 0, program = -1;
        GLboolean mask = GL_TRUE;
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{3, 4, 50, 60}));
        EXPECT_EQ(std::vector<GLint>(scissor, scissor + 4), (std::vector<GLint>{5, 6, 70, 80}));
        EXPECT_EQ(static_cast<GLuint>(fb), m_Renderer->m_MainFramebuffer);
        EXPECT_EQ(program, 0);
        EXPECT_EQ(mask, GL_FALSE);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_CLIP_DISTANCE0));
        EXPECT_EQ(m_Camera->m_ViewportSize, kViewport);
        EXPECT_EQ(m_Camera->m_ViewportOffset, (TVector2<int>{7, 9}));
        EXPECT_FALSE(m_Camera->m_ReflectionMode);
        m_Camera->m_ViewportOffset = {0, 0};
    }
}

// A map that cannot be read is one neutral texel; the generated maps are 256 x 256 and tile.
TEST_F(WaterPassTest, MapsLoadAndAMissingOneIsNeutral) {
    const unsigned char neutral[3] = {128, 128, 255};
    GLuint missing = WaterPass::LoadMap("EngineResources/NoSuchMap.png", neutral);
    m_Dir.WriteFile("EngineResources/Broken.png", "not an image");
    GLuint broken = WaterPass::LoadMap("EngineResources/Broken.png", neutral);
    for (GLuint texture : {missing, broken}) {
        EXPECT_EQ(SizeOf(texture), (TVector2<int>{1, 1}));
        unsigned char texel[3] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(texture, 0, GL_RGB, GL_UNSIGNED_BYTE, 3, texel);
        EXPECT_EQ(std::vector<int>(texel, texel + 3), (std::vector<int>{128, 128, 255}));
        glDeleteTextures(1, &texture);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    const WaterPass& pass = m_Renderer->m_WaterPass;
    for (GLuint texture : {pass.m_DUDVTexture, pass.m_NormalTexture}) {
        EXPECT_EQ(SizeOf(texture), (TVector2<int>{256, 256}));
        GLint format = 0;
        glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(format, GL_RGB8);
    }
    // The normals point up.
    const Image normals = Read(pass.m_NormalTexture);
    for (int i = 0; i < 256 * 256; i += 97) EXPECT_GT(normals.v[i * 4 + 2], 0.7f) << i;
}

}  // namespace

// The light pass's ambient occlusion: its sample kernel and noise, and the blurred factor on a
// floor meeting a wall (a right-angled crease) drawn through the renderer at 64 x 48.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/ThreadPool.h"
#include "rendering/Camera.h"
#include "rendering/RenderLayer.h"
#include "rendering/Renderer.h"
#include "resources/Mesh.h"
#include "resources/MeshData.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "resources/Shader.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "rendering/MeshRenderer.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"
#include "rendering/MeshFixtures.h"

namespace {

using rendering_tests::WriteQuad;

// These tests draw a floor and a wall through a real renderer and read the resulting textures back
// as floats to judge the occlusion step. The fixture builds the resources, the renderer, the scene
// and the camera in that order. The tests then switch the camera's occlusion flag, resize, or
// drive the light pass by hand. Pixels are picked by the world position stored in the G-buffer,
// not by screen coordinates. A GL context must be current on the test thread.
constexpr int kW = 64;
constexpr int kH = 48;

// Pixel (x, y) starts at index (y * w + x) * 4, whatever the texture's own channel count, because
// GL expands the data to RGBA floats. The sizes passed must match level 0: at 64 x 48 the buffer
// holds 12288 floats, and if it were too small GL would raise an error and leave the zeros in
// place.
std::vector<float> Read(GLuint texture, int w = kW, int h = kH) {
    std::vector<float> v(static_cast<std::size_t>(w) * h * 4);
    glGetTextureImage(texture, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(v.size() * sizeof(float)), v.data());
    return v;
}

TVector2<int> SizeOf(GLuint texture) {
    GLint w = 0, h = 0;
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &w);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_HEIGHT, &h);
    return {w, h};
}

class AmbientOcclusionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        // The floor y = 0 meets the wall z = -10.
        const TVector3<float> floor[4] = {{-20, 0, -10}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -10}};
        // The corner order of both quads agrees with the normal passed to WriteQuad: the first two
        // edges of the wall, (40, 0, 0) and (0, 20, 0), have a cross product along +z.
        const TVector3<float> wall[4] = {{-20, 0, -10}, {20, 0, -10}, {20, 20, -10}, {-20, 20, -10}};
        WriteQuad(m_Dir, "Resources/Models/floor.mesh", floor, {0, 1, 0});
        WriteQuad(m_Dir, "Resources/Models/wall.mesh", wall, {0, 0, 1});
        m_Resources = std::make_unique<ResourceManager>();
        m_Renderer = std::make_unique<Renderer>(TVector2<int>{kW, kH});
        m_Renderer->SetThreadPool(&m_Pool);
        // The lambda reads m_Scene at each call, so it can be installed before the scene exists on
        // the next line.
        m_Renderer->SetSceneSource([this] { return m_Scene.get(); });
        m_Scene = std::make_unique<Scene>("S");
        m_Layer = m_Scene->CreateLayer("L", false);
        m_Renderer->SetCurrentLayer(m_Layer);
        for (const char* name : {"floor", "wall"}) {
            ResourceHandle<Mesh> h = m_Resources->Create<Mesh>(name, std::string("Resources/Models/") + name + ".mesh");
            // The mesh is loaded before the renderer rejoins below, so its box is known by then.
            h.GetResource()->Load();
            GameObject* o = m_Layer->Create(name);
            o->AddComponent<Transform>();
            MeshRenderer* r = o->AddComponent<MeshRenderer>();
            r->m_Mesh = h;
            r->OnInactive();  // join again with the mesh's box
            r->OnActive();
        }
        GameObject* eye = m_Layer->Create("Eye");
        // From height 2 the centre ray drops 0.5 for each unit towards -z, so it meets the floor
        // after 4 units at z = -9. That puts the crease at z = -10 close to the middle of the
        // image.
        eye->AddComponent<Transform>()->m_WorldPosition = {0, 2, -5};
        m_Camera = eye->AddComponent<Camera>();
        m_Camera->m_LookAtDirection = {0, -0.5f, -1};
        m_Camera->m_EnableSSAO = true;
    }
    void TearDown() override {
        // The renderer goes first because it reads the scene and uses the pool. The scene goes
        // before the resource manager because its mesh renderers hold handles to the meshes.
        m_Renderer.reset();
        m_Scene.reset();
        m_Resources.reset();
        ResetResourcePaths();
    }
    LightPass& Pass() { return m_Renderer->m_LightPass; }

    testing_support::TempWorkDir m_Dir;
    ThreadPool m_Pool{2};
    std::unique_ptr<ResourceManager> m_Resources;
    std::unique_ptr<Renderer> m_Renderer;
    std::unique_ptr<Scene> m_Scene;
    Layer* m_Layer = nullptr;
    Camera* m_Camera = nullptr;
};

TEST_F(AmbientOcclusionTest, TheKernelAndNoiseComeFromTheDefaultSeededGenerator) {
    const LightPass& pass = Pass();
    // The sizes are asserted, not just expected, because the table below indexes entries 0 and 63.
    ASSERT_EQ(pass.m_Kernel.size(), 64u);
    ASSERT_EQ(pass.m_Noise.size(), 16u);
    struct Case {
        const char* what;
        TVector3<float> actual, expected;
    };
    // These pinned values hold only while the generator, its seed and the order of the draws stay
    // the same. Checking the last sample as well as the first shows up a draw added or dropped
    // between them.
    const Case cases[] = {{"sample 0", pass.m_Kernel[0], {0.0497708693f, -0.0447091833f, 0.0499634184f}},
                          {"sample 63", pass.m_Kernel[63], {-0.442721933f, -0.679282069f, 0.186502665f}},
                          {"noise 0", pass.m_Noise[0], {-0.909880936f, -0.48025918f, 0.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(c.actual.x, c.expected.x);
        EXPECT_FLOAT_EQ(c.actual.y, c.expected.y);
        EXPECT_FLOAT_EQ(c.actual.z, c.expected.z);
    }
    for (std::size_t i = 0; i < pass.m_Kernel.size(); ++i) {
        const float t = static_cast<float>(i) / 64.0f;
        EXPECT_GE(pass.m_Kernel[i].z, 0.0f) << i;
        // The bound grows from 0.1 at sample 0 through 0.325 at sample 32 to about 0.97 at sample
        // 63, so the samples gather near the shaded point. The 1e-6 allows for rounding.
        EXPECT_LE(pass.m_Kernel[i].Length(), 0.1f + 0.9f * t * t + 1e-6f) << i;
    }
    for (const TVector3<float>& n : pass.m_Noise) EXPECT_EQ(n.z, 0.0f);
}

TEST_F(AmbientOcclusionTest, ItsShadersBuildWithoutALog) {
    for (const char* name : {"SSAOShader", "SimpleBlurShader"}) {
        SCOPED_TRACE(name);
        Shader* shader = m_Resources->GetResource<Shader>(name).GetResource();
        ASSERT_NE(shader, nullptr);
        // The capture starts after the lookup, so only what Compile prints is counted.
        testing_support::CaptureStdout capture;
        shader->Compile();
        EXPECT_NE(shader->GetProgram(), 0u);
        EXPECT_EQ(capture.Stop(), "");
    }
}

TEST_F(AmbientOcclusionTest, AFlatFloorIsUnoccludedAndTheCreaseDarkensTheAmbientTerm) {
    m_Camera->m_AmbientColor = {1, 1, 1};
    m_Renderer->Render();
    const std::vector<float> occlusion = Read(Pass().m_OcclusionBlurTexture);
    const std::vector<float> lit = Read(m_Renderer->m_LitTexture);
    const std::vector<float> position = Read(m_Renderer->m_GeometryPass.m_GBuffer[GeometryPass::Position]);

    float floorLeast = 1.0f, creaseLeast = 1.0f;
    int floorCount = 0, creaseCount = 0;
    std::vector<int> crease;
    // The two-pixel border is left out because blurring there reaches past the edge of the image.
    for (int y = 2; y < kH - 2; ++y)
        for (int x = 2; x < kW - 2; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
            // A zero in the fourth component marks a pixel that no geometry covered; its position
            // means nothing.
            if (position[i + 3] == 0.0f) continue;
            const float py = position[i + 1], pz = position[i + 2];
            // Floor between 0.2 and 1.5 units from the wall falls in neither group, as the
            // occlusion fades out there.
            if (py < 0.01f && pz > -8.5f) {  // open floor, well away from the wall
                floorLeast = std::min(floorLeast, occlusion[i]);
                ++floorCount;
            } else if (py < 0.2f && pz < -9.8f) {  // the floor or the wall right at the crease
                creaseLeast = std::min(creaseLeast, occlusion[i]);
                ++creaseCount;
                // The index of the red value is kept so that the second render, from the same
                // camera, is compared at the same pixels.
                crease.push_back(static_cast<int>(i));
            }
        }
    // Both minimums start at 1, so an empty group would pass or fail for the wrong reason; the
    // counts are checked first.
    ASSERT_GT(floorCount, 50);
    ASSERT_GT(creaseCount, 5);
    EXPECT_GT(floorLeast, 0.95f);
    EXPECT_LT(creaseLeast, 0.9f);

    // Without the occlusion the ambient term is brighter at the crease, and the same elsewhere.
    m_Camera->m_EnableSSAO = false;
    m_Renderer->Render();
    const std::vector<float> unoccluded = Read(m_Renderer->m_LitTexture);
    for (int i : crease) EXPECT_GT(unoccluded[i], lit[i] + 0.05f) << i;
}

TEST_F(AmbientOcclusionTest, TheTargetsAreLeftAloneWhenTheStepDoesNotRun) {
    struct Case {
        const char* what;
        bool enabled;
        bool noOcclusion;
    };
    const Case cases[] = {{"the camera's flag off", false, false}, {"a render without occlusion", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker stands in for earlier contents: if the step runs, it overwrites it. 0.25 is a
        // power of two, so float storage returns it exactly and the comparison below can be
        // strict.
        const float marker[4] = {0.25f, 0.0f, 0.0f, 0.0f};
        glClearTexImage(Pass().m_OcclusionTexture, 0, GL_RGBA, GL_FLOAT, marker);
        glClearTexImage(Pass().m_OcclusionBlurTexture, 0, GL_RGBA, GL_FLOAT, marker);
        m_Camera->m_EnableSSAO = c.enabled;
        if (c.noOcclusion) {
            m_Renderer->Render();  // fills the G-buffer
            // The full render above ran with the flag on and overwrote the markers, so they are
            // written again.
            glClearTexImage(Pass().m_OcclusionTexture, 0, GL_RGBA, GL_FLOAT, marker);
            glClearTexImage(Pass().m_OcclusionBlurTexture, 0, GL_RGBA, GL_FLOAT, marker);
            // The flag stays on here, so the final true passed to Render is what must hold the
            // step back.
            Pass().StartCulling(*m_Camera, m_Layer->GetRenderLayer());
            Pass().Render(*m_Camera, m_Layer->GetRenderLayer(), m_Renderer->m_GeometryPass.m_GBuffer,
                          m_Renderer->m_MainFramebuffer, true);
        } else {
            m_Renderer->Render();
        }
        for (GLuint texture : {Pass().m_OcclusionTexture, Pass().m_OcclusionBlurTexture}) {
            const std::vector<float> v = Read(texture);
            // Only red is compared, one value per pixel. ASSERT stops at the first wrong pixel
            // instead of reporting up to 3072 of them.
            for (std::size_t i = 0; i < v.size(); i += 4) ASSERT_EQ(v[i], 0.25f) << i / 4;
        }
    }
}

TEST_F(AmbientOcclusionTest, AfterAResizeTheTargetsAndTheNoiseScaleFollow) {
    m_Renderer->Resize({80, 60});
    for (GLuint texture : {Pass().m_OcclusionTexture, Pass().m_OcclusionBlurTexture})
        EXPECT_EQ(SizeOf(texture), (TVector2<int>{80, 60}));
    // The scale is read back from the shader program, so a render at the new size has to come
    // first.
    m_Renderer->Render();
    const GLuint program = Pass().m_SSAOShader.GetResource()->GetProgram();
    ASSERT_NE(program, 0u);
    float scale[2] = {0, 0};
    glGetUniformfv(program, glGetUniformLocation(program, "gNoiseScale"), scale);
    // The 16 noise vectors form a 4 x 4 tile, repeated 80 / 4 = 20 times across and 60 / 4 = 15
    // times down.
    EXPECT_EQ(scale[0], 20.0f);
    EXPECT_EQ(scale[1], 15.0f);
    const std::vector<float> blurred = Read(Pass().m_OcclusionBlurTexture, 80, 60);
    EXPECT_GT(blurred[(30 * 80 + 40) * 4], 0.0f) << "the step wrote the new targets";
}

}  // namespace

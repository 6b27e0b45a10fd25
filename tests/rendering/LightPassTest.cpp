// The light pass on a small scene (a floor at y = 0 and a back wall at z = -10) drawn through the
// renderer at 64 x 48: which pixels each kind of light reaches, shadows, the ambient and emissive
// terms, the live reload of the light shaders and the errors the pass raises.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <future>
#include <memory>

#include "core/ThreadPool.h"
#include "input/Input.h"
#include "rendering/Camera.h"
#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "rendering/RenderLayer.h"
#include "rendering/Renderer.h"
#include "resources/Mesh.h"
#include "resources/MeshData.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"
#include "rendering/MeshFixtures.h"

namespace {

using rendering_tests::WriteCube;
using rendering_tests::WriteQuad;

constexpr int kW = 64;
constexpr int kH = 48;

// Holds a whole image, four floats per texel, row 0 at the bottom. At returns a pointer to the red
// value, so [1] is green and [3] alpha. For (32, 5) the index is (5 * 64 + 32) * 4 = 1408. The
// coordinates are not checked and must stay within 64 x 48.
struct Texels {
    std::vector<float> v;
    const float* At(int x, int y) const { return &v[(static_cast<std::size_t>(y) * kW + x) * 4]; }
};

// The buffer is sized for a 64 x 48 texture, 49152 bytes, so only targets of the size of the
// renderer fit this helper.
Texels Read(GLuint texture) {
    Texels t;
    t.v.resize(kW * kH * 4);
    glGetTextureImage(texture, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(t.v.size() * sizeof(float)), t.v.data());
    return t;
}

// Setup is split in two: SetUp only writes the meshes and installs the input, while Build creates
// the resources, the renderer and the scene. A test can therefore replace a shader file before
// Build and have it used from the first frame. Afterwards the tests place lights and meshes, draw
// a frame and compare the lit texture with the world positions in the G-buffer.
class LightPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        Input::SetInstance(&m_Input);
        // Both quads are wound counter-clockwise as seen from the side their normal points to: the
        // floor from above, the wall from +z. The camera looks at both front sides.
        const TVector3<float> floor[4] = {{-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20}};
        const TVector3<float> wall[4] = {{-20, 0, -10}, {20, 0, -10}, {20, 20, -10}, {-20, 20, -10}};
        WriteQuad(m_Dir, "Resources/Models/floor.mesh", floor, {0, 1, 0});
        WriteQuad(m_Dir, "Resources/Models/wall.mesh", wall, {0, 0, 1});
        WriteCube(m_Dir, "Resources/Models/cube.mesh");
    }
    void TearDown() override {
        // The renderer points into the scene through its current layer, so it goes first. The
        // input instance is cleared last because it is a member of this fixture and must not stay
        // registered after it.
        m_Renderer.reset();
        m_Scene.reset();
        m_Resources.reset();
        Input::SetInstance(nullptr);
        ResetResourcePaths();
    }

    void Build() {
        m_Resources = std::make_unique<ResourceManager>();
        for (const char* name : {"floor", "wall", "cube"}) {
            ResourceHandle<Mesh> h = m_Resources->Create<Mesh>(name, std::string("Resources/Models/") + name + ".mesh");
            // Loaded before Place is called, so the bounds of the mesh are known when a renderer
            // joins the layer.
            h.GetResource()->Load();
        }
        m_Renderer = std::make_unique<Renderer>(TVector2<int>{kW, kH});
        m_Renderer->SetThreadPool(&m_Pool);
        m_Renderer->SetSceneSource([this] { return m_Scene.get(); });
        m_Scene = std::make_unique<Scene>("S");
        m_Layer = m_Scene->CreateLayer("L", false);
        m_Renderer->SetCurrentLayer(m_Layer);
        Place("floor", {0, 0, 0});
        Place("wall", {0, 0, 0});
        GameObject* eye = m_Layer->Create("Eye");
        eye->AddComponent<Transform>()->m_WorldPosition = {0, 4, 12};
        m_Camera = eye->AddComponent<Camera>();
        // The view drops 1 unit for every 4 it travels. From (0, 4, 12) the centre of the image
        // meets the floor at z = -4, with the wall behind it in the upper part.
        m_Camera->m_LookAtDirection = {0, -0.25f, -1};
    }
    // Finds the mesh by the name Build created it under, so Build has to run first. The component
    // joins the layer when it is added, still without a mesh.
    MeshRenderer* Place(const char* mesh, const TVector3<float>& at, float scale = 1.0f) {
        GameObject* o = m_Layer->Create(mesh);
        Transform* t = o->AddComponent<Transform>();
        t->m_WorldPosition = at;
        t->m_WorldScale = {scale, scale, scale};
        MeshRenderer* r = o->AddComponent<MeshRenderer>();
        r->m_Mesh = m_Resources->GetResource<Mesh>(mesh);
        r->OnInactive();  // join again with the mesh's box
        r->OnActive();
        return r;
    }
    template <typename L>
    L* Light(const TVector3<float>& at, float intensity = 1.0f) {
        GameObject* o = m_Layer->Create("Light");
        o->AddComponent<Transform>()->m_WorldPosition = at;
        L* light = o->template AddComponent<L>();
        // Set after the component was added, so the light first joined with its default range.
        // Leaving and joining again replaces that entry.
        light->m_Intensity = intensity;
        light->m_ShadowResolution = 256;
        light->OnInactive();  // join again with the range of the new intensity
        light->OnActive();
        return light;
    }
    void Frame() { m_Renderer->Render(); }
    // The result of the lighting, read before it is mapped to the window, so exact values such as
    // 0 and 1 can be compared.
    Texels Lit() { return Read(m_Renderer->m_LitTexture); }
    Texels Positions() { return Read(m_Renderer->m_GeometryPass.m_GBuffer[GeometryPass::Position]); }

    testing_support::TempWorkDir m_Dir;
    Input m_Input;
    ThreadPool m_Pool{2};
    std::unique_ptr<ResourceManager> m_Resources;
    std::unique_ptr<Renderer> m_Renderer;
    std::unique_ptr<Scene> m_Scene;
    Layer* m_Layer = nullptr;
    Camera* m_Camera = nullptr;
};

// Writes pure red with no falloff and no shadow, so a lit pixel shows only that the light's volume
// reached it. Exactly 1.0 also shows that it was added once.
constexpr const char* kConstantPoint = R"(#version 450 core
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(1.0, 0.0, 0.0, 0.0); }
)";

// The stencil marks exactly the surfaces inside the light's cube, from outside it and inside it.
TEST_F(LightPassTest, AVolumeLightsExactlyTheSurfacesInsideItsCube) {
    m_Dir.WriteFile("Shaders/LightPoint.frag", kConstantPoint);
    Build();
    struct Case {
        const char* what;
        TVector3<float> light;
    };
    // The first cube spans z from -8 to 8, with the camera at z = 12 outside. The second spans z
    // from 2 to 18 and x from -8 to 8, which puts the camera inside.
    const Case cases[] = {{"camera outside", {0, 0.5f, 0}}, {"camera inside", {0, 3.0f, 10.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointLight* light = Light<PointLight>(c.light, 0.0625f);  // range 8
        const float r = light->GetRange();
        ASSERT_FLOAT_EQ(r, 8.0f);
        Frame();
        const Texels lit = Lit();
        const Texels pos = Positions();
        int checked = 0, inside = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const float* p = pos.At(x, y);
                if (p[3] == 0.0f) continue;
                // The largest distance along one axis decides whether a point is in the cube. A
                // floor point at (6, 0, -7) gives 7 for the first light and counts as inside,
                // although its straight distance is about 9.2.
                const float m = std::max({std::fabs(p[0] - c.light.x), std::fabs(p[1] - c.light.y), std::fabs(p[2] - c.light.z)});
                if (std::fabs(m - r) < 0.3f) continue;  // the rasterised edge
                ++checked;
                inside += m < r;
                EXPECT_EQ(lit.At(x, y)[0], m < r ? 1.0f : 0.0f) << x << "," << y;
            }
        // Without these two counts the test would also pass if the view held only lit or only
        // unlit surfaces.
        EXPECT_GT(inside, 20);
        EXPECT_GT(checked - inside, 20);
        // The light has to be gone before the next case adds its own, or the two reds would add
        // up.
        light->m_OwnerObject->Destroy();
        m_Layer->EndFrame();
    }
}

// A volume that reaches past the far plane still marks and lights what lies in front of it: with
// the far plane at 30 every surface here is nearer, and a cube of 32 around the light holds them
// all, so every surface pixel is lit.
TEST_F(LightPassTest, AVolumeReachingPastTheFarPlaneLightsEverySurfaceInsideIt) {
    m_Dir.WriteFile("Shaders/LightPoint.frag", kConstantPoint);
    m_Dir.WriteFile("Shaders/LightSpot.frag", kConstantPoint);
    Build();
    m_Camera->m_FarPlane = 30.0f;
    struct Case {
        const char* what;
        bool spot;
        float intensity;  // both give a range of 32
    };
    const Case cases[] = {{"point", false, 1.0f}, {"spot", true, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LightBase* light = c.spot ? static_cast<LightBase*>(Light<SpotLight>({0, 0.5f, 0}, c.intensity))
                                  : Light<PointLight>({0, 0.5f, 0}, c.intensity);
        ASSERT_FLOAT_EQ(light->GetRange(), 32.0f);
        Frame();
        const Texels lit = Lit();
        const Texels pos = Positions();
        int surfaces = 0, dark = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if (pos.At(x, y)[3] == 0.0f) continue;
                ++surfaces;
                dark += lit.At(x, y)[0] != 1.0f;
            }
        EXPECT_GT(surfaces, kW * kH / 2);
        EXPECT_EQ(dark, 0) << "of " << surfaces << " surface pixels";
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_CLAMP)) << "left on after the volumes";
        light->m_OwnerObject->Destroy();
        m_Layer->EndFrame();
    }
}

// A colour channel or an intensity that is not a number would spread over the image by additive
// blending; the light adds nothing instead, and says so once.
TEST_F(LightPassTest, ALightWithAColourOrIntensityThatIsNotANumberAddsNothing) {
    Build();
    m_Camera->m_AmbientColor = {0.2f, 0.2f, 0.2f};
    Light<PointLight>({0, 0.5f, 0}, 0.0625f);  // a sound light, which keeps shining
    Frame();
    const Texels before = Lit();
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        int kind;  // 0 point, 1 spot, 2 directional
        TVector3<float> colour;
        float intensity;
    };
    const Case cases[] = {{"point colour", 0, {1, nan, 1}, 0.0625f},
                          {"spot colour", 1, {1, 1, nan}, 1.0f},
                          {"directional colour", 2, {nan, 1, 1}, 1.0f},
                          {"directional intensity", 2, {1, 1, 1}, nan}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LightBase* light = nullptr;
        if (c.kind == 0) light = Light<PointLight>({0, 1, 2}, c.intensity);
        if (c.kind == 1) light = Light<SpotLight>({0, 3, 0}, c.intensity);
        if (c.kind == 2) light = Light<DirectionalLight>({0, 10, 0}, c.intensity);
        light->m_LightColor = c.colour;
        light->m_OwnerObject->m_Name = "Bad";
        testing_support::CaptureStdout capture;
        Frame();
        Frame();
        EXPECT_EQ(capture.Stop(), "Light '" + light->m_Name +
                                      "' of object 'Bad' has a colour or intensity that is not a number; it lights "
                                      "nothing.\n");
        const Texels after = Lit();
        int changed = 0;
        for (std::size_t i = 0; i < after.v.size(); ++i) changed += !(after.v[i] == before.v[i]);
        EXPECT_EQ(changed, 0);
        light->m_OwnerObject->Destroy();
        m_Layer->EndFrame();
    }
}

TEST_F(LightPassTest, PointLightsFadeToNothingAtTheirRangeAndCastShadows) {
    Build();
    PointLight* light = Light<PointLight>({0, 0.5f, 0}, 0.0625f);  // range 8
    Frame();
    Texels lit = Lit();
    Texels pos = Positions();
    int near = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float* p = pos.At(x, y);
            if (p[3] == 0.0f) continue;
            const float d = std::sqrt((p[0]) * p[0] + (p[1] - 0.5f) * (p[1] - 0.5f) + p[2] * p[2]);
            // From the range outwards the light must be exactly 0, so the edge of its volume
            // cannot show as a step. Between 4 and 8 nothing is checked.
            if (d >= 8.0f) {
                EXPECT_EQ(lit.At(x, y)[0], 0.0f) << d;
            }
            if (d < 4.0f) {
                EXPECT_GT(lit.At(x, y)[0], 0.0f) << d;
                ++near;
            }
        }
    EXPECT_GT(near, 10);

    // A cleared map (no shadows) lights as fully as a map with nothing in it.
    const Texels withShadows = lit;
    // Nothing stands between this light and the floor at this point, so switching shadows off must
    // not change the image. A difference would mean that surfaces shadow themselves.
    light->m_CastShadows = false;
    Frame();
    lit = Lit();
    for (std::size_t i = 0; i < lit.v.size(); ++i) EXPECT_NEAR(lit.v[i], withShadows.v[i], 1e-3f);

    // A caster between the light and the wall darkens the wall behind it.
    light->m_OwnerObject->GetComponent<Transform>()->m_WorldPosition = {0, 2, -4};
    light->m_CastShadows = true;
    light->m_Intensity = 0.25f;  // range 16
    // The cube stands halfway between the light at z = -4 and the wall at z = -10. The ray to x =
    // 1 on the wall crosses z = -7 at x = 0.5, through the cube; the ray to x = 3 crosses it at
    // 1.5 and passes by.
    Place("cube", {0, 2, -7}, 0.5f)->m_MeshColor = {1, 1, 1, 1};
    Frame();
    lit = Lit();
    pos = Positions();
    // Negative values mean no matching pixel was found. The assertions after the loop stop the
    // test then, so that the comparison is not made on missing samples.
    float shadowed = -1.0f, open = -1.0f;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float* p = pos.At(x, y);
            // Keeps only wall pixels with y between 1.6 and 2.4, level with the light and the
            // cube. If several pixels match, the last one counts.
            if (p[3] == 0.0f || std::fabs(p[2] + 10.0f) > 0.01f || std::fabs(p[1] - 2.0f) > 0.4f) continue;
            if (std::fabs(p[0] - 1.0f) < 0.3f) shadowed = lit.At(x, y)[0];
            if (std::fabs(p[0] - 3.0f) < 0.3f) open = lit.At(x, y)[0];
        }
    ASSERT_GE(shadowed, 0.0f);
    ASSERT_GE(open, 0.0f);
    EXPECT_LT(shadowed, open * 0.5f);
}

// A later 3D layer's boxes follow its objects too: a point light that moves there lights the
// floor it moved over, not the place it joined at (behind the camera, out of every view).
TEST_F(LightPassTest, AMovingPointLightInALaterLayerLightsWhereItIs) {
    Build();
    Layer* second = m_Scene->CreateLayer("Second", false);
    GameObject* floor = second->Create("floor");
    floor->AddComponent<Transform>();
    MeshRenderer* r = floor->AddComponent<MeshRenderer>();
    r->m_Mesh = m_Resources->GetResource<Mesh>("floor");
    GameObject* eye = second->Create("Eye");
    eye->AddComponent<Transform>()->m_WorldPosition = {0, 4, 12};
    eye->AddComponent<Camera>()->m_LookAtDirection = {0, -0.25f, -1};
    GameObject* bulb = second->Create("Light");
    Transform* at = bulb->AddComponent<Transform>();
    at->m_WorldPosition = {0, 0.5f, 60};
    PointLight* light = bulb->AddComponent<PointLight>();
    light->m_Intensity = 0.0625f;  // range 8
    light->m_ShadowResolution = 256;
    light->OnInactive();  // join again with the range of the new intensity
    light->OnActive();

    Frame();
    at->m_WorldPosition = {0, 0.5f, 0};
    Frame();
    const Texels lit = Lit();
    const Texels pos = Positions();
    int near = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float* p = pos.At(x, y);
            if (p[3] == 0.0f) continue;
            const float d = std::sqrt(p[0] * p[0] + (p[1] - 0.5f) * (p[1] - 0.5f) + p[2] * p[2]);
            if (d >= 4.0f) continue;
            ++near;
            EXPECT_GT(lit.At(x, y)[0], 0.0f) << x << "," << y;
        }
    EXPECT_GT(near, 10);
}

TEST_F(LightPassTest, ASpotLightStaysInsideItsCone) {
    Build();
    SpotLight* spot = Light<SpotLight>({0, 3, 0});
    spot->m_Direction = {0, -1, 0};
    spot->m_CastShadows = false;
    Frame();
    const Texels lit = Lit();
    const Texels pos = Positions();
    int inside = 0;
    // The radius of the cone on the floor: 3 * tan(20 degrees) = 1.09. The test does not set an
    // angle, so 20 degrees stands for the one a new spot light has. Pixels beyond 1.26 must be
    // black and those within 0.55 lit; the band between is left out because of the soft edge and
    // the pixel size.
    const float edge = 3.0f * std::tan(20.0f * 3.14159265f / 180.0f);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float* p = pos.At(x, y);
            if (p[3] == 0.0f || std::fabs(p[1]) > 0.01f) continue;
            const float h = std::sqrt(p[0] * p[0] + p[2] * p[2]);
            if (h > edge * 1.15f) {
                EXPECT_EQ(lit.At(x, y)[0], 0.0f) << h;
            }
            if (h < edge * 0.5f) {
                EXPECT_GT(lit.At(x, y)[0], 0.0f) << h;
                ++inside;
            }
        }
    EXPECT_GT(inside, 0);
}

TEST_F(LightPassTest, AmbientDirectionalAndEmissiveTerms) {
    Build();
    // No light at all and no ambient: black.
    Frame();
    Texels lit = Lit();
    // Checks all four channels, alpha included. An assertion is used so that a wrong image gives
    // one failure rather than thousands.
    for (float v : lit.v) ASSERT_EQ(v, 0.0f);

    // The ambient colour lights every surface; occlusion off means unoccluded.
    m_Camera->m_AmbientColor = {0.5f, 0.5f, 0.5f};
    Frame();
    lit = Lit();
    EXPECT_NEAR(lit.At(32, 5)[0], 0.5f, 0.05f);  // the floor near the camera, little fog

    // A directional light reaches everything, wherever it stands: it is never culled.
    m_Camera->m_AmbientColor = {0, 0, 0};
    DirectionalLight* sun = Light<DirectionalLight>({0, 500, 500});
    sun->m_CastShadows = false;
    Frame();
    lit = Lit();
    EXPECT_GT(lit.At(32, 5)[0], 0.5f) << "the floor facing the sun";
    // Removed before the emissive part, where other light would be counted as spread.
    sun->m_OwnerObject->Destroy();
    m_Layer->EndFrame();

    // An emissive surface spreads beyond its own pixels.
    MeshRenderer* glow = Place("cube", {0, 2, -8}, 0.3f);
    glow->m_EmissiveEnabled = true;
    glow->m_EmissiveColor = {1, 0, 0};
    Frame();
    lit = Lit();
    const Texels emissive = Read(m_Renderer->m_GeometryPass.m_GBuffer[GeometryPass::Emissive]);
    int spread = 0;
    // With no light and no ambient left, red on a pixel without emission of its own must have come
    // from the glowing cube.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (emissive.At(x, y)[0] == 0.0f && lit.At(x, y)[0] > 0.0f) ++spread;
    EXPECT_GT(spread, 0);
}

TEST_F(LightPassTest, HoldingPRebuildsTheLightShadersFromTheSecondFrame) {
    m_Dir.WriteFile("Shaders/LightPoint.frag", kConstantPoint);
    Build();
    Light<PointLight>({0, 0.5f, 0}, 0.0625f);
    // The brightest red in the image, so the check does not depend on which pixels the light
    // covers.
    auto red = [&] {
        const Texels lit = Lit();
        float best = 0.0f;
        for (int i = 0; i < kW * kH; ++i) best = std::max(best, lit.v[i * 4]);
        return best;
    };
    auto green = [&] {
        const Texels lit = Lit();
        float best = 0.0f;
        for (int i = 0; i < kW * kH; ++i) best = std::max(best, lit.v[i * 4 + 1]);
        return best;
    };
    // Changes only the file on disk. The running program was built from the red shader and keeps
    // drawing red until it is rebuilt.
    m_Dir.WriteFile("Shaders/LightPoint.frag", R"(#version 450 core
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(0.0, 1.0, 0.0, 0.0); }
)");
    // Down for one frame only: nothing is rebuilt.
    m_Input.m_KeyStates['P'] = 0x80;
    Frame();
    EXPECT_EQ(red(), 1.0f);
    // Held: rebuilt from the second frame on.
    m_Input.m_PrevKeyStates['P'] = 0x80;
    Frame();
    EXPECT_EQ(green(), 1.0f);
    // No red left means the new program replaced the old one instead of being drawn along with it.
    EXPECT_EQ(red(), 0.0f);

    // A file that does not build skips the point lights; a good one brings them back.
    m_Dir.WriteFile("Shaders/LightPoint.frag", "#version 450 core\nbroken\n");
    {
        testing_support::CaptureStdout quiet;
        Frame();
    }
    // Both are 0 because the old program is not kept when the rebuild fails; the light is left out
    // until the file builds again.
    EXPECT_EQ(green(), 0.0f);
    EXPECT_EQ(red(), 0.0f);
    m_Dir.WriteFile("Shaders/LightPoint.frag", kConstantPoint);
    Frame();
    EXPECT_EQ(red(), 1.0f);

    // A file removed while P is held raises the shader's message out of the pass, after its tasks.
    std::filesystem::remove(m_Dir.Path() / "Shaders" / "LightSpot.frag");
    try {
        Frame();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "ERROR: LightSpot.frag failed to open.");
    }
    // Either the result was taken or its task has finished. The wait of 0 seconds only asks for
    // the state. A task still running here would go on working while the exception leaves the
    // pass.
    EXPECT_FALSE(m_Renderer->m_LightPass.m_PointLightsResult.valid() &&
                 m_Renderer->m_LightPass.m_PointLightsResult.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    m_Input.m_KeyStates['P'] = 0;
    m_Input.m_PrevKeyStates['P'] = 0;
}

TEST_F(LightPassTest, RenderWithoutCullingRaisesAndTheStateAfterwards) {
    Build();
    LightPass& pass = m_Renderer->m_LightPass;
    EXPECT_THROW(pass.Render(*m_Camera, m_Layer->GetRenderLayer(), m_Renderer->m_GeometryPass.m_GBuffer,
                             m_Renderer->m_MainFramebuffer, false),
                 std::future_error);

    Light<PointLight>({0, 0.5f, 0}, 0.0625f);
    Frame();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint culled = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &culled);
    EXPECT_EQ(culled, GL_FRONT) << "left after a point light";
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_CLAMP));
}

}  // namespace

// Lights' shadow maps and matrices, and the shadow pass: what each kind of light's map holds after
// the pass, for casters that count and casters that do not.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <memory>

#include "animation/MeshAnimator.h"
#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "rendering/RenderLayer.h"
#include "rendering/ShadowPass.h"
#include "resources/Mesh.h"
#include "resources/MeshData.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "resources/Texture.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"
#include "support/GLErrorCount.h"
#include "support/TempWorkDir.h"
#include "rendering/MeshFixtures.h"

namespace {

using rendering_tests::WriteCube;

// Sets w to 1 so that the matrix's translation applies. The result is left undivided in clip
// space, as InsideClip needs w.
TVector4<float> Apply(const TMatrix4& m, const TVector3<float>& p) { return m.MultiplyVector({p.x, p.y, p.z, 1.0f}); }

// Compares against w instead of dividing by it, so a point behind the eye, whose w is negative,
// fails instead of being flipped into view. The last test turns away the all-zero vector, which
// would pass the other three.
bool InsideClip(const TVector4<float>& c) {
    return std::fabs(c.x) <= c.w && std::fabs(c.y) <= c.w && std::fabs(c.z) <= c.w && c.w > 0.0f;
}

// The picture a directional light's map holds is turned by the up vector: the part of the up
// vector square to the direction points to the top of the map, n x up to its right, and depth
// grows along the direction. Worked out here from the vectors alone, not from LookAt.
TEST(LightMatrixTest, VerticalDirectionsTakeTheirUpVectors) {
    GameObject o(nullptr, 1);
    const TVector3<float> eye{1, 2, 3};
    o.AddComponent<Transform>()->m_WorldPosition = eye;
    DirectionalLight* sun = o.AddComponent<DirectionalLight>();
    sun->m_ShadowDistance = 10.0f;
    struct Case {
        TVector3<float> direction;
        TVector3<float> up;
    };
    const Case cases[] = {{{0, 5, 0}, {0, 0, -1}}, {{0, -1, 0}, {0, 0, 1}}, {{0, 0.999f, 0.04f}, {0, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction.x << ", " << c.direction.y << ", " << c.direction.z);
        sun->m_Direction = c.direction;
        const std::vector<TMatrix4> m = sun->GetLightSpaceMatrices();
        ASSERT_EQ(m.size(), 1u);
        const TVector3<float> n = c.direction / c.direction.Length();
        TVector3<float> top = c.up - n * c.up.Dot(n);
        top = top / top.Length();
        const TVector3<float> right{n.y * c.up.z - n.z * c.up.y, n.z * c.up.x - n.x * c.up.z,
                                    n.x * c.up.y - n.y * c.up.x};
        const TVector3<float> r = right / right.Length();
        struct Probe {
            TVector3<float> at;
            TVector3<float> clip;  // the orthographic box is 20 units on a side
        };
        const Probe probes[] = {{eye + n * 5.0f, {0, 0, 0.5f}},
                                {eye + n * 5.0f + top * 2.0f, {0, 0.2f, 0.5f}},
                                {eye + n * 5.0f + r * 3.0f, {0.3f, 0, 0.5f}}};
        for (const Probe& p : probes) {
            const TVector4<float> c4 = Apply(m[0], p.at);
            EXPECT_NEAR(c4.x, p.clip.x, 1e-4f);
            EXPECT_NEAR(c4.y, p.clip.y, 1e-4f);
            EXPECT_NEAR(c4.z, p.clip.z, 1e-4f);
            EXPECT_NEAR(c4.w, 1.0f, 1e-6f);
        }
    }
}

TEST(LightMatrixTest, PointFacesShareTheEyeAndSplitTheDirections) {
    GameObject o(nullptr, 1);
    const TVector3<float> eye{5, 0, -2};
    o.AddComponent<Transform>()->m_WorldPosition = eye;
    PointLight* point = o.AddComponent<PointLight>();  // range 32
    const std::vector<TMatrix4> faces = point->GetLightSpaceMatrices();
    ASSERT_EQ(faces.size(), 6u);
    const TVector3<float> probes[6] = {{8, 0.5f, -2}, {2, -0.5f, -2.5f}, {5, 3, -1.5f},
                                       {5, -3, -2.5f}, {5.5f, 0, 1}, {4.5f, 0.5f, -5}};
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(testing::Message() << "face " << f);
        for (int p = 0; p < 6; ++p) {
            EXPECT_EQ(InsideClip(Apply(faces[f], probes[p])), f == p) << "probe " << p;
        }
        // Every face sees from the light's position: it is the view's origin, which the frustum of
        // near 0.1 and far 32 takes to (0, 0, -2 x 32 x 0.1 / 31.9, 0).
        const TVector4<float> origin = Apply(faces[f], eye);
        EXPECT_NEAR(origin.x, 0.0f, 1e-5f);
        EXPECT_NEAR(origin.y, 0.0f, 1e-5f);
        EXPECT_NEAR(origin.z, -2.0f * 32.0f * 0.1f / 31.9f, 1e-5f);
        EXPECT_NEAR(origin.w, 0.0f, 1e-5f);
    }
    SpotLight* spot = o.AddComponent<SpotLight>();
    spot->m_Direction = {0, 0, -1};
    const std::vector<TMatrix4> cone = spot->GetLightSpaceMatrices();
    ASSERT_EQ(cone.size(), 1u);
    EXPECT_TRUE(InsideClip(Apply(cone[0], {5, 0, -10})));
    EXPECT_FALSE(InsideClip(Apply(cone[0], {5, 0, -20})));   // past the range of 16
    EXPECT_FALSE(InsideClip(Apply(cone[0], {10, 0, -5})));   // outside the 40-degree cone
}

// Asks for level 0 by texture name, so no binding changes. A failed query leaves 0, which matches
// no expected width.
GLint Width(GLuint texture) {
    GLint w = 0;
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &w);
    return w;
}

// Writes one depth into every texel of a 2D map.
void FillDepth(GLuint map, float depth) { glClearTexImage(map, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &depth); }

float DepthAt(GLuint map) {
    float d = -1.0f;
    glGetTextureSubImage(map, 0, 3, 3, 0, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, sizeof(d), &d);
    return d;
}

// A map made again would lose what was written into it, whatever name the driver hands out.
TEST(LightMatrixTest, ANewResolutionMakesTheMapAgainOnce) {
    GameObject o(nullptr, 1);
    SpotLight* spot = o.AddComponent<SpotLight>();
    const GLuint first = spot->GetShadowMap();
    EXPECT_EQ(Width(first), 1024);
    spot->m_ShadowResolution = 512;
    const GLuint second = spot->GetShadowMap();
    EXPECT_EQ(Width(second), 512);
    EXPECT_FALSE(glIsTexture(first) && first != second) << "the old map is deleted";
    FillDepth(second, 0.25f);
    EXPECT_EQ(spot->GetShadowMap(), second);
    EXPECT_EQ(DepthAt(spot->GetShadowMap()), 0.25f) << "made again on a second use";
    spot->m_ShadowResolution = 1024;
    EXPECT_EQ(Width(spot->GetShadowMap()), 1024);
}

// A resolution GL cannot make is held to what it can, with one line; 512 is left alone. The
// largest side may still be more than the driver has memory for (a cube of 16384 x 16384 depth
// texels is 6 GB): it is halved until the driver can make the map.
TEST(LightMatrixTest, AShadowResolutionIsHeldToWhatGLCanMake) {
    GLint maxCube = 0;
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &maxCube);
    GameObject o(nullptr, 1);
    o.m_Name = "Lamp";
    LightBase* point = o.AddComponent<PointLight>();
    LightBase* spot = o.AddComponent<SpotLight>();
    struct Case {
        LightBase* light;
        std::int32_t wanted, held;  // 0: at most the largest side
    };
    const Case cases[] = {{point, -5, 1}, {spot, 0, 1}, {spot, 512, 512}, {point, 512, 512}, {point, 100000, 0}};
    int errors = 0;
    testing_support::StartCountingGLErrors(&errors);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.light->m_Name << " at " << c.wanted);
        c.light->m_ShadowResolution = c.wanted;
        testing_support::CaptureStdout capture;
        const GLuint map = c.light->GetShadowMap();
        const std::string line = capture.Stop();
        const std::int32_t held = c.light->m_ShadowResolution;
        if (c.held != 0) {
            EXPECT_EQ(held, c.held);
        } else {
            EXPECT_GE(held, 1);
            EXPECT_LE(held, maxCube);
        }
        EXPECT_EQ(line, held == c.wanted ? std::string()
                                         : "Light '" + c.light->m_Name + "' of object 'Lamp': shadow resolution " +
                                               std::to_string(c.wanted) + " is held to " + std::to_string(held) + ".\n");
        EXPECT_EQ(c.light->m_BuiltResolution, held);
        EXPECT_EQ(Width(map), held);
        c.light->m_ShadowResolution = 1;  // a large map goes at once
        c.light->GetShadowMap();
    }
    testing_support::StopCountingGLErrors();
    EXPECT_EQ(errors, 0);
}

// Each test fills the layer with lights and casters, runs the pass once over its render layer and
// reads single texels back from the maps.
class ShadowPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        m_Resources = std::make_unique<ResourceManager>();
        WriteCube(m_Dir, "Resources/Models/cube.mesh");
        m_Cube = m_Resources->Create<Mesh>("Cube", "Resources/Models/cube.mesh");
        // Creating the resource only registers its file, so the mesh is loaded here before a
        // caster draws it.
        m_Cube.GetResource()->Load();
        m_Pass = std::make_unique<ShadowPass>();
        m_Layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    }
    // The objects are released by hand so that the resource paths are reset only after the layer,
    // pass and manager are gone.
    void TearDown() override {
        m_Layer.reset();
        m_Pass.reset();
        m_Resources.reset();
        ResetResourcePaths();
    }

    // World values are written directly, as no scene update runs between this and the pass.
    GameObject* At(const TVector3<float>& p, float scale = 1.0f) {
        GameObject* o = m_Layer->Create("O");
        Transform* t = o->AddComponent<Transform>();
        t->m_WorldPosition = p;
        t->m_WorldScale = {scale, scale, scale};
        return o;
    }
    MeshRenderer* Caster(const TVector3<float>& p, float scale) {
        MeshRenderer* r = At(p, scale)->AddComponent<MeshRenderer>();
        r->m_Mesh = m_Cube;
        return r;
    }
    template <typename L>
    L* Light(const TVector3<float>& p) {
        L* light = At(p)->template AddComponent<L>();
        // At 64 texels a side the middle is texel 32 and the far corner 63, the coordinates the
        // tests read.
        light->m_ShadowResolution = 64;
        return light;
    }
    // For a point light's cube map the z offset picks the face; a flat map has only layer 0. The
    // depth starts at -1, which no map can hold, so a failed read shows.
    static float Depth(GLuint map, int x, int y, int face = 0) {
        float d = -1.0f;
        glGetTextureSubImage(map, 0, x, y, face, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, sizeof(d), &d);
        return d;
    }
    // Fills a light's map with one depth, as an earlier frame might have left it.
    void Fill(LightBase& light, float depth) {
        GLuint fb = 0;
        glCreateFramebuffers(1, &fb);
        // Attaching a cube map this way attaches all six faces as layers, so the one clear below
        // fills them all.
        glNamedFramebufferTexture(fb, GL_DEPTH_ATTACHMENT, light.GetShadowMap(), 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glViewport(0, 0, 64, 64);
        // A clear obeys the depth mask, so writing must be on. The clear value is global state and
        // goes back to 1 afterwards, or later clears would inherit this depth.
        glDepthMask(GL_TRUE);
        glClearDepth(depth);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fb);
    }

    testing_support::TempWorkDir m_Dir;
    std::unique_ptr<ResourceManager> m_Resources;
    ResourceHandle<Mesh> m_Cube;
    std::unique_ptr<ShadowPass> m_Pass;
    std::unique_ptr<Layer> m_Layer;
};

TEST_F(ShadowPassTest, ASpotLightSeesItsCasterInTheMiddleOnly) {
    SpotLight* spot = Light<SpotLight>({0, 0, 0});
    spot->m_Direction = {0, 0, -1};
    Caster({0, 0, -3}, 0.5f);
    m_Pass->Render(m_Layer->GetRenderLayer());
    const GLuint map = spot->GetShadowMap();
    EXPECT_EQ(Width(map), 64) << "the resolution set before the pass holds in the same frame";
    EXPECT_LT(Depth(map, 32, 32), 1.0f);
    EXPECT_GT(Depth(map, 32, 32), 0.0f);
    // The cube's front covers the middle of the cone but not its corners, so those texels keep the
    // cleared depth.
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}}) EXPECT_EQ(Depth(map, x, y), 1.0f);
}

TEST_F(ShadowPassTest, APointLightSeesItsCasterOnOneFace) {
    PointLight* point = Light<PointLight>({0, 0, 0});  // range 32
    Caster({3, 0, 0}, 0.5f);
    m_Pass->Render(m_Layer->GetRenderLayer());
    const GLuint map = point->GetShadowMap();
    // The near side of the cube lies 2.5 from the light: distance over range.
    EXPECT_NEAR(Depth(map, 32, 32, 0), 2.5f / 32.0f, 0.01f);
    // Layer 1 is the -X face, directly opposite the caster, and keeps the cleared depth.
    EXPECT_EQ(Depth(map, 32, 32, 1), 1.0f);
}

TEST_F(ShadowPassTest, LightsThatCastNothing) {
    PointLight* point = Light<PointLight>({0, 0, 0});
    SpotLight* spot = Light<SpotLight>({0, 0, 0});
    spot->m_Direction = {0, 0, -1};
    Caster({3, 0, 0}, 0.5f);
    Caster({0, 0, -3}, 0.5f);
    // Different starting depths tell a cleared map from an untouched one. Both lights have a
    // caster in view, so a point map of 1 also shows that nothing was drawn into it.
    Fill(*point, 0.0f);
    Fill(*spot, 0.25f);
    point->m_CastShadows = false;
    spot->m_CastShadows = false;
    m_Pass->Render(m_Layer->GetRenderLayer());
    EXPECT_EQ(Depth(point->GetShadowMap(), 32, 32, 0), 1.0f) << "a point light's map is always cleared";
    // Face 3 has no caster in front of it, so this texel shows that the clear reaches beyond the
    // first face.
    EXPECT_EQ(Depth(point->GetShadowMap(), 5, 5, 3), 1.0f);
    EXPECT_FLOAT_EQ(Depth(spot->GetShadowMap(), 32, 32), 0.25f) << "a spot light's map is left as it was";
}

TEST_F(ShadowPassTest, CastersThatDoNotCount) {
    SpotLight* spot = Light<SpotLight>({0, 0, 0});
    spot->m_Direction = {0, 0, -1};
    // All three stand on the light's axis within its range, so any one of them being drawn would
    // bring the middle texel below 1.
    Caster({0, 0, -3}, 0.5f)->m_CastShadow = false;
    Caster({0, 0, -4}, 0.5f)->m_Mesh = ResourceHandle<Mesh>();
    Caster({0, 0, -5}, 0.5f)->m_Mesh = ResourceHandle<Mesh>(m_Cube.GetGUID() + 12345);  // names nothing
    m_Pass->Render(m_Layer->GetRenderLayer());
    EXPECT_EQ(Depth(spot->GetShadowMap(), 32, 32), 1.0f);
}

// The cube's vertices carry no bone weights (ids 0, weights 0, as the import gives them): an
// animator's matrices leave them where they are, in both programs.
TEST_F(ShadowPassTest, AnimatedCastersWithoutWeightsStayInPlace) {
    SpotLight* spot = Light<SpotLight>({0, 0, 0});
    spot->m_Direction = {0, 0, -1};
    PointLight* point = Light<PointLight>({0, 0, -6});  // the caster lies on its +z face
    MeshRenderer* r = Caster({0, 0, -3}, 0.5f);
    r->m_OwnerObject->AddComponent<MeshAnimator>()->m_FinalMatrices = {TMatrix4::Translation({50, 0, 0})};
    m_Pass->Render(m_Layer->GetRenderLayer());
    EXPECT_LT(Depth(spot->GetShadowMap(), 32, 32), 1.0f);
    EXPECT_NEAR(Depth(point->GetShadowMap(), 32, 32, 4), 2.5f / 32.0f, 0.01f);
}

// A mirrored caster gives the depth of its near side, as the same caster unmirrored does.
TEST_F(ShadowPassTest, AMirroredCasterCastsFromItsNearSide) {
    SpotLight* spot = Light<SpotLight>({0, 0, 0});
    spot->m_Direction = {0, 0, -1};
    PointLight* point = Light<PointLight>({-6, 0, 0});  // the casters lie on its +x face
    MeshRenderer* flat = Caster({0, 0, -3}, 0.5f);
    MeshRenderer* round = Caster({-3, 0, 0}, 0.5f);
    m_Pass->Render(m_Layer->GetRenderLayer());
    const float spotDepth = Depth(spot->GetShadowMap(), 32, 32);
    const float pointDepth = Depth(point->GetShadowMap(), 32, 32, 0);
    ASSERT_LT(spotDepth, 1.0f);
    EXPECT_NEAR(pointDepth, 2.5f / 32.0f, 0.01f);
    for (const TVector3<float> scale : {TVector3<float>{-0.5f, 0.5f, 0.5f}, TVector3<float>{0.5f, 0.5f, -0.5f}}) {
        SCOPED_TRACE(testing::Message() << scale.x << " " << scale.z);
        flat->GetTransform()->m_WorldScale = scale;
        round->GetTransform()->m_WorldScale = scale;
        m_Pass->Render(m_Layer->GetRenderLayer());
        EXPECT_NEAR(Depth(spot->GetShadowMap(), 32, 32), spotDepth, 1e-4f);
        EXPECT_NEAR(Depth(point->GetShadowMap(), 32, 32, 0), pointDepth, 1e-4f);
    }
}

TEST_F(ShadowPassTest, AnAnimatorWithoutMatricesLeavesTheCasterUnskinned) {
    SpotLight* spot = Light<SpotLight>({0, 0, 0});
    spot->m_Direction = {0, 0, -1};
    MeshRenderer* r = Caster({0, 0, -3}, 0.5f);
    r->m_OwnerObject->AddComponent<MeshAnimator>();
    // Holds the premise: the animator is present but has no matrices to skin with.
    ASSERT_TRUE(r->m_OwnerObject->GetComponent<MeshAnimator>()->GetFinalMatrices().empty());
    m_Pass->Render(m_Layer->GetRenderLayer());
    EXPECT_LT(Depth(spot->GetShadowMap(), 32, 32), 1.0f);
}

}  // namespace

namespace {

TEST_F(ShadowPassTest, WithoutAProgramMapsAreClearedButGetNoCasters) {
    m_Dir.WriteFile("Shaders/ShadowPoint.frag", "#version 450 core\nnot a shader\n");
    m_Dir.WriteFile("Shaders/ShadowDirectional.frag", "#version 450 core\nnot a shader\n");
    {
        testing_support::CaptureStdout quiet;  // the compile logs
        // The broken files must be in place before this, as the pass builds its programs when
        // constructed. It replaces the one from SetUp.
        m_Pass = std::make_unique<ShadowPass>();
    }
    PointLight* point = Light<PointLight>({0, 0, 0});
    SpotLight* spot = Light<SpotLight>({0, 0, 0});
    spot->m_Direction = {0, 0, -1};
    Caster({3, 0, 0}, 0.5f);
    Caster({0, 0, -3}, 0.5f);
    Fill(*point, 0.0f);
    Fill(*spot, 0.0f);
    // Starts with no program bound, so that one left over from earlier work can't draw the
    // casters.
    glUseProgram(0);
    m_Pass->Render(m_Layer->GetRenderLayer());
    EXPECT_EQ(Depth(point->GetShadowMap(), 32, 32, 0), 1.0f);
    EXPECT_EQ(Depth(spot->GetShadowMap(), 32, 32), 1.0f);
}

}  // namespace

namespace {

TEST_F(ShadowPassTest, ADiffuseTextureWithoutAnImageIsNotBound) {
    SpotLight* spot = Light<SpotLight>({0, 0, 0});
    spot->m_Direction = {0, 0, -1};
    MeshRenderer* r = Caster({0, 0, -3}, 0.5f);
    r->m_DiffuseTexture = m_Resources->Create<Texture>("never", "Resources/Texture/never.png");  // not loaded
    // GL can hold several error flags and returns one per call. Emptying them first ties the check
    // below to the pass alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    m_Pass->Render(m_Layer->GetRenderLayer());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_LT(Depth(spot->GetShadowMap(), 32, 32), 1.0f) << "it still casts, uncut";
}

}  // namespace

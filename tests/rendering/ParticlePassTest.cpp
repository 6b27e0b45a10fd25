// The particle pass: the selection and batching of the pool without GL (names of textures given
// by the test), and the billboards drawn at 64 x 48 into a framebuffer of the test's own with a
// lit-image colour target and a depth target.
//
// The drawing camera is orthographic, 48 units high, at (0, 0, 10) looking down -z, so a particle
// at (x, y, 0) lies on the centre of pixels around (x + 32, y + 24).
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <stb_image_write.h>

#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "particles/ParticleData.h"
#include "particles/ParticleSystem.h"
#include "rendering/Camera.h"
#include "rendering/ParticlePass.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "resources/Shader.h"
#include "resources/Texture.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"
#include "support/GLErrorCount.h"
#include "support/TempWorkDir.h"

namespace {

using Key = ParticleBatches::Key;

class ParticlePassTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        testing_support::StartCountingGLErrors(&m_GLErrors);
        m_Resources = std::make_unique<ResourceManager>();
        m_System = std::make_unique<ParticleSystem>();
        ParticleSystem::SetInstance(m_System.get());
        m_Scene = std::make_unique<Scene>("S");
        m_Layer = m_Scene->CreateLayer("L", false);
        m_Other = m_Scene->CreateLayer("Other", false);
    }
    void TearDown() override {
        EXPECT_EQ(m_GLErrors, 0) << "GL errors were raised";
        if (m_Framebuffer != 0) glDeleteFramebuffers(1, &m_Framebuffer);
        for (GLuint t : {m_Colour, m_Depth})
            if (t != 0) glDeleteTextures(1, &t);
        m_Scene.reset();
        ParticleSystem::SetInstance(nullptr);
        m_System.reset();
        m_Resources.reset();
        testing_support::StopCountingGLErrors();
        ResetResourcePaths();
    }

    ParticleData& Pool() { return m_System->m_pool; }

    // Appends a live particle.
    std::uint32_t Emit(TVector3<float> at, std::int32_t layer, const ResourceHandle<Texture>& texture = {},
                       const ResourceHandle<Texture>& end = {}, TVector4<float> colour = {1, 1, 1, 1},
                       float fade = 1.0f, float size = 4.0f) {
        ParticleData& p = Pool();
        const std::uint32_t i = p.m_aliveCount++;
        p.m_position[i] = {at.x, at.y, at.z, 1.0f};
        p.m_color[i] = colour;
        p.m_texture[i] = texture;
        p.m_endTexture[i] = end;
        p.m_fade[i] = fade;
        p.m_size[i] = size;
        p.m_layerId[i] = layer;
        return i;
    }

    // A texture resource; loaded (a 2 x 2 image of one colour) only when asked.
    ResourceHandle<Texture> MakeTexture(const std::string& name, bool load = false,
                                        const unsigned char (&rgb)[3] = {255, 255, 255}) {
        const std::string path = (m_Dir.Path() / "Resources/Texture" / (name + ".png")).string();
        unsigned char texels[4][3];
        for (auto& t : texels) std::copy(rgb, rgb + 3, t);
        EXPECT_NE(stbi_write_png(path.c_str(), 2, 2, 3, texels, 6), 0);
        ResourceHandle<Texture> h = m_Resources->Create<Texture>(name, path);
        if (load) {
            testing_support::CaptureStdout quiet;
            h.GetResource()->Load();
        }
        return h;
    }

    // Texture names by resource name, and how often the pass asked.
    ParticlePass::TextureNameOf NamesOf(const std::map<std::string, std::uint32_t>& names) {
        return [this, names](const Texture& t) {
            ++m_NameLookups;
            return names.at(t.GetName());
        };
    }

    Camera* AddCamera(Layer* layer) {
        GameObject* o = layer->Create("Cam");
        o->AddComponent<Transform>()->m_WorldPosition = {0, 0, 10};
        Camera* c = o->AddComponent<Camera>();
        c->m_ProjectionMode = CameraProjectionMode::Orthographic;
        c->m_OrthoVerticalSize = 48.0f;
        c->m_IsMainCamera = false;
        c->m_ViewportSize = {64, 48};
        c->m_LookAtDirection = {0, 0, -1};
        return c;
    }

    // The lit image cleared to the background, depth to 1 except the left half, cleared to 0
    // as if geometry stood right in front of the camera there.
    void MakeTargets() {
        glCreateTextures(GL_TEXTURE_2D, 1, &m_Colour);
        glTextureStorage2D(m_Colour, 1, GL_RGBA16F, 64, 48);
        glCreateTextures(GL_TEXTURE_2D, 1, &m_Depth);
        glTextureStorage2D(m_Depth, 1, GL_DEPTH24_STENCIL8, 64, 48);
        glCreateFramebuffers(1, &m_Framebuffer);
        glNamedFramebufferTexture(m_Framebuffer, GL_COLOR_ATTACHMENT0, m_Colour, 0);
        glNamedFramebufferTexture(m_Framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, m_Depth, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glViewport(0, 0, 64, 48);
        glDepthMask(GL_TRUE);
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 32, 48);
        glClearDepth(0.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glClearDepth(1.0);
        glClearColor(0, 0, 0, 0);
    }
    TVector4<float> Lit(int x, int y) {
        TVector4<float> t{};
        glGetTextureSubImage(m_Colour, 0, x, y, 0, 1, 1, 1, GL_RGBA, GL_FLOAT, sizeof(t), &t);
        return t;
    }

    testing_support::TempWorkDir m_Dir;
    std::unique_ptr<ResourceManager> m_Resources;
    std::unique_ptr<ParticleSystem> m_System;
    std::unique_ptr<Scene> m_Scene;
    Layer* m_Layer = nullptr;
    Layer* m_Other = nullptr;
    int m_NameLookups = 0;
    int m_GLErrors = 0;
    GLuint m_Framebuffer = 0, m_Colour = 0, m_Depth = 0;
};

// ---------------------------------------------------------------------------------------------
// Selection and batching

TEST_F(ParticlePassTest, OnlyParticlesInFrontOfOrBesideTheCameraInItsLayerAreBatched) {
    const TVector3<float> p{0, 0, 0};
    const TVector3<float> d{0, 0, -2};  // not unit length: only the sign of the product counts
    Emit({1, 0, -1}, 3);
    Emit({0, 0, 1}, 3);   // behind
    Emit({5, 0, 0}, 3);   // in the plane through the camera: drawn
    Emit({2, 0, -5}, 4);  // another layer
    Pool().m_position[Pool().m_aliveCount] = {0, 0, -1, 1};  // a dead slot past the live ones

    const ParticleBatches b = ParticlePass::Select(Pool(), 3, p, d, NamesOf({}));
    ASSERT_EQ(b.m_Positions.size(), 1u);
    const std::vector<TVector4<float>>& positions = b.m_Positions.at(Key{0, 0});
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0], (TVector4<float>{1, 0, -1, 1}));
    EXPECT_EQ(positions[1], (TVector4<float>{5, 0, 0, 1}));
    EXPECT_EQ(b.m_Colors.at(Key{0, 0}).size(), 2u);
    EXPECT_EQ(b.m_Sizes.at(Key{0, 0}).size(), 2u);
    EXPECT_EQ(b.m_Fades.at(Key{0, 0}).size(), 2u);

    // No layer: nothing joins.
    EXPECT_TRUE(ParticlePass::Select(Pool(), std::nullopt, p, d, NamesOf({})).m_Positions.empty());
}

TEST_F(ParticlePassTest, BatchesFollowTheTextureNamesAndShareTheirPairs) {
    const ResourceHandle<Texture> a = MakeTexture("A"), b = MakeTexture("B"), c = MakeTexture("C");
    Emit({0, 0, -1}, 3, a, b, {1, 0, 0, 1}, 0.25f, 2.0f);
    Emit({0, 0, -2}, 3, a, c, {0, 1, 0, 1}, 0.5f, 3.0f);
    Emit({0, 0, -3}, 3, a, b, {0, 0, 1, 1}, 0.75f, 4.0f);
    Emit({0, 0, -4}, 4, a, b);  // the same pair in another layer: not drawn

    const ParticleBatches batches =
        ParticlePass::Select(Pool(), 3, {0, 0, 0}, {0, 0, -1}, NamesOf({{"A", 5}, {"B", 9}, {"C", 7}}));
    EXPECT_EQ(m_NameLookups, 3);  // one look-up per texture and call
    std::vector<Key> keys;
    for (const auto& [key, positions] : batches.m_Positions) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<Key>{{5, 7}, {5, 9}}));
    for (const auto* map : {&batches.m_Sizes, &batches.m_Fades}) {
        ASSERT_EQ(map->size(), 2u);
        EXPECT_EQ(map->begin()->first, (Key{5, 7}));
    }
    EXPECT_EQ(batches.m_Sizes.at(Key{5, 9}), (std::vector<float>{2.0f, 4.0f}));
    EXPECT_EQ(batches.m_Fades.at(Key{5, 9}), (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(batches.m_Colors.at(Key{5, 7}), (std::vector<TVector4<float>>{{0, 1, 0, 1}}));
    EXPECT_EQ(batches.m_Positions.at(Key{5, 9}).size(), 2u);
}

TEST_F(ParticlePassTest, AHandleThatNoLongerResolvesIsDrawnWithNoTextureAndCleared) {
    const ResourceHandle<Texture> a = MakeTexture("A");
    const ResourceHandle<Texture> gone(a.GetGUID() + 777);
    const std::uint32_t mine = Emit({0, 0, -1}, 3, gone, a);
    const std::uint32_t otherLayer = Emit({0, 0, -1}, 4, a, gone);  // in front, another layer: cleared too
    const std::uint32_t behind = Emit({0, 0, 1}, 3, gone, gone);    // behind: not looked at

    const ParticleBatches batches = ParticlePass::Select(Pool(), 3, {0, 0, 0}, {0, 0, -1}, NamesOf({{"A", 5}}));
    EXPECT_EQ(batches.m_Positions.size(), 1u);
    EXPECT_EQ(batches.m_Positions.count(Key{0, 5}), 1u);
    EXPECT_EQ(Pool().m_texture[mine].GetGUID(), 0u);
    EXPECT_EQ(Pool().m_endTexture[mine].GetGUID(), a.GetGUID());
    EXPECT_EQ(Pool().m_endTexture[otherLayer].GetGUID(), 0u);
    EXPECT_EQ(Pool().m_texture[behind].GetGUID(), gone.GetGUID());
}

TEST_F(ParticlePassTest, SizesThatAreNotFiniteAreLeftOutAndHugeOnesHeld) {
    const float inf = std::numeric_limits<float>::infinity();
    const float sizes[] = {4.0f, 1e30f, -1e30f, inf, std::nanf(""), ParticlePass::kMaxSize};
    for (float size : sizes) Emit({0, 0, -1}, 3, {}, {}, {1, 1, 1, 1}, 1.0f, size);
    const ParticleBatches b = ParticlePass::Select(Pool(), 3, {0, 0, 0}, {0, 0, -1}, NamesOf({}));
    const float max = ParticlePass::kMaxSize;
    EXPECT_EQ(b.m_Sizes.at(Key{0, 0}), (std::vector<float>{4.0f, max, -max, max}));
    EXPECT_EQ(b.m_Positions.at(Key{0, 0}).size(), 4u);
    EXPECT_EQ(b.m_Fades.at(Key{0, 0}).size(), 4u);
}

// ---------------------------------------------------------------------------------------------
// Drawing

// The driver keeps the programs it has built (in memory and on disk) and hands a cached one back
// with an empty log, so each file gets a first line of its own: the compiler reads it afresh and
// any warning it has is printed by the build the pass makes.
TEST_F(ParticlePassTest, ItsShadersBuildWithoutALog) {
    const std::string token = std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "-" +
                              std::to_string(::getpid());
    for (const char* file : {"ParticleBillboard.vert", "ParticleBillboard.geom", "ParticleBillboard.frag",
                             "ParticleStencil.vert", "ParticleStencil.geom", "BasicEmpty.frag"}) {
        const std::filesystem::path path = m_Dir.Path() / "Shaders" / file;
        std::ifstream in(path);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(source.empty()) << file;
        m_Dir.WriteFile(std::string("Shaders/") + file, "// " + token + "\n" + source);
    }
    testing_support::CaptureStdout capture;
    ParticlePass pass;
    EXPECT_EQ(capture.Stop(), "");
    for (const char* name : {"ParticleBillboardShader", "ParticleStencilShader"}) {
        Shader* shader = m_Resources->GetResource<Shader>(name).GetResource();
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_NE(shader->GetProgram(), 0u) << name;
    }
}

TEST_F(ParticlePassTest, BillboardsAddTheirColourAndTexturesOverTheLitImageWhereNothingHidesThem) {
    ParticlePass pass;
    MakeTargets();
    const unsigned char red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    const ResourceHandle<Texture> r = MakeTexture("Red", true, red), b = MakeTexture("Blue", true, blue);
    struct Case {
        float x;  // on the right half, where nothing hides the particle
        ResourceHandle<Texture> texture, end;
        float fade;
        TVector3<float> added;
    };
    const TVector4<float> colour{0.5f, 0.5f, 0.5f, 1.0f};
    const Case cases[] = {
        {4, {}, {}, 1.0f, {0.5f, 0.5f, 0.5f}},        // no texture: its colour
        {10, r, {}, 1.0f, {0.5f, 0.0f, 0.0f}},        // the texture alone
        {16, r, {}, 0.0f, {0.5f, 0.5f, 0.5f}},        // the missing end texture counts as white
        {22, r, b, 0.5f, {0.25f, 0.0f, 0.25f}},       // halfway between the two
    };
    for (const Case& c : cases) Emit({c.x, 0, 0}, m_Layer->GetId(), c.texture, c.end, colour, c.fade);
    Emit({-16, 0, 0}, m_Layer->GetId(), {}, {}, {1, 1, 1, 1});  // behind the left half's geometry
    Emit({10, 10, 0}, m_Other->GetId());                       // another layer's

    pass.Render(*AddCamera(m_Layer));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "particle at x " << c.x);
        const TVector4<float> t = Lit(static_cast<int>(c.x) + 32, 24);
        EXPECT_NEAR(t.x, 0.1f + c.added.x, 2e-3f);
        EXPECT_NEAR(t.y, 0.2f + c.added.y, 2e-3f);
        EXPECT_NEAR(t.z, 0.3f + c.added.z, 2e-3f);
        // Four units wide: two pixels away from its centre it no longer reaches.
        const TVector4<float> beside = Lit(static_cast<int>(c.x) + 32 + 3, 24);
        EXPECT_NEAR(beside.x, 0.1f, 1e-3f);
    }
    EXPECT_NEAR(Lit(16, 24).x, 0.1f, 1e-3f);  // hidden
    EXPECT_NEAR(Lit(42, 34).x, 0.1f, 1e-3f);  // not this camera's layer
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// A particle of size 1e30 covers the whole view where nothing hides it, as any billboard larger
// than the view does, and one whose size is not a number draws nothing.
TEST_F(ParticlePassTest, AHugeParticleCoversTheViewWhereNothingHidesIt) {
    ParticlePass pass;
    for (const bool perspective : {false, true}) {
        SCOPED_TRACE(perspective ? "perspective" : "orthographic");
        MakeTargets();
        Pool().m_aliveCount = 0;
        Emit({8, 0, 0}, m_Layer->GetId(), {}, {}, {0.5f, 0, 0, 1}, 1.0f, 1e30f);
        Emit({8, 4, 0}, m_Layer->GetId(), {}, {}, {0, 0.5f, 0, 1}, 1.0f, std::nanf(""));
        Camera* camera = AddCamera(m_Layer);
        if (perspective) camera->m_ProjectionMode = CameraProjectionMode::Perspective;
        pass.Render(*camera);
        int covered = 0, wrong = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const TVector4<float> t = Lit(x, y);
                const float expected = x >= 32 ? 0.6f : 0.1f;  // the left half is hidden
                if (std::fabs(t.x - expected) > 2e-3f || std::fabs(t.y - 0.2f) > 2e-3f) ++wrong;
                covered += x >= 32 && std::fabs(t.x - 0.6f) <= 2e-3f;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(covered, 32 * 48);
        glDeleteFramebuffers(1, &m_Framebuffer);
        glDeleteTextures(1, &m_Colour);
        glDeleteTextures(1, &m_Depth);
        m_Framebuffer = m_Colour = m_Depth = 0;
    }
}

TEST_F(ParticlePassTest, AnEmptyPoolStillSetsAndRestoresTheState) {
    ParticlePass pass;
    MakeTargets();
    glEnable(GL_BLEND);
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glDepthMask(GL_FALSE);
    pass.Render(*AddCamera(m_Layer));
    EXPECT_FALSE(glIsEnabled(GL_PROGRAM_POINT_SIZE));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_EQ(writes, GL_TRUE);
    EXPECT_NEAR(Lit(40, 24).x, 0.1f, 1e-3f);
}

}  // namespace

// TextRenderer: the quad layout over a glyph table made here, the stored members, the rebuild rule
// and the render-layer registration; then text drawn by the geometry pass at 64 x 48 with
// DejaVuSans catalogued as "arial", for UI and 3D cameras, facing the camera from every side.
//
// The drawing cameras are orthographic, 48 units high at 64 x 48 pixels, 10 units from the origin
// and looking at it, so a text at the origin facing the camera has its local point (x, y) on the
// centre of pixel (x + 31.5, y + 23.5), whichever side the camera looks from.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ThreadPool.h"
#include "rendering/Camera.h"
#include "rendering/GeometryPass.h"
#include "rendering/RenderLayer.h"
#include "rendering/Renderer.h"
#include "rendering/TextRenderer.h"
#include "resources/Font.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"
#include "support/GLErrorCount.h"
#include "support/TempWorkDir.h"

namespace {

constexpr float L = 64.0f;  // the cell step, one line

// ---------------------------------------------------------------------------------------------
// Layout

struct Glyphs {
    FontGlyph table[font_glyphs::kGlyphCount] = {};
    Glyphs() {
        // 'a' and 'b' make a line 100 wide, 'c' one of 40.
        table['a'] = {20, 30, 2, 28, 0.1f, 0.2f, 0.3f, 0.4f, 60, 0};
        table['b'] = {10, 40, 1, 36, 0.5f, 0.6f, 0.7f, 0.8f, 40, 0};
        table['c'] = {12, 20, 3, 18, 0.0f, 0.0f, 0.1f, 0.1f, 40, 0};
    }
};

struct Vertex {
    float x, y, z, u, v;
};

Vertex At(const TextQuads& q, std::size_t vertex) {
    const float* f = &q.m_Vertices[vertex * 5];
    return {f[0], f[1], f[2], f[3], f[4]};
}

// Where quad k's pen stood: its first vertex less the glyph's offsets, in units.
struct Pen {
    float x, y;
};
Pen PenOf(const TextQuads& q, std::size_t k, const FontGlyph& g, float size) {
    const Vertex v = At(q, 4 * k);
    return {v.x - g.xOffset * size / L, v.y - g.yOffset * size / L};
}

TEST(TextLayoutTest, QuadsPerByteWithTheirCornersAndIndices) {
    const Glyphs g;
    const float S = 2.0f;
    const TextQuads q = TextRenderer::LayOut("ab\nab", g.table, L, S, TextAnchorPoint::TopLeft);
    ASSERT_EQ(q.m_Vertices.size(), 5u * 4u * 5u);  // five quads, the line break's included
    ASSERT_EQ(q.m_Indices.size(), 5u * 6u);
    for (std::uint32_t k = 0; k < 5; ++k) {
        const std::vector<std::uint32_t> expected{4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 2, 4 * k + 3, 4 * k};
        EXPECT_EQ(std::vector<std::uint32_t>(q.m_Indices.begin() + 6 * k, q.m_Indices.begin() + 6 * k + 6), expected);
    }
    // The first 'b': pen at 60 on the first baseline, corners counter-clockwise from the top left.
    const float k = S / L;
    const Vertex expected[4] = {{(60 + 1) * k, (-L + 36) * k, 0, 0.5f, 0.6f},
                                {(60 + 1) * k, (-L + 36 - 40) * k, 0, 0.5f, 0.8f},
                                {(60 + 1 + 10) * k, (-L + 36 - 40) * k, 0, 0.7f, 0.8f},
                                {(60 + 1 + 10) * k, (-L + 36) * k, 0, 0.7f, 0.6f}};
    for (int i = 0; i < 4; ++i) {
        const Vertex v = At(q, 4 + i);
        EXPECT_FLOAT_EQ(v.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(v.y, expected[i].y) << i;
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.u, expected[i].u);
        EXPECT_EQ(v.v, expected[i].v);
    }
    // The line break has no area; the second line starts again at 0, one line lower.
    EXPECT_EQ(At(q, 8).x, At(q, 10).x);
    EXPECT_EQ(At(q, 8).y, At(q, 10).y);
    const Pen first = PenOf(q, 0, g.table['a'], S);
    const Pen second = PenOf(q, 3, g.table['a'], S);
    EXPECT_FLOAT_EQ(first.y, -1.0f * S);
    EXPECT_FLOAT_EQ(second.y, -2.0f * S);
    EXPECT_FLOAT_EQ(first.x, 0.0f);
    EXPECT_FLOAT_EQ(second.x, 0.0f);
}

TEST(TextLayoutTest, AnchorsPlaceTheFirstPenAndWhereLinesStart) {
    const Glyphs g;
    const float S = 3.0f;
    struct Case {
        const char* text;
        int anchor;
        std::size_t quad;  // the quad whose pen is checked
        char glyph;
        float x, y;        // its pen, in font pixels
    };
    const Case cases[] = {
        {"ab", static_cast<int>(TextAnchorPoint::Bottom), 0, 'a', -50, 0},
        {"ab", static_cast<int>(TextAnchorPoint::Center), 0, 'a', -50, -L / 2},
        {"ab\nc", static_cast<int>(TextAnchorPoint::TopRight), 0, 'a', -100, -L},
        {"ab\nc", static_cast<int>(TextAnchorPoint::TopRight), 3, 'c', -100, -2 * L},  // not -40
        {"ab\nc", static_cast<int>(TextAnchorPoint::BottomLeft), 0, 'a', 0, L},
        {"ab\nc", static_cast<int>(TextAnchorPoint::Right), 0, 'a', -100, 0},
        {"ab\nc", static_cast<int>(TextAnchorPoint::Left), 3, 'c', 0, -L},
        // Outside the table: (0, 0), and X keeps going after a line break.
        {"ab\nc", 9, 0, 'a', 0, 0},
        {"ab\nc", 9, 3, 'c', 100, -L},
        {"ab\nc", -1, 3, 'c', 100, -L},
        // Bytes of 128 and above add nothing.
        {"a\xC8" "b", static_cast<int>(TextAnchorPoint::TopLeft), 2, 'b', 60, -L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" anchor " << c.anchor << " quad " << c.quad);
        const TextQuads q = TextRenderer::LayOut(c.text, g.table, L, S, static_cast<TextAnchorPoint>(c.anchor));
        const Pen pen = PenOf(q, c.quad, g.table[static_cast<unsigned char>(c.glyph)], S);
        EXPECT_NEAR(pen.x, c.x / L * S, 1e-5f);
        EXPECT_NEAR(pen.y, c.y / L * S, 1e-5f);
    }
    const TextQuads high = TextRenderer::LayOut("\xC8", g.table, L, S, TextAnchorPoint::TopLeft);
    ASSERT_EQ(high.m_Vertices.size(), 20u);
    EXPECT_EQ(At(high, 0).x, At(high, 2).x);
    EXPECT_EQ(At(high, 0).y, At(high, 2).y);

    const TextQuads empty = TextRenderer::LayOut("", g.table, L, S, TextAnchorPoint::Center);
    EXPECT_TRUE(empty.m_Vertices.empty());
    EXPECT_TRUE(empty.m_Indices.empty());
}

// ---------------------------------------------------------------------------------------------
// The component

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        ASSERT_TRUE(std::filesystem::exists(kDejaVu)) << "fonts-dejavu-core is needed";
        std::filesystem::copy_file(kDejaVu, m_Dir.Path() / "Resources/Fonts/DejaVuSans.ttf");
        testing_support::StartCountingGLErrors(&m_GLErrors);
        m_Resources = std::make_unique<ResourceManager>();
    }
    void TearDown() override {
        EXPECT_EQ(m_GLErrors, 0) << "GL errors were raised";
        m_Scene.reset();
        m_Renderer.reset();
        m_Resources.reset();
        testing_support::StopCountingGLErrors();
        ResetResourcePaths();
    }

    Font* AddFont(const std::string& name) {
        ResourceHandle<Font> h = m_Resources->Create<Font>(name, "Resources/Fonts/DejaVuSans.ttf");
        h.GetResource()->Load();
        return h.GetResource();
    }

    void MakeRenderer() {
        m_Renderer = std::make_unique<Renderer>(TVector2<int>{64, 48});
        m_Renderer->SetThreadPool(&m_Pool);
        m_Scene = std::make_unique<Scene>("S");
        m_Layer = m_Scene->CreateLayer("L", false);
    }

    TextRenderer* AddText(const std::string& text, TVector3<float> position = {0, 0, 0}) {
        GameObject* o = m_Layer->Create("Text");
        o->AddComponent<Transform>()->m_WorldPosition = position;
        TextRenderer* r = o->AddComponent<TextRenderer>();
        r->m_Text = text;
        return r;
    }

    // Orthographic, 48 units high, 10 units from the origin along -direction.
    Camera* AddCamera(TVector3<float> direction, bool ui) {
        GameObject* o = m_Layer->Create("Cam");
        o->AddComponent<Transform>()->m_WorldPosition = direction * -10.0f;
        Camera* c = o->AddComponent<Camera>();
        c->m_ProjectionMode = CameraProjectionMode::Orthographic;
        c->m_OrthoVerticalSize = 48.0f;
        c->m_IsMainCamera = false;
        c->m_ViewportSize = {64, 48};
        c->m_LookAtDirection = direction;
        c->m_IsUICamera = ui;
        return c;
    }

    GeometryPass& Pass() { return m_Renderer->m_GeometryPass; }

    TVector4<float> Texel(GeometryPass::Target target, int x, int y) {
        TVector4<float> t{};
        glGetTextureSubImage(Pass().m_GBuffer[target], 0, x, y, 0, 1, 1, 1, GL_RGBA, GL_FLOAT, sizeof(t), &t);
        return t;
    }
    float Depth(int x, int y) {
        float d = 0;
        glGetTextureSubImage(Pass().m_DepthStencil, 0, x, y, 0, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, sizeof(d), &d);
        return d;
    }
    // Every pixel's alpha in the colour target.
    std::vector<float> Alphas() {
        std::vector<TVector4<float>> all(64 * 48);
        glGetTextureImage(Pass().m_GBuffer[GeometryPass::Colour], 0, GL_RGBA, GL_FLOAT,
                          static_cast<GLsizei>(all.size() * sizeof(all[0])), all.data());
        std::vector<float> a;
        for (const auto& t : all) a.push_back(t.w);
        return a;
    }

    // The pixel on the centre of the bitmap of a single centred "I" of the size (inside its
    // stem), and one on its bitmap's top-left texel (outside the glyph).
    struct Pixels {
        int stemX, stemY, cornerX, cornerY;
    };
    Pixels IPixels(const Font& font, float size) {
        const FontGlyph& g = font.GetGlyph('I');
        const float k = size / L;
        const float X = -g.advance / 2.0f;
        const float Y = -L / 2.0f;
        const float cx = (X + g.xOffset + g.width / 2.0f) * k;
        const float cy = (Y + g.yOffset - g.height / 2.0f) * k;
        const float left = (X + g.xOffset + 0.5f) * k;
        const float top = (Y + g.yOffset - 0.5f) * k;
        return {static_cast<int>(std::floor(cx + 32.0f)), static_cast<int>(std::floor(cy + 24.0f)),
                static_cast<int>(std::floor(left + 32.0f)), static_cast<int>(std::floor(top + 24.0f))};
    }

    testing_support::TempWorkDir m_Dir;
    ThreadPool m_Pool{2};
    std::unique_ptr<ResourceManager> m_Resources;
    std::unique_ptr<Renderer> m_Renderer;
    std::unique_ptr<Scene> m_Scene;
    Layer* m_Layer = nullptr;
    int m_GLErrors = 0;
};

TEST_F(TextRendererTest, StoredMembersAndDefaults) {
    struct Member {
        const char* name;
        const char* type;
        std::uint32_t size;
    };
    const Member expected[] = {
        {"m_Text", "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >", 32},
        {"m_Font", "class ResourceHandle<class Font>", 16},
        {"m_FontSize", "float", 4},
        {"m_FontColor", "struct TVector4<float>", 16},
        {"m_OutlineEnabled", "bool", 1},
        {"m_OutlineWidth", "float", 4},
        {"m_OutlineColor", "struct TVector4<float>", 16},
        {"m_AnchorPoint", "enum TextAnchorPoint", 4},
        {"m_FaceCamera", "bool", 1},
    };
    const ComponentReflection* reflection = ComponentRegistry::FindReflection("TextRenderer");
    ASSERT_NE(reflection, nullptr);
    EXPECT_TRUE(reflection->IsInstantiable());
    ASSERT_EQ(reflection->GetBases().size(), 1u);
    EXPECT_EQ(reflection->GetBases()[0].m_ClassName, "IComponent");
    const std::vector<PropertyInfo> properties = reflection->GetProperties();
    ASSERT_EQ(properties.size(), std::size(expected));
    for (std::size_t i = 0; i < properties.size(); ++i) {
        EXPECT_EQ(properties[i].m_MemberName, expected[i].name);
        EXPECT_EQ(properties[i].m_TypeName, expected[i].type) << expected[i].name;
        EXPECT_EQ(properties[i].m_Size, expected[i].size) << expected[i].name;
    }

    const Font* arial = AddFont("arial");
    GameObject o(nullptr, 1);
    TextRenderer* r = static_cast<TextRenderer*>(ComponentRegistry::FindFactory("TextRenderer")->Add(&o));
    EXPECT_EQ(r->m_Text, "abcdefghijklmnopqrstuvwxyz\nABCDEFGHIJKLMNOPQRSTUVWXYZ\n0123456789");
    EXPECT_EQ(r->m_Font.GetResource(), arial);
    EXPECT_EQ(r->m_FontSize, 1.0f);
    EXPECT_EQ(r->m_FontColor, (TVector4<float>{1, 1, 1, 1}));
    EXPECT_FALSE(r->m_OutlineEnabled);
    EXPECT_EQ(r->m_OutlineWidth, 1.0f);
    EXPECT_EQ(r->m_OutlineColor, (TVector4<float>{0, 0, 0, 1}));
    EXPECT_EQ(r->m_AnchorPoint, TextAnchorPoint::TopLeft);
    EXPECT_FALSE(r->m_FaceCamera);
    EXPECT_EQ(r->GetTextHash(), 0u);
    EXPECT_EQ(r->GetIndexCount(), 0u);
    EXPECT_NE(r->GetVertexArray(), 0u);
    EXPECT_EQ(r->GetVertexBuffer(), 0u);
    // No Transform is added; one added later is found at the next look-up.
    EXPECT_EQ(o.m_Components.size(), 1u);
    EXPECT_EQ(r->GetTransform(), nullptr);
    Transform* t = o.AddComponent<Transform>();
    EXPECT_EQ(r->GetTransform(), t);
}

TEST_F(TextRendererTest, RebuildsOnlyForANewTextAnchorOrFont) {
    const Font* arial = AddFont("arial");
    const Font* other = AddFont("other");
    GameObject o(nullptr, 1);
    TextRenderer* r = o.AddComponent<TextRenderer>();
    auto firstX = [&] {
        float v[5] = {};
        glGetNamedBufferSubData(r->GetVertexBuffer(), 0, sizeof(v), v);
        return v[0];
    };

    // An empty text is built once: no storage, nothing to draw.
    r->m_Text = "";
    EXPECT_EQ(r->RebuildIfChanged(), r->GetVertexArray());
    EXPECT_EQ(r->GetTextHash(), 0xcbf29ce484222325ull);
    EXPECT_EQ(r->GetIndexCount(), 0u);
    GLint bytes = -1;
    glGetNamedBufferParameteriv(r->GetVertexBuffer(), GL_BUFFER_SIZE, &bytes);
    EXPECT_EQ(bytes, 0);
    const GLuint emptyBuffer = r->GetVertexBuffer();
    r->RebuildIfChanged();
    EXPECT_EQ(r->GetVertexBuffer(), emptyBuffer);

    r->m_Text = "I";
    r->RebuildIfChanged();
    EXPECT_EQ(r->GetTextHash(), (0xcbf29ce484222325ull ^ 'I') * 0x100000001b3ull);
    EXPECT_EQ(r->GetIndexCount(), 6u);
    const float x1 = arial->GetGlyph('I').xOffset / L;
    EXPECT_FLOAT_EQ(firstX(), x1);

    r->m_FontSize = 3.0f;  // alone: no rebuild
    r->RebuildIfChanged();
    EXPECT_FLOAT_EQ(firstX(), x1);
    r->m_AnchorPoint = TextAnchorPoint::BottomLeft;  // same X start, new size
    r->RebuildIfChanged();
    EXPECT_FLOAT_EQ(firstX(), 3.0f * x1);
    r->m_FontSize = 1.0f;
    r->m_Font = m_Resources->GetResource<Font>("other");
    r->RebuildIfChanged();
    EXPECT_FLOAT_EQ(firstX(), other->GetGlyph('I').xOffset / L);
    EXPECT_EQ(r->m_BuiltFont.GetGUID(), r->m_Font.GetGUID());
}

TEST_F(TextRendererTest, JoinsItsLayerOnceAndLeavesIt) {
    AddFont("arial");
    MakeRenderer();
    auto& list = m_Layer->GetRenderLayer().m_TextRenderers;
    GameObject* o = m_Layer->Create("Text");
    TextRenderer* r = o->AddComponent<TextRenderer>();
    EXPECT_EQ(list, std::vector<TextRenderer*>{r});
    r->OnActive();  // as "SetActive" may: still listed once
    EXPECT_EQ(list, std::vector<TextRenderer*>{r});
    r->OnInactive();
    EXPECT_TRUE(list.empty());
    r->OnActive();
    o->Destroy();
    m_Layer->EndFrame();
    EXPECT_TRUE(list.empty());

    GameObject loose(nullptr, 9);  // outside a layer: never listed
    loose.AddComponent<TextRenderer>()->OnActive();
    EXPECT_TRUE(list.empty());
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST_F(TextRendererTest, AUICameraBlendsGlyphsByCoverageAndLaterZOnTop) {
    const Font* arial = AddFont("arial");
    MakeRenderer();
    const float size = 64.0f;
    TextRenderer* red = AddText("I", {0, 0, 1});
    TextRenderer* green = AddText("I", {0, 0, -1});
    for (TextRenderer* t : {red, green}) {
        t->m_FontSize = size;
        t->m_AnchorPoint = TextAnchorPoint::Center;
    }
    red->m_FontColor = {1, 0, 0, 1};
    green->m_FontColor = {0, 1, 0, 1};
    Camera* camera = AddCamera({0, 0, -1}, true);
    Pass().Render(*camera, m_Layer->GetRenderLayer());

    // Drawn back to front by world z: red, listed first, is nearer the viewer and ends on top.
    const Pixels p = IPixels(*arial, size);
    const TVector4<float> stem = Texel(GeometryPass::Colour, p.stemX, p.stemY);
    EXPECT_NEAR(stem.x, 1.0f, 1e-3f);
    EXPECT_NEAR(stem.y, 0.0f, 1e-3f);
    EXPECT_NEAR(stem.w, 1.0f, 1e-3f);
    EXPECT_EQ(Texel(GeometryPass::Colour, p.cornerX, p.cornerY).w, 0.0f);

    // Transparent around the glyph, and partly covered pixels along its edge.
    const std::vector<float> alphas = Alphas();
    int clear = 0, partial = 0, full = 0;
    for (float a : alphas) {
        if (a == 0.0f) ++clear;
        else if (a < 0.99f) ++partial;
        else ++full;
    }
    EXPECT_GT(full, 20);
    EXPECT_GT(partial, 0);
    EXPECT_GT(clear, 64 * 48 / 2);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(TextRendererTest, A3DCameraWritesDepthOnlyInsideTheGlyphs) {
    const Font* arial = AddFont("arial");
    MakeRenderer();
    const float size = 64.0f;
    TextRenderer* t = AddText("I");
    t->m_FontSize = size;
    t->m_AnchorPoint = TextAnchorPoint::Center;
    t->m_FontColor = {0.25f, 0.5f, 1.0f, 1.0f};
    Camera* camera = AddCamera({0, 0, -1}, false);
    Pass().Render(*camera, m_Layer->GetRenderLayer());

    const Pixels p = IPixels(*arial, size);
    EXPECT_LT(Depth(p.stemX, p.stemY), 1.0f);
    const TVector4<float> colour = Texel(GeometryPass::Colour, p.stemX, p.stemY);
    EXPECT_NEAR(colour.x, 0.25f, 1e-3f);
    EXPECT_NEAR(colour.w, 1.0f, 1e-3f);
    const TVector4<float> position = Texel(GeometryPass::Position, p.stemX, p.stemY);
    EXPECT_NEAR(position.z, 0.0f, 1e-3f);
    EXPECT_EQ(position.w, 1.0f);
    EXPECT_EQ(Texel(GeometryPass::Specular, p.stemX, p.stemY).w, 0.0f);
    // Inside the quad but outside the glyph: no depth and no surface.
    EXPECT_EQ(Depth(p.cornerX, p.cornerY), 1.0f);
    EXPECT_EQ(Texel(GeometryPass::Position, p.cornerX, p.cornerY).w, 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(TextRendererTest, AnOutlineRingsTheGlyphJustOutsideItsEdge) {
    AddFont("arial");
    MakeRenderer();
    const Font* arial = m_Resources->GetResource<Font>("arial").GetResource();
    TextRenderer* t = AddText("I");
    t->m_FontSize = 64.0f;
    t->m_AnchorPoint = TextAnchorPoint::Center;
    t->m_FontColor = {1, 1, 1, 1};
    t->m_OutlineEnabled = true;
    t->m_OutlineColor = {1, 0, 0, 1};
    Pass().Render(*AddCamera({0, 0, -1}, false), m_Layer->GetRenderLayer());

    // Along the row through the stem: clear, outline, glyph, outline, clear.
    const Pixels p = IPixels(*arial, 64.0f);
    std::string row;
    for (int x = 0; x < 64; ++x) {
        const TVector4<float> c = Texel(GeometryPass::Colour, x, p.stemY);
        const char kind = c.w == 0.0f ? '.' : (c.y > 0.9f ? 'G' : (c.y < 0.1f ? 'O' : 'm'));
        if (row.empty() || row.back() != kind) row += kind;
    }
    EXPECT_TRUE(row == ".OGO." || row == ".OmGmO." || row == ".OmGO." || row == ".OGmO.") << row;
}

TEST_F(TextRendererTest, AFaceCameraTextTurnsToTheCameraFromEverySide) {
    const Font* arial = AddFont("arial");
    MakeRenderer();
    // The quads carry the size, and the facing matrix scales by it once more.
    const float size = 8.0f;
    TextRenderer* t = AddText("I");
    t->m_FontSize = size;
    t->m_AnchorPoint = TextAnchorPoint::Center;
    t->m_FaceCamera = true;
    const Pixels p = IPixels(*arial, size * size);
    // Straight above and below, the up axis gives no right vector: the camera's own is taken.
    const TVector3<float> directions[] = {{0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}};
    for (const TVector3<float>& d : directions) {
        SCOPED_TRACE(testing::Message() << "looking along " << d.x << ", " << d.y << ", " << d.z);
        Camera* camera = AddCamera(d, false);
        Pass().Render(*camera, m_Layer->GetRenderLayer());
        EXPECT_LT(Depth(p.stemX, p.stemY), 1.0f);
        const TVector4<float> n = Texel(GeometryPass::Normal, p.stemX, p.stemY);
        EXPECT_NEAR(n.x, -d.x, 1e-3f);
        EXPECT_NEAR(n.y, -d.y, 1e-3f);
        EXPECT_NEAR(n.z, -d.z, 1e-3f);
        EXPECT_EQ(Depth(p.cornerX, p.cornerY), 1.0f);
        camera->GetOwner()->Destroy();
        m_Layer->EndFrame();
    }
}

TEST_F(TextRendererTest, TextsWithoutAFontOrTransformAreSkipped) {
    {
        testing_support::CaptureStdout capture;
        MakeRenderer();
        AddText("I");
        // The layer's editor camera finds no sky texture in this catalogue either.
        EXPECT_EQ(capture.Stop(), "RESOURCE MANAGER : FAIL - No (class Texture) resource with name Daylight Box\n"
                                  "RESOURCE MANAGER : FAIL - No (class Font) resource with name arial\n");
    }
    const Font* arial = AddFont("arial");
    TextRenderer* gone = AddText("I");
    gone->m_FontSize = 64.0f;
    gone->m_AnchorPoint = TextAnchorPoint::Center;
    gone->m_Font.SetGUID(gone->m_Font.GetGUID() + 1000);  // no longer in the catalogue
    GameObject* bare = m_Layer->Create("Bare");  // no Transform
    bare->AddComponent<TextRenderer>()->m_Text = "I";
    Camera* camera = AddCamera({0, 0, -1}, false);
    for (int frame = 0; frame < 2; ++frame) {
        Pass().Render(*camera, m_Layer->GetRenderLayer());
        EXPECT_EQ(gone->m_Font.GetGUID(), 0u);
        for (float a : Alphas()) ASSERT_EQ(a, 0.0f);
    }
    // A Transform added later makes the bare one drawn.
    bare->AddComponent<Transform>();
    TextRenderer* r = bare->GetComponent<TextRenderer>();
    r->m_FontSize = 64.0f;
    r->m_AnchorPoint = TextAnchorPoint::Center;
    Pass().Render(*camera, m_Layer->GetRenderLayer());
    const Pixels p = IPixels(*arial, 64.0f);
    EXPECT_NEAR(Texel(GeometryPass::Colour, p.stemX, p.stemY).w, 1.0f, 1e-3f);
}

}  // namespace

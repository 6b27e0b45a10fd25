// The geometry pass at 64 x 48: what the meshes leave in the G-buffer for 3D and UI cameras, the
// alpha rule, the UI order, tiling and its samplers, skinning, the clip plane, renderers that are
// skipped and the culling task. Meshes are written as ".mesh" files and loaded through the mesh
// upload; textures are PNG files loaded through the texture resource.
//
// The cameras are orthographic, 48 units high at 64 x 48 pixels, looking down -z from z = 10, so
// the centre of pixel (px, py) sees world (px - 31.5, py - 23.5).
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <stb_image_write.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "animation/MeshAnimator.h"
#include "core/Matrix4.h"
#include "core/ThreadPool.h"
#include "rendering/Camera.h"
#include "rendering/GeometryPass.h"
#include "rendering/MeshRenderer.h"
#include "rendering/RenderLayer.h"
#include "rendering/Renderer.h"
#include "resources/Mesh.h"
#include "resources/MeshData.h"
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
#include "rendering/MeshFixtures.h"
#include "rendering/RenderGL.h"

namespace {

// With the cameras 48 world units high, one unit spans one pixel. The pixel numbers in the tests
// follow from these two sizes: (32, 24) is the pixel whose centre sees world (0.5, 0.5). Changing
// a size moves every expected position.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Four packed floats in the order GL_RGBA and GL_FLOAT deliver them, since At lets OpenGL write
// straight into this struct. The order of the fields must stay as it is.
struct Texel {
    float r, g, b, a;
};

// A quad in the z = 0 plane from (x0, y0) to (x1, y1), facing +z, texture coordinates 0 to uvMax.
// With `tangents` false the tangent stream holds zeros.
MeshData QuadData(float x0, float y0, float x1, float y1, float uvMax = 1.0f, bool tangents = true) {
    MeshData d;
    // The corners run counter-clockwise as seen from +z, and the two triangles below keep that
    // winding. The culling test depends on it to tell the front from the back.
    d.m_Positions = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    d.m_Normals.assign(4, {0, 0, 1});
    d.m_Tangents.assign(4, tangents ? TVector3<float>{1, 0, 0} : TVector3<float>{0, 0, 0});
    d.m_Bitangents.assign(4, tangents ? TVector3<float>{0, 1, 0} : TVector3<float>{0, 0, 0});
    d.m_Colors.assign(4, {0, 0, 0});
    d.m_TexCoords = {{0, 0}, {uvMax, 0}, {uvMax, uvMax}, {0, uvMax}};
    // Bone 0 carries the whole weight, and -1 fills the other three slots. Meshes without bones
    // keep these values too; only the skinning test adds a bone for them to refer to.
    d.m_BoneIds.assign(4, {0, -1, -1, -1});
    d.m_BoneWeights.assign(4, {1, 0, 0, 0});
    d.m_Indices = {0, 1, 2, 0, 2, 3};
    SubMesh sub;
    sub.m_Name = "Quad";
    sub.m_IndexCount = 6;
    d.m_SubMeshes = {sub};
    return d;
}

// Builds a renderer, a scene and one layer for each test. Most tests call the geometry pass
// directly with a camera and a render layer, then read single texels back; two go through
// Renderer::Render for the complete frame. Tests that loop over cases mostly make a local Scene
// per case, so that renderers of an earlier case cannot show up in the next one.
class GeometryPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        // Counting starts before the renderer is built, so errors from creating its GL objects
        // also fail the test. The counter keeps the address of a fixture member, which is why
        // TearDown stops it.
        testing_support::StartCountingGLErrors(&m_GLErrors);
        m_Resources = std::make_unique<ResourceManager>();
        m_Renderer = std::make_unique<Renderer>(TVector2<int>{kWidth, kHeight});
        m_Renderer->SetThreadPool(&m_Pool);
        // The lambda reads m_Scene when it is called, not now. It can therefore be set before the
        // scene exists, and it yields null once a test has reset the scene.
        m_Renderer->SetSceneSource([this] { return m_Scene.get(); });
        m_Scene = std::make_unique<Scene>("S");
        m_Layer = m_Scene->CreateLayer("L", false);
        m_Renderer->SetCurrentLayer(m_Layer);
    }
    void TearDown() override {
        // Checked before anything is destroyed, so errors raised during the destruction below do
        // not count.
        EXPECT_EQ(m_GLErrors, 0) << "GL errors were raised";
        m_Scene.reset();
        m_Renderer.reset();
        m_Resources.reset();
        testing_support::StopCountingGLErrors();
        ResetResourcePaths();
    }

    // Gives direct access to the pass, so a test can draw one camera without the light pass or the
    // rest of the frame.
    GeometryPass& Pass() { return m_Renderer->m_GeometryPass; }
    RenderLayer& Layer3D() { return m_Layer->GetRenderLayer(); }

    // Encodes the mesh, writes it under the temporary directory and loads it at once, so the
    // handle is ready to draw. The name serves for both the file and the resource, so different
    // meshes within a test need different names.
    ResourceHandle<Mesh> MakeMesh(const std::string& name, const MeshData& data) {
        const std::string path = "Resources/Models/" + name + ".mesh";
        m_Dir.WriteFile(path, mesh_file::Encode(data));
        ResourceHandle<Mesh> h = m_Resources->Create<Mesh>(name, path);
        h.GetResource()->Load();
        return h;
    }

    // A 2 x 2 image; texels[row][column] with row 0 at the bottom (images load flipped).
    ResourceHandle<Texture> MakeTexture(const std::string& name, const unsigned char (&texels)[2][2][3]) {
        // PNG rows run from top to bottom, so the rows are swapped here: texels[0], the bottom
        // one, is written as rows[1]. The flip at load time then puts it back at the bottom, and
        // tests can index texels by texture coordinate.
        unsigned char rows[2][2][3];
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 3; ++k) rows[1 - r][c][k] = texels[r][c][k];
        const std::string path = (m_Dir.Path() / "Resources/Texture" / (name + ".png")).string();
        // The last argument is the row stride in bytes: 2 pixels of 3 bytes are 6.
        EXPECT_NE(stbi_write_png(path.c_str(), 2, 2, 3, rows, 6), 0);
        ResourceHandle<Texture> h = m_Resources->Create<Texture>(name, path);
        // Holds back what loading prints until the function returns, which keeps the test output
        // readable.
        testing_support::CaptureStdout quiet;
        h.GetResource()->Load();
        return h;
    }

    // The vertical size stays at 48 units whatever viewport is passed. The camera looks along -z,
    // so quads made by QuadData face it unless a test rotates them.
    Camera* AddCamera(::Layer* layer, TVector2<int> offset, TVector2<int> size, bool ui = false) {
        GameObject* o = layer->Create("Cam");
        o->AddComponent<Transform>()->m_WorldPosition = {0, 0, 10};
        Camera* c = o->AddComponent<Camera>();
        c->m_ProjectionMode = CameraProjectionMode::Orthographic;
        c->m_OrthoVerticalSize = static_cast<float>(kHeight);
        c->m_IsMainCamera = false;
        c->m_ViewportOffset = offset;
        c->m_ViewportSize = size;
        c->m_LookAtDirection = {0, 0, -1};
        c->m_IsUICamera = ui;
        return c;
    }
    Camera* FullCamera(bool ui = false) { return AddCamera(m_Layer, {0, 0}, {kWidth, kHeight}, ui); }

    // The alpha of the colour matters beyond blending: it decides whether a 3D camera draws the
    // renderer at all. The mesh is assigned after the component is added, so the component first
    // exists without one.
    MeshRenderer* AddRenderer(::Layer* layer, const ResourceHandle<Mesh>& mesh, TVector4<float> colour,
                              TVector3<float> position = {0, 0, 0}) {
        GameObject* o = layer->Create("Mesh");
        o->AddComponent<Transform>()->m_WorldPosition = position;
        MeshRenderer* r = o->AddComponent<MeshRenderer>();
        r->m_Mesh = mesh;
        r->m_MeshColor = colour;
        return r;
    }

    Texel At(GeometryPass::Target target, int x, int y) {
        // Starts at zero and is filled from one texel of mip level 0, converted to floats whatever
        // the target's own format is. A position alpha of 0 means no surface was drawn there, and
        // the tests use it as their coverage mark.
        Texel t{};
        glGetTextureSubImage(Pass().m_GBuffer[target], 0, x, y, 0, 1, 1, 1, GL_RGBA, GL_FLOAT, sizeof(t), &t);
        return t;
    }
    // The world x and y that the centre of a pixel sees.
    static float WorldX(int px) { return static_cast<float>(px) - 31.5f; }
    // Row 0 is the bottom row, so y grows upwards: row 25 gives 25 - 23.5 = 1.5.
    static float WorldY(int py) { return static_cast<float>(py) - 23.5f; }

    // Members are destroyed in reverse order of declaration. With the directory and the pool ahead
    // of the renderer, the files and the worker threads outlive whatever may still use them.
    testing_support::TempWorkDir m_Dir;
    ThreadPool m_Pool{2};
    std::unique_ptr<ResourceManager> m_Resources;
    std::unique_ptr<Renderer> m_Renderer;
    std::unique_ptr<Scene> m_Scene;
    ::Layer* m_Layer = nullptr;
    int m_GLErrors = 0;
};

// A macro, so that a failure reports the line of the test. The argument is copied once, which
// means one read-back for the four comparisons. A tolerance of 0 demands an exact match, as used
// for cleared texels.
#define EXPECT_TEXEL(t, R, G, B, A, tol)    \
    do {                                    \
        const Texel q = (t);                \
        EXPECT_NEAR(q.r, (R), (tol));       \
        EXPECT_NEAR(q.g, (G), (tol));       \
        EXPECT_NEAR(q.b, (B), (tol));       \
        EXPECT_NEAR(q.a, (A), (tol));       \
    } while (0)

// The capture begins before the shader is looked up, so text printed by the lookup, by compiling
// or by linking fails the test, warnings included, even when a program results.
TEST_F(GeometryPassTest, ItsThreeShadersBuildWithoutALog) {
    for (const char* name : {"GeometryShader", "TextShader", "VideoShader"}) {
        testing_support::CaptureStdout capture;
        Shader* shader = m_Resources->GetResource<Shader>(name).GetResource();
        ASSERT_NE(shader, nullptr) << name;
        shader->Compile();
        EXPECT_NE(shader->GetProgram(), 0u) << name;
        EXPECT_EQ(capture.Stop(), "") << name;
    }
}

TEST_F(GeometryPassTest, AQuadFillsEveryTargetAndOnlyTheCameraRectangleIsCleared) {
    // The same mesh is drawn twice: the plain quad covers x from -12 to -4 and the glowing one x
    // from 4 to 12. Pixel 24 (x = -7.5) and pixel 40 (x = 8.5) fall inside them, and pixel 32 (x =
    // 0.5) falls in the gap.
    const ResourceHandle<Mesh> quad = MakeMesh("Quad", QuadData(-4, -4, 4, 4));
    MeshRenderer* plain = AddRenderer(m_Layer, quad, {1.0f, 0.5f, 0.25f, 1.0f}, {-8, 0, 0});
    plain->m_EmissiveColor = {0.2f, 0.4f, 0.6f};  // not enabled: no emission
    MeshRenderer* glowing = AddRenderer(m_Layer, quad, {1, 1, 1, 1}, {8, 0, 0});
    glowing->m_EmissiveColor = {0.2f, 0.4f, 0.6f};
    glowing->m_EmissiveEnabled = true;

    // OpenGL limits a clear to the scissor rectangle only while this test is enabled. The check
    // further down that the right half survives the second camera relies on it.
    glEnable(GL_SCISSOR_TEST);  // as the renderer has it around its cameras
    Pass().Render(*FullCamera(), Layer3D());
    const int px = 24, py = 25;  // world (-7.5, 1.5), on the plain quad
    EXPECT_TEXEL(At(GeometryPass::Colour, px, py), 1.0f, 0.5f, 0.25f, 1.0f, 1e-3f);
    EXPECT_TEXEL(At(GeometryPass::Position, px, py), WorldX(px), WorldY(py), 0.0f, 1.0f, 1e-3f);
    EXPECT_TEXEL(At(GeometryPass::Normal, px, py), 0.0f, 0.0f, 1.0f, 1.0f, 1e-3f);
    EXPECT_TEXEL(At(GeometryPass::Specular, px, py), 0.5f, 0.5f, 0.5f, 32.0f / 256.0f, 1e-3f);
    EXPECT_TEXEL(At(GeometryPass::Emissive, px, py), 0.0f, 0.0f, 0.0f, 1.0f, 1e-3f);
    EXPECT_TEXEL(At(GeometryPass::Emissive, 40, py), 0.2f, 0.4f, 0.6f, 1.0f, 1e-3f);
    {
        SCOPED_TRACE("no surface between them");
        EXPECT_TEXEL(At(GeometryPass::Position, 32, 24), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    }

    // A later camera over the left half that looks away from both quads clears only its half.
    Camera* away = AddCamera(m_Layer, {0, 0}, {32, kHeight});
    away->m_LookAtDirection = {0, 0, 1};
    Pass().Render(*away, Layer3D());
    glDisable(GL_SCISSOR_TEST);
    EXPECT_TEXEL(At(GeometryPass::Colour, px, py), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TEXEL(At(GeometryPass::Position, px, py), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    {
        SCOPED_TRACE("the right half is kept");
        EXPECT_TEXEL(At(GeometryPass::Emissive, 40, py), 0.2f, 0.4f, 0.6f, 1.0f, 1e-3f);
    }
    EXPECT_TEXEL(At(GeometryPass::Position, 40, py), WorldX(40), WorldY(py), 0.0f, 1.0f, 1e-3f);
}

TEST_F(GeometryPassTest, OnlyOpaqueRenderersReachA3DCameraWhileAUICameraBlendsEveryOne) {
    const ResourceHandle<Mesh> quad = MakeMesh("Quad", QuadData(-4, -4, 4, 4));
    struct Case {
        bool ui;
        float alpha;
        bool drawn;
    };
    const Case cases[] = {{false, 1.0f, true}, {false, 0.999f, false}, {true, 1.0f, true}, {true, 0.999f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ui " << c.ui << " alpha " << c.alpha);
        Scene scene("Alpha");
        ::Layer* layer = scene.CreateLayer("A", false);
        AddRenderer(layer, quad, {0.5f, 1.0f, 0.0f, c.alpha});
        Camera* camera = AddCamera(layer, {0, 0}, {kWidth, kHeight}, c.ui);
        Pass().Render(*camera, layer->GetRenderLayer());
        const Texel colour = At(GeometryPass::Colour, 32, 24);
        if (c.drawn) {
            // Blended over the cleared target for the UI camera: rgb x alpha, alpha once.
            const float k = c.ui ? c.alpha : 1.0f;
            EXPECT_TEXEL(colour, 0.5f * k, 1.0f * k, 0.0f, c.alpha, 1e-3f);
        } else {
            EXPECT_TEXEL(colour, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        }
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    }
}

TEST_F(GeometryPassTest, BackFacesAreCulledForA3DCameraOnly) {
    const ResourceHandle<Mesh> quad = MakeMesh("Quad", QuadData(-4, -4, 4, 4));
    for (bool ui : {false, true}) {
        SCOPED_TRACE(ui);
        Scene scene("Faces");
        ::Layer* layer = scene.CreateLayer("F", false);
        // Half a turn about y makes the quad face -z but leaves it over x from -4 to 4, so it
        // still covers pixel (32, 24). Only its facing can explain a missing surface.
        AddRenderer(layer, quad, {1, 1, 1, 1})->GetTransform()->m_WorldRotation = {0, 180, 0};  // turned away
        Pass().Render(*AddCamera(layer, {0, 0}, {kWidth, kHeight}, ui), layer->GetRenderLayer());
        EXPECT_EQ(At(GeometryPass::Position, 32, 24).a, ui ? 1.0f : 0.0f);
    }
}

TEST_F(GeometryPassTest, AUICameraDrawsFromSmallestToLargestZAndKeepsTheLayerOrder) {
    const ResourceHandle<Mesh> quad = MakeMesh("Quad", QuadData(-4, -4, 4, 4));
    MeshRenderer* green = AddRenderer(m_Layer, quad, {0, 1, 0, 0.5f}, {0, 0, 2});
    MeshRenderer* red = AddRenderer(m_Layer, quad, {1, 0, 0, 0.5f}, {0, 0, 1});
    Pass().Render(*FullCamera(true), Layer3D());
    // Red first, then green over it: colours weighed by alpha, coverage 0.5 over 0.5.
    EXPECT_TEXEL(At(GeometryPass::Colour, 32, 24), 0.25f, 0.5f, 0.0f, 0.75f, 1e-3f);
    EXPECT_EQ(Layer3D().m_MeshRenderers, (std::vector<MeshRenderer*>{green, red}));
}

TEST_F(GeometryPassTest, AUICameraShowsItsUnlitColoursInTheWindow) {
    // Larger than the 64 x 48 view on both axes, so the pixel that is read lies well away from an
    // edge.
    const ResourceHandle<Mesh> quad = MakeMesh("Quad", QuadData(-40, -40, 40, 40));
    AddRenderer(m_Layer, quad, {1.0f, 0.5f, 0.25f, 1.0f});
    FullCamera(true);
    // Goes through the whole frame, where the renderer finds the camera in its current layer.
    // Colours drawn by the UI camera have to arrive in the window without being changed by
    // lighting.
    m_Renderer->Render();
    Texel p{};
    // Framebuffer 0 is the window. The back buffer is read because the finished frame is there
    // until the buffers are swapped. The tolerance of 0.01 leaves room for an 8-bit window, where
    // 0.5 becomes 128 / 255 = 0.502.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(32, 24, 1, 1, GL_RGBA, GL_FLOAT, &p);
    EXPECT_NEAR(p.r, 1.0f, 0.01f);
    EXPECT_NEAR(p.g, 0.5f, 0.01f);
    EXPECT_NEAR(p.b, 0.25f, 0.01f);
}

// A translucent UI quad over an opaque one in an earlier layer: its alpha counts once, in the
// G-buffer and in the composite alike.
TEST_F(GeometryPassTest, AHalfTransparentUIQuadShowsItsColourAtHalfCoverage) {
    const ResourceHandle<Mesh> quad = MakeMesh("Quad", QuadData(-40, -40, 40, 40));
    AddRenderer(m_Layer, quad, {0, 1, 0, 1});
    FullCamera(true);
    ::Layer* over = m_Scene->CreateLayer("Over", false);
    AddRenderer(over, quad, {1, 0, 0, 0.5f});
    AddCamera(over, {0, 0}, {kWidth, kHeight}, true);
    m_Renderer->Render();
    Texel p{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(32, 24, 1, 1, GL_RGBA, GL_FLOAT, &p);
    EXPECT_NEAR(p.r, 0.5f, 1.0f / 255.0f);
    EXPECT_NEAR(p.g, 0.5f, 1.0f / 255.0f);
    EXPECT_NEAR(p.b, 0.0f, 1.0f / 255.0f);
}

// A mirrored object shows its outer faces: a quad facing the camera stays drawn, and a cube shows
// the face nearest the camera, as the same cube unmirrored does.
TEST_F(GeometryPassTest, AMirroredMeshShowsTheSameSurfaceAsTheUnmirroredOne) {
    const ResourceHandle<Mesh> quad = MakeMesh("Quad", QuadData(-4, -4, 4, 4));
    rendering_tests::WriteCube(m_Dir, "Resources/Models/cube.mesh");
    ResourceHandle<Mesh> cube = m_Resources->Create<Mesh>("Cube", "Resources/Models/cube.mesh");
    cube.GetResource()->Load();
    struct Case {
        const char* what;
        TVector3<float> scale;
    };
    const Case cases[] = {{"plain", {4, 4, 4}}, {"mirrored in x", {-4, 4, 4}}, {"mirrored in y and z", {4, -4, -4}},
                          {"mirrored in all three", {-4, -4, -4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene("Mirror");
        ::Layer* layer = scene.CreateLayer("M", false);
        AddRenderer(layer, cube, {1, 1, 1, 1}, {-12, 0, 0})->GetTransform()->m_WorldScale = c.scale;
        // The quad faces the camera only while its z scale is positive.
        Transform* q = AddRenderer(layer, quad, {1, 1, 1, 1}, {12, 0, 0})->GetTransform();
        q->m_WorldScale = {c.scale.x / 4.0f, c.scale.y / 4.0f, 1.0f};
        Pass().Render(*AddCamera(layer, {0, 0}, {kWidth, kHeight}), layer->GetRenderLayer());
        const int cx = 20, qx = 44, py = 25;  // world x -11.5 on the cube, 12.5 on the quad
        EXPECT_TEXEL(At(GeometryPass::Position, cx, py), WorldX(cx), WorldY(py), 4.0f, 1.0f, 1e-3f);
        EXPECT_TEXEL(At(GeometryPass::Normal, cx, py), 0.0f, 0.0f, 1.0f, 1.0f, 1e-3f);
        EXPECT_TEXEL(At(GeometryPass::Position, qx, py), WorldX(qx), WorldY(py), 0.0f, 1.0f, 1e-3f);
        EXPECT_TEXEL(At(GeometryPass::Normal, qx, py), 0.0f, 0.0f, 1.0f, 1.0f, 1e-3f);
    }
    GLint frontFace = 0;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(frontFace, GL_CCW) << "the front face is left as it was";
}

TEST_F(GeometryPassTest, TilingWrapsByItsModeAndWithoutItTheTextureClamps) {
    // Four grey levels that the DDS conversion keeps: texels[row][column].
    const unsigned char texels[2][2][3] = {{{0, 0, 0}, {85, 85, 85}}, {{170, 170, 170}, {255, 255, 255}}};
    const ResourceHandle<Texture> texture = MakeTexture("Grey", texels);
    // Gives the expected grey as a float, for example 85 / 255 = 0.333 for row 0, column 1. Red is
    // enough because the three channels are equal.
    auto level = [&](int row, int column) { return texels[row][column][0] / 255.0f; };

    // Tiled in world space with tiles of 2 units: the pixel centres at x = 0.5, 1.5, 2.5 and 3.5
    // and y = 0.5 sit on texel centres of the first tile and the next one.
    const ResourceHandle<Mesh> tiled = MakeMesh("Tiled", QuadData(0, 0, 4, 2));
    // Not tiled: its own coordinates run to 2, so its top-right corner lies past the texture.
    const ResourceHandle<Mesh> plain = MakeMesh("Plain", QuadData(-12, -4, -4, 4, 2.0f));

    struct Case {
        TilingMode mode;
        int columns[4];  // at x = 0.5, 1.5, 2.5, 3.5
    };
    // A tile of 2 units holds 2 texels, so one texel is one unit wide. In the second tile Repeat
    // starts again at column 0, while Mirror runs backwards and meets column 1 first.
    const Case cases[] = {{TilingMode::Repeat, {0, 1, 0, 1}}, {TilingMode::Mirror, {0, 1, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Scene scene("Tiling");
        ::Layer* layer = scene.CreateLayer("T", false);
        MeshRenderer* t = AddRenderer(layer, tiled, {1, 1, 1, 1});
        t->m_DiffuseTexture = texture;
        t->m_TilingEnabled = true;
        t->m_TilingAxis = TilingAxis::XY;
        t->m_TilingMode = c.mode;
        t->m_TilingSize = 2.0f;
        // Drawn after the tiled one, with the same wrap mode on its own sampler.
        MeshRenderer* p = AddRenderer(layer, plain, {1, 1, 1, 1});
        p->m_DiffuseTexture = texture;
        p->m_TilingMode = c.mode;
        Pass().Render(*AddCamera(layer, {0, 0}, {kWidth, kHeight}), layer->GetRenderLayer());

        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(At(GeometryPass::Colour, 32 + i, 24).r, level(0, c.columns[i]), 0.02f) << "x " << i;
        }
        // Pixel (33, 25) sees world (1.5, 1.5), the centre of the top-right texel in the first
        // tile.
        EXPECT_NEAR(At(GeometryPass::Colour, 33, 25).r, level(1, 1), 0.02f) << "the second row";
        // Pixel (27, 27) sees coordinates (1.875, 1.875): the clamped top-right texel, where either
        // wrap would mix in another one.
        EXPECT_NEAR(At(GeometryPass::Colour, 27, 27).r, level(1, 1), 0.02f) << "clamped";
    }
}

TEST_F(GeometryPassTest, TexturesAreSampledOnlyWhenTheyResolve) {
    // The four texels are equal, so filtering and the exact sampling position have no effect on
    // the result.
    const unsigned char half[2][2][3] = {{{128, 255, 0}, {128, 255, 0}}, {{128, 255, 0}, {128, 255, 0}}};
    const ResourceHandle<Texture> texture = MakeTexture("Half", half);
    const ResourceHandle<Mesh> quad = MakeMesh("Quad", QuadData(-4, -4, 4, 4));
    ResourceHandle<Texture> gone;
    // The handle carries a GUID that was not given to any resource, unlike the next one, which
    // names an existing texture that was never loaded.
    gone.SetGUID(0x1234);
    ResourceHandle<Texture> unloaded = m_Resources->Create<Texture>("Unloaded", "Resources/Texture/none.png");

    struct Case {
        const char* name;
        ResourceHandle<Texture> diffuse;
        TVector3<float> colour;
    };
    // The mesh colour is white, so the target shows the sampled value itself. A handle that finds
    // no texture leaves the mesh colour alone, while an existing texture without an image is
    // sampled and yields black with alpha 1. A byte of 128 gives 0.502, within the tolerance of
    // 0.5.
    const Case cases[] = {{"loaded", texture, {0.5f, 1.0f, 0.0f}},
                          {"names nothing", gone, {1.0f, 1.0f, 1.0f}},
                          {"no image", unloaded, {0.0f, 0.0f, 0.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene("Textures");
        ::Layer* layer = scene.CreateLayer("T", false);
        AddRenderer(layer, quad, {1, 1, 1, 1})->m_DiffuseTexture = c.diffuse;
        Pass().Render(*AddCamera(layer, {0, 0}, {kWidth, kHeight}), layer->GetRenderLayer());
        EXPECT_TEXEL(At(GeometryPass::Colour, 32, 24), c.colour.x, c.colour.y, c.colour.z, 1.0f, 0.02f);
    }
}

TEST_F(GeometryPassTest, TheNormalTextureTurnsTheNormalInTheTangentSpace) {
    // (1, 0.5, 0.5) is the tangent direction in tangent space.
    const unsigned char tangent[2][2][3] = {{{255, 128, 128}, {255, 128, 128}}, {{255, 128, 128}, {255, 128, 128}}};
    const ResourceHandle<Texture> texture = MakeTexture("Tangent", tangent);
    struct Case {
        const char* name;
        bool tangents;
        TVector3<float> normal;
    };
    // The tangent of the quad is +x, so the mapped normal points along +x. With a zero tangent
    // stream there is no usable tangent space, and the vertex normal +z has to remain.
    const Case cases[] = {{"with tangents", true, {1, 0, 0}}, {"zero tangents keep the normal", false, {0, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two cases use separate names because their vertex data differ and the name decides
        // the file.
        const ResourceHandle<Mesh> quad = MakeMesh(c.tangents ? "WithT" : "NoT", QuadData(-4, -4, 4, 4, 1, c.tangents));
        Scene scene("Normals");
        ::Layer* layer = scene.CreateLayer("N", false);
        AddRenderer(layer, quad, {1, 1, 1, 1})->m_NormalTexture = texture;
        Pass().Render(*AddCamera(layer, {0, 0}, {kWidth, kHeight}), layer->GetRenderLayer());
        EXPECT_TEXEL(At(GeometryPass::Normal, 32, 24), c.normal.x, c.normal.y, c.normal.z, 1.0f, 0.05f);
    }
}

TEST_F(GeometryPassTest, TheOwnersFirstAnimatorSkinsTheMeshOnceItHoldsMatrices) {
    // One bone: every vertex follows bone 0 with weight 1.
    MeshData data = QuadData(0, 0, 1, 1);
    // An identity matrix for the bone means the animator's final matrix alone determines where the
    // vertices go.
    data.m_Bones = {MeshBone{"Bone", TMatrix4::Identity()}};
    const ResourceHandle<Mesh> quad = MakeMesh("Skinned", data);
    const TMatrix4 shift = TMatrix4::Translation({3, 0, 0});

    struct Case {
        const char* name;
        std::vector<std::vector<TMatrix4>> animators;  // the owner's animators, in order
        bool moved;
    };
    // The last case puts a usable matrix in the second animator only. The quad must stay where it
    // is, because the first animator decides even when it is empty.
    const Case cases[] = {{"no animator", {}, false},
                          {"a translation", {{shift}}, true},
                          {"an empty list", {{}}, false},
                          {"an empty first animator", {{}, {shift}}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene("Skin");
        ::Layer* layer = scene.CreateLayer("K", false);
        MeshRenderer* r = AddRenderer(layer, quad, {1, 1, 1, 1});
        for (const std::vector<TMatrix4>& matrices : c.animators)
            r->m_OwnerObject->AddComponent<MeshAnimator>()->m_FinalMatrices = matrices;
        Pass().Render(*AddCamera(layer, {0, 0}, {kWidth, kHeight}), layer->GetRenderLayer());
        // The quad covers the centre of pixel (32, 24) unskinned and that of (35, 24) moved by 3.
        const int drawn = c.moved ? 35 : 32;
        const int empty = c.moved ? 32 : 35;
        // The stored position must be the skinned one: pixel 35 sees x = 3.5 and the target has to
        // hold 3.5, not the 0.5 of the unmoved vertex.
        EXPECT_TEXEL(At(GeometryPass::Position, drawn, 24), WorldX(drawn), WorldY(24), 0.0f, 1.0f, 1e-3f);
        EXPECT_EQ(At(GeometryPass::Position, empty, 24).a, 0.0f);
    }
}

// The import gives vertices that no bone touches ids 0 and weights 0: they keep their place when
// the mesh is skinned, while the weighted ones follow their bone.
TEST_F(GeometryPassTest, VerticesWithoutBoneWeightsKeepTheirBindPosition) {
    MeshData data = QuadData(0, 0, 1, 1);
    MeshData still = QuadData(-9, -9, -8, -8);
    for (std::uint32_t& i : still.m_Indices) i += 4;
    data.m_Positions.insert(data.m_Positions.end(), still.m_Positions.begin(), still.m_Positions.end());
    data.m_Normals.insert(data.m_Normals.end(), still.m_Normals.begin(), still.m_Normals.end());
    data.m_Tangents.insert(data.m_Tangents.end(), still.m_Tangents.begin(), still.m_Tangents.end());
    data.m_Bitangents.insert(data.m_Bitangents.end(), still.m_Bitangents.begin(), still.m_Bitangents.end());
    data.m_Colors.insert(data.m_Colors.end(), still.m_Colors.begin(), still.m_Colors.end());
    data.m_TexCoords.insert(data.m_TexCoords.end(), still.m_TexCoords.begin(), still.m_TexCoords.end());
    data.m_BoneIds.insert(data.m_BoneIds.end(), 4, {0, 0, 0, 0});
    data.m_BoneWeights.insert(data.m_BoneWeights.end(), 4, {0, 0, 0, 0});
    data.m_Indices.insert(data.m_Indices.end(), still.m_Indices.begin(), still.m_Indices.end());
    data.m_SubMeshes[0].m_IndexCount = 12;
    data.m_Bones = {MeshBone{"Bone", TMatrix4::Identity()}};
    const ResourceHandle<Mesh> mesh = MakeMesh("Partly", data);

    MeshRenderer* r = AddRenderer(m_Layer, mesh, {1, 1, 1, 1});
    r->m_OwnerObject->AddComponent<MeshAnimator>()->m_FinalMatrices = {TMatrix4::Translation({3, 0, 0})};
    Pass().Render(*FullCamera(), Layer3D());
    // The unweighted quad covers the centre of pixel (23, 15) as unskinned; the weighted one moved
    // from (32, 24) to (35, 24).
    EXPECT_TEXEL(At(GeometryPass::Position, 23, 15), WorldX(23), WorldY(15), 0.0f, 1.0f, 1e-3f);
    EXPECT_TEXEL(At(GeometryPass::Position, 35, 24), WorldX(35), WorldY(24), 0.0f, 1.0f, 1e-3f);
    EXPECT_EQ(At(GeometryPass::Position, 32, 24).a, 0.0f);
}

TEST_F(GeometryPassTest, TheClipPlaneCutsTheQuadWhileClipDistanceZeroIsOn) {
    const ResourceHandle<Mesh> quad = MakeMesh("Quad", QuadData(-4, -4, 4, 4));
    AddRenderer(m_Layer, quad, {1, 1, 1, 1});
    Camera* camera = FullCamera();
    struct Case {
        TVector4<float> plane;
        bool left, right;  // whether x = -2.5 and x = 2.5 are kept
    };
    // A point is kept while plane.xyz * position + plane.w is at least 0. For (-1, 0, 0, -3), x =
    // -2.5 gives 2.5 - 3 = -0.5 and x = 2.5 gives -5.5, so both are cut. The zero plane gives 0
    // everywhere and cuts nothing.
    const Case cases[] = {{{0, 0, 0, 0}, true, true}, {{1, 0, 0, 0}, false, true}, {{-1, 0, 0, -3}, false, false},
                          {{-1, 0, 0, 0}, true, false}};
    glEnable(GL_CLIP_DISTANCE0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plane.x << " " << c.plane.w);
        Pass().m_ClipPlane = c.plane;
        Pass().Render(*camera, Layer3D());
        EXPECT_EQ(At(GeometryPass::Position, 29, 24).a, c.left ? 1.0f : 0.0f);
        EXPECT_EQ(At(GeometryPass::Position, 34, 24).a, c.right ? 1.0f : 0.0f);
    }
    // The enable flag belongs to the GL context rather than to the renderer, so destroying the
    // renderer would not turn it off.
    glDisable(GL_CLIP_DISTANCE0);
    Pass().m_ClipPlane = {0, 0, 0, 0};
}

TEST_F(GeometryPassTest, RenderersWithoutAMeshAreSkipped) {
    const ResourceHandle<Mesh> quad = MakeMesh("Quad", QuadData(-4, -4, 4, 4));
    ResourceHandle<Mesh> none;
    ResourceHandle<Mesh> gone;
    gone.SetGUID(0x5678);
    ResourceHandle<Mesh> notAMesh;
    // This GUID does exist but names a texture, so the lookup succeeds by number and must still
    // not produce a mesh.
    notAMesh.SetGUID(m_Resources->Create<Texture>("T", "Resources/Texture/t.png").GetGUID());
    AddRenderer(m_Layer, none, {1, 0, 0, 1}, {-16, 0, 0});
    AddRenderer(m_Layer, gone, {1, 0, 0, 1}, {-16, 0, 0});
    AddRenderer(m_Layer, notAMesh, {1, 0, 0, 1}, {-16, 0, 0});
    // Added last, so a pass that stopped at the first bad handle instead of moving on would leave
    // pixel 48 (x = 16.5) empty.
    AddRenderer(m_Layer, quad, {0, 1, 0, 1}, {16, 0, 0});
    Pass().Render(*FullCamera(), Layer3D());
    {
        SCOPED_TRACE("the later renderer is drawn");
        EXPECT_TEXEL(At(GeometryPass::Colour, 48, 24), 0.0f, 1.0f, 0.0f, 1.0f, 1e-3f);
    }
    // Pixel 16 sees x = -15.5, inside the area where the three bad renderers stand; pixel 32 is
    // empty ground between them and the good one.
    for (int x : {16, 32}) EXPECT_EQ(At(GeometryPass::Colour, x, 24).a, 0.0f);
}

// Counts the uniform look-ups that reach GL.
int g_UniformLookUps = 0;
PFNGLGETUNIFORMLOCATIONPROC g_RealGetUniformLocation = nullptr;
GLint GLAPIENTRY CountingGetUniformLocation(GLuint program, const GLchar* name) {
    ++g_UniformLookUps;
    return g_RealGetUniformLocation(program, name);
}

// Uniforms that a program does not use (the picking id of the meshes, the object id of text and
// video) are looked up once for that program, not at every draw; a new program is asked again.
TEST_F(GeometryPassTest, AUniformMissingFromTheProgramIsLookedUpOncePerProgram) {
    const ResourceHandle<Mesh> quad = MakeMesh("Quad", QuadData(-4, -4, 4, 4));
    AddRenderer(m_Layer, quad, {1, 1, 1, 1});
    Camera* camera = FullCamera();
    Pass().Render(*camera, Layer3D());  // every use site has met the program

    g_RealGetUniformLocation = glGetUniformLocation;
    g_UniformLookUps = 0;
    glGetUniformLocation = CountingGetUniformLocation;
    Pass().Render(*camera, Layer3D());
    Pass().Render(*camera, Layer3D());
    const int steady = g_UniformLookUps;
    // Rebuilt, the program is a new one: what it lacked is asked of it again, once.
    m_Resources->GetResource<Shader>("GeometryShader").GetResource()->Compile();
    Pass().Render(*camera, Layer3D());
    const int rebuilt = g_UniformLookUps - steady;
    Pass().Render(*camera, Layer3D());
    const int after = g_UniformLookUps - steady - rebuilt;
    glGetUniformLocation = g_RealGetUniformLocation;

    EXPECT_EQ(steady, 0);
    EXPECT_GE(rebuilt, 1);
    EXPECT_EQ(after, 0);
    EXPECT_TEXEL(At(GeometryPass::Position, 32, 24), WorldX(32), WorldY(24), 0.0f, 1.0f, 1e-3f);
}

TEST_F(GeometryPassTest, NoCullingTaskOutlivesTheFrame) {
    const ResourceHandle<Mesh> quad = MakeMesh("Quad", QuadData(-4, -4, 4, 4));
    // Fifty renderers along x give the culling task a tree to walk, with some of them beyond the
    // right edge of the view at x = 32.
    for (int i = 0; i < 50; ++i) AddRenderer(m_Layer, quad, {1, 1, 1, 1}, {static_cast<float>(i), 0, 0});
    FullCamera();
    m_Renderer->Render();
    // A future loses its state once its result is taken, so an invalid one shows that the frame
    // collected the task it started.
    EXPECT_FALSE(Pass().m_CullingResult.valid());
    // The layer goes at once (the sanitizer build sees any task still walking its tree).
    m_Scene.reset();
    // Destroying the scene also destroyed the layer that the renderer still points to, so the
    // pointer has to be cleared before the next frame. That frame then runs with neither a scene
    // nor a layer.
    m_Renderer->SetCurrentLayer(nullptr);
    m_Renderer->Render();
}

}  // namespace

// The sky cube drawn into a small float framebuffer with a depth buffer: where it shows, which
// face a direction sees, the tint, mirroring, vertical views, and the GL state it leaves.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <stb_image_write.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/ThreadPool.h"
#include "rendering/Camera.h"
#include "rendering/MeshRenderer.h"
#include "rendering/Renderer.h"
#include "rendering/Skybox.h"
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
#include "support/TempWorkDir.h"

namespace {

// The image is square, so the view is equally wide both ways. It sizes the framebuffer, the
// viewport and the camera alike.
constexpr int kSize = 32;

using Rgba = std::array<float, 4>;

// The face colours in the cube map's order +X, -X, +Y, -Y, +Z, -Z.
const unsigned char kFaces[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
// The same colours as kFaces, in the same order, as floats. The pictures have no alpha channel,
// and the sky is expected to read back with alpha 1.
const Rgba kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kYellow{1, 1, 0, 1}, kMagenta{1, 0, 1, 1},
    kCyan{0, 1, 1, 1};

// Builds a cube map of six flat colours, so that one pixel tells which face was seen, and a camera
// looking through it. The tests turn the camera, draw into the fixture's framebuffer and compare
// pixels.
class SkyboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        m_Resources = std::make_unique<ResourceManager>();
        std::vector<std::filesystem::path> faces;
        for (int f = 0; f < 6; ++f) {
            std::vector<unsigned char> texels;
            // Sixteen texels of three bytes make a 4 by 4 picture, hence the row length of 12
            // bytes passed below.
            for (int i = 0; i < 16; ++i) texels.insert(texels.end(), kFaces[f], kFaces[f] + 3);
            const std::string path = "Resources/Texture/sky" + std::to_string(f) + ".png";
            ASSERT_NE(stbi_write_png(path.c_str(), 4, 4, 3, texels.data(), 12), 0);
            faces.emplace_back(path);
        }
        m_Sky = m_Resources->Create<Texture>("Sky", faces[0]);
        {
            testing_support::CaptureStdout quiet;
            m_Sky.GetResource()->ConvertCubeMapToDDS(faces);
        }
        // Comes after the manager, since the skybox's shader is one of the manager's resources.
        m_Skybox = std::make_unique<Skybox>();

        GameObject* eye = m_Layer->Create("Eye");
        eye->AddComponent<Transform>();
        m_Camera = eye->AddComponent<Camera>();
        m_Camera->m_ViewportSize = {kSize, kSize};
        m_Camera->m_SkyboxTexture = m_Sky;

        glCreateTextures(GL_TEXTURE_2D, 1, &m_Colour);
        // Float storage neither clamps nor rounds to bytes, so a sky of 1 added over 0.25 can be
        // read back as 1.25.
        glTextureStorage2D(m_Colour, 1, GL_RGBA32F, kSize, kSize);
        glCreateTextures(GL_TEXTURE_2D, 1, &m_Depth);
        glTextureStorage2D(m_Depth, 1, GL_DEPTH24_STENCIL8, kSize, kSize);
        glCreateFramebuffers(1, &m_Framebuffer);
        glNamedFramebufferTexture(m_Framebuffer, GL_COLOR_ATTACHMENT0, m_Colour, 0);
        glNamedFramebufferTexture(m_Framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, m_Depth, 0);
        // Stays bound for the test, as drawing the skybox is given a camera but no target.
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glViewport(0, 0, kSize, kSize);
        // A scissor left on would confine the clears to part of the image.
        glDisable(GL_SCISSOR_TEST);
        Clear(0.0f);
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_Framebuffer);
        glDeleteTextures(1, &m_Colour);
        glDeleteTextures(1, &m_Depth);
        // The GL context outlives the fixture, so the state a test or the skybox changed is put
        // back for whatever runs next.
        glDepthFunc(GL_LESS);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        m_Skybox.reset();
        m_Resources.reset();
        ResetResourcePaths();
    }

    // Colour to the value, depth to 1.
    void Clear(float colour) {
        // A clear skips depth while the mask is off, and a test may have turned it off.
        glDepthMask(GL_TRUE);
        glClearColor(colour, colour, colour, colour);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    std::vector<float> Image() {
        std::vector<float> v(kSize * kSize * 4);
        // The size is in bytes, not floats. Rows come back bottom first, so y = 0 is the lowest
        // row of the view.
        glGetTextureImage(m_Colour, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(v.size() * sizeof(float)), v.data());
        return v;
    }
    static Rgba At(const std::vector<float>& image, int x, int y) {
        // Four floats per pixel: the middle, (16, 16), starts at (16 * 32 + 16) * 4 = 2112.
        const float* p = &image[(static_cast<std::size_t>(y) * kSize + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Clears to zero first because the sky is added to what is there; the pixel returned is then
    // the sky's own colour. The default pixel is the middle, which looks straight along the
    // direction.
    Rgba Draw(const TVector3<float>& direction, int x = kSize / 2, int y = kSize / 2) {
        Clear(0.0f);
        m_Camera->m_LookAtDirection = direction;
        m_Skybox->Render(*m_Camera);
        return At(Image(), x, y);
    }

    testing_support::TempWorkDir m_Dir;
    std::unique_ptr<ResourceManager> m_Resources;
    Scene m_Scene{"S"};
    // Must be declared after m_Scene, because members are initialised in declaration order and
    // this one is made by the scene.
    Layer* m_Layer = m_Scene.CreateLayer("L", false);
    ResourceHandle<Texture> m_Sky;
    std::unique_ptr<Skybox> m_Skybox;
    Camera* m_Camera = nullptr;
    GLuint m_Colour = 0, m_Depth = 0, m_Framebuffer = 0;
};

// Being a macro, it reports failures at the line of the test. Each argument is evaluated once, so
// passing Draw renders a single time. A braced colour needs parentheses around it, or its commas
// would split the arguments.
#define EXPECT_RGBA(actual, expected)                                                                       \
    do {                                                                                                    \
        const Rgba a_ = (actual), e_ = (expected);                                                         \
        for (int k_ = 0; k_ < 4; ++k_) EXPECT_NEAR(a_[k_], e_[k_], 1e-3f) << "channel " << k_;             \
    } while (0)

TEST_F(SkyboxTest, TheShaderBuildsWithoutALogAndASecondSkyboxGetsItsOwnResource) {
    Shader* shader = m_Skybox->m_Shader.GetResource();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetName(), "SkyboxShader");
    testing_support::CaptureStdout capture;
    // Compiles again under the capture, because the first build happened in SetUp, where its
    // output wasn't kept.
    shader->Compile();
    EXPECT_NE(shader->GetProgram(), 0u);
    EXPECT_EQ(capture.Stop(), "");

    // Made while the first skybox still holds its shader, so the name is taken and the new one
    // gets a number.
    Skybox second;
    ASSERT_NE(second.m_Shader.GetResource(), nullptr);
    EXPECT_EQ(second.m_Shader.GetResource()->GetName(), "SkyboxShader(1)");
    EXPECT_NE(second.m_Shader.GetResource()->GetProgram(), 0u);
}

TEST_F(SkyboxTest, EachAxisShowsItsFace) {
    struct Case {
        const char* what;
        TVector3<float> direction;
        Rgba face;
    };
    // Straight up and down need the substitute up vector: without it the view has no right
    // vector and nothing is drawn.
    const Case cases[] = {{"+X", {1, 0, 0}, kRed},    {"-X", {-1, 0, 0}, kGreen},    {"+Y", {0, 1, 0}, kBlue},
                          {"-Y", {0, -1, 0}, kYellow}, {"+Z", {0, 0, 1}, kMagenta}, {"-Z", {0, 0, -1}, kCyan},
                          {"unnormalised", {0, 0, -7}, kCyan}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_RGBA(Draw(c.direction), c.face);
    }
}

TEST_F(SkyboxTest, AVerticalViewIsOrientedLikeTheCamerasOwn) {
    // A wide view shows the side faces at the top of the image: looking down the top of the
    // image lies towards +Z, looking up towards -Z, as for the camera's view matrix.
    m_Camera->m_FieldOfView = 150.0f;
    // With a field of view of 150 degrees the top and bottom rows look nearly 75 degrees away from
    // the axis, well past the 45 degrees where the face straight ahead ends.
    struct Case {
        const char* what;
        TVector3<float> direction;
        bool reflected;
        Rgba top, bottom;
    };
    // Mirroring turns (0, 1, 0) into (0, -1, 0), so the third case must show the same colours as
    // the first.
    const Case cases[] = {{"down", {0, -1, 0}, false, kMagenta, kCyan},
                          {"up", {0, 1, 0}, false, kCyan, kMagenta},
                          {"up, mirrored to down", {0, 1, 0}, true, kMagenta, kCyan}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_Camera->m_ReflectionMode = c.reflected;
        // The middle pixel it returns isn't needed; the image is read again for the two edge rows.
        Draw(c.direction);
        const std::vector<float> image = Image();
        EXPECT_RGBA(At(image, kSize / 2, kSize - 1), c.top);
        EXPECT_RGBA(At(image, kSize / 2, 0), c.bottom);
    }
}

TEST_F(SkyboxTest, ReflectionModeMirrorsTheVerticalDirection) {
    // The largest part picks the face: y = 1 gives +Y, and mirrored to -1 it gives -Y, whatever
    // the small x and z.
    const TVector3<float> upwards{0.2f, 1.0f, 0.1f};
    EXPECT_RGBA(Draw(upwards), kBlue);
    m_Camera->m_ReflectionMode = true;
    EXPECT_RGBA(Draw(upwards), kYellow);
    EXPECT_RGBA(Draw({1, 0.1f, 0}), kRed);  // a sideways view stays on its side
    // An exact comparison works because the value should be the very one stored by the last draw.
    // Had the mirroring been written back, it would be -0.1.
    EXPECT_EQ(m_Camera->m_LookAtDirection.y, 0.1f) << "the camera's direction itself is not changed";
}

TEST_F(SkyboxTest, TheSkyIsAddedOnlyWhereTheDepthIsFarTintedByTheColour) {
    struct Case {
        const char* what;
        TVector4<float> tint;
        Rgba sky;  // what the sky adds along +X (red)
    };
    // The tint multiplies the face's colour channel by channel, alpha included. Half red turns (1,
    // 0, 0, 1) into (0.5, 0, 0, 0.25), which over the 0.25 background gives (0.75, 0.25, 0.25,
    // 0.5).
    const Case cases[] = {{"white", {1, 1, 1, 1}, {1, 0, 0, 1}},
                          {"half red", {0.5f, 1, 1, 0.25f}, {0.5f, 0, 0, 0.25f}},
                          {"nothing", {0, 0, 0, 0}, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_Camera->m_SkyboxColor = c.tint;
        m_Camera->m_LookAtDirection = {1, 0, 0};
        Clear(0.25f);
        // The left half holds geometry at depth 0.5.
        glEnable(GL_SCISSOR_TEST);
        // A clear obeys the scissor, so this lowers the depth of columns 0 to 15 only and leaves
        // the rest at 1. The next Clear sets the clear depth back to 1.
        glScissor(0, 0, kSize / 2, kSize);
        glClearDepth(0.5);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);

        m_Skybox->Render(*m_Camera);
        const std::vector<float> image = Image();
        // Steps of 3 sample both halves, with columns 15 and 18 on either side of the border at
        // 16.
        for (int y = 0; y < kSize; y += 3)
            for (int x = 0; x < kSize; x += 3) {
                const Rgba expected = x < kSize / 2 ? Rgba{0.25f, 0.25f, 0.25f, 0.25f}
                                                    : Rgba{0.25f + c.sky[0], 0.25f + c.sky[1], 0.25f + c.sky[2],
                                                           0.25f + c.sky[3]};
                EXPECT_RGBA(At(image, x, y), expected);
            }
    }
}

TEST_F(SkyboxTest, MovingTheCameraLeavesTheSkyTurningChangesIt) {
    // Along (1, 0, 1) the edge between +X and +Z runs through the image.
    Draw({1, 0, 1});
    const std::vector<float> before = Image();
    m_Camera->GetTransform()->m_WorldPosition = {50, -20, 300};
    Draw({1, 0, 1});
    // The images must match exactly, since the camera's position may not enter the sky's view at
    // all.
    EXPECT_EQ(Image(), before);
    // Turns by about 6 degrees, which moves the edge between the two colours. Within a single flat
    // face a turn would change nothing.
    Draw({1, 0, 0.8f});
    EXPECT_NE(Image(), before);
}

TEST_F(SkyboxTest, WithoutATextureNothingIsTouchedAndADrawLeavesItsState) {
    struct Case {
        const char* what;
        ResourceHandle<Texture> texture;
    };
    ResourceHandle<Texture> gone;
    gone.SetGUID(0x1234567);  // names no resource
    const Case cases[] = {{"empty", {}}, {"unresolved", gone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_Camera->m_SkyboxTexture = c.texture;
        Clear(0.25f);
        // Sets values the skybox doesn't itself leave behind, so any state it touched before
        // giving up would show in the queries below.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_GREATER);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
        glUseProgram(0);
        m_Skybox->Render(*m_Camera);
        // The program starts at -1, so a query that failed couldn't pass for the expected 0.
        GLint func = 0, src = 0, dst = 0, program = -1;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(func, GL_GREATER);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(src, GL_SRC_ALPHA);
        EXPECT_EQ(dst, GL_ZERO);
        EXPECT_EQ(program, 0);
        EXPECT_RGBA(At(Image(), kSize / 2, kSize / 2), (Rgba{0.25f, 0.25f, 0.25f, 0.25f}));
    }

    m_Camera->m_SkyboxTexture = m_Sky;
    // Turned off on purpose, so that finding it on afterwards shows the skybox set it. The depth
    // test, blending and the GL_GREATER comparison are likewise still set from the loop above.
    glDepthMask(GL_FALSE);
    m_Camera->m_LookAtDirection = {1, 0, 0};
    m_Skybox->Render(*m_Camera);
    GLint func = 0;
    GLboolean writes = GL_FALSE;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_EQ(func, GL_LESS);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(writes, GL_TRUE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Through the renderer: the sky fills the background of the lit image, behind a floor.
TEST_F(SkyboxTest, TheRendererShowsTheSkyWhereNoGeometryWasDrawn) {
    MeshData floor;
    // A square 40 units wide at height 0. The indices split it into two triangles, wound
    // counter-clockwise seen from above, in agreement with the upward normals.
    floor.m_Positions = {{-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20}};
    floor.m_Normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    floor.m_Indices = {0, 1, 2, 0, 2, 3};
    SubMesh part;
    part.m_Name = "Floor";
    // Has to cover all six indices for both triangles to be drawn.
    part.m_IndexCount = 6;
    floor.m_SubMeshes = {part};
    m_Dir.WriteFile("Resources/Models/floor.mesh", mesh_file::Encode(floor));
    ResourceHandle<Mesh> mesh = m_Resources->Create<Mesh>("floor", "Resources/Models/floor.mesh");
    mesh.GetResource()->Load();

    // Declared before the renderer so that it is destroyed after it, as the renderer keeps a
    // pointer to it.
    ThreadPool pool{2};
    Renderer renderer({kSize, kSize});
    renderer.SetThreadPool(&pool);
    Scene scene("World");
    Layer* layer = scene.CreateLayer("L", false);
    renderer.SetSceneSource([&scene] { return &scene; });
    renderer.SetCurrentLayer(layer);
    GameObject* ground = layer->Create("Floor");
    ground->AddComponent<Transform>();
    MeshRenderer* r = ground->AddComponent<MeshRenderer>();
    r->m_Mesh = mesh;
    r->OnInactive();  // join again with the mesh's box
    r->OnActive();
    GameObject* eye = layer->Create("Eye");
    // From 2 units up, the floor's far edge at x = 20 lies about 6 degrees below the horizon, so
    // the lower part of the view is floor and the rest sky.
    eye->AddComponent<Transform>()->m_WorldPosition = {0, 2, 0};
    Camera* camera = eye->AddComponent<Camera>();
    camera->m_LookAtDirection = {1, 0, 0};  // the horizon across the middle, +X beyond it
    camera->m_SkyboxTexture = m_Sky;
    renderer.Render();

    std::vector<float> lit(kSize * kSize * 4), position(kSize * kSize * 4);
    glGetTextureImage(renderer.m_LitTexture, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(lit.size() * 4), lit.data());
    glGetTextureImage(renderer.m_GeometryPass.m_GBuffer[GeometryPass::Position], 0, GL_RGBA, GL_FLOAT,
                      static_cast<GLsizei>(position.size() * 4), position.data());
    int sky = 0, ground_ = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * kSize + x) * 4;
            // The fourth channel of the position buffer is 0 where no geometry was drawn, which
            // sorts the pixels without working out where the floor's edge falls.
            if (position[i + 3] == 0.0f) {
                ++sky;
                EXPECT_RGBA(At(lit, x, y), kRed);
            } else {
                ++ground_;
                // The layer has no light, so the floor stays black. Any red here would mean that
                // the sky was added over geometry.
                EXPECT_RGBA(At(lit, x, y), (Rgba{0, 0, 0, 0}));  // unlit floor, no sky added
            }
        }
    // Of 1024 pixels both kinds must be well represented, or one branch above would have checked
    // little or nothing.
    EXPECT_GT(sky, 100);
    EXPECT_GT(ground_, 100);
}

}  // namespace

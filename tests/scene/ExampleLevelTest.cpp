// The README's example level (docs/Level_Example.xml), put where a user puts a level: into the
// Resources folder of a copy of game/, beside its catalogue. It loads without a line of complaint,
// every member it writes reaches its component (a member whose Type is misspelt would be skipped
// without a word), its mesh is the catalogue's cube, and the camera sees the box. The README shows
// the file as it is.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/ThreadPool.h"
#include "rendering/Camera.h"
#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "rendering/Renderer.h"
#include "resources/Mesh.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/LevelLoader.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

namespace {

using testing_support::CaptureStderr;
using testing_support::CaptureStdout;
using V3 = TVector3<float>;

// Loads the level once per fixture test in SetUp and leaves the tests to inspect the result. The
// folder and the level file are put in place first, then the ResourceManager is built, and only
// then does LoadLevel run, filling a Scene that the fixture owns. Everything printed on the way is
// kept in m_Printed for the first test. The second test renders that scene twice, with and without
// the box, and compares one pixel. The README check needs no scene and reads the checkout alone.
constexpr const char* kLevel = "Resources/Level_Example.xml";

// A file that cannot be opened gives an empty string and no error, so callers have to check for
// that where it matters. Binary mode keeps the bytes as they are.
std::string ReadSourceFile(const std::string& relative) {
    std::ifstream in(testing_support::SourceDir() / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ExampleLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Dir.CopyGameFolder();
        m_Dir.WriteFile(kLevel, ReadSourceFile("docs/Level_Example.xml"));
        ResetResourcePaths();
        // Both captures begin before the manager is built, so messages from reading the catalogue
        // count as complaints too.
        CaptureStdout out;
        CaptureStderr err;
        m_Resources = std::make_unique<ResourceManager>();
        // The loader asks for a scene by the name it has read. The lambda keeps ownership in
        // m_Scene and hands back a plain pointer, so the scene outlives the call.
        LoadLevel(kLevel, [this](const std::string& name) {
            m_Scene = std::make_unique<Scene>(name);
            return m_Scene.get();
        });
        // Text from stderr is put behind that of stdout, whatever the order of printing. A single
        // error line would therefore follow the expected text and break the exact comparison.
        m_Printed = out.Stop() + err.Stop();
    }
    void TearDown() override {
        // The reverse of the set-up: the scene's components hold handles to resources, so they go
        // before the manager.
        m_Scene.reset();
        m_Resources.reset();
    }

    GameObject& Object(const std::string& name) {
        const std::vector<GameObject*> found = m_Scene->GetLayers().front()->GetObjectsListByName(name);
        // Throws because an ASSERT can only be used in a function returning void; the framework
        // reports the exception as a failure of the test.
        if (found.size() != 1) throw std::runtime_error("not exactly one " + name);
        return *found.front();
    }

    testing_support::TempWorkDir m_Dir;
    std::unique_ptr<ResourceManager> m_Resources;
    std::unique_ptr<Scene> m_Scene;
    std::string m_Printed;
};

TEST_F(ExampleLevelTest, LoadsSilentlyWithEveryMemberItWrites) {
    EXPECT_EQ(m_Printed, std::string("Loading : ") + kLevel + "\n" + kLevel + " Loaded!\n");
    EXPECT_EQ(m_Scene->m_Name, "Example");
    ASSERT_EQ(m_Scene->GetLayers().size(), 1u);
    Layer& main = *m_Scene->GetLayers().front();
    EXPECT_EQ(main.GetName(), "Main");
    std::vector<std::string> names;
    for (const GameObject* object : main.GetLiveObjects()) names.push_back(object->m_Name);
    // The editor camera is in the list along with the level's objects, ahead of them.
    EXPECT_EQ(names, (std::vector<std::string>{"EditorCamera", "MainCamera", "Sun", "Box"}));

    const Camera* camera = Object("MainCamera").GetComponent<Camera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->m_IsMainCamera);
    // Exact comparison works here since 0 and 3, like the 0.5 and 1 of the sun's direction below,
    // have exact float values.
    EXPECT_EQ(Object("MainCamera").GetComponent<Transform>()->m_WorldPosition, (V3{0.0f, 3.0f, 3.0f}));
    const DirectionalLight* sun = Object("Sun").GetComponent<DirectionalLight>();
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->m_Direction, (V3{-0.5f, -1.0f, -0.5f}));
    const MeshRenderer* box = Object("Box").GetComponent<MeshRenderer>();
    ASSERT_NE(box, nullptr);
    const Mesh* mesh = box->m_Mesh.GetResource();
    ASSERT_NE(mesh, nullptr) << "the handle's GUID names a mesh of the catalogue";
    EXPECT_EQ(mesh->GetName(), "Cube");
    EXPECT_EQ(mesh->GetLoadState(), 2) << "its file loaded";
}

TEST_F(ExampleLevelTest, TheCameraSeesTheBox) {
    constexpr int kWidth = 160, kHeight = 90;
    // Declared before the renderer and so destroyed after it, which keeps the renderer's pool
    // pointer valid for its whole life.
    ThreadPool pool(2);
    Renderer renderer(TVector2<int>{kWidth, kHeight});
    Renderer::SetInstance(&renderer);
    renderer.SetThreadPool(&pool);
    renderer.SetSceneSource([this] { return m_Scene.get(); });
    renderer.SetCurrentLayer(m_Scene->GetLayers().front());
    // The centre of the screen, where the camera looks at the box, as RGBA floats.
    auto centre = [&] {
        // Several frames are drawn for each reading, and only what the last one leaves in the
        // composite texture is read.
        for (int i = 0; i < 3; ++i) renderer.Render();
        std::vector<float> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
        glGetTextureImage(renderer.m_CompositeTexture, 0, GL_RGBA, GL_FLOAT,
                          static_cast<GLsizei>(pixels.size() * sizeof(float)), pixels.data());
        // Row 45 and column 80 of 160 x 90: texel 45 * 160 + 80 = 7280, which starts at float
        // 29120.
        const float* p = &pixels[(static_cast<std::size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4];
        return V3{p[0], p[1], p[2]};
    };
    const V3 withBox = centre();
    GameObject& box = Object("Box");
    // The flag is only a request; the object turns inactive in the EndFrame call that follows.
    box.m_ToggleActive = true;
    box.m_Layer->EndFrame();
    ASSERT_FALSE(box.m_IsActive);
    const V3 without = centre();
    // The renderer is a local object, so the layer and the global instance are cleared before it
    // goes out of scope.
    renderer.SetCurrentLayer(nullptr);
    Renderer::SetInstance(nullptr);
    // Comparing two pictures from the same camera makes the test independent of the background
    // colour: only the box differs between them.
    EXPECT_GT((withBox - without).Length(), 0.1f) << "the box's top face, lit by the sun, fills the centre";
}

TEST(ExampleLevelReadme, ShowsTheFileAsItIs) {
    std::istringstream level(ReadSourceFile("docs/Level_Example.xml"));
    std::string block, line;
    while (std::getline(level, line)) block += "    " + line + "\n";
    // Without this check a missing level file would give an empty block, which find locates in any
    // text.
    ASSERT_FALSE(block.empty());
    EXPECT_NE(ReadSourceFile("README.md").find(block), std::string::npos)
        << "README.md shows docs/Level_Example.xml, indented by four blanks as a code block";
}

}  // namespace

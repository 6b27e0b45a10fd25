// A shader error that nothing catches: raised while the renderer is built at start-up or from a
// frame of the loop, it ends the run with status 1 after its message and the normal shutdown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/Application.h"
#include "app/RunGame.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "resources/Shader.h"
#include "prefs/PlayerPref.h"
#include "rendering/Renderer.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/IComponent.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

// Raises a shader error from its first update, as the light pass's reload does when a light
// shader's file has gone.
class ShaderErrorInUpdate : public IComponent {
public:
    explicit ShaderErrorInUpdate(GameObject* owner) : IComponent("ShaderErrorInUpdate", owner) {}
    void Update(float) override { throw ShaderError("ERROR: LightPoint.frag failed to open."); }
};
ZARNITH_REFLECT_COMPONENT(ShaderErrorInUpdate, IComponent);

namespace {

using testing_support::CaptureStdout;
using testing_support::TempWorkDir;

std::vector<std::string> g_Deleted;

void RecordDeletion(const std::type_info& system, bool created) {
    if (created) return;
    if (system == typeid(ResourceManager)) g_Deleted.push_back("Resources");
    if (system == typeid(Renderer)) g_Deleted.push_back("Renderer");
}

class ShaderErrorTest : public testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        PlayerPref::ResetForTesting();
        // An element the catalogue reader skips is gone after a save: it shows the save ran.
        m_Dir.WriteFile("Resources/Resource.xml",
                        "<ResourceData><Confiq/><Resources><Skipped GUID=\"1\"/></Resources></ResourceData>\n");
        g_Deleted.clear();
        SystemObserver() = RecordDeletion;
    }
    void TearDown() override { SystemObserver() = nullptr; }

    void ExpectShutDown() {
        EXPECT_EQ(m_Dir.ReadFile("Resources/Resource.xml").find("Skipped"), std::string::npos)
            << "the catalogue is written at shutdown";
        EXPECT_TRUE(m_Dir.Exists("Resources/PlayerPref.xml")) << "the preference file is written at shutdown";
        EXPECT_EQ(Application::Instance(), nullptr);
        EXPECT_EQ(ResourceManager::Instance(), nullptr);
        EXPECT_EQ(Renderer::Instance(), nullptr);
    }

    TempWorkDir m_Dir;
};

TEST_F(ShaderErrorTest, AMissingShaderFileAtStartUpShutsDownWhatWasMadeAndFails) {
    std::filesystem::remove("Shaders/FinalPass.frag");
    CaptureStdout out;
    const int status = RunGame();
    const std::string printed = out.Stop();
    EXPECT_EQ(status, 1);
    EXPECT_NE(printed.find("ERROR: FinalPass.frag failed to open.\n"), std::string::npos) << printed;
    ExpectShutDown();
    ASSERT_FALSE(g_Deleted.empty());
    EXPECT_EQ(g_Deleted.back(), "Resources") << "the systems made before the renderer are deleted too";
}

TEST_F(ShaderErrorTest, AShaderErrorRaisedInTheLoopEndsTheRunAfterTheNormalShutdown) {
    m_Dir.WriteFile("Resources/Level_MorvaneLogo.xml",
                    "<Logo><Main><Thrower><ShaderErrorInUpdate/></Thrower></Main></Logo>\n");
    CaptureStdout out;
    const int status = RunGame();
    const std::string printed = out.Stop();
    EXPECT_EQ(status, 1);
    EXPECT_NE(printed.find("ERROR: LightPoint.frag failed to open.\n"), std::string::npos) << printed;
    ExpectShutDown();
    EXPECT_EQ(g_Deleted, (std::vector<std::string>{"Renderer", "Resources"}));
}

}  // namespace

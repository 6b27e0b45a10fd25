// The renderer's shader resources after it is built over the game's own shader files: exactly the
// expected names (the water pass's second set of passes and the bloom pass's blur take the
// numbered names), each a linked program built without a word from the compiler, every file of
// the shader folder used, and none of them written to the catalogue.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <tinyxml2.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rendering/Renderer.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "resources/Shader.h"
#include "resources/Texture.h"
#include "support/CaptureStdout.h"
#include "support/GLErrorCount.h"
#include "support/TempWorkDir.h"

namespace {

// In the order the renderer makes them, which is the order of their slots in a fresh manager: its
// own, then its passes in member order; the water pass's copies of the geometry, light, sky and
// particle passes come before its own shader. The order decides which of two passes gets a
// numbered name.
const std::vector<std::string> kExpectedShaders = {
    "SimpleDrawShader",
    "GeometryShader", "TextShader", "VideoShader",
    "ShadowDirectionalShader", "ShadowPointShader",
    "LightShaderPoint", "LightShaderSpot", "LightShaderDirectional", "LightShaderAmbient", "LightShaderEmissive",
    "NullShader", "GausianBlurShader", "SimpleBlurShader", "SSAOShader",
    "DebugLineShader", "DebugGizmoShader", "DebugOutlineStencilShader", "DebugOutlineShader",
    "SkyboxShader",
    "ParticleBillboardShader", "ParticleStencilShader",
    "GeometryShader(1)", "TextShader(1)", "VideoShader(1)",
    "LightShaderPoint(1)", "LightShaderSpot(1)", "LightShaderDirectional(1)", "LightShaderAmbient(1)",
    "LightShaderEmissive(1)", "NullShader(1)", "GausianBlurShader(1)", "SimpleBlurShader(1)", "SSAOShader(1)",
    "SkyboxShader(1)", "ParticleBillboardShader(1)", "ParticleStencilShader(1)", "WaterShader",
    "PostProcessPassShader", "BloomPrePassShader", "GausianBlurShader(2)",
    "FinalPassShader",
};

class ShaderCensusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourcePaths();
        m_Resources = std::make_unique<ResourceManager>();
        testing_support::StartCountingGLErrors(&m_GLErrors);
        testing_support::CaptureStdout capture;
        m_Renderer = std::make_unique<Renderer>(TVector2<int>{320, 180});
        m_BuildOutput = capture.Stop();
    }
    void TearDown() override {
        EXPECT_EQ(m_GLErrors, 0) << "GL errors were raised";
        m_Renderer.reset();
        m_Resources.reset();
        testing_support::StopCountingGLErrors();
        ResetResourcePaths();
    }

    // Every live shader resource, by slot.
    std::vector<const Shader*> Shaders() const {
        std::vector<const Shader*> shaders;
        for (std::size_t slot = 0; slot < ResourceManager::MaxResources; ++slot) {
            if (const auto* s = dynamic_cast<const Shader*>(m_Resources->GetResourceInSlot(slot))) shaders.push_back(s);
        }
        return shaders;
    }

    testing_support::TempWorkDir m_Dir;
    std::unique_ptr<ResourceManager> m_Resources;
    std::unique_ptr<Renderer> m_Renderer;
    std::string m_BuildOutput;
    int m_GLErrors = 0;
};

TEST_F(ShaderCensusTest, TheRendererMakesExactlyTheExpectedShadersEachLinkedWithoutAWord) {
    // Any info log of a stage or a link, warnings included, is printed by the build.
    EXPECT_EQ(m_BuildOutput, "");

    std::vector<std::string> names;
    for (const Shader* shader : Shaders()) {
        names.push_back(shader->GetName());
        const GLuint program = shader->GetProgram();
        EXPECT_TRUE(program != 0 && glIsProgram(program)) << shader->GetName() << " has no program";
        if (program == 0) continue;
        GLint linked = GL_FALSE, logLength = -1;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
        EXPECT_EQ(linked, GL_TRUE) << shader->GetName();
        EXPECT_EQ(logLength, 0) << shader->GetName();
        // Found by its name, as the passes and scripts look shaders up.
        EXPECT_EQ(m_Resources->FindResource(m_Resources->GetResource<Shader>(shader->GetName())), shader);
    }
    EXPECT_EQ(names, kExpectedShaders);
}

TEST_F(ShaderCensusTest, EveryFileOfTheShaderFolderIsBuiltIntoSomeProgram) {
    std::set<std::string> used;
    for (const Shader* shader : Shaders()) {
        for (const std::string* file : {&shader->m_VertexFile, &shader->m_FragmentFile, &shader->m_GeometryFile}) {
            if (!file->empty()) used.insert(*file);
        }
    }
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(Shader::Folder)) {
        present.insert(entry.path().filename().string());
    }
    ASSERT_FALSE(present.empty());
    EXPECT_EQ(used, present);
}

TEST_F(ShaderCensusTest, TheBloomPassBlursWithTheThirdBlurShader) {
    // The light pass and the water pass's light pass made the first two.
    const Shader* blur = m_Renderer->m_PostProcessPass.m_BlurShader.GetResource();
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->GetName(), "GausianBlurShader(2)");
    EXPECT_EQ(blur->m_FragmentFile, "GaussianBlur.frag");
    EXPECT_EQ(m_Renderer->m_LightPass.m_BlurShader.GetResource()->GetName(), "GausianBlurShader");
}

TEST_F(ShaderCensusTest, ASavedCatalogueHoldsNoShader) {
    // One catalogued resource beside them, so that the save is seen writing what it should.
    m_Resources->Create<Texture>("Ground", "Resources/Texture/Ground.dds");
    m_Resources->SaveResourceList();

    tinyxml2::XMLDocument saved;
    ASSERT_EQ(saved.LoadFile(ResourceFilePath.string().c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* list = ResourceManager::FindElement(saved, "Resources");
    ASSERT_NE(list, nullptr);
    std::vector<std::string> written;
    for (const tinyxml2::XMLElement* e = list->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const tinyxml2::XMLElement* name = e->FirstChildElement("Name");
        written.push_back(std::string(e->Name()) + " " + (name && name->GetText() ? name->GetText() : ""));
    }
    EXPECT_EQ(written, std::vector<std::string>{"Texture Ground"});
}

}  // namespace

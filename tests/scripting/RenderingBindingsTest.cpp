// The rendering component script API: fields of mesh renderers, cameras, text renderers and
// lights written by scripts and read back without drawing (the test program's GL context holds
// the cameras' colour targets).
#include <GL/glew.h>

#include <memory>

#include "ScriptEval.h"
#include "ScriptFixture.h"
#include "platform/Window.h"
#include "animation/MeshAnimator.h"
#include "rendering/Camera.h"
#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "rendering/TextRenderer.h"
#include "resources/Font.h"
#include "resources/Mesh.h"
#include "resources/ResourceManager.h"
#include "resources/Texture.h"
#include "support/GLTestContext.h"

namespace script_tests {
namespace {

// Sets up two objects with rendering components and gives the script a global for each component
// that the tests call. The object that owns the script has a directional light beside its camera;
// the other has a camera with only a point and a spot light, for the calls that must find no
// directional light.
class RenderingBindingsTest : public ScriptTest {
protected:
    RenderingBindingsTest() {
        // Earlier tests of the program may have left another context current, or none.
        testing_support::TestContext()->MakeCurrent(*testing_support::TestWindow());
        // Holds back what is printed during the setup, until Stop at the end of the constructor.
        testing_support::CaptureStdout quiet;
        // The resources are created before the components and scripts that look them up by name.
        m_Manager = std::make_unique<ResourceManager>();
        m_Stone = m_Manager->Create<Texture>("Stone", "");
        m_Mesh = m_Manager->Create<Mesh>("Rock", "");
        m_Manager->Create<Font>("Serif", "");

        WriteScript("Empty.lua", "");
        m_Script = AddScript("Empty.lua");
        GameObject* object = m_Script->GetOwner();
        m_Renderer = object->AddComponent<MeshRenderer>();
        m_Animator = object->AddComponent<MeshAnimator>();
        m_Camera = object->AddComponent<Camera>();
        m_Sun = object->AddComponent<DirectionalLight>();
        m_Text = object->AddComponent<TextRenderer>();
        GameObject* other = m_Layer->Create("Other");
        // This camera has no directional light on its object, which is what sets it apart from
        // m_Camera.
        m_Bare = other->AddComponent<Camera>();
        m_Point = other->AddComponent<PointLight>();
        m_Spot = other->AddComponent<SpotLight>();
        Compile(m_Script);
        SetGlobalReference(m_Script, "mr", m_Renderer);
        SetGlobalReference(m_Script, "cam", m_Camera);
        SetGlobalReference(m_Script, "bare", m_Bare);
        SetGlobalReference(m_Script, "sun", m_Sun);
        SetGlobalReference(m_Script, "pl", m_Point);
        SetGlobalReference(m_Script, "spot", m_Spot);
        SetGlobalReference(m_Script, "txt", m_Text);
        quiet.Stop();
    }
    // The scene goes first because its components hold handles to resources of the manager. After
    // this reset the raw component pointers of the fixture must not be used.
    ~RenderingBindingsTest() override {
        m_Scene.reset();
        testing_support::CaptureStdout quiet;
        m_Manager.reset();
    }
    // The free function needs its namespace here, since inside the class this method hides its
    // name.
    std::string Eval(const std::string& expression) { return script_tests::Eval(m_Script, expression); }

    std::unique_ptr<ResourceManager> m_Manager;
    ResourceHandle<Texture> m_Stone;
    ResourceHandle<Mesh> m_Mesh;
    LuaScript* m_Script = nullptr;
    // These pointers don't own anything: the components belong to objects of the scene and end
    // with it.
    MeshRenderer* m_Renderer = nullptr;
    MeshAnimator* m_Animator = nullptr;
    Camera* m_Camera = nullptr;
    Camera* m_Bare = nullptr;
    DirectionalLight* m_Sun = nullptr;
    PointLight* m_Point = nullptr;
    SpotLight* m_Spot = nullptr;
    TextRenderer* m_Text = nullptr;
};

TEST_F(RenderingBindingsTest, MeshRendererKeepsWhatAnUnknownNameWouldReplace) {
    EXPECT_EQ(Eval("mr:GetMesh()"), "");  // no mesh: nothing to answer
    const std::string miss = "RESOURCE MANAGER : FAIL - No (class Texture) resource with name Nope\n";
    // The first call succeeds silently and the second prints the miss. The texture must still be
    // Stone afterwards, so a failed lookup doesn't clear the field.
    EXPECT_EQ(Run(m_Script, "mr:SetDiffuseTexture('Stone') mr:SetDiffuseTexture('Nope')"), miss);
    EXPECT_EQ(m_Renderer->m_DiffuseTexture.GetGUID(), m_Stone.GetGUID());
    EXPECT_EQ(Run(m_Script, "mr:SetEmissiveTexture('Stone') mr:SetEmissiveTexture('Nope')"), miss);
    EXPECT_EQ(m_Renderer->m_EmissiveTexture.GetGUID(), m_Stone.GetGUID());

    // Three poses serve as a marker: they must survive the failed SetMesh and be gone after the
    // one that works.
    m_Animator->m_Poses.resize(3);
    // Names are looked up by type. "Stone" exists, but as a texture, so the mesh lookup fails and
    // the renderer's handle keeps GUID 0, that of a handle without a resource.
    EXPECT_EQ(Run(m_Script, "mr:SetMesh('Stone')"),
              "RESOURCE MANAGER : FAIL - No (class Mesh) resource with name Stone\nERROR : Mesh cannot be found\n");
    EXPECT_EQ(m_Renderer->m_Mesh.GetGUID(), 0u);
    EXPECT_EQ(m_Animator->m_Poses.size(), 3u);
    EXPECT_EQ(Run(m_Script, "mr:SetMesh('Rock')"), "");
    EXPECT_EQ(Eval("mr:GetMesh()"), "Rock");
    EXPECT_TRUE(m_Animator->m_Poses.empty());  // the animator rebuilt from the new mesh

    // Emission reads as enabled after SetEmissive, although the alpha passed is 0.
    Run(m_Script, "mr:SetColor(Color(0.1, 0.2, 0.3, 0.4)) mr:SetEmissive(Color(1, 0.5, 0.25, 0))");
    EXPECT_EQ(Eval("mr:GetColor():a(), mr:GetEnableEmissive()"), "0.4 true");
    EXPECT_FLOAT_EQ(m_Renderer->m_EmissiveColor.y, 0.5f);
    Run(m_Script, "mr:SetEnableEmissive(false)");
    EXPECT_FALSE(m_Renderer->m_EmissiveEnabled);
}

TEST_F(RenderingBindingsTest, CameraViewportIsTruncatedAndHeldToTextureLimits) {
    // The largest texture size depends on the driver, so it is asked from the context and not
    // written as a number.
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    struct Case {
        const char* size;
        int width, height;
    };
    // Fractions are cut off, so 640.9 gives 640. Values below 1 are raised to 1, 1e9 is lowered to
    // the limit, and 0/0, which is not a number, ends as 1 as well. The height of 2 keeps the
    // widest texture small in memory.
    const Case cases[] = {
        {"640.9, 480.2", 640, 480},
        {"0, -5", 1, 1},
        {"1e9, 2", max, 2},
        {"0/0, 3", 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Run(m_Script, std::string("cam:SetViewportSize(Vector3(") + c.size + ", 0))"), "");
        EXPECT_EQ(m_Camera->m_ViewportSize.x, c.width);
        EXPECT_EQ(m_Camera->m_ViewportSize.y, c.height);
        GLint width = 0, height = 0;
        // Asks the texture itself, so the test also fails if only the stored size changes and the
        // colour target isn't resized. These calls take the texture directly and need no binding.
        glGetTextureLevelParameteriv(m_Camera->m_RenderTexture, 0, GL_TEXTURE_WIDTH, &width);
        glGetTextureLevelParameteriv(m_Camera->m_RenderTexture, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
    // Read once after all the sizes: a size that GL refused would have left an error here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    Run(m_Script, "cam:SetViewportSize(Vector3(800, 600, 0))");
    EXPECT_EQ(Eval("cam:GetViewporSize():x(), cam:GetViewporSize():y(), cam:GetViewporSize():z()"), "800 600 0");
}

TEST_F(RenderingBindingsTest, CameraDirectionsAndItsObjectsDirectionalLight) {
    Run(m_Script, "cam:SetLookAt(Vector3(1, 2, 3)) cam:SetUp(Vector3(0, 0, 1)) cam:SetUICam(true)");
    EXPECT_EQ(Eval("cam:GetLookAt():y()"), "2");
    // In reflection mode the getter answers with y negated, 2 becoming -2, while the stored
    // direction keeps its 2.
    m_Camera->m_ReflectionMode = true;
    EXPECT_EQ(Eval("cam:GetLookAt():y()"), "-2");
    EXPECT_FLOAT_EQ(m_Camera->m_LookAtDirection.y, 2.0f);
    EXPECT_FLOAT_EQ(m_Camera->m_CameraUp.z, 1.0f);
    EXPECT_TRUE(m_Camera->m_IsUICamera);

    // These camera methods write to the directional light on the camera's own object, so the
    // results are read from m_Sun.
    Run(m_Script,
        "cam:SetLightIntensity(3) cam:SetLightDirection(Vector3(0, 0, -1)) cam:SetShadowCasted(false)"
        " cam:SetColor(Color(0.1, 0.2, 0.3, 0.4))");
    EXPECT_FLOAT_EQ(m_Sun->m_Intensity, 3.0f);
    EXPECT_FLOAT_EQ(m_Sun->m_Direction.z, -1.0f);
    EXPECT_FALSE(m_Sun->m_CastShadows);
    EXPECT_FLOAT_EQ(m_Sun->m_LightColor.z, 0.3f);
    // Without a directional light on its object the camera changes nothing, and no other light.
    EXPECT_EQ(Run(m_Script, "bare:SetLightIntensity(9) bare:SetColor(Color(0, 0, 0, 0))"), "");
    EXPECT_FLOAT_EQ(m_Point->m_Intensity, 1.0f);
    EXPECT_FLOAT_EQ(m_Point->m_LightColor.x, 1.0f);
}

TEST_F(RenderingBindingsTest, TextAnchorNamesMatchExactly) {
    EXPECT_EQ(Eval("txt:GetAnchorPoint()"), "Undefined anchor point");  // TopLeft
    struct Case {
        const char* name;
        const char* answer;
    };
    // The cases run in order on one component. A name that differs in case or length, or is empty,
    // leaves the anchor of the previous case, so "top" and "Bott" still answer "Bot".
    const Case cases[] = {{"Bot", "Bot"}, {"top", "Bot"}, {"Bott", "Bot"}, {"Top", "Top"},
                          {"Rgt", "Rgt"}, {"Lft", "Lft"}, {"", "Lft"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(m_Script, std::string("txt:SetAnchorPoint('") + c.name + "')");
        EXPECT_EQ(Eval("txt:GetAnchorPoint()"), c.answer);
    }
    EXPECT_EQ(m_Text->m_AnchorPoint, TextAnchorPoint::Left);
    // Set from C++, as an example of an anchor for which the getter has no name.
    m_Text->m_AnchorPoint = TextAnchorPoint::Center;
    EXPECT_EQ(Eval("txt:GetAnchorPoint()"), "Undefined anchor point");
}

TEST_F(RenderingBindingsTest, TextFieldsReadBackOneValueEach) {
    // The outline size gets a string that is no number; this doesn't raise, and the width reads 0
    // below.
    Run(m_Script,
        "txt:SetText('Score') txt:SetFontSize(24) txt:SetFaceCamera(true) txt:SetOutline(true)"
        " txt:SetOutlineSize('x') txt:SetColor(Color(1, 0, 0, 0.5))");
    EXPECT_EQ(Eval("txt:GetText()"), "Score");
    EXPECT_EQ(Eval("txt:GetFontSize()"), "24");
    EXPECT_EQ(Eval("txt:GetFaceCamera()"), "true");
    EXPECT_EQ(Eval("txt:GetColor():a()"), "0.5");
    EXPECT_TRUE(m_Text->m_OutlineEnabled);
    EXPECT_EQ(m_Text->m_OutlineWidth, 0.0f);

    Run(m_Script, "txt:SetFont('Serif')");
    EXPECT_EQ(Eval("txt:GetFont()"), "Serif");
    // A missing font differs from a missing texture: it replaces the one that was set, and the
    // getter then answers nothing.
    EXPECT_EQ(Run(m_Script, "txt:SetFont('Gone')"), "RESOURCE MANAGER : FAIL - No (class Font) resource with name Gone\n");
    EXPECT_EQ(m_Text->m_Font.GetGUID(), 0u);  // stored although it names nothing
    EXPECT_EQ(Eval("txt:GetFont()"), "");
}

TEST_F(RenderingBindingsTest, SharedLightMethodsFindAnyLightAndAnswerNothingForOthers) {
    // The alpha of 0.2 isn't kept by the light; the next line reads it back as 1.
    Run(m_Script, "pl:SetColor(Color(1, 0.5, 0, 0.2)) pl:SetIntensity(1) pl:SetShadowBias(0.25) pl:SetCastShadows(false)");
    EXPECT_EQ(Eval("pl:GetColor():r(), pl:GetColor():g(), pl:GetColor():b(), pl:GetColor():a()"), "1 0.5 0 1");
    EXPECT_EQ(Eval("pl:GetIntensity(), pl:GetShadowBias(), pl:GetCastShadows()"), "1 0.25 false");
    // Neither value was set here: the point light starts with a shadow distance of 32 and the
    // directional light with 0.
    EXPECT_EQ(Eval("pl:GetShadowDistance(), sun:GetShadowDistance()"), "32 0");
    EXPECT_EQ(Eval("spot.GetIntensity(sun)"), "1");  // the shared methods take any light

    // With a camera or nil in place of a light, the shared getters return no value and the setter
    // does nothing; none of them raises.
    EXPECT_EQ(Eval("pl.GetIntensity(cam)"), "");
    EXPECT_EQ(Eval("pl.GetColor(nil)"), "");
    EXPECT_EQ(Run(m_Script, "pl.SetIntensity(cam, 5)"), "");

    Run(m_Script, "sun:SetDirection(Vector3(1, 0, 0)) spot:SetDirection(Vector3(0, 0, 1))");
    EXPECT_EQ(Eval("sun:GetDirection():x(), spot:GetDirection():z()"), "1 1");
    // The direction methods belong to one light type each. A spot light passed to the directional
    // light's getter therefore raises, unlike in the shared methods above.
    const std::string out = Run(m_Script, "sun.GetDirection(spot)");
    EXPECT_NE(out.find("LUA ASSERT : Parameter (1 ) is not of type DirectionalLight"), std::string::npos) << out;
}

}  // namespace
}  // namespace script_tests

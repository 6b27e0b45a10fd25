// The text renderer as scripts reach it: found by its type name, and (lacking a "SetActive" of its
// own) activated through another component usertype's shared "SetActive", which lists it once.
#include <gtest/gtest.h>

#include <algorithm>

#include "rendering/RenderLayer.h"
#include "rendering/TextRenderer.h"
#include "scene/Transform.h"
#include "scripting/ScriptFixture.h"

using namespace script_tests;

namespace {

using TextRendererScriptTest = ScriptTest;

TEST_F(TextRendererScriptTest, ASecondActivationThroughASharedSetActiveListsItOnce) {
    WriteScript("Text.lua", "");
    LuaScript* script = AddScript("Text.lua");
    GameObject* owner = script->GetOwner();
    owner->AddComponent<Transform>();
    TextRenderer* text = owner->AddComponent<TextRenderer>();
    Compile(script);
    auto& list = m_Layer->GetRenderLayer().m_TextRenderers;
    auto listed = [&] { return std::count(list.begin(), list.end(), text); };
    ASSERT_EQ(listed(), 1);

    EXPECT_EQ(Run(script, "t = owner:GetComponent('TextRenderer') tf = owner:GetComponent('Transform')\n"
                          "write(t.SetActive == nil)"),
              "true \n");
    EXPECT_EQ(Run(script, "tf.SetActive(t, true)"), "");
    EXPECT_EQ(listed(), 1);
    EXPECT_EQ(Run(script, "tf.SetActive(t, false)"), "");
    EXPECT_EQ(listed(), 0);
    EXPECT_EQ(Run(script, "tf.SetActive(t, true) tf.SetActive(t, true)"), "");
    EXPECT_EQ(listed(), 1);
    EXPECT_EQ(Run(script, "owner:RemoveComponent('TextRenderer')"), "");
    EXPECT_EQ(listed(), 0);
}

}  // namespace

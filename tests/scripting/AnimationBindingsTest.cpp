// The animation script API against an animation set registered in memory with the resource
// manager: starting, stopping and pausing animators, cross-fade and time scale, and the
// "Resource_Animation" values.
#include <memory>

#include "ScriptEval.h"
#include "ScriptFixture.h"
#include "animation/AnimationSet.h"
#include "animation/MeshAnimator.h"
#include "resources/ResourceManager.h"
#include "resources/Texture.h"

namespace script_tests {
namespace {

// Drives animators from Lua and checks their fields directly, using animation sets built in memory
// instead of loaded from files. The constructor registers and fills the sets, hands them to two
// animators and publishes these as the Lua globals a and b, with a third, bare, that has no set.
// No frame update runs in the tests, so ticks and poses change only through the script calls or by
// hand. The resource manager has to outlive the scene whose animators use its sets.
class AnimationBindingsTest : public ScriptTest {
protected:
    AnimationBindingsTest() {
        {
            testing_support::CaptureStdout quiet;
            m_Manager = std::make_unique<ResourceManager>();
        }
        m_Set = m_Manager->Create<AnimationSet>("Moves", "");
        m_Other = m_Manager->Create<AnimationSet>("Dances", "");
        // A resource of another type, for the look-up that finds the name but must not return it
        // as an animation set.
        m_Manager->Create<Texture>("Stone", "");
        // The sets are filled before an animator takes one. Animators point into m_Animations, and
        // a later push_back could move its elements.
        Fill(*m_Set.GetResource(), {"Walk", "Run"});
        Fill(*m_Other.GetResource(), {"Spin"});

        WriteScript("Empty.lua", "");
        m_Script = AddScript("Empty.lua");
        m_Animator = m_Script->GetOwner()->AddComponent<MeshAnimator>();
        m_Animator->SetAnimationSet(m_Set);
        m_Second = m_Layer->Create("Second")->AddComponent<MeshAnimator>();
        m_Second->SetAnimationSet(m_Other);
        m_Bare = m_Layer->Create("Bare")->AddComponent<MeshAnimator>();
        Compile(m_Script);
        SetGlobalReference(m_Script, "a", m_Animator);
        SetGlobalReference(m_Script, "b", m_Second);
        SetGlobalReference(m_Script, "bare", m_Bare);
    }
    ~AnimationBindingsTest() override {
        // The scene goes first, because its animators still refer to animations inside the
        // manager's sets.
        m_Scene.reset();
        m_Manager.reset();
    }

    static void Fill(AnimationSet& set, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            Animation animation;
            animation.m_Name = name;
            animation.m_Duration = 10.0f;
            // The index is the size before the push_back below, so "Walk" gets 0 and "Run" gets 1.
            // Moving this line after the push would make each index one too high.
            set.m_AnimationIndex.emplace(name, static_cast<std::int32_t>(set.m_Animations.size()));
            set.m_Names.push_back(name);
            set.m_Animations.push_back(animation);
        }
    }
    // The qualified name is needed: inside the class a plain Eval finds this member and hides the
    // namespace function.
    std::string Eval(const std::string& expression) { return script_tests::Eval(m_Script, expression); }

    std::unique_ptr<ResourceManager> m_Manager;
    ResourceHandle<AnimationSet> m_Set;
    ResourceHandle<AnimationSet> m_Other;
    LuaScript* m_Script = nullptr;
    MeshAnimator* m_Animator = nullptr;
    MeshAnimator* m_Second = nullptr;
    MeshAnimator* m_Bare = nullptr;
};

TEST_F(AnimationBindingsTest, PlayStartsTheNamedAnimationFromTheCurrentPose) {
    // Two poses are set by hand so that the test can recognise them in m_PreviousPoses, where
    // starting an animation puts the pose to fade from.
    m_Animator->m_Poses.resize(2);
    m_Animator->m_Poses[1].m_Position = {4.0f, 5.0f, 6.0f};
    m_Animator->m_CurrentAnimationTick = 7.0f;

    EXPECT_EQ(Run(m_Script, "a:PlayOnce('Run') a:Play('Run')"), "");
    EXPECT_EQ(m_Animator->m_CurrentAnimation, &m_Set.GetResource()->m_Animations[1]);
    EXPECT_TRUE(m_Animator->m_IsPlaying);
    EXPECT_FALSE(m_Animator->m_PlayOnce);  // the later Play leaves it looping
    EXPECT_EQ(m_Animator->m_CurrentAnimationTick, 0.0f);
    EXPECT_TRUE(m_Animator->m_IsCrossFading);
    ASSERT_EQ(m_Animator->m_PreviousPoses.size(), 2u);
    EXPECT_EQ(m_Animator->m_PreviousPoses[1].m_Position.y, 5.0f);

    // Cleared by hand, because the first Play left it set. Only then does the check below show
    // that PlayOnce starts no fade once cross-fading is off.
    m_Animator->m_IsCrossFading = false;
    Run(m_Script, "a:SetCrossFade(false) a:PlayOnce('Walk')");
    EXPECT_FALSE(m_Animator->m_IsCrossFading);
    EXPECT_TRUE(m_Animator->m_PlayOnce);
    EXPECT_EQ(m_Animator->m_CurrentAnimation, &m_Set.GetResource()->m_Animations[0]);
}

TEST_F(AnimationBindingsTest, AnUnknownNameStopsTheAnimatorWithoutAnAnimation) {
    ASSERT_TRUE(m_Animator->m_IsPlaying);
    const std::string out = Run(m_Script, "a:Play('Fly')");
    // The available names come out alphabetically, not in the order in which Fill added them.
    EXPECT_EQ(out,
              "All available animations : \nRun\nWalk\nAnimation Fly could not be found.\n"
              "WARNING: Animation Fly could not be found in Moves.\n");
    EXPECT_EQ(Eval("a:IsPlaying()"), "false");
    EXPECT_EQ(m_Animator->m_CurrentAnimation, nullptr);
    // Resuming sets the playing flag even without an animation. Code that advances an animator
    // therefore can't take IsPlaying as proof that m_CurrentAnimation is set.
    Run(m_Script, "a:Pause(false)");
    EXPECT_EQ(Eval("a:IsPlaying()"), "true");
    EXPECT_EQ(m_Animator->m_CurrentAnimation, nullptr);

    // A set that names nothing: stopped, nothing read or printed.
    m_Bare->m_IsPlaying = true;
    EXPECT_EQ(Run(m_Script, "bare:Play('Walk') bare:PlayOnce('Walk')"), "");
    EXPECT_FALSE(m_Bare->m_IsPlaying);
    EXPECT_EQ(m_Bare->m_CurrentAnimation, nullptr);
}

TEST_F(AnimationBindingsTest, StopPauseAndTimeScaleChangeOnlyTheirFields) {
    Run(m_Script, "a:PlayOnce('Walk')");
    m_Animator->m_CurrentAnimationTick = 3.0f;
    Run(m_Script, "a:Pause(true)");
    EXPECT_FALSE(m_Animator->m_IsPlaying);
    EXPECT_EQ(m_Animator->m_CurrentAnimationTick, 3.0f);
    // The argument may be a string: text that is no number gives 0, and '2.5' gives 2.5.
    Run(m_Script, "a:Pause(false) a:SetTimeScale('abc')");
    EXPECT_TRUE(m_Animator->m_IsPlaying);
    EXPECT_EQ(m_Animator->m_AnimationTimeScale, 0.0f);
    Run(m_Script, "a:SetTimeScale('2.5')");
    EXPECT_EQ(m_Animator->m_AnimationTimeScale, 2.5f);
    Run(m_Script, "a:Stop()");
    EXPECT_FALSE(m_Animator->m_IsPlaying);
    // Unlike Pause, which kept tick 3, Stop rewinds to 0. It leaves the play-once flag as it was.
    EXPECT_EQ(m_Animator->m_CurrentAnimationTick, 0.0f);
    EXPECT_TRUE(m_Animator->m_PlayOnce);
}

TEST_F(AnimationBindingsTest, AnimationValuesAreIndependentCopies) {
    m_Second->m_CurrentAnimationTick = 4.0f;
    // h is taken from a before a changes its own set. If it were tied to the animator, the later
    // b:SetAnimation(h) would give b "Dances" instead of "Moves".
    EXPECT_EQ(Run(m_Script, "h = a:GetAnimation() b:SetAnimation(h) a:SetAnimation(GetResource_Animation('Dances'))"),
              "");
    EXPECT_EQ(m_Second->m_AnimationSet.GetGUID(), m_Set.GetGUID());
    EXPECT_EQ(m_Second->m_CurrentAnimation, &m_Set.GetResource()->m_Animations[0]);
    // Changing the set selects its first animation but keeps the tick.
    EXPECT_EQ(m_Second->m_CurrentAnimationTick, 4.0f);
    EXPECT_EQ(m_Animator->m_AnimationSet.GetGUID(), m_Other.GetGUID());
    Run(m_Script, "b:SetAnimation(h)");  // h still names the first set
    EXPECT_EQ(m_Second->m_AnimationSet.GetGUID(), m_Set.GetGUID());

    const std::string out = Run(m_Script, "b:SetAnimation(a)");
    // The object before the colon is parameter 1, so the wrong argument is reported as 2.
    EXPECT_NE(out.find("LUA ASSERT : Parameter (2 ) is not of type Resource_Animation"), std::string::npos) << out;
}

TEST_F(AnimationBindingsTest, LookUpsAnswerNilForWhatIsNoAnimationSet) {
    EXPECT_EQ(Eval("GetResource_Animation('Moves'):IsValid()"), "true");
    EXPECT_EQ(Eval("GetResource_Animation('Stone')"),
              "RESOURCE MANAGER : FAIL - No (class AnimationSet) resource with name Stone\nnil");
    EXPECT_EQ(Eval("GetResource_Animation('Nothing') == nil"),
              "RESOURCE MANAGER : FAIL - No (class AnimationSet) resource with name Nothing\ntrue");
    // An animator without a set returns a value that is not valid, not nil, so scripts have to ask
    // IsValid.
    EXPECT_EQ(Eval("bare:GetAnimation():IsValid()"), "false");

    Run(m_Script, "h = GetResource_Animation('Dances')");
    {
        testing_support::CaptureStdout quiet;
        m_Manager->UnloadAll();
    }
    // The script's value outlives the unloading: h is still a handle, but it is invalid and its
    // GUID reads 0.
    EXPECT_EQ(Eval("h:IsValid()"), "false");
    lua_State* L = m_Script->GetLuaState();
    lua_getglobal(L, "h");
    const auto* handle = LuaBinding::Check<ResourceHandle<AnimationSet>>(L, -1, false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->GetGUID(), 0u);
    // The pop waits until the handle has been read, since the pointer leads into memory that Lua
    // owns.
    lua_pop(L, 1);
}

}  // namespace
}  // namespace script_tests

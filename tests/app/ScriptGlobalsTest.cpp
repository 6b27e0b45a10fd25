// The script globals that act on the Application: frame time and time scale, level load, reload
// and quit, fullscreen, and the line check.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "app/Application.h"
#include "particles/ParticleSystem.h"
#include "prefs/PlayerPref.h"
#include "resources/ResourcePaths.h"
#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scripting/LuaScript.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

namespace {

using testing_support::CaptureStdout;
using testing_support::TempWorkDir;

// A level whose one object carries the script file named.
std::string ScriptedLevel(const std::string& root, const std::string& script) {
    // The root element's name ends up as the scene's name, which is how a test tells one level
    // from the other. The angle brackets in the Type attribute are escaped because XML allows no
    // raw "<" in an attribute value.
    return "<" + root + "><Main><Probe><LuaScript><filename Type=\"class std::basic_string&lt;char,struct "
           "std::char_traits&lt;char&gt;,class std::allocator&lt;char&gt; &gt;\" Value=\"" + script +
           "\"/></LuaScript></Probe></Main></" + root + ">\n";
}

// One Application serves the whole suite, while SetUp loads the Ticker level again before each
// test. The fields the tests touch are therefore shared state, and a test that changes one not
// reset in SetUp or TearDown has to set it itself.
class ScriptGlobalsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The directory is made first and deleted last, so the levels, script and archetypes are
        // in place before the Application starts and remain until it is gone.
        s_Dir = new TempWorkDir();
        // Its name starts with "U": it takes part in every frame whose time is not 0.
        s_Dir->WriteFile("Scripts/UTicker.lua",
                         "ticks = 0\n"
                         "function OnUpdate(dt) ticks = ticks + 1 end\n"
                         "function OnCollisionEnter(other) write('hit') end\n");
        s_Dir->WriteFile("Resources/Level_Ticker.xml", ScriptedLevel("Ticker", "UTicker.lua"));
        s_Dir->WriteFile("Resources/Level_Other.xml", ScriptedLevel("Other", "UTicker.lua"));
        s_Dir->WriteFile("Archetypes.xml", "<Archetypes><Crate Tag=\"Box\"/></Archetypes>\n");
        ResetResourcePaths();
        PlayerPref::ResetForTesting();
        s_App = new Application();
        // A failed start does not stop the suite here; the assertion at the top of SetUp then
        // fails each test before it uses the Application.
        if (s_App->IsStarted()) Application::SetInstance(s_App);
    }
    static void TearDownTestSuite() {
        delete s_App;
        s_App = nullptr;
        ComponentRegistry::CreateMaps();
        delete s_Dir;
        s_Dir = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_App->IsStarted());
        s_App->m_Quit = false;
        // Load runs a whole frame, so the time scale has to be back at 1 before it.
        s_App->m_Timer.m_TimeScale = 1.0f;
        Load("Resources/Level_Ticker.xml");
        ASSERT_NE(s_App->GetScene(), nullptr);
        // This pointer belongs to the scene just loaded. Once a test's frame loads another level,
        // it must not be used again.
        m_Script = s_App->GetScene()->GetLayers().front()->GetObjectsListByName("Probe").at(0)->GetComponent<LuaScript>();
        ASSERT_NE(m_Script, nullptr);
        ASSERT_NE(m_Script->GetLuaState(), nullptr);
    }
    void TearDown() override {
        s_App->m_Timer.m_TimeScale = 1.0f;
        s_App->m_Quit = false;
    }

    static std::string Frame() {
        CaptureStdout capture;
        s_App->RunFrame();
        return capture.Stop();
    }
    // Sets the same two fields as SceneLoad, but takes the full path where the script global takes
    // a bare level name. The load itself happens inside the frame that follows.
    static std::string Load(const std::string& path) {
        s_App->m_LevelPath = path;
        s_App->m_LoadRequested = true;
        return Frame();
    }
    // Runs code in the script's state; what it printed, then "error" if it raised.
    std::string Run(const std::string& code) {
        lua_State* L = m_Script->GetLuaState();
        CaptureStdout capture;
        const bool failed = luaL_dostring(L, code.c_str()) != LUA_OK;
        // A failed chunk leaves its error message on the Lua stack; popping it keeps the stack
        // level for the next call. The message text is dropped, so callers see only "error" after
        // whatever was printed earlier.
        if (failed) lua_pop(L, 1);
        return capture.Stop() + (failed ? "error" : "");
    }
    double Ticks() {
        lua_State* L = m_Script->GetLuaState();
        lua_getglobal(L, "ticks");
        const double ticks = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return ticks;
    }

    static inline TempWorkDir* s_Dir = nullptr;
    static inline Application* s_App = nullptr;
    LuaScript* m_Script = nullptr;
};

TEST_F(ScriptGlobalsTest, TimeScaleIsStoredAsAFloatAndANonNumberStopsUpdatesAndCollisions) {
    EXPECT_EQ(Run("write(GetTimeScale())"), "1.0 \n");
    // The nearest float to 0.1 is about 0.100000001490116, which prints as 0.10000000149012 with
    // 14 significant digits. A scale kept as a double would print 0.1.
    EXPECT_EQ(Run("SetTimeScale(0.1) write(GetTimeScale())"), "0.10000000149012 \n");
    EXPECT_EQ(Run("SetTimeScale('2.5') write(GetTimeScale())"), "2.5 \n");

    Frame();
    EXPECT_EQ(Run("write(UnscaledDT() > 0)"), "true \n");
    // Called directly instead of through write, whose rounded text could hide a small difference
    // from the stored frame time.
    lua_State* L = m_Script->GetLuaState();
    lua_getglobal(L, "UnscaledDT");
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_tonumber(L, -1), static_cast<double>(s_App->m_Timer.m_DeltaTime));
    lua_pop(L, 1);

    // Text that is no number is stored as 0, unlike '2.5' above, which is converted.
    EXPECT_EQ(Run("SetTimeScale('abc') write(GetTimeScale())"), "0.0 \n");
    const double before = Ticks();
    Frame();
    Frame();
    EXPECT_EQ(Ticks(), before);
    CaptureStdout capture;
    // The script's handler would print "hit", so empty output shows that it was not run at scale
    // 0.
    m_Script->OnCollisionEnter(m_Script->GetOwner());
    EXPECT_EQ(capture.Stop(), "");

    Run("SetTimeScale(1)");
    Frame();
    EXPECT_EQ(Ticks(), before + 1);
}

TEST_F(ScriptGlobalsTest, TheLastSceneLoadOfAFrameWinsAndEachClearsTheParticles) {
    ParticleSystem* particles = ParticleSystem::Instance();
    ASSERT_NE(particles, nullptr);
    Scene* scene = s_App->GetScene();
    // Marks slot 7 alive and makes the count agree by writing to the pool directly, so no emitter
    // is needed.
    auto addParticle = [&] {
        particles->m_pool.m_alive.Set(7);
        particles->m_pool.m_aliveCount = 1;
    };

    addParticle();
    // The particles go during the call, before any frame runs, and the script carries on after it.
    EXPECT_EQ(Run("SceneLoad('Level_Ticker') write('after')"), "after \n");
    EXPECT_EQ(particles->m_pool.m_aliveCount, 0u);
    EXPECT_FALSE(particles->m_pool.m_alive.Get(7));
    addParticle();
    EXPECT_EQ(Run("SceneLoad('Level_Other')"), "");
    EXPECT_EQ(particles->m_pool.m_aliveCount, 0u);
    EXPECT_FALSE(particles->m_pool.m_alive.Get(7));

    // The scene lives until the next frame's load.
    EXPECT_TRUE(s_App->m_LoadRequested);
    EXPECT_EQ(s_App->m_LevelPath, "Resources/Level_Other.xml");
    EXPECT_EQ(s_App->GetScene(), scene);
    Frame();
    ASSERT_NE(s_App->GetScene(), nullptr);
    EXPECT_EQ(s_App->GetScene()->m_Name, "Other");
}

TEST_F(ScriptGlobalsTest, AMissingLevelLeavesTheSceneRunningAndANameIsRequired) {
    Scene* scene = s_App->GetScene();
    Run("SceneLoad('Level_Missing')");
    EXPECT_EQ(s_App->m_LevelPath, "Resources/Level_Missing.xml");
    EXPECT_EQ(Frame(), "File Cannot Be Loaded\n");
    EXPECT_EQ(s_App->GetScene(), scene);
    // Counted after the failed load's frame, so only the following frame has to add a tick.
    const double before = Ticks();
    Frame();
    EXPECT_EQ(Ticks(), before + 1);

    // Emptied so that a path written by a rejected call would show.
    s_App->m_LevelPath.clear();
    EXPECT_EQ(Run("SceneLoad()"), "error");
    EXPECT_EQ(Run("SceneLoad({})"), "error");
    EXPECT_FALSE(s_App->m_LoadRequested);
    EXPECT_EQ(s_App->m_LevelPath, "");
}

TEST_F(ScriptGlobalsTest, ReloadAndQuitSetTheirFlags) {
    // SetUp leaves this flag alone, so the test gives it a known start.
    s_App->m_ReloadRequested = false;
    EXPECT_EQ(Run("SceneReload() write('on')"), "on \n");
    EXPECT_TRUE(s_App->m_ReloadRequested);
    EXPECT_FALSE(s_App->m_LoadRequested);
    EXPECT_EQ(Run("SceneQuit() write('on')"), "on \n");
    EXPECT_TRUE(s_App->m_Quit);
}

TEST_F(ScriptGlobalsTest, ToggleFullscreenSetsTheModeFromTheTruthOfItsArgument) {
    struct Case {
        const char* code;
        bool full;
    };
    // The repeated true shows that the call sets the mode and does not flip it. In Lua 0 counts as
    // true, and a missing argument is nil, which counts as false.
    const Case cases[] = {
        {"ToggleFullscreen(true)", true}, {"ToggleFullscreen(true)", true}, {"ToggleFullscreen(false)", false},
        {"ToggleFullscreen(0)", true},    {"ToggleFullscreen()", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Run(c.code), "");
        EXPECT_EQ(s_App->m_Fullscreen, c.full);
    }
    Frame();
}

TEST_F(ScriptGlobalsTest, DebugDrawLineChecksBothEndsAndDrawsNothing) {
    EXPECT_EQ(Run("DebugDrawLine(Vector3(1, 2, 3), Vector3(), Color(1, 0, 0, 1)) write('ok')"), "ok \n");
    // The colour is not checked: a string passes, while a wrong end point raises an error naming
    // its position, counted from 1.
    EXPECT_EQ(Run("DebugDrawLine(Vector3(), Vector3(), 'red') write('ok')"), "ok \n");
    EXPECT_EQ(Run("DebugDrawLine(Vector3(), 5) write('after')"),
              "LUA ASSERT : Parameter (2 ) is not of type vector3\nerror");
    EXPECT_EQ(Run("DebugDrawLine() write('after')"), "LUA ASSERT : Parameter (1 ) is not of type vector3\nerror");
}

TEST_F(ScriptGlobalsTest, CreatePrefabMakesAnArchetypeInTheFirstLayerAndSetsOnlyItsParentId) {
    Layer* first = s_App->GetScene()->GetLayers().front();
    // An unknown archetype gives nil and adds no object to the layer.
    EXPECT_EQ(Run("write(CreatePrefab('Nothing') == nil)"), "true \n");
    EXPECT_EQ(first->GetObjectsListByName("Nothing").size(), 0u);
    EXPECT_EQ(Run("crate = CreatePrefab('Crate', owner) write(crate:Name(), crate:Tag())"), "Crate Box \n");
    const std::vector<GameObject*> crates = first->GetObjectsListByName("Crate");
    ASSERT_EQ(crates.size(), 1u);
    EXPECT_EQ(crates[0]->m_ArchetypeName, "Crate");
    EXPECT_EQ(crates[0]->m_ParentId, m_Script->GetOwner()->m_Id);
    // Passing a parent records its id on the new object only; the child flag and the parent's own
    // list stay untouched.
    EXPECT_FALSE(crates[0]->m_IsChild);
    EXPECT_TRUE(m_Script->GetOwner()->m_ChildIds.empty());
    EXPECT_EQ(Run("CreatePrefab()"), "error");
}

TEST_F(ScriptGlobalsTest, GotFocusFollowsTheWindowsFocusMessages) {
    // The messages go straight to the handler, so the result does not depend on the real window's
    // focus.
    platform::WindowMessage message;
    message.type = platform::WindowMessageType::KillFocus;
    s_App->WindowProc(message);
    EXPECT_EQ(Run("write(GotFocus())"), "false \n");
    message.type = platform::WindowMessageType::SetFocus;
    s_App->WindowProc(message);
    EXPECT_EQ(Run("write(GotFocus())"), "true \n");
}

}  // namespace

// The script component: compiling, the pause rule, compile on demand, the entry calls and their
// gating, the failure paths and how script errors are reported.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "scene/ComponentRegistry.h"
#include "scripting/CompiledScripts.h"
#include "scripting/ScriptFixture.h"

using namespace script_tests;
using testing_support::CaptureStdout;

namespace {

using LuaScriptTest = ScriptTest;

const char kTicker[] = "function OnUpdate(dt) write('tick') end\n";

TEST_F(LuaScriptTest, PauseRuleDecidesWhichScriptsTakePartInAFrame) {
    struct Case {
        const char* file;
        float dt;
        bool takesPart;
    };
    const Case cases[] = {
        {"Game.lua", 0.016f, true},
        {"Game.lua", 0.0005f, false},
        {"Game.lua", 0.001f, true},  // the float 0.001 lies above the double 0.001
        {"Game.lua", 0.0f, false},
        {"Game.lua", -1.0f, false},
        {"UIMenu.lua", 0.0f, true},  // first character U
        {"Unit.lua", 0.0005f, true},
        {"AIBrain.lua", 0.0f, true},  // second character I
        {"uI.lua", 0.0005f, true},
        {"ui.lua", 0.0005f, false},  // case-sensitive
        {"PauseLogic.lua", 0.0f, true},
        {"SettingsLogic.lua", 0.0005f, true},
        {"pauselogic.lua", 0.0005f, false},
        {"PauseLogic.lua.bak", 0.0005f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " dt=" + std::to_string(c.dt));
        WriteScript(c.file, kTicker);
        LuaScript* script = AddScript(c.file);
        Compile(script);
        ASSERT_NE(script->GetLuaState(), nullptr);
        script->m_LastFrameTime = 99.0f;
        const std::string out = RunUpdate(script, c.dt);
        EXPECT_EQ(script->m_LastFrameTime, c.takesPart ? c.dt : 99.0f);
        EXPECT_EQ(out, c.takesPart && c.dt != 0.0f ? "tick \n" : "");
        EXPECT_EQ(lua_gettop(script->GetLuaState()), 0);
    }
}

TEST_F(LuaScriptTest, UpdateCompilesOnDemandAndRunsOnUpdateFromTheNextFrame) {
    WriteScript("Late.lua",
                "function Constructor() write('ctor') end\n"
                "function OnUpdate(dt) write('update', dt) end\n");
    LuaScript* script = AddScript("Late.lua");
    EXPECT_EQ(RunUpdate(script, 0.0005f), "");  // paused: nothing, not even a compile
    EXPECT_EQ(script->GetLuaState(), nullptr);
    EXPECT_EQ(RunUpdate(script, 0.5f), "ctor \n");
    EXPECT_EQ(RunUpdate(script, 0.25f), "update 0.25 \n");

    script->EnableScript(false);
    EXPECT_EQ(RunUpdate(script, 0.5f), "");
    EXPECT_EQ(script->m_LastFrameTime, 0.25f);  // a disabled script stores nothing
}

TEST_F(LuaScriptTest, LevelLoadCompilesTwiceAndEachStateSeesOneConstructor) {
    WriteScript("Counter.lua",
                "runs = (runs or 0) + 1\n"
                "function Constructor() calls = (calls or 0) + 1; write('ctor', runs, calls) end\n");
    LuaScript* script = AddScript("Counter.lua");
    CaptureStdout capture;
    script->GetOwner()->PostLoadInit();  // after the layer is read
    script->CompileScript();             // after the whole level is read
    EXPECT_EQ(capture.Stop(), "ctor 1 1 \nctor 1 1 \n");
    EXPECT_EQ(Number(script, "calls"), 1.0);
}

TEST_F(LuaScriptTest, CollisionCallsNeedANonZeroFrameTimeAnEnabledScriptAndAState) {
    const char text[] =
        "function OnUpdate(dt) end\n"
        "function OnCollisionEnter(o) probe(o) write('enter') end\n"
        "function OnCollisionPersist(o) probe(o) write('persist') end\n"
        "function OnCollisionExit(o) probe(o) write('exit') end\n";
    WriteScript("Hit.lua", text);
    WriteScript("UIHit.lua", text);  // exempt from the pause rule
    LuaScript* script = AddScript("Hit.lua");
    LuaScript* exempt = AddScript("UIHit.lua");
    GameObject* other = m_Layer->Create("Other");
    auto collide = [&](LuaScript* s) {
        CaptureStdout capture;
        s->OnCollisionEnter(other);
        s->OnCollisionPersist(other);
        s->OnCollisionExit(other);
        return capture.Stop();
    };
    const std::string all = "enter \npersist \nexit \n";

    EXPECT_EQ(collide(script), "");  // no state yet
    Compile(script);
    Compile(exempt);
    AddProbe(script);
    AddProbe(exempt);
    EXPECT_EQ(collide(script), "");  // no update has stored a frame time yet
    RunUpdate(script, 0.016f);
    ProbedObject() = nullptr;
    EXPECT_EQ(collide(script), all);
    EXPECT_EQ(ProbedObject(), other);  // the other object, as a "GameObject"
    EXPECT_EQ(lua_gettop(script->GetLuaState()), 0);

    RunUpdate(script, 0.0f);  // this script sits the paused frame out and keeps its time
    EXPECT_EQ(collide(script), all);
    script->EnableScript(false);
    EXPECT_EQ(collide(script), "");
    script->EnableScript(true);

    RunUpdate(exempt, 0.016f);
    EXPECT_EQ(collide(exempt), all);
    RunUpdate(exempt, 0.0f);  // a time scale of 0 stores 0: no collision call
    EXPECT_EQ(collide(exempt), "");
    RunUpdate(exempt, 0.0005f);
    EXPECT_EQ(collide(exempt), all);
}

TEST_F(LuaScriptTest, FailedCompilesPrintTheirLineCloseTheStateAndRetryEveryFrame) {
    struct Case {
        const char* file;
        const char* text;  // null: no such file
        const char* line;
        bool keepsVariables;
    };
    const Case cases[] = {
        {"Missing.lua", nullptr, "Lua Error : Script not compiled (Missing.lua)\n", false},
        {"Syntax.lua", "function (", "Lua Error : Script not compiled (Syntax.lua)\n", false},
        {"", nullptr, "Lua Error : Script not compiled ()\n", false},
        {"Broken.lua", "local x = nil + 1", "Lua Error : Script has errors and could be not compiled (Broken.lua)\n", true},
        {"Calls.lua", "missing()", "Lua Error : Script has errors and could be not compiled (Calls.lua)\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.text != nullptr) WriteScript(c.file, c.text);
        LuaScript* script = AddScript(c.file);
        script->m_ScriptVariables.push_back({"kept", "float"});
        CaptureStderr quiet;
        EXPECT_EQ(Compile(script), c.line);
        EXPECT_EQ(script->GetLuaState(), nullptr);
        EXPECT_EQ(script->m_ScriptVariables.size(), c.keepsVariables ? 1u : 0u);
        // Retried by every update that passes the pause rule, and only by those.
        EXPECT_EQ(RunUpdate(script, 0.016f), c.line);
        EXPECT_EQ(RunUpdate(script, 0.0005f), "");
        EXPECT_EQ(RunUpdate(script, 0.016f), c.line);
    }
}

TEST_F(LuaScriptTest, ABackslashInTheFileNameSeparatesFoldersWhileThePauseRuleReadsTheNameAsWritten) {
    WriteScript("Sub/UI.lua", kTicker);
    LuaScript* script = AddScript("Sub\\UI.lua");
    EXPECT_EQ(Compile(script), "");
    ASSERT_NE(script->GetLuaState(), nullptr);
    EXPECT_EQ(RunUpdate(script, 0.0005f), "");  // "Sub\\UI.lua" is exempt by neither character
    WriteScript("UI/Menu.lua", kTicker);
    LuaScript* exempt = AddScript("UI\\Menu.lua");
    Compile(exempt);
    EXPECT_EQ(RunUpdate(exempt, 0.0005f), "tick \n");
}

TEST_F(LuaScriptTest, AFixedFileCompilesAtTheNextUpdateAndAFailedCompileDropsTheOldState) {
    WriteScript("Fix.lua", "notYet()");
    LuaScript* script = AddScript("Fix.lua");
    CaptureStderr quiet;
    Compile(script);
    WriteScript("Fix.lua", "function Constructor() write('ready') end");
    EXPECT_EQ(RunUpdate(script, 0.016f), "ready \n");
    ASSERT_NE(script->GetLuaState(), nullptr);
    WriteScript("Fix.lua", "brokenAgain()");
    Compile(script);
    EXPECT_EQ(script->GetLuaState(), nullptr);
}

TEST_F(LuaScriptTest, ScriptErrorsAreSilentOnStandardOutputAndReportedOnceOnStandardError) {
    WriteScript("Faulty.lua",
                "n = 0\n"
                "function Constructor() inConstructor() end\n"
                "function OnUpdate(dt) n = n + 1; if n > 2 then late() end; early() end\n");
    LuaScript* script = AddScript("Faulty.lua");
    CaptureStderr errors;
    EXPECT_EQ(Compile(script), "");
    ASSERT_NE(script->GetLuaState(), nullptr);  // a failing "Constructor" leaves the script loaded
    std::string out;
    for (int frame = 0; frame < 4; ++frame) out += RunUpdate(script, 0.016f);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Number(script, "n"), 4.0);  // "OnUpdate" keeps being called
    const std::string err = errors.Stop();

    auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("inConstructor"), 1u) << err;
    EXPECT_EQ(count("early"), 1u) << err;
    EXPECT_EQ(count("late"), 1u) << err;
    EXPECT_EQ(count("\n"), 3u) << err;
    EXPECT_EQ(count("Lua Error (Faulty.lua) : "), 3u) << err;
}

TEST_F(LuaScriptTest, AFailingFinalizerCannotEndTheProgramFromACollisionCall) {
    // The metatables are reachable through their own __index, so a script can give every later
    // "GameObject" userdata a finalizer; the other object pushed for a collision call may start
    // a collection that runs one, and its error must stay inside the script call.
    WriteScript("Finalizer.lua",
                "hits = 0\n"
                "owner.__index.__gc = function() broken() end\n"
                "function OnUpdate(dt) end\n"
                "function OnCollisionEnter(o) hits = hits + 1 end\n");
    LuaScript* script = AddScript("Finalizer.lua");
    GameObject* other = m_Layer->Create("Other");
    Compile(script);
    RunUpdate(script, 0.016f);
    CaptureStdout capture;
    CaptureStderr errors;
    const int calls = 20000;
    for (int i = 0; i < calls; ++i) script->OnCollisionEnter(other);
    EXPECT_EQ(capture.Stop(), "");
    EXPECT_NE(errors.Stop().find("broken"), std::string::npos);
    EXPECT_GT(Number(script, "hits"), calls / 2);
    EXPECT_EQ(lua_gettop(script->GetLuaState()), 0);
}

TEST_F(LuaScriptTest, ALoadedScriptWithoutOnUpdateSaysSoEveryFrame) {
    WriteScript("Idle.lua", "x = 1");
    LuaScript* script = AddScript("Idle.lua");
    Compile(script);
    EXPECT_EQ(RunUpdate(script, 0.016f), "There is no OnUpdate Function\n");
    EXPECT_EQ(RunUpdate(script, 0.016f), "There is no OnUpdate Function\n");
    EXPECT_EQ(RunUpdate(script, 0.0005f), "");
}

TEST_F(LuaScriptTest, DestructorRunsWhenTheComponentIsDeletedAndNotOnARecompile) {
    WriteScript("Bye.lua", "function Destructor() write('bye') end");
    LuaScript* script = AddScript("Bye.lua");
    GameObject* object = script->GetOwner();
    Compile(script);
    EXPECT_EQ(Compile(script), "");  // the old state closes silently

    CaptureStdout capture;
    object->RemoveComponent<LuaScript>();
    EXPECT_EQ(capture.Stop(), "");  // still there until the end of the frame
    CaptureStdout atEnd;
    m_Layer->EndFrame();
    EXPECT_EQ(atEnd.Stop(), "bye \n");

    LuaScript* never = AddScript("Bye.lua", "Never");  // never compiled: no state, no call
    CaptureStdout none;
    never->GetOwner()->DestroyComponents();
    EXPECT_EQ(none.Stop(), "");
}

TEST_F(LuaScriptTest, NameHashIsTheLowHalfOf64BitFnv1a) {
    EXPECT_EQ(LuaScript::NameHash(""), 0x84222325u);
    EXPECT_EQ(LuaScript::NameHash("a"), 0x8601ec8cu);
    EXPECT_EQ(LuaScript::NameHash("foobar"), 0xf73967e8u);
}

TEST_F(LuaScriptTest, SnapshotHoldsTheApiNamesButNotTheChunksOwn) {
    WriteScript("Own.lua", "mine = 1");
    LuaScript* script = AddScript("Own.lua");
    Compile(script);
    const auto& hashes = script->m_PreRunNameHashes;
    for (const char* name : {"write", "ToString", "ToInt", "owner", "KEY_A", "GAMEPAD_Y"}) {
        EXPECT_TRUE(hashes.count(LuaScript::NameHash(name))) << name;
    }
    EXPECT_FALSE(hashes.count(LuaScript::NameHash("mine")));
}

// A settled script file is compiled once and its kept form loaded after; a change is read anew.
class KeptScriptTest : public ScriptTest {
protected:
    KeptScriptTest() { CompiledScripts::SetSettleTime(std::chrono::nanoseconds(0)); }
    ~KeptScriptTest() override { CompiledScripts::SetSettleTime(std::chrono::seconds(2)); }
};

TEST_F(KeptScriptTest, AKeptScriptRunsAsTheFileAndAChangedFileIsReadAnew) {
    WriteScript("Kept.lua", "n = 1\nfunction Fail()\n  missing('boom')\nend\n");
    LuaScript* script = AddScript("Kept.lua");
    const std::size_t before = CompiledScripts::LoadsFromKeptForm();
    EXPECT_EQ(Compile(script), "");
    const std::string firstError = Run(script, "Fail()");
    EXPECT_EQ(Compile(script), "");
    EXPECT_EQ(CompiledScripts::LoadsFromKeptForm(), before + 1);
    EXPECT_EQ(Number(script, "n"), 1.0);
    EXPECT_NE(firstError.find("Kept.lua:3: attempt to call a nil value (global 'missing')"), std::string::npos) << firstError;
    EXPECT_EQ(Run(script, "Fail()"), firstError);  // the same file name and line

    WriteScript("Kept.lua", "n = 22\n");
    Compile(script);
    EXPECT_EQ(Number(script, "n"), 22.0);

    // A file that stops compiling prints what it always printed, every time.
    WriteScript("Kept.lua", "n = = 3\n");
    CaptureStderr errors;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Compile(script), "Lua Error : Script not compiled (Kept.lua)\n");
        EXPECT_EQ(script->GetLuaState(), nullptr);
    }
    EXPECT_NE(errors.Stop().find("Kept.lua:1:"), std::string::npos);

    // A file that has not settled is never kept, so a change within one tick of the file
    // system's clock that keeps the size is still seen.
    CompiledScripts::SetSettleTime(std::chrono::hours(1));
    const std::size_t unsettled = CompiledScripts::LoadsFromKeptForm();
    WriteScript("Kept.lua", "n = 4\n");
    Compile(script);
    EXPECT_EQ(Number(script, "n"), 4.0);
    WriteScript("Kept.lua", "n = 5\n");
    Compile(script);
    EXPECT_EQ(Number(script, "n"), 5.0);
    EXPECT_EQ(CompiledScripts::LoadsFromKeptForm(), unsettled);
}

TEST_F(LuaScriptTest, RegisteredUnderItsNameWithTheOneFileNameProperty) {
    ComponentReflection* reflection = ComponentRegistry::FindReflection("LuaScript");
    ASSERT_NE(reflection, nullptr);
    EXPECT_TRUE(reflection->IsInstantiable());
    const std::vector<PropertyInfo> properties = reflection->GetProperties();
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(properties[0].m_MemberName, "filename");
    EXPECT_EQ(properties[0].m_TypeName, type_names::kString);

    ComponentFactory* factory = ComponentRegistry::FindFactory("LuaScript");
    ASSERT_NE(factory, nullptr);
    GameObject* object = m_Layer->Create("Made");
    IComponent* made = factory->Add(object);
    EXPECT_EQ(made->GetName(), "LuaScript");
    EXPECT_EQ(factory->GetOrAdd(object), made);
}

TEST_F(LuaScriptTest, AScriptOnAnObjectOutsideAnyLayerRunsWithItsOwner) {
    WriteScript("Proto.lua", "function OnUpdate() probe(owner) end");
    GameObject prototype(nullptr, 0);
    auto* script = prototype.AddComponent<LuaScript>();
    script->SetFilename("Proto.lua");
    Compile(script);
    AddProbe(script);
    ProbedObject() = nullptr;
    RunUpdate(script, 0.016f);
    EXPECT_EQ(ProbedObject(), &prototype);
}

}  // namespace

#include "scripting/ScriptStateAllocator.h"

namespace {

// A script state's memory: blocks that grow from small to large and back move between the
// state's own chunks and the general allocator without losing their contents, collected blocks
// are reused, and closing the state returns everything (the sanitizer run reports any leak).
TEST(ScriptStateAllocator, BlocksKeepTheirContentsAcrossSizesAndAllGoWithTheState) {
    lua_State* L = NewScriptState();
    ASSERT_NE(L, nullptr);
    const char* code =
        "local s = ''\n"
        "for i = 1, 3000 do s = s .. string_piece end\n"  // a string past every small size
        "local t = {}\n"
        "for i = 1, 20000 do t[i] = i * 2 end\n"         // an array part that grows and moves
        "for i = 20000, 11, -1 do t[i] = nil end\n"
        "total = 0\n"
        "for i = 1, 10 do total = total + t[i] end\n"
        "for round = 1, 200 do local u = {round, round + 1, {round}} end\n"  // garbage for the collector
        "length = #s\n";
    lua_pushstring(L, "ab");
    lua_setglobal(L, "string_piece");
    ASSERT_EQ(luaL_loadstring(L, code), LUA_OK);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_getglobal(L, "total");
    EXPECT_EQ(lua_tointeger(L, -1), 110);
    lua_getglobal(L, "length");
    EXPECT_EQ(lua_tointeger(L, -1), 6000);
    lua_close(L);
}

}  // namespace

// Shared fixture of the script tests: a temporary working directory whose Scripts folder the
// engine uses, a scene with one layer, script files written by the test, a capture of standard
// error, and readers of a script's globals.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <lua.hpp>

#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "resources/ResourcePaths.h"
#include "scripting/LuaBinding.h"
#include "scripting/LuaScript.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

namespace script_tests {

using testing_support::CaptureStderr;

// A test binding: probe(object) records the game object of a required check (null until a
// check passed), as bindings that take a "GameObject" do.
inline GameObject*& ProbedObject() {
    static GameObject* object = nullptr;
    return object;
}
inline int Probe(lua_State* L) {
    ProbedObject() = nullptr;
    ProbedObject() = LuaBinding::Check<GameObject>(L, 1, true);
    return 0;
}

class ScriptTest : public ::testing::Test {
protected:
    ScriptTest() {
        ResetResourcePaths();
        m_Scene = std::make_unique<Scene>("Level");
        m_Layer = m_Scene->CreateLayer("Main", false);
    }
    ~ScriptTest() override {
        m_Scene.reset();
        m_Dir.reset();
        ResetResourcePaths();
    }

    void WriteScript(const std::string& name, const std::string& text) { m_Dir->WriteFile("Scripts/" + name, text); }

    // A new object of the layer with one script of that file name, not compiled.
    LuaScript* AddScript(const std::string& file, const std::string& objectName = "Scripted") {
        GameObject* object = m_Layer->Create(objectName);
        auto* script = object->AddComponent<LuaScript>();
        script->SetFilename(file);
        return script;
    }

    // The global of the script's state as a number (NaN when absent or not a number).
    static double Number(const LuaScript* script, const char* name) {
        lua_State* L = script->GetLuaState();
        if (L == nullptr) return std::nan("");
        lua_getglobal(L, name);
        int isNumber = 0;
        const double value = lua_tonumberx(L, -1, &isNumber);
        lua_pop(L, 1);
        return isNumber ? value : std::nan("");
    }

    // Stores a new userdata of the object under the name in the script's state.
    template <typename T>
    static void SetGlobalReference(LuaScript* script, const char* name, T* object) {
        lua_State* L = script->GetLuaState();
        ASSERT_NE(L, nullptr);
        LuaBinding::Push(L, object);
        lua_setglobal(L, name);
    }

    // Runs a piece of code in the script's state as if the script ran it; returns what it
    // printed. The code's own error, if any, is returned after "error: ".
    static std::string Run(LuaScript* script, const std::string& code) {
        lua_State* L = script->GetLuaState();
        if (L == nullptr) return "no state";
        testing_support::CaptureStdout capture;
        std::string error;
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
            error = std::string("error: ") + lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        return capture.Stop() + error;
    }

    static void AddProbe(LuaScript* script) { lua_register(script->GetLuaState(), "probe", Probe); }

    // Compiles, returning what the compile printed.
    static std::string Compile(LuaScript* script) {
        testing_support::CaptureStdout capture;
        script->CompileScript();
        return capture.Stop();
    }
    static std::string RunUpdate(LuaScript* script, float dt) {
        testing_support::CaptureStdout capture;
        script->Update(dt);
        return capture.Stop();
    }

    std::unique_ptr<testing_support::TempWorkDir> m_Dir = std::make_unique<testing_support::TempWorkDir>();
    std::unique_ptr<Scene> m_Scene;
    Layer* m_Layer = nullptr;
};

}  // namespace script_tests


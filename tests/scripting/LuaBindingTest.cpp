// The binding layer: what a script state receives, the core globals, argument checks and their
// "LUA ASSERT" line, the "LuaScript" methods, the shared component methods, and reference
// userdata that outlive their objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include <pthread.h>

#include "scene/Transform.h"
#include "rendering/Camera.h"
#include "rendering/RenderLayer.h"
#include "scripting/ApiNames.h"
#include "scene/LiveReferences.h"
#include "scripting/ScriptFixture.h"

using namespace script_tests;
using testing_support::CaptureStdout;

namespace {

using LuaBindingTest = ScriptTest;

// Every field of the table on top of the stack, by name, with its Lua type name.
std::map<std::string, std::string> Fields(lua_State* L) {
    // lua_next takes the key from the stack and pushes the next key and value, so the value is
    // popped each round and the key left for the next step. The table is back on top at the end.
    std::map<std::string, std::string> fields;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        const std::string kind = luaL_typename(L, -1);
        lua_pop(L, 1);
        // The type is tested before lua_tostring because that call changes a number key into a
        // string in place, which would confuse lua_next.
        if (lua_type(L, -1) == LUA_TSTRING) {
            fields[lua_tostring(L, -1)] = kind;
        } else {
            fields["<non-string key>"] = kind;
        }
    }
    return fields;
}

TEST_F(LuaBindingTest, LayoutFollowsTheApiListInOrder) {
    std::vector<std::string> globals;
    // The two layouts are compared as ordered lists, so a function that is moved fails here just
    // like one that is missing or renamed.
    for (const LuaBinding::Binding& b : LuaBinding::GlobalFunctionLayout()) globals.push_back(b.name);
    EXPECT_EQ(globals, ApiGlobalFunctions());
    std::vector<std::string> last;
    for (const LuaBinding::Binding& b : LuaBinding::LastGlobalLayout()) last.push_back(b.name);
    EXPECT_EQ(last, ApiLastGlobalFunctions());

    const auto layout = LuaBinding::MetatableLayout();
    // The sizes are asserted first, since the loop uses one index for both lists and a shorter
    // list would be read past its end.
    ASSERT_EQ(layout.size(), ApiMetatables().size());
    for (std::size_t i = 0; i < layout.size(); ++i) {
        EXPECT_EQ(layout[i].name, ApiMetatables()[i].name);
        std::vector<std::string> methods;
        // The methods of one usertype come in several runs; joined in order they must equal the
        // listed methods.
        for (auto run : layout[i].runs) {
            for (const LuaBinding::Binding& b : run) methods.push_back(b.name);
        }
        EXPECT_EQ(methods, ApiMetatables()[i].methods) << layout[i].name;
    }

    const auto constants = LuaBinding::KeyConstantLayout();
    ASSERT_EQ(constants.size(), ApiKeyConstants().size());
    for (std::size_t i = 0; i < constants.size(); ++i) {
        EXPECT_EQ(constants[i].name, ApiKeyConstants()[i].name);
        EXPECT_EQ(constants[i].value, ApiKeyConstants()[i].value) << constants[i].name;
    }
}

TEST_F(LuaBindingTest, AScriptStateHoldsOnlyListedNamesOfTheListedKinds) {
    WriteScript("Empty.lua", "");
    LuaScript* script = AddScript("Empty.lua");
    Compile(script);
    lua_State* L = script->GetLuaState();
    ASSERT_NE(L, nullptr);

    // Globals: the listed functions, the key constants with their values, `owner`.
    std::set<std::string> functions(ApiGlobalFunctions().begin(), ApiGlobalFunctions().end());
    functions.insert(ApiLastGlobalFunctions().begin(), ApiLastGlobalFunctions().end());
    std::map<std::string, int> constants;
    for (const ApiConstant& c : ApiKeyConstants()) constants[c.name] = c.value;
    // The API is made as it is first read: read every listed name, and one that is not listed.
    std::vector<std::string> listedNames(functions.begin(), functions.end());
    for (const ApiConstant& c : ApiKeyConstants()) listedNames.push_back(c.name);
    listedNames.push_back("owner");
    for (const std::string& name : listedNames) {
        EXPECT_NE(lua_getglobal(L, name.c_str()), LUA_TNIL) << name;
        lua_pop(L, 1);
    }
    EXPECT_EQ(lua_getglobal(L, "Unlisted"), LUA_TNIL);
    lua_pop(L, 1);
    lua_pushglobaltable(L);
    const auto globals = Fields(L);
    lua_pop(L, 1);
    for (const auto& [name, kind] : globals) {
        if (name == "owner") {
            EXPECT_EQ(kind, "userdata");
        } else if (constants.count(name)) {
            EXPECT_EQ(kind, "number") << name;
            EXPECT_EQ(Number(script, name.c_str()), constants[name]) << name;
        } else {
            EXPECT_TRUE(functions.count(name)) << "unlisted global " << name;
            EXPECT_EQ(kind, "function") << name;
        }
    }
    for (const char* built : {"write", "ToString", "ToInt", "owner"}) EXPECT_TRUE(globals.count(built)) << built;
    // The full API: 223 globals (121 functions, 101 constants and `owner`), every one bound.
    for (auto run : {LuaBinding::GlobalFunctionLayout(), LuaBinding::LastGlobalLayout()}) {
        for (const LuaBinding::Binding& b : run) EXPECT_NE(b.function, nullptr) << "unbound global " << b.name;
    }
    EXPECT_EQ(functions.size(), 121u);
    EXPECT_EQ(ApiKeyConstants().size(), 101u);
    EXPECT_EQ(globals.size(), 223u);
    for (const ApiConstant& c : ApiKeyConstants()) EXPECT_TRUE(globals.count(c.name)) << c.name;

    // Metatables: exactly the listed ones, each its own __index, with listed methods only.
    LuaBinding::RegisterMetatables(L);  // those of the types no value was pushed of yet
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    std::set<std::string> seen;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) seen.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    std::set<std::string> listed;
    for (const ApiMetatable& m : ApiMetatables()) listed.insert(m.name);
    EXPECT_EQ(seen, listed);
    for (const ApiMetatable& m : ApiMetatables()) {
        SCOPED_TRACE(m.name);
        luaL_getmetatable(L, m.name.c_str());
        ASSERT_TRUE(lua_istable(L, -1));
        lua_getfield(L, -1, "__index");
        EXPECT_TRUE(lua_rawequal(L, -1, -2));
        lua_pop(L, 1);
        const auto fields = Fields(L);
        for (const auto& [name, kind] : fields) {
            if (name == "__index" || name == "__name") continue;
            EXPECT_NE(std::find(m.methods.begin(), m.methods.end(), name), m.methods.end()) << "unlisted " << name;
            EXPECT_EQ(kind, "function") << name;
        }
        // Every method of every usertype is bound.
        for (const std::string& method : m.methods) EXPECT_EQ(fields.count(method), 1u) << "unbound " << method;
        lua_pop(L, 1);
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaBindingTest, TheApiIsMadeAsItIsFirstUsedAndReadsAsIfItHadBeenStoredUpFront) {
    WriteScript("Lazy.lua", "");
    LuaScript* script = AddScript("Lazy.lua");
    Compile(script);
    lua_State* L = script->GetLuaState();
    ASSERT_NE(L, nullptr);
    // Nothing of the API is in the state before a script asks for it.
    lua_pushglobaltable(L);
    EXPECT_TRUE(Fields(L).empty());
    lua_pop(L, 1);
    for (const ApiMetatable& m : ApiMetatables()) {
        EXPECT_EQ(lua_getfield(L, LUA_REGISTRYINDEX, m.name.c_str()), LUA_TNIL) << m.name;
        lua_pop(L, 1);
    }

    // In order, in one state: each line sees what the lines before it left.
    const std::pair<const char*, const char*> steps[] = {
        {"write(write == write, KEY_A == KEY_A, owner == owner, GotFocus == GotFocus)", "true true true true \n"},
        {"KEY_B = nil", ""},  // assigned before it was ever read
        {"write(KEY_B == nil)", "true \n"},
        {"local read = KEY_C  KEY_C = nil", ""},  // assigned after it was read
        {"write(KEY_C == nil)", "true \n"},
        {"Lerp = 5", ""},
        {"write(Lerp)", "5 \n"},
        {"write(Unlisted == nil, KEY_SPACE)", "true 32.0 \n"},
    };
    for (const auto& [code, out] : steps) EXPECT_EQ(Run(script, code), out) << code;

    // The metatable of a type appears with the first value of it, and only that one.
    EXPECT_EQ(Run(script, "v = Vector3(1, 2, 3)"), "");
    EXPECT_EQ(lua_getfield(L, LUA_REGISTRYINDEX, "vector3"), LUA_TTABLE);
    EXPECT_EQ(lua_getfield(L, LUA_REGISTRYINDEX, "color"), LUA_TNIL);
    lua_pop(L, 2);
}

TEST_F(LuaBindingTest, TheGlobalFormOfAValueMethodIsTheMethodItself) {
    // Either may be reached first: the global in one state, the method in another.
    const std::pair<const char*, const char*> pairs[] = {
        {"VectorSet", "Vector3().Set"},
        {"VectorNormalized", "Vector3().Normalized"},
        {"VectorProject", "Vector3().Project"},
        {"VectorCross", "Vector3().Cross"},
        {"VectorDot", "Vector3().Dot"},
        {"VectorLength", "Vector3().Length"},
        {"VectorSquareLength", "Vector3().SquareLength"},
        {"VectorDistance", "Vector3().DistanceTo"},
        {"VectorSquareDistance", "Vector3().SquareDistanceTo"},
        {"VectorRotate", "Vector3().Rotate"},
        {"ColorSet", "Color().Set"},
    };
    WriteScript("Forms.lua", "");
    for (const auto& [global, method] : pairs) {
        LuaScript* globalFirst = AddScript("Forms.lua");
        LuaScript* methodFirst = AddScript("Forms.lua");
        Compile(globalFirst);
        Compile(methodFirst);
        EXPECT_EQ(Run(globalFirst, std::string("local g = ") + global + " write(g == " + method + ")"), "true \n")
            << global;
        EXPECT_EQ(Run(methodFirst, std::string("local m = ") + method + " write(m == " + global + ")"), "true \n")
            << global;
    }
    // The one function keeps its method's behaviour under both names.
    LuaScript* script = AddScript("Forms.lua");
    Compile(script);
    EXPECT_EQ(Run(script, "write(VectorDot(Vector3(1, 2, 3), Vector3(4, 5, 6)), Vector3(1, 2, 3):Dot(Vector3(4, 5, 6)))"),
              "32.0 32.0 \n");
}

TEST_F(LuaBindingTest, EngineReadsFindApiNamesNoScriptHasReadYet) {
    WriteScript("Target.lua", "");
    WriteScript("Caller.lua", "");
    LuaScript* target = AddScript("Target.lua");
    LuaScript* caller = AddScript("Caller.lua");
    Compile(target);
    Compile(caller);
    SetGlobalReference(caller, "t", target);
    EXPECT_EQ(Run(caller, "t:CallFunction('SceneReload') t:CallFunction('KEY_A')"), "Error! Function not found!\n");
}

TEST_F(LuaBindingTest, WriteFormatsEachValueOrFailsTheWholeLine) {
    WriteScript("Writer.lua", "");
    LuaScript* script = AddScript("Writer.lua");
    Compile(script);
    lua_State* L = script->GetLuaState();
    // Values go in from C++ because this test is about printing only: a vector with three parts
    // prints as x, y, z and one with four as r, g, b, a.
    LuaBinding::Push(L, TVector3<float>{1.0f, 2.0f, 3.0f});
    lua_setglobal(L, "v");
    LuaBinding::Push(L, TVector4<float>{0.5f, 0.25f, 1.0f / 3.0f, 1.0f});
    lua_setglobal(L, "c");

    struct Case {
        const char* code;
        std::string out;
    };
    // Each value is followed by a space. Floats keep a ".0" and show six digits, so 1/3 is
    // 0.333333. One value that cannot be printed replaces the whole line, as 'a' and 1 vanish when
    // a table follows them, and a call with no values prints not even a newline.
    const Case cases[] = {
        {"write('a', 1, true, v)", "a 1 true (x:1 y:2 z:3) \n"},
        {"write(0.5, 2.0, -0, false, 'x y')", "0.5 2.0 0 false x y \n"},
        {"write(c)", "(r:0.5 g:0.25 b:0.333333 a:1) \n"},
        {"write()", ""},
        {"write('a', 1, {})", "LUASCRIPT : WRITE - FAILED | Invalid type\n"},
        {"write(nil)", "LUASCRIPT : WRITE - FAILED | Invalid type\n"},
        {"write('a', write)", "LUASCRIPT : WRITE - FAILED | Invalid type\n"},
        {"write('a', owner)", "LUASCRIPT : WRITE - FAILED | Invalid USER type\n"},
        {"write('a\\0b')", std::string("a\0b \n", 5)},  // the whole string, past a zero byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Run(script, c.code), c.out);
    }
}

TEST_F(LuaBindingTest, ToStringAndToIntConvertAsScriptsExpect) {
    WriteScript("Convert.lua", "");
    LuaScript* script = AddScript("Convert.lua");
    Compile(script);
    struct Case {
        const char* code;
        const char* out;
    };
    // ToString joins strings and numbers, and gives nil as soon as another type is among them.
    // ToInt cuts toward zero, so -2.7 is -2 and -2147483648.5 still fits. Past the 32-bit range,
    // and for NaN or infinity, the result is -2147483648.
    const Case cases[] = {
        {"write(ToString('n=', 2))", "n=2 \n"},
        {"write(ToString('n=', 2.0))", "n=2.0 \n"},
        {"write(ToString() == '')", "true \n"},
        {"write(ToString('n=', true) == nil)", "true \n"},
        {"write(ToString(1, owner) == nil)", "true \n"},
        {"write(ToInt(-2.7), ToInt(2.7), ToInt('12'), ToInt({}), ToInt())", "-2 2 12 0 0 \n"},
        {"write(ToInt(2147483647.9), ToInt(-2147483648.5))", "2147483647 -2147483648 \n"},
        {"write(ToInt(3e9), ToInt(-3e9), ToInt(0/0), ToInt(1/0))", "-2147483648 -2147483648 -2147483648 -2147483648 \n"},
        {"write(ToInt(5) // 2)", "2 \n"},  // an integer, not a float
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Run(script, c.code), c.out);
    }
}

TEST_F(LuaBindingTest, ApplicationGlobalsDoNothingBeforeAnApplicationExists) {
    // As for archetype scripts compiled while the engine starts.
    WriteScript("Early.lua",
                "write(CreateLayer('Extra') == nil, GotFocus() == nil, UnscaledDT() == nil,\n"
                "      GetTimeScale() == nil, SetTimeScale(2) == nil, SceneLoad('Level_Two') == nil,\n"
                "      SceneReload() == nil, SceneQuit() == nil, ToggleFullscreen(true) == nil,\n"
                "      DebugDrawLine(Vector3(), Vector3()) == nil, CreatePrefab('Crate') == nil)\n");
    LuaScript* script = AddScript("Early.lua");
    // Compiling runs the script's body, so its output comes back from here: eleven calls, each
    // answering nil.
    EXPECT_EQ(Compile(script), "true true true true true true true true true true true \n");
    // The line check works as always.
    EXPECT_EQ(Run(script, "DebugDrawLine(Vector3(), 1) write('not reached')")
                  .rfind("LUA ASSERT : Parameter (2 ) is not of type vector3\nerror: ", 0),
              0u);
    // The scene still has its one layer, so CreateLayer('Extra') created nothing behind its nil.
    EXPECT_EQ(m_Scene->GetLayers().size(), 1u);
    EXPECT_EQ(Run(script, "CreateLayer()").rfind("error: ", 0), 0u);  // a strict string
}

TEST_F(LuaBindingTest, AWrongArgumentTypeEndsOnlyTheCurrentCall) {
    WriteScript("Target.lua", "function Ping() write('pong') end");
    WriteScript("Caller.lua",
                "function OnUpdate(dt)\n"
                "  write('before')\n"
                "  target.CallFunction(owner, 'Ping')\n"
                "  write('after')\n"
                "end\n");
    // The caller uses a dot and passes `owner`, a GameObject, where the LuaScript belongs. That
    // gives the right number of arguments with the wrong usertype first.
    LuaScript* target = AddScript("Target.lua", "Target");
    LuaScript* caller = AddScript("Caller.lua", "Caller");
    Compile(target);
    Compile(caller);
    SetGlobalReference(caller, "target", target);

    CaptureStderr errors;
    // The space inside the brackets is part of the printed text.
    const std::string assertLine = "LUA ASSERT : Parameter (1 ) is not of type LuaScript\n";
    // 'after' is missing because the failed check raises an error that ends OnUpdate. The state
    // itself survives, so the second update prints the same two lines.
    EXPECT_EQ(RunUpdate(caller, 0.016f), "before \n" + assertLine);
    EXPECT_EQ(RunUpdate(caller, 0.016f), "before \n" + assertLine);  // the script carries on
    EXPECT_NE(caller->GetLuaState(), nullptr);
    EXPECT_EQ(Run(caller, "target:CallFunction('Ping') write('after')"), "pong \nafter \n");
    // Lua's own argument errors print nothing.
    EXPECT_EQ(Run(caller, "target:CallFunction({}) write('after')").rfind("error: ", 0), 0u);
    // The raised error also carries the text to stderr, apart from the line printed to stdout.
    EXPECT_NE(errors.Stop().find("LUA ASSERT"), std::string::npos);
}

TEST_F(LuaBindingTest, CallFunctionRunsInTheTargetAndLeavesItsStackAsItWas) {
    WriteScript("Target.lua",
                "calls = 0\n"
                "notAFunction = 3\n"
                "function Count() calls = calls + 1 end\n"
                "function Fails() local x = nil + 1 end\n");
    WriteScript("Caller.lua", "");
    LuaScript* target = AddScript("Target.lua", "Target");
    LuaScript* caller = AddScript("Caller.lua", "Caller");
    // No such file is written and the script is never compiled, so it has no Lua state to call
    // into.
    LuaScript* unloaded = AddScript("Nowhere.lua", "Unloaded");
    Compile(target);
    Compile(caller);
    SetGlobalReference(caller, "target", target);
    SetGlobalReference(caller, "unloaded", unloaded);
    SetGlobalReference(caller, "me", caller);
    lua_State* T = target->GetLuaState();
    // Two marks on the target's stack. They must lie there untouched at the end, after calls that
    // succeed, find nothing, find a number and fail halfway.
    lua_pushinteger(T, 7);
    lua_pushinteger(T, 8);

    CaptureStderr quiet;
    EXPECT_EQ(Run(caller, "target:CallFunction('Count')"), "");
    EXPECT_EQ(Number(target, "calls"), 1.0);
    EXPECT_EQ(Run(caller, "target:CallFunction('Missing')"), "Error! Function not found!\n");
    EXPECT_EQ(Run(caller, "target:CallFunction('notAFunction')"), "Error! Function not found!\n");
    // An error inside the target does not travel back: the caller's script carries on and prints
    // 'on'.
    EXPECT_EQ(Run(caller, "target:CallFunction('Fails') write('on')"), "on \n");  // silent
    EXPECT_EQ(Run(caller, "unloaded:CallFunction('Count')"), "");  // no state: nothing at all
    // A script may call into its own state while it is running.
    EXPECT_EQ(Run(caller, "function Self() write('self') end me:CallFunction('Self')"), "self \n");

    target->EnableScript(false);  // a disabled script still answers
    EXPECT_EQ(Run(caller, "target:CallFunction('Count') target:CallFunction('Missing')"), "Error! Function not found!\n");
    // One call before and one after the script was disabled; the failed lookups in between did not
    // count.
    EXPECT_EQ(Number(target, "calls"), 2.0);
    ASSERT_EQ(lua_gettop(T), 2);
    EXPECT_EQ(lua_tointeger(T, 1), 7);
    EXPECT_EQ(lua_tointeger(T, 2), 8);
}

TEST_F(LuaBindingTest, CallsGoingRoundARingOfScriptsWithoutEndStopWithAnError) {
    // Each state limits only its own nesting; a ring of many scripts must not exhaust the
    // program's stack.
    const int count = 64;
    std::vector<LuaScript*> ring;
    // The counter is raised before the call, so it records every entry into F, also the one that
    // fails further down.
    WriteScript("Ring.lua", "n = 0\nfunction F() n = n + 1 nextScript:CallFunction('F') end\n");
    for (int i = 0; i < count; ++i) {
        ring.push_back(AddScript("Ring.lua", "Ring"));
        Compile(ring.back());
    }
    // The remainder closes the ring, so script 63 calls script 0. Each link needs both scripts to
    // exist, hence a loop of its own.
    for (int i = 0; i < count; ++i) SetGlobalReference(ring[i], "nextScript", ring[(i + 1) % count]);
    CaptureStderr errors;
    // The error ends only the innermost calls. Every CallFunction above it returns normally, so
    // the first F finishes and 'after' is printed.
    EXPECT_EQ(Run(ring[0], "F() write('after')"), "after \n");
    EXPECT_NE(errors.Stop().find("stack overflow"), std::string::npos);
    for (LuaScript* script : ring) {
        // At least 1 everywhere shows that the calls went right round the ring before they were
        // stopped; the empty stacks show that each level cleaned up.
        EXPECT_GE(Number(script, "n"), 1.0);
        EXPECT_EQ(lua_gettop(script->GetLuaState()), 0);
    }
}

// Runs the function on a thread of its own with a stack of that size, and waits for it.
void RunWithStack(std::size_t bytes, const std::function<void()>& function) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    // pthread_create wants a plain function pointer, so the lambda captures nothing and gets the
    // function's address as its argument. That address stays valid because the thread is joined
    // before this helper returns.
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&function)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST_F(LuaBindingTest, AChainOfScriptsThatEachRecurseDeeplyStopsBeforeTheStackRunsOut) {
    // Each script recurses 180 C levels of its own (a generic for calls its iterator from C)
    // before it calls the next: the whole chain of 199 scripts needs about 7 MB of C stack, which
    // a 4 MB stack does not hold. (Deeper C frames per level, as a recursive __index makes, put
    // such a chain past the 8 MB main-thread stack too.)
    const int count = 199;
    // The generic for calls deep as its iterator with k - 1 as the argument. deep returns nothing,
    // so each loop ends after one call, and at k = 0 the script hands over to the next, if there
    // is one.
    WriteScript("Deep.lua",
                "n = 0\n"
                "local function deep(k)\n"
                "  if k > 0 then for _ in deep, k - 1 do end elseif nextScript then nextScript:CallFunction('F') end\n"
                "end\n"
                "function F() n = n + 1 deep(180) end\n");
    std::vector<LuaScript*> chain;
    for (int i = 0; i < count; ++i) {
        chain.push_back(AddScript("Deep.lua", "Deep"));
        Compile(chain.back());
    }
    // The last script gets no nextScript, so the chain would end quietly there if it were ever
    // reached.
    for (int i = 0; i + 1 < count; ++i) SetGlobalReference(chain[i], "nextScript", chain[i + 1]);
    std::string first, second, errors;
    // The 4 MB stack is less than the whole chain needs, so a missing limit would show as a crash
    // instead of a Lua error.
    RunWithStack(4u << 20, [&] {
        CaptureStderr capture;
        first = Run(chain[0], "F() write('after')");
        // The chain's budget is spent only while it runs: the next chain goes as far again.
        second = Run(chain[0], "F() write('again')");
        errors = capture.Stop();
    });
    EXPECT_EQ(first, "after \n");
    EXPECT_EQ(second, "again \n");
    EXPECT_NE(errors.find("stack overflow"), std::string::npos);
    // Script 1 was entered once in each of the two runs, and the last one in neither. The chain
    // was cut before its end both times.
    EXPECT_EQ(Number(chain[1], "n"), 2.0);
    EXPECT_EQ(Number(chain[count - 1], "n"), 0.0);
    for (LuaScript* script : chain) EXPECT_EQ(lua_gettop(script->GetLuaState()), 0);
}

// A test binding that throws what its argument names; no C++ object is alive where it raises.
int Throwing(lua_State* L) {
    // A string is required, so a table already raises Lua's own "bad argument #1" here and no
    // throw is reached.
    const char* kind = luaL_checkstring(L, 1);
    if (std::strcmp(kind, "bad_alloc") == 0) throw std::bad_alloc();
    if (std::strcmp(kind, "runtime") == 0) throw std::runtime_error("layer table is full");
    // An int does not derive from std::exception and carries no text, which is why the test
    // expects a general message for it.
    if (std::strcmp(kind, "int") == 0) throw 7;
    if (std::strcmp(kind, "lua") == 0) return luaL_error(L, "a Lua error");
    lua_pushstring(L, "returned");
    return 1;
}

TEST_F(LuaBindingTest, AnExceptionInABindingBecomesALuaErrorWithItsText) {
    WriteScript("Thrower.lua", "");
    LuaScript* script = AddScript("Thrower.lua");
    Compile(script);
    lua_State* L = script->GetLuaState();
    LuaBinding::PushFunction(L, Throwing);
    lua_setglobal(L, "call");
    const std::pair<const char*, const char*> cases[] = {
        {"call('bad_alloc')", "std::bad_alloc"},
        {"call('runtime')", "layer table is full"},
        {"call('int')", "unknown C++ exception"},
        {"call('lua')", "a Lua error"},
        {"call({})", "bad argument #1"},
    };
    for (const auto& [code, text] : cases) {
        const std::string out = Run(script, code);
        EXPECT_EQ(out.rfind("error: ", 0), 0u) << code;
        EXPECT_NE(out.find(text), std::string::npos) << out;
    }
    EXPECT_EQ(Run(script, "write(call('none'))"), "returned \n");

    // Every function the registration sets goes through the same guard: it carries its binding.
    auto guards = [L](lua_CFunction function) {
        if (lua_tocfunction(L, -1) == function || lua_getupvalue(L, -1, 1) == nullptr) return false;
        const bool same = lua_touserdata(L, -1) == reinterpret_cast<void*>(function);
        lua_pop(L, 1);
        return same;
    };
    for (auto run : {LuaBinding::GlobalFunctionLayout(), LuaBinding::LastGlobalLayout()}) {
        for (const LuaBinding::Binding& b : run) {
            if (b.function == nullptr) continue;
            lua_getglobal(L, b.name);
            EXPECT_TRUE(guards(b.function)) << b.name;
            lua_pop(L, 1);
        }
    }
    for (const LuaBinding::Metatable& m : LuaBinding::MetatableLayout()) {
        LuaBinding::PushMetatable(L, m.name);
        for (auto run : m.runs) {
            for (const LuaBinding::Binding& b : run) {
                if (b.function == nullptr) continue;
                lua_getfield(L, -1, b.name);
                EXPECT_TRUE(guards(b.function)) << m.name << "." << b.name;
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
}

TEST_F(LuaBindingTest, EnableScriptTakesTheTruthOfItsArgument) {
    WriteScript("Switch.lua", "");
    LuaScript* script = AddScript("Switch.lua");
    Compile(script);
    SetGlobalReference(script, "me", script);
    // Lua's rule holds, not C's: 0 and 'no' are true, and only false, nil and a missing argument
    // disable. The script switches itself on again while disabled, since running code in its state
    // does not depend on the flag.
    const std::pair<const char*, bool> cases[] = {
        {"me:EnableScript(false)", false}, {"me:EnableScript(0)", true}, {"me:EnableScript(nil)", false},
        {"me:EnableScript('no')", true},   {"me:EnableScript()", false},
    };
    for (const auto& [code, enabled] : cases) {
        EXPECT_EQ(Run(script, code), "");
        EXPECT_EQ(script->m_Enabled, enabled) << code;
    }
}

TEST_F(LuaBindingTest, SharedComponentMethodsResolveAnyComponentUsertype) {
    WriteScript("Parts.lua", "");
    LuaScript* script = AddScript("Parts.lua");
    Compile(script);
    AddProbe(script);
    // A separate object, so a result taken from the script's own owner cannot pass for the
    // component's.
    GameObject* holder = m_Layer->Create("Holder");
    auto* transform = holder->AddComponent<Transform>();
    auto* camera = holder->AddComponent<Camera>();
    SetGlobalReference(script, "t", transform);
    SetGlobalReference(script, "c", camera);
    SetGlobalReference(script, "s", script);

    // Owner through each type's own table, and through another type's table.
    for (const char* code : {"probe(t:Owner())", "probe(c:Owner())", "probe(t.Owner(c))"}) {
        // Cleared before each call, or the object from the previous case would make a call that
        // did nothing look right.
        ProbedObject() = nullptr;
        EXPECT_EQ(Run(script, code), "");
        EXPECT_EQ(ProbedObject(), holder) << code;
    }
    EXPECT_EQ(Run(script, "probe(s:Owner())"), "");
    EXPECT_EQ(ProbedObject(), script->GetOwner());
    // `owner` is a GameObject and not a component. Here a wrong type gives nil and raises nothing,
    // unlike the check in CallFunction.
    EXPECT_EQ(Run(script, "write(t.Owner(owner) == nil, t.Owner() == nil)"), "true true \n");
    // Nil is one value, which write refuses; no value at all would print nothing.
    EXPECT_EQ(Run(script, "write(t.Owner(owner))"), "LUASCRIPT : WRITE - FAILED | Invalid type\n");

    // SetActive calls the component's hooks at once, whatever the owner's state.
    auto& cameras = m_Layer->GetRenderLayer().m_Cameras;
    auto listed = [&] { return std::count(cameras.begin(), cameras.end(), camera); };
    ASSERT_EQ(listed(), 1);
    EXPECT_EQ(Run(script, "c:SetActive(false)"), "");
    EXPECT_EQ(listed(), 0);
    // With the owner inactive the camera is still listed again by the next call, and the owner's
    // own flag stays false.
    holder->m_IsActive = false;
    EXPECT_EQ(Run(script, "t.SetActive(c, true)"), "");
    EXPECT_EQ(listed(), 1);
    EXPECT_FALSE(holder->m_IsActive);
    EXPECT_EQ(Run(script, "t.SetActive(owner, false)"), "");  // no component: nothing
    EXPECT_EQ(listed(), 1);
}

TEST_F(LuaBindingTest, AComponentHeldAcrossItsRemovalWorksThatFrameAndFailsSafelyAfter) {
    WriteScript("Removed.lua", "function Ping() write('pong') end\nfunction Destructor() write('gone') end");
    WriteScript("Holder.lua",
                "function OnUpdate(dt) r:CallFunction('Ping') write(r:Owner() ~= nil) end\n");
    LuaScript* removed = AddScript("Removed.lua", "Removed");
    LuaScript* holder = AddScript("Holder.lua", "Holder");
    Compile(removed);
    Compile(holder);
    SetGlobalReference(holder, "r", removed);
    EXPECT_EQ(RunUpdate(holder, 0.016f), "pong \ntrue \n");

    // The removal is only noted here. The component goes in EndFrame, so calls through the
    // reference still work until then.
    removed->GetOwner()->RemoveComponent<LuaScript>();
    EXPECT_EQ(RunUpdate(holder, 0.016f), "pong \ntrue \n");  // until the end of the frame
    CaptureStdout endFrame;
    m_Layer->EndFrame();
    // The script's "Destructor" runs within EndFrame, while its own state can still execute.
    EXPECT_EQ(endFrame.Stop(), "gone \n");

    CaptureStderr quiet;
    // The userdata in `r` outlives the script, and the check no longer accepts it. The assert ends
    // OnUpdate before write is reached, while Owner below just answers nil.
    EXPECT_EQ(RunUpdate(holder, 0.016f), "LUA ASSERT : Parameter (1 ) is not of type LuaScript\n");
    EXPECT_EQ(Run(holder, "write(r:Owner() == nil)"), "true \n");
    // A new script that happens to take the same memory is not reached either.
    for (int i = 0; i < 8; ++i) AddScript("Removed.lua", "Again");
    EXPECT_EQ(Run(holder, "write(r:Owner() == nil)"), "true \n");
}

TEST_F(LuaBindingTest, ObjectsStayReachableUntilTheirSceneGoesAndNotAfter) {
    // A script in the first layer whose "Destructor" reaches for its owner and for an object of
    // the second layer, which is not deleted yet when the first layer goes.
    WriteScript("Last.lua", "function Destructor() probe(owner) probe(later) write('done') end");
    LuaScript* script = AddScript("Last.lua", "Last");
    Layer* second = m_Scene->CreateLayer("Second", false);
    GameObject* later = second->Create("Later");
    Compile(script);
    AddProbe(script);
    SetGlobalReference(script, "later", later);
    EXPECT_EQ(Run(script, "probe(later)"), "");
    EXPECT_EQ(ProbedObject(), later);

    // A destroyed, recycled pooled object is still valid storage while its scene lives.
    lua_State* L = luaL_newstate();
    LuaBinding::RegisterMetatables(L);
    GameObject* recycled = m_Layer->Create("Recycled");
    LuaBinding::Push(L, recycled);
    LuaBinding::Push(L, second);
    recycled->Destroy();
    m_Layer->EndFrame();
    // Slot 1 is the recycled object and slot 2 the layer. Destroying a pooled object does not
    // retire its reference.
    EXPECT_EQ(LuaBinding::Check<GameObject>(L, 1, false), recycled);
    EXPECT_EQ(LuaBinding::Check<Layer>(L, 2, false), second);
    EXPECT_EQ(LuaBinding::Check<GameObject>(L, 2, false), nullptr);  // the wrong usertype

    // Deleting the scene retires every layer before any component goes: both reaches fail
    // safely, each ending the "Destructor" call.
    CaptureStdout capture;
    CaptureStderr quiet;
    m_Scene.reset();
    // Just one line: the assert on `owner` raises, so neither the probe of `later` nor the write
    // is reached.
    EXPECT_EQ(capture.Stop(), "LUA ASSERT : Parameter (1 ) is not of type GameObject\n");

    CaptureStdout reported;
    // With false as the last argument a failed check prints nothing. CheckNoRaise prints its line
    // and then returns null; raising here would abort the program, as no protected call surrounds
    // it.
    EXPECT_EQ(LuaBinding::Check<GameObject>(L, 1, false), nullptr);  // silent: optional
    EXPECT_EQ(LuaBinding::CheckNoRaise<Layer>(L, 2), nullptr);       // printed, not raised
    EXPECT_EQ(reported.Stop(), "LUA ASSERT : Parameter (2 ) is not of type Layer\n");
    lua_close(L);
}

TEST_F(LuaBindingTest, ADestructorCannotReachALayerOfItsSceneThatIsStillStanding) {
    WriteScript("Reach.lua", "function Destructor() probe(later) write('reached') end");
    LuaScript* script = AddScript("Reach.lua", "Reacher");
    Layer* second = m_Scene->CreateLayer("Second", false);
    GameObject* later = second->Create("Later");
    Compile(script);
    AddProbe(script);
    // Here `later` is the only object reached for, so the assert line can come from nothing else.
    // In the test above the owner already fails first.
    SetGlobalReference(script, "later", later);
    CaptureStdout capture;
    CaptureStderr quiet;
    m_Scene.reset();
    EXPECT_EQ(capture.Stop(), "LUA ASSERT : Parameter (1 ) is not of type GameObject\n");
}

TEST_F(LuaBindingTest, AnObjectOutsideAnyLayerIsReachableUntilItIsDeleted) {
    lua_State* L = luaL_newstate();
    LuaBinding::RegisterMetatables(L);
    // Created with no layer, so there is no scene whose end could retire it; its own deletion has
    // to.
    auto prototype = std::make_unique<GameObject>(nullptr, 0);
    LuaBinding::Push(L, prototype.get());
    // A null pointer is pushed as nil, so code that reads a userdata need not expect null inside
    // it.
    LuaBinding::Push(L, static_cast<GameObject*>(nullptr));
    EXPECT_TRUE(lua_isnil(L, 2));  // no userdata ever holds null
    EXPECT_EQ(LuaBinding::Check<GameObject>(L, 1, false), prototype.get());
    prototype.reset();
    EXPECT_EQ(LuaBinding::Check<GameObject>(L, 1, false), nullptr);
    lua_close(L);
}

TEST(LiveReferencesTest, AnAddressEnteredAgainGetsANewGeneration) {
    // Only the address matters here; registering the same variable twice imitates memory that is
    // used again for a new object.
    int storage = 0;
    const std::uint64_t first = LiveReferences::Register(&storage);
    EXPECT_TRUE(LiveReferences::IsLive(&storage, first));
    LiveReferences::Retire(&storage);
    EXPECT_FALSE(LiveReferences::IsLive(&storage, first));
    const std::uint64_t second = LiveReferences::Register(&storage);
    EXPECT_NE(second, first);
    // Address and generation have to match together, so an old reference stays dead although its
    // address is live again.
    EXPECT_FALSE(LiveReferences::IsLive(&storage, first));
    EXPECT_TRUE(LiveReferences::IsLive(&storage, second));
    LiveReferences::Retire(&storage);
    LiveReferences::Retire(&storage);  // harmless
    // Once the address is retired, generation 0 does not count as live for it either.
    EXPECT_FALSE(LiveReferences::IsLive(&storage, 0));
}

TEST(LiveReferencesTest, TheRetiredCountMovesWheneverAGenerationDies) {
    int storage = 0;
    // The count is shared by the whole process and other tests have moved it, so only differences
    // from this start are compared.
    const std::uint64_t start = LiveReferences::RetiredCount();
    LiveReferences::Register(&storage);
    // A first registration ends no generation, so the count stays where it was.
    EXPECT_EQ(LiveReferences::RetiredCount(), start);
    LiveReferences::Register(&storage);  // entered again while live: the old generation dies
    EXPECT_EQ(LiveReferences::RetiredCount(), start + 1);
    LiveReferences::Retire(&storage);
    LiveReferences::Retire(&storage);  // nothing left to retire
    // Two in all: one for the generation replaced while live and one for the first Retire. The
    // second Retire finds nothing and must not count.
    EXPECT_EQ(LiveReferences::RetiredCount(), start + 2);
}

}  // namespace

// LuaScript: the compile sequence, the update with its pause rule, the collision and destruction
// entry calls, and the "LuaScript" methods CallFunction and EnableScript.
#include "scripting/LuaScript.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>

#include <lua.hpp>

#include "physics/CollisionEvents.h"
#include "physics/ComponentLookup.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/LevelLoader.h"
#include "scene/Scene.h"
#include "resources/ResourcePaths.h"
#include "scripting/CompiledScripts.h"
#include "scripting/LuaBinding.h"
#include "scripting/ScriptStateAllocator.h"

ZARNITH_REFLECT_COMPONENT(LuaScript, NoReflectedBase, ZARNITH_PROPERTY(filename));

namespace {

void PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A script whose error text changes every frame (it carries a counter, say) must not make the
// record grow without bound: past this many distinct messages a script reports no more.
constexpr std::size_t kMaxReportedErrors = 64;

// Pushes the other object (the light userdata at 2) as a "GameObject" and calls the function at
// 1 with it. Run in a protected call: the new userdata may start a collection that runs a
// finalizer a script gave the metatable, and an error there must stay a script error.
int CallWithObject(lua_State* L) {
    auto* other = static_cast<GameObject*>(lua_touserdata(L, 2));
    lua_pop(L, 1);
    LuaBinding::Push(L, other);
    lua_call(L, 1, 0);
    return 0;
}

// Calls made by CallFunction that have not returned yet. Each state limits only the nesting of
// its own C calls (about 200), so a chain through many scripts is limited here: by its number of
// hops, and by the C stack the chain has spent since its outermost hop, because every script of
// the chain may add its own 200 levels. The budget leaves the last script of a chain its full
// depth well inside the main thread's stack.
int g_CallFunctionDepth = 0;
constexpr int kMaxCallFunctionDepth = 200;
const char* g_ChainStackBase = nullptr;
constexpr std::uintptr_t kChainStackBudget = 1u << 20;

// The C stack the running chain has spent, measured at the frame of this hop.
std::uintptr_t ChainStackUsed(const char* frame) {
    const auto base = reinterpret_cast<std::uintptr_t>(g_ChainStackBase);
    const auto here = reinterpret_cast<std::uintptr_t>(frame);
    return base > here ? base - here : here - base;
}

}  // namespace

void NameHashSet::insert(std::uint32_t hash) {
    const auto at = std::lower_bound(m_Hashes.begin(), m_Hashes.end(), hash);
    if (at == m_Hashes.end() || *at != hash) m_Hashes.insert(at, hash);
}

std::size_t NameHashSet::count(std::uint32_t hash) const {
    return std::binary_search(m_Hashes.begin(), m_Hashes.end(), hash) ? 1 : 0;
}

LuaScript::LuaScript(GameObject* owner) : IComponent("LuaScript", owner) { s_LiveCount.fetch_add(1, std::memory_order_relaxed); }

LuaScript::~LuaScript() {
    s_LiveCount.fetch_sub(1, std::memory_order_relaxed);
    if (m_LuaState == nullptr) return;
    CallIfFunction("Destructor", 0);
    lua_close(m_LuaState);
    m_LuaState = nullptr;
}

std::uint32_t LuaScript::NameHash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return static_cast<std::uint32_t>(hash);
}

bool LuaScript::TakesPart(std::string_view name, float dt) {
    if (!name.empty() && name[0] == 'U') return true;
    if (name.size() >= 2 && name[1] == 'I') return true;
    if (static_cast<double>(dt) > 0.001) return true;
    return name == "SettingsLogic.lua" || name == "PauseLogic.lua";
}

void LuaScript::ReportAccessError(const std::string& path, const std::string& message) {
    PrintLine("Lua Error : unable to get [" + path + "]." + message);
}

void LuaScript::ReportError(lua_State* L) {
    std::string message;
    if (const char* text = lua_tostring(L, -1)) {
        message = text;
    } else {
        message = std::string("(error value is a ") + luaL_typename(L, -1) + ")";
    }
    lua_pop(L, 1);
    if (m_ReportedErrors.size() >= kMaxReportedErrors || !m_ReportedErrors.insert(message).second) return;
    const std::string line = "Lua Error (" + filename + ") : " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void LuaScript::CallIfFunction(const char* function, int nargs) {
    lua_State* L = m_LuaState;
    LuaBinding::GetGlobal(L, function);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1 + nargs);
        return;
    }
    lua_insert(L, -1 - nargs);
    if (lua_pcall(L, nargs, 0, 0) != LUA_OK) ReportError(L);
}

void LuaScript::PostLoadStep() { CompileScript(); }

void LuaScript::CompileScript() {
    // 1. A fresh state; the old one goes without its "Destructor".
    if (m_LuaState != nullptr) lua_close(m_LuaState);
    m_LuaState = NewScriptState();
    lua_State* L = m_LuaState;
    if (L == nullptr) {
        PrintLine("Lua Error : Script not compiled (" + filename + ")");
        m_ScriptVariables.clear();
        return;
    }

    // Nothing the registration makes becomes garbage, so the collector waits until it is done.
    lua_gc(L, LUA_GCSTOP, 0);

    // 2. The metatables: each is made when the first value of its type is pushed.

    // 3. The file, joined to the Scripts folder as a path component (an absolute file name
    // stays inside the folder). An empty name names no file.
    int status = LUA_ERRFILE;
    if (!filename.empty()) {
        // A backslash is a separator too, as in the catalogue: a level made on Windows names "Sub\X.lua".
        std::string name = filename;
        std::replace(name.begin(), name.end(), '\\', '/');
        const std::string path = ScriptFolderPath.string() + "/" + name;
        status = CompiledScripts::Load(L, path);
        if (status != LUA_OK) ReportError(L);
    }
    if (status != LUA_OK) {
        PrintLine("Lua Error : Script not compiled (" + filename + ")");
        lua_close(L);
        m_LuaState = nullptr;
        m_ScriptVariables.clear();
        return;
    }

    // 4. The globals, the key constants, `owner` and the last two functions, each made when it
    // is first read.
    LuaBinding::RegisterGlobals(L, GetOwner());

    // 5. The names that exist before the chunk runs: every name of the API, whether made yet or
    // not, and whatever the globals table holds besides.
    const std::span<const std::uint32_t> apiHashes = LuaBinding::ApiNameHashes();
    m_PreRunNameHashes.AssignSorted(apiHashes.data(), apiHashes.size());
    if (GetOwner() != nullptr) m_PreRunNameHashes.insert(NameHash("owner"));
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TSTRING) {
            std::size_t length = 0;
            const char* name = lua_tolstring(L, -1, &length);
            m_PreRunNameHashes.insert(NameHash(std::string_view(name, length)));
        }
    }
    lua_pop(L, 1);
    // The registration made only live objects: the collector resumes for the script's own code.
    lua_gc(L, LUA_GCRESTART, 0);

    // 6. The chunk.
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        ReportError(L);
        PrintLine("Lua Error : Script has errors and could be not compiled (" + filename + ")");
        lua_close(L);
        m_LuaState = nullptr;
        return;
    }

    // 7. The script's own globals.
    CollectScriptVariables();

    // 8. "Constructor".
    CallIfFunction("Constructor", 0);
    lua_settop(L, 0);
}

namespace {

// The usertypes a script variable may hold, in the order a value is tested against them. Every
// registered metatable but "Layer".
const char* const kVariableUsertypes[] = {
    LuaBinding::usertype::kVector3, LuaBinding::usertype::kColor, LuaBinding::usertype::kGameObject,
    LuaBinding::usertype::kTransform, LuaBinding::usertype::kRigidBody,
    LuaBinding::usertype::kAudioListener, LuaBinding::usertype::kAudioEmitter,
    LuaBinding::usertype::kMeshRenderer, LuaBinding::usertype::kMeshAnimator,
    LuaBinding::usertype::kResourceAnimation, LuaBinding::usertype::kLuaScript,
    LuaBinding::usertype::kCamera, LuaBinding::usertype::kRayCastData,
    LuaBinding::usertype::kParticleEmitterBox, LuaBinding::usertype::kParticleEmitterCircle,
    LuaBinding::usertype::kPathFinding, LuaBinding::usertype::kTextRenderer,
    LuaBinding::usertype::kAttractor, LuaBinding::usertype::kDirectionalLight,
    LuaBinding::usertype::kPointLight, LuaBinding::usertype::kSpotLight,
};

// The type name of a plain value (boolean, number or numeric string, string, or a userdata of
// one of the usertypes above); null for anything else.
const char* PlainTypeName(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN: return "bool";
        case LUA_TNUMBER: return "float";
        case LUA_TSTRING: return lua_isnumber(L, index) ? "float" : "string";
        case LUA_TUSERDATA:
            for (const char* name : kVariableUsertypes) {
                if (luaL_testudata(L, index, name) != nullptr) return name;
            }
            return nullptr;
        default: return nullptr;
    }
}

void PrintBytes(const char* text, std::size_t length) { std::fwrite(text, 1, length, stdout); }

// The collection proper, run as a protected call (the script upvalue is the component): a
// finalizer that a script gave a metatable may run at any allocation, and its error must stay a
// script error. The names are kept in a Lua table, so nothing of C++ is alive if Lua raises.
int CollectProtected(lua_State* L) {
    auto* script = static_cast<LuaScript*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_pushglobaltable(L);  // 1
    lua_newtable(L);         // 2: the new names in traversal order

    // First pass: the string keys that were not there before the chunk ran. Other keys (made
    // through _ENV) are passed over; a key is never converted, which would break the traversal.
    lua_Integer count = 0;
    lua_pushnil(L);
    while (lua_next(L, 1) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) != LUA_TSTRING) continue;
        std::size_t length = 0;
        const char* name = lua_tolstring(L, -1, &length);
        if (script->m_PreRunNameHashes.count(LuaScript::NameHash(std::string_view(name, length))) != 0) continue;
        lua_pushvalue(L, -1);
        lua_rawseti(L, 2, ++count);
    }

    // Second pass: classify each new global by its value, a table by its element 1.
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(L, 2, i);  // 3: the name
        lua_pushvalue(L, 3);
        lua_rawget(L, 1);      // 4: the value
        std::size_t length = 0;
        const char* name = lua_tolstring(L, 3, &length);
        const char* typeName = PlainTypeName(L, 4);
        if (typeName == nullptr && lua_type(L, 4) == LUA_TTABLE) {
            if (static_cast<std::int32_t>(lua_rawlen(L, 4)) < 1) {
                PrintBytes(name, length);
                std::fputs(" is a table with no values. This table will not be able to be acessed by other "
                           "scripts. [",
                           stdout);
                PrintBytes(script->filename.data(), script->filename.size());
                std::fputs("]\n", stdout);
            } else {
                lua_rawgeti(L, 4, 1);
                typeName = PlainTypeName(L, 5);
                if (typeName == nullptr) std::fputs("Some weird type detected\n", stdout);
            }
        }
        if (typeName != nullptr) script->m_ScriptVariables.push_back({std::string(name, length), typeName});
        lua_settop(L, 2);
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

void LuaScript::CollectScriptVariables() {
    m_ScriptVariables.clear();
    lua_State* L = m_LuaState;
    if (L == nullptr) return;
    const int top = lua_gettop(L);
    lua_pushcfunction(L, CollectProtected);
    lua_pushlightuserdata(L, this);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) ReportError(L);
    std::fflush(stdout);
    lua_settop(L, top);
}

void LuaScript::Update(float dt) {
    if (!m_Enabled) return;
    if (!TakesPart(filename, dt)) return;
    m_LastFrameTime = dt;
    if (dt == 0.0f) return;
    if (m_LuaState == nullptr) {
        // The first "OnUpdate" comes with the next update.
        CompileScript();
        return;
    }
    lua_State* L = m_LuaState;
    LuaBinding::GetGlobal(L, "OnUpdate");
    if (lua_isfunction(L, -1)) {
        lua_pushnumber(L, dt);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) ReportError(L);
    } else {
        PrintLine("There is no OnUpdate Function");
    }
    lua_settop(L, 0);
}

void LuaScript::CallCollision(const char* function, GameObject* other) {
    if (m_LastFrameTime == 0.0f || !m_Enabled || m_LuaState == nullptr) return;
    lua_State* L = m_LuaState;
    LuaBinding::GetGlobal(L, function);
    if (lua_isfunction(L, -1)) {
        lua_pushcfunction(L, CallWithObject);
        lua_insert(L, -2);
        lua_pushlightuserdata(L, other);
        if (lua_pcall(L, 2, 0, 0) != LUA_OK) ReportError(L);
    }
    lua_settop(L, 0);
}

void LuaScript::OnCollisionEnter(GameObject* other) { CallCollision("OnCollisionEnter", other); }
void LuaScript::OnCollisionPersist(GameObject* other) { CallCollision("OnCollisionPersist", other); }
void LuaScript::OnCollisionExit(GameObject* other) { CallCollision("OnCollisionExit", other); }

// ---------------------------------------------------------------------------------------------
// The "LuaScript" methods of this component

namespace LuaBinding {

int CallFunction(lua_State* L) {
    LuaScript* target = Check<LuaScript>(L, 1, true);
    const char* name = luaL_checklstring(L, 2, nullptr);
    lua_State* T = target->m_LuaState;
    if (T == nullptr) return 0;
    // The frame address, not a local's: a sanitizer may keep locals on a stack of its own.
    const char* frame = static_cast<const char*>(__builtin_frame_address(0));
    if (g_CallFunctionDepth == 0) g_ChainStackBase = frame;
    if (g_CallFunctionDepth >= kMaxCallFunctionDepth || ChainStackUsed(frame) > kChainStackBudget) {
        return luaL_error(L, "C stack overflow");
    }
    const int top = lua_gettop(T);
    LuaBinding::GetGlobal(T, name);
    if (lua_isfunction(T, -1)) {
        // The protected call always returns here, so the count stays right.
        ++g_CallFunctionDepth;
        const int status = lua_pcall(T, 0, 0, 0);
        --g_CallFunctionDepth;
        if (status != LUA_OK) target->ReportError(T);
    } else {
        std::fputs("Error! Function not found!\n", stdout);
        std::fflush(stdout);
    }
    lua_settop(T, top);
    return 0;
}

int EnableScript(lua_State* L) {
    LuaScript* target = Check<LuaScript>(L, 1, true);
    target->EnableScript(lua_toboolean(L, 2) != 0);
    return 0;
}

}  // namespace LuaBinding

namespace {

// A level load compiles every script again, with a fresh state, once the grid is rebuilt: in
// layer, object and component order. By index: a script may create a layer, which appends to the
// list.
const bool kSecondScriptPassJoined = [] {
    LevelLoadSteps::AddAfterLoad(LevelLoadSteps::kRecompileScripts, [](Scene& scene) {
        for (std::size_t i = 0; i < scene.GetLayers().size(); ++i) {
            const std::vector<GameObject*> objects = scene.GetLayers()[i]->GetLiveObjects();
            for (GameObject* object : objects)
                for (LuaScript* script : object->GetComponents<LuaScript>()) script->CompileScript();
        }
    });
    return true;
}();

// GameObject::GetComponents<LuaScript>, without a cast for the classes met before; most bodies
// have no script, and then nothing is allocated.
std::vector<LuaScript*> ScriptsOf(const GameObject* object) {
    std::vector<LuaScript*> scripts;
    for (IComponent* component : object->m_Components) {
        if (LuaScript* script = physics_detail::As<LuaScript>(component)) scripts.push_back(script);
    }
    return scripts;
}

// The physics step's collision events go to the scripts of both owners. The scripts are gathered
// before the first call: a script may add or remove components of either object (removals take
// effect at the end of the frame, so every script stays valid).
const bool kCollisionEventsJoined = [] {
    CollisionEventSink& sink = CollisionEventSink::Get();
    sink.anyReceiver = [] { return LuaScript::LiveCount() != 0; };
    sink.raise = [](CollisionEvent event, GameObject* first, GameObject* second) {
        void (LuaScript::*call)(GameObject*) = event == CollisionEvent::Enter     ? &LuaScript::OnCollisionEnter
                                               : event == CollisionEvent::Persist ? &LuaScript::OnCollisionPersist
                                                                                  : &LuaScript::OnCollisionExit;
        const std::vector<LuaScript*> firstScripts = ScriptsOf(first);
        const std::vector<LuaScript*> secondScripts = ScriptsOf(second);
        for (LuaScript* script : firstScripts) (script->*call)(second);
        for (LuaScript* script : secondScripts) (script->*call)(first);
    };
    return true;
}();

}  // namespace

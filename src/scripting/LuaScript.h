// The script component: attaches one Lua script file (relative to the Scripts folder) to a game
// object. Each component owns a Lua state of its own, made by CompileScript, which registers the
// script API, runs the file once as a chunk and calls the script's "Constructor". The engine then
// calls its entry functions: "OnUpdate" from Update, the collision functions from the physics
// step and "Destructor" when the component is deleted. No Lua standard library is opened.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scene/IComponent.h"
#include "scripting/ScriptVariable.h"

struct lua_State;

// The hashes of a state's global names, as a sorted vector: filled once per compile (with no
// allocation once its capacity suffices) and looked up for every global the chunk leaves.
class NameHashSet {
public:
    void clear() { m_Hashes.clear(); }
    void insert(std::uint32_t hash);
    std::size_t count(std::uint32_t hash) const;
    std::size_t size() const { return m_Hashes.size(); }
    bool empty() const { return m_Hashes.empty(); }
    std::vector<std::uint32_t>::const_iterator begin() const { return m_Hashes.begin(); }
    std::vector<std::uint32_t>::const_iterator end() const { return m_Hashes.end(); }
    // Starts from hashes that are already sorted and free of repeats.
    void AssignSorted(const std::uint32_t* first, std::size_t count) { m_Hashes.assign(first, first + count); }

private:
    std::vector<std::uint32_t> m_Hashes;
};

class LuaScript : public IComponent {
public:
    // No script state yet, empty file name, enabled. Construction does not compile.
    explicit LuaScript(GameObject* owner);
    // "Destructor" when the script is loaded, then the state is closed.
    ~LuaScript() override;
    // After a load: the script compiles.
    void PostLoadStep() override;

    LuaScript(const LuaScript&) = delete;
    LuaScript& operator=(const LuaScript&) = delete;

    // How many script components exist now, of every class derived from this one too. The
    // physics step raises no collision event at all while there are none.
    static std::size_t LiveCount() { return s_LiveCount.load(std::memory_order_relaxed); }

    // Closes the old state (without its "Destructor"), makes a fresh one with the script API,
    // runs the file's chunk and the script's "Constructor". A file that cannot be loaded, or a
    // chunk that fails, prints a "Lua Error : " line and leaves the component without a state.
    void CompileScript();

    // The pause rule, compile on demand, then "OnUpdate" with dt.
    void Update(float dt) override;

    // The script function of that name with the other object; skipped while disabled, not
    // loaded, or while the last frame time is 0.
    void OnCollisionEnter(GameObject* other);
    void OnCollisionPersist(GameObject* other);
    void OnCollisionExit(GameObject* other);

    // Replaces the file name; does not compile.
    void SetFilename(const std::string& name) { filename = name; }
    void EnableScript(bool on) { m_Enabled = on; }

    // Rebuilds the script variables: every global with a string name that the chunk defined
    // (its name hash is not among the pre-run hashes), with the type name of its value, or of
    // element 1 for a table. Tables without elements, or whose element 1 has no type name, print
    // a line and are not recorded; functions and other userdata are passed over silently.
    void CollectScriptVariables();

    // Prints "Lua Error : unable to get [<path>].<message>" and a line end.
    static void ReportAccessError(const std::string& path, const std::string& message);

    // --- access from other scripts and the engine (CrossScript.cpp) ------------------------
    // Each works on this script's own state (the target) and leaves its stack top at 0 once it
    // reached the state; without a state it prints the "Script not loaded" line. Nothing here
    // raises a Lua error in the target, which may be the calling script itself or one further
    // up the current call chain.

    // Pushes the value at a dotted path: the first segment is a global, each later one a field
    // of the value before it (read in a protected call, so a value that cannot be indexed is
    // reported as not defined). A nil segment prints "<segment> is not defined" and gives false.
    bool ResolvePath(const std::string& path);

    // The value at the path converted to T (bool, float, std::string, the value usertypes, or
    // a pointer to GameObject or a component class with a usertype); a value of another type
    // prints its message and gives T's default.
    template <typename T>
    T GetVariable(const std::string& path);
    // Assigns the plain global of exactly that name (bool, float or std::string).
    template <typename T>
    void SetVariable(const std::string& name, const T& value);

    // The array at the path, element by element, whole or not at all: an element that is not
    // of T's usertype prints the "LUA ASSERT" line and the array's message, and gives nothing.
    template <typename T>
    std::vector<T> ReadArray(const std::string& path);
    template <typename T>
    std::vector<T> GetVariableArray(const std::string& path);

    // The first recorded variable of that name; null when there is none.
    const ScriptVariable* FindVariable(std::string_view name) const;

    // 64-bit FNV-1a of the name's bytes, truncated to its low 32 bits.
    static std::uint32_t NameHash(std::string_view name);

    // Whether an update with this frame time reaches a script of this file name at all.
    static bool TakesPart(std::string_view filename, float dt);

    lua_State* GetLuaState() const { return m_LuaState; }

    // After a failed load or protected call in the state L (this script's own, or during a
    // compile the one being built): writes the error value on top of L's stack to standard
    // error with the file name, once per distinct message, and pops it. Standard output stays
    // silent, as it does for every script error.
    void ReportError(lua_State* L);

    // The script's state; null while not loaded (never compiled, or the last compile failed).
    lua_State* m_LuaState = nullptr;
    // Values pushed by the path resolution of the cross-script access.
    std::int32_t m_PathPushCount = 0;
    // The script file name relative to the Scripts folder; the one reflected member.
    std::string filename;
    bool m_Enabled = true;
    // Hashes of every global the state held just before the chunk ran.
    NameHashSet m_PreRunNameHashes;
    std::vector<ScriptVariable> m_ScriptVariables;
    // The frame time of the last update that passed the pause rule; while it is 0 no collision
    // call reaches the script.
    float m_LastFrameTime = 0.0f;

private:
    static inline std::atomic<std::size_t> s_LiveCount{0};

    void CallCollision(const char* function, GameObject* other);
    // Calls the global function of that name, if it is one, with the nargs values on top of the
    // stack (popped either way); reports an error it raises.
    void CallIfFunction(const char* function, int nargs);

    // The messages already written to standard error.
    std::set<std::string> m_ReportedErrors;
};

// The typed reads and writes of the plain kinds; the usertypes share one definition.
template <>
bool LuaScript::GetVariable<bool>(const std::string& path);
template <>
float LuaScript::GetVariable<float>(const std::string& path);
template <>
std::string LuaScript::GetVariable<std::string>(const std::string& path);
template <>
void LuaScript::SetVariable<bool>(const std::string& name, const bool& value);
template <>
void LuaScript::SetVariable<float>(const std::string& name, const float& value);
template <>
void LuaScript::SetVariable<std::string>(const std::string& name, const std::string& value);

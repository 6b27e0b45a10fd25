// Access to another script's recorded globals: the path resolution, the typed reads and writes
// of LuaScript, the array reader, and the "LuaScript" methods GetVariable, SetVariable and
// GetVariableArray. Values cross as copies: booleans, numbers and strings as Lua values, value
// usertypes as new userdata holding a copy of the bytes, references as new userdata holding the
// same pointer (with its liveness record, so a reference to a deleted component stays dead).
//
// The target state may be the caller's own, or one further up the current call chain (a script
// that called this one through CallFunction), so everything needed from the caller's stack is
// copied out before the target is touched, the target's stack top is set to 0 after each access,
// and no Lua error is raised in the target: field reads on the path run in a protected call.
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "animation/MeshAnimator.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioListener.h"
#include "particles/ParticleEmitter.h"
#include "physics/CollisionTypes.h"
#include "physics/RigidbodyComponent.h"
#include "rendering/Camera.h"
#include "rendering/MeshRenderer.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"
#include "scripting/LuaBinding.h"
#include "scripting/LuaScript.h"

namespace {

using LuaBinding::CheckMode;
using LuaBinding::Reference;
namespace usertype = LuaBinding::usertype;

// How a usertype crosses between states.
enum class Crossing {
    Value,       // the bytes of the userdata are copied
    Reference,   // the Reference it holds is copied
    NotCarried,  // reads give nil or an empty array, writes change nothing
};

struct CrossType {
    const char* name;
    Crossing crossing;
    std::size_t size;  // of a value's userdata
    const char* message;
    const char* arrayMessage;
};

constexpr std::size_t kReferenceSize = sizeof(Reference);

// Every usertype a script variable may be recorded as.
const CrossType kCrossTypes[] = {
    {usertype::kVector3, Crossing::Value, sizeof(TVector3<float>), "not a Vec3", "not an array of Vec3"},
    {usertype::kColor, Crossing::Value, sizeof(TVector4<float>), "not a Vec4", "not an array of Vec4"},
    {usertype::kResourceAnimation, Crossing::Value, sizeof(ResourceHandle<AnimationSet>), "not a HAnimationSet",
     "not an array of HAnimationSet"},
    {usertype::kGameObject, Crossing::Reference, kReferenceSize, "not a GameObject", "not an array of GameObject"},
    {usertype::kTransform, Crossing::Reference, kReferenceSize, "not a Transform", "not an array of Transform"},
    {usertype::kRigidBody, Crossing::Reference, kReferenceSize, "not a Rigidbody", "not an array of Rigidbody"},
    {usertype::kAudioListener, Crossing::Reference, kReferenceSize, "not a AudioListener",
     "not an array of AudioListener"},
    {usertype::kAudioEmitter, Crossing::Reference, kReferenceSize, "not a AudioEmitter",
     "not an array of AudioEmitter"},
    {usertype::kMeshRenderer, Crossing::Reference, kReferenceSize, "not a MeshRenderer",
     "not an array of MeshRenderer"},
    {usertype::kMeshAnimator, Crossing::Reference, kReferenceSize, "not a MeshAnimator",
     "not an array of MeshAnimator"},
    {usertype::kLuaScript, Crossing::Reference, kReferenceSize, "not a luaScript", "not an array of luaScript"},
    {usertype::kCamera, Crossing::Reference, kReferenceSize, "not a Camera", "not an array of Camera"},
    {usertype::kRayCastData, Crossing::Value, sizeof(RayCastData), "not a RayCastData", "not an array of RayCastData"},
    {usertype::kParticleEmitterBox, Crossing::Reference, kReferenceSize, "not a BoxParticle",
     "not an array of BoxParticle"},
    {usertype::kParticleEmitterCircle, Crossing::Reference, kReferenceSize, "not a CircleParticle",
     "not an array of CircleParticle"},
    {usertype::kPathFinding, Crossing::Reference, kReferenceSize, "not a PathFinding", "not an array of PathFinding"},
    {usertype::kTextRenderer, Crossing::Reference, kReferenceSize, "not a TextRenderer",
     "not an array of TextRenderer"},
    {usertype::kAttractor, Crossing::NotCarried, 0, "", ""},
    {usertype::kDirectionalLight, Crossing::NotCarried, 0, "", ""},
    {usertype::kPointLight, Crossing::NotCarried, 0, "", ""},
    {usertype::kSpotLight, Crossing::NotCarried, 0, "", ""},
};

// The largest value usertype; a userdata's bytes are copied through a buffer of this size.
constexpr std::size_t kMaxCopySize = 64;

const CrossType* FindCrossType(std::string_view name) {
    for (const CrossType& type : kCrossTypes) {
        if (name == type.name) return &type;
    }
    return nullptr;
}

// The row of the userdata's metatable; null for any other value.
const CrossType* CrossTypeOf(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    for (const CrossType& type : kCrossTypes) {
        if (LuaBinding::TestValue(L, index, type.name, CheckMode::Optional) != nullptr) return &type;
    }
    return nullptr;
}

std::size_t CopySize(const CrossType& type) {
    return type.crossing == Crossing::Value ? type.size : kReferenceSize;
}

// Copies the userdata's bytes when it passes the type's test (a reference must also be live);
// mode decides what a mismatch prints.
bool CopyUserdata(lua_State* L, int index, const CrossType& type, CheckMode mode, void* out) {
    void* found = type.crossing == Crossing::Value ? LuaBinding::TestValue(L, index, type.name, mode)
                                                   : LuaBinding::TestReference(L, index, type.name, mode);
    if (found == nullptr) return false;
    std::memcpy(out, lua_touserdata(L, index), CopySize(type));
    return true;
}

// A new userdata of the type holding the bytes.
void PushCopy(lua_State* L, const CrossType& type, const void* bytes) {
    const std::size_t size = CopySize(type);
    std::memcpy(lua_newuserdata(L, size), bytes, size);
    LuaBinding::PushMetatable(L, type.name);
    lua_setmetatable(L, -2);
}

int GetFieldProtected(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

// Pushes the global (first) or the field of the value on top; false when it is nil or the value
// cannot be indexed. What was pushed stays.
bool PushSegment(lua_State* L, std::string_view segment, bool global) {
    // The target may be in the middle of a call of its own, with only its guaranteed slots.
    if (!lua_checkstack(L, 4)) return false;
    if (global) {
        LuaBinding::GetGlobal(L, segment);
    } else {
        lua_pushcfunction(L, GetFieldProtected);
        lua_pushvalue(L, -2);
        lua_pushlstring(L, segment.data(), segment.size());
        if (lua_pcall(L, 2, 1, 0) != LUA_OK) return false;  // the error value stands for the field
    }
    return !lua_isnil(L, -1);
}

// Without a state: the "Script not loaded" line, and false.
bool Loaded(const LuaScript& script, const std::string& path) {
    // Room for the few values an access pushes besides the path (each segment makes its own).
    if (script.m_LuaState != nullptr) return lua_checkstack(script.m_LuaState, 8) != 0;
    LuaScript::ReportAccessError(path, "Script not loaded");
    return false;
}

// The value at the path as the type's bytes; false (after the message) when it is not one.
bool ReadUserdata(LuaScript& script, const std::string& path, const CrossType& type, void* out) {
    if (!Loaded(script, path)) return false;
    bool read = false;
    if (script.ResolvePath(path)) {
        read = CopyUserdata(script.m_LuaState, -1, type, CheckMode::Optional, out);
        if (!read) LuaScript::ReportAccessError(path, type.message);
    }
    lua_settop(script.m_LuaState, 0);
    return read;
}

// The elements of the array at the path, appended as the type's bytes, whole or not at all. A
// value that is no table reads as empty, silently. The state must be loaded.
void ReadArrayBytes(LuaScript& script, const std::string& path, const CrossType& type,
                    std::vector<unsigned char>& bytes) {
    lua_State* L = script.m_LuaState;
    bytes.clear();
    if (script.ResolvePath(path) && lua_istable(L, -1)) {
        const int table = lua_gettop(L);
        const auto count = static_cast<std::int32_t>(lua_rawlen(L, table));
        const std::size_t size = CopySize(type);
        unsigned char element[kMaxCopySize];
        for (std::int32_t i = 1; i <= count; ++i) {
            lua_rawgeti(L, table, i);
            // The "LUA ASSERT" line names the element's absolute index in the target's stack.
            if (!CopyUserdata(L, lua_gettop(L), type, CheckMode::Reported, element)) {
                LuaScript::ReportAccessError(path, type.arrayMessage);
                bytes.clear();
                break;
            }
            bytes.insert(bytes.end(), element, element + size);
            lua_pop(L, 1);
        }
    }
    lua_settop(L, 0);
}

// GetVariableArray for any row: no state, a path that does not resolve, or a type that is not
// carried all give nothing.
void GetArrayBytes(LuaScript& script, const std::string& path, const CrossType& type,
                   std::vector<unsigned char>& bytes) {
    bytes.clear();
    if (!Loaded(script, path)) return;
    if (type.crossing == Crossing::NotCarried) {
        script.ResolvePath(path);
        lua_settop(script.m_LuaState, 0);
        return;
    }
    ReadArrayBytes(script, path, type, bytes);
}

template <typename T>
const CrossType& CrossTypeFor() {
    using Class = std::remove_pointer_t<T>;
    const CrossType* type = FindCrossType(LuaBinding::Usertype<Class>::kName);
    return *type;
}

// The elements as engine values: copies, or the objects the references hold.
template <typename T>
std::vector<T> FromBytes(const std::vector<unsigned char>& bytes) {
    std::vector<T> values;
    if constexpr (std::is_pointer_v<T>) {
        for (std::size_t at = 0; at + kReferenceSize <= bytes.size(); at += kReferenceSize) {
            Reference reference;
            std::memcpy(&reference, bytes.data() + at, kReferenceSize);
            values.push_back(static_cast<T>(reference.object));
        }
    } else {
        for (std::size_t at = 0; at + sizeof(T) <= bytes.size(); at += sizeof(T)) {
            T value;
            std::memcpy(&value, bytes.data() + at, sizeof(T));
            values.push_back(value);
        }
    }
    return values;
}

// Assigns the value on top of the stack to the global of exactly that name, and empties the
// stack.
void SetGlobal(lua_State* L, const std::string& name) {
    lua_pushglobaltable(L);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_settop(L, 0);
}

// A whole 32-bit value within the signed 32-bit range crosses as an integer, anything else as
// the 32-bit value widened.
void PushNumber(lua_State* L, float value) {
    if (std::isfinite(value) && value == std::trunc(value) && value >= -2147483648.0f && value < 2147483648.0f) {
        lua_pushinteger(L, static_cast<lua_Integer>(value));
    } else {
        lua_pushnumber(L, value);
    }
}

// The bodies of the Lua methods, after the arguments were checked; name is a copy.
int PushVariable(lua_State* L, LuaScript& target, const std::string& name) {
    const ScriptVariable* variable = target.FindVariable(name);
    if (variable == nullptr) {
        LuaScript::ReportAccessError(name, " lua_GetVariable : Variable does not exist " + target.filename);
        return 0;
    }
    const std::string typeName = variable->typeName;
    if (typeName == "bool") {
        lua_pushboolean(L, target.GetVariable<bool>(name));
        return 1;
    }
    if (typeName == "float") {
        PushNumber(L, target.GetVariable<float>(name));
        return 1;
    }
    if (typeName == "string") {
        const std::string text = target.GetVariable<std::string>(name);
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    }
    const CrossType* type = FindCrossType(typeName);
    if (type == nullptr) return 0;
    unsigned char bytes[kMaxCopySize] = {};
    switch (type->crossing) {
        case Crossing::Value:
            ReadUserdata(target, name, *type, bytes);  // the zero value when it fails
            PushCopy(L, *type, bytes);
            break;
        case Crossing::Reference:
            if (ReadUserdata(target, name, *type, bytes)) {
                PushCopy(L, *type, bytes);
            } else {
                lua_pushnil(L);
            }
            break;
        case Crossing::NotCarried:
            if (Loaded(target, name)) {
                target.ResolvePath(name);
                lua_settop(target.m_LuaState, 0);
            }
            lua_pushnil(L);
            break;
    }
    return 1;
}

void WriteVariable(lua_State* L, LuaScript& target, const std::string& name) {
    if (target.FindVariable(name) == nullptr) {
        LuaScript::ReportAccessError(name, " lua_SetVariable : Variable does not exist " + target.filename);
        return;
    }
    const std::string cannotSet = " lua_SetVariable : variable exist but cannot set " + target.filename;
    switch (lua_type(L, 3)) {
        case LUA_TSTRING: {
            std::size_t length = 0;
            const char* text = lua_tolstring(L, 3, &length);
            target.SetVariable<std::string>(name, std::string(text, length));
            return;
        }
        case LUA_TNUMBER:
            target.SetVariable<float>(name, static_cast<float>(lua_tonumber(L, 3)));
            return;
        case LUA_TBOOLEAN:
            target.SetVariable<bool>(name, lua_toboolean(L, 3) != 0);
            return;
        // A nil clears the global; a missing third argument is no value and cannot be set (below).
        case LUA_TNIL:
            if (!Loaded(target, name)) return;
            lua_pushnil(target.m_LuaState);
            SetGlobal(target.m_LuaState, name);
            return;
        case LUA_TUSERDATA: {
            const CrossType* type = CrossTypeOf(L, 3);
            if (type == nullptr) break;
            unsigned char bytes[kMaxCopySize];
            if (type->crossing != Crossing::NotCarried) std::memcpy(bytes, lua_touserdata(L, 3), CopySize(*type));
            if (!Loaded(target, name)) return;
            if (type->crossing != Crossing::NotCarried) {
                PushCopy(target.m_LuaState, *type, bytes);
                SetGlobal(target.m_LuaState, name);
            }
            lua_settop(target.m_LuaState, 0);
            return;
        }
        default:
            break;
    }
    LuaScript::ReportAccessError(name, cannotSet);
}

int PushArrayVariable(lua_State* L, LuaScript& target, const std::string& name) {
    const ScriptVariable* variable = target.FindVariable(name);
    if (variable == nullptr) {
        LuaScript::ReportAccessError(name, " lua_GetVariable : Variable does not exist " + target.filename);
        return 0;
    }
    const CrossType* type = FindCrossType(variable->typeName);
    if (type == nullptr) {
        LuaScript::ReportAccessError(name, " lua_GetVariable :Type not supported (no to default types) " +
                                               target.filename);
        return 0;
    }
    std::vector<unsigned char> bytes;
    GetArrayBytes(target, name, *type, bytes);
    const std::size_t size = CopySize(*type);
    const std::size_t count = type->crossing == Crossing::NotCarried ? 0 : bytes.size() / size;
    lua_createtable(L, static_cast<int>(count), 0);
    for (std::size_t i = 0; i < count; ++i) {
        PushCopy(L, *type, bytes.data() + i * size);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// LuaScript members

const ScriptVariable* LuaScript::FindVariable(std::string_view name) const {
    for (const ScriptVariable& variable : m_ScriptVariables) {
        if (variable.name == name) return &variable;
    }
    return nullptr;
}

bool LuaScript::ResolvePath(const std::string& path) {
    lua_State* L = m_LuaState;
    m_PathPushCount = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = path.find('.', start);
        const std::size_t end = dot == std::string::npos ? path.size() : dot;
        const std::string_view segment(path.data() + start, end - start);
        if (!PushSegment(L, segment, m_PathPushCount == 0)) {
            ReportAccessError(path, std::string(segment) + " is not defined");
            return false;
        }
        if (dot == std::string::npos) return true;
        ++m_PathPushCount;
        start = dot + 1;
    }
}

template <>
bool LuaScript::GetVariable<bool>(const std::string& path) {
    if (!Loaded(*this, path)) return false;
    const bool value = ResolvePath(path) && lua_toboolean(m_LuaState, -1) != 0;
    lua_settop(m_LuaState, 0);
    return value;
}

template <>
float LuaScript::GetVariable<float>(const std::string& path) {
    if (!Loaded(*this, path)) return 0.0f;
    float value = 0.0f;
    if (ResolvePath(path)) {
        int isNumber = 0;
        const lua_Number number = lua_tonumberx(m_LuaState, -1, &isNumber);
        if (isNumber) {
            value = static_cast<float>(number);
        } else {
            ReportAccessError(path, "not a number");
        }
    }
    lua_settop(m_LuaState, 0);
    return value;
}

template <>
std::string LuaScript::GetVariable<std::string>(const std::string& path) {
    if (!Loaded(*this, path)) return "null";
    std::string value = "null";
    if (ResolvePath(path)) {
        if (lua_isstring(m_LuaState, -1)) {
            value = lua_tostring(m_LuaState, -1);  // up to its first zero byte
        } else {
            ReportAccessError(path, "not a string");
            value = "Null";
        }
    }
    lua_settop(m_LuaState, 0);
    return value;
}

template <typename T>
T LuaScript::GetVariable(const std::string& path) {
    const CrossType& type = CrossTypeFor<T>();
    unsigned char bytes[kMaxCopySize] = {};
    if constexpr (std::is_pointer_v<T>) {
        if (!ReadUserdata(*this, path, type, bytes)) return nullptr;
        Reference reference;
        std::memcpy(&reference, bytes, kReferenceSize);
        return static_cast<T>(reference.object);
    } else {
        static_assert(sizeof(T) <= kMaxCopySize);
        T value{};
        if (ReadUserdata(*this, path, type, bytes)) std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
}

template <>
void LuaScript::SetVariable<bool>(const std::string& name, const bool& value) {
    if (!Loaded(*this, name)) return;
    lua_pushboolean(m_LuaState, value);
    SetGlobal(m_LuaState, name);
}

template <>
void LuaScript::SetVariable<float>(const std::string& name, const float& value) {
    if (!Loaded(*this, name)) return;
    lua_pushnumber(m_LuaState, value);
    SetGlobal(m_LuaState, name);
}

template <>
void LuaScript::SetVariable<std::string>(const std::string& name, const std::string& value) {
    if (!Loaded(*this, name)) return;
    lua_pushlstring(m_LuaState, value.data(), value.size());
    SetGlobal(m_LuaState, name);
}

template <typename T>
std::vector<T> LuaScript::ReadArray(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (m_LuaState != nullptr) ReadArrayBytes(*this, path, CrossTypeFor<T>(), bytes);
    return FromBytes<T>(bytes);
}

template <typename T>
std::vector<T> LuaScript::GetVariableArray(const std::string& path) {
    std::vector<unsigned char> bytes;
    GetArrayBytes(*this, path, CrossTypeFor<T>(), bytes);
    return FromBytes<T>(bytes);
}

// The engine types that exist; each later usertype adds its own line.
#define ZARNITH_CROSS_SCRIPT_TYPE(T)                                               \
    template T LuaScript::GetVariable<T>(const std::string&);                     \
    template std::vector<T> LuaScript::ReadArray<T>(const std::string&);          \
    template std::vector<T> LuaScript::GetVariableArray<T>(const std::string&)

ZARNITH_CROSS_SCRIPT_TYPE(TVector3<float>);
ZARNITH_CROSS_SCRIPT_TYPE(TVector4<float>);
ZARNITH_CROSS_SCRIPT_TYPE(ResourceHandle<AnimationSet>);
ZARNITH_CROSS_SCRIPT_TYPE(RayCastData);
ZARNITH_CROSS_SCRIPT_TYPE(GameObject*);
ZARNITH_CROSS_SCRIPT_TYPE(Transform*);
ZARNITH_CROSS_SCRIPT_TYPE(LuaScript*);
ZARNITH_CROSS_SCRIPT_TYPE(Camera*);
ZARNITH_CROSS_SCRIPT_TYPE(RigidbodyComponent*);
ZARNITH_CROSS_SCRIPT_TYPE(AudioListener*);
ZARNITH_CROSS_SCRIPT_TYPE(AudioEmitter*);
ZARNITH_CROSS_SCRIPT_TYPE(MeshRenderer*);
ZARNITH_CROSS_SCRIPT_TYPE(MeshAnimator*);
ZARNITH_CROSS_SCRIPT_TYPE(BoxParticleEmitter*);
ZARNITH_CROSS_SCRIPT_TYPE(CircleParticleEmitter*);
// Attractors are not carried: the array form resolves the path and gives nothing.
template std::vector<Attractor*> LuaScript::GetVariableArray<Attractor*>(const std::string&);

// ---------------------------------------------------------------------------------------------
// The Lua methods

namespace LuaBinding {

int GetVariable(lua_State* L) {
    LuaScript* target = Check<LuaScript>(L, 1, true);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    return PushVariable(L, *target, std::string(name, length));
}

int SetVariable(lua_State* L) {
    LuaScript* target = Check<LuaScript>(L, 1, true);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    WriteVariable(L, *target, std::string(name, length));
    return 0;
}

int GetVariableArray(lua_State* L) {
    LuaScript* target = Check<LuaScript>(L, 1, true);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    return PushArrayVariable(L, *target, std::string(name, length));
}

}  // namespace LuaBinding

// The "PlayerPref_" globals: typed reads and writes of the preference store's ten value types, a
// test for a variable, and the removal of a variable, a table or everything. Every script works
// on the one process-wide store; a write changes memory only.
//
// Names and table names go through Lua's string check and are taken up to their first zero byte.
// The checks raise Lua errors (long jumps), so every argument is taken as a pointer into Lua's
// own values first, and C++ strings and vectors are made only once nothing can raise any more.
#include "scripting/PrefBindings.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "prefs/PlayerPref.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding::prefs {

namespace {

constexpr const char kDefaultTable[] = "Variables";

// Reads, CheckExist and RemoveVariable: exactly one argument means the default table, any other
// count means argument 2 (which fails the check when there are no arguments at all).
const char* ReadTable(lua_State* L) { return lua_gettop(L) == 1 ? kDefaultTable : luaL_checkstring(L, 2); }
// Writes: argument 3 when there are more than two arguments.
const char* WriteTable(lua_State* L, int count) { return count > 2 ? luaL_checkstring(L, 3) : kDefaultTable; }

// How a value of each stored type is taken from a Lua value (`Take`, which may raise only for
// strings and vectors and holds nothing with a destructor), made into the stored type (`Make`)
// and pushed back.
template <typename T>
struct Value;

template <>
struct Value<std::int32_t> {
    static constexpr bool kCheckCanRaise = false;
    // An exact integer (or a string holding one), else 0; the low 32 bits as a signed integer.
    static std::int32_t Take(lua_State* L, int index) {
        int exact = 0;
        const lua_Integer value = lua_tointegerx(L, index, &exact);
        return exact ? static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<lua_Unsigned>(value))) : 0;
    }
    static std::int32_t Make(std::int32_t value) { return value; }
    static void Push(lua_State* L, std::int32_t value) { lua_pushinteger(L, value); }
};

template <>
struct Value<float> {
    static constexpr bool kCheckCanRaise = false;
    static float Take(lua_State* L, int index) { return static_cast<float>(lua_tonumberx(L, index, nullptr)); }
    static float Make(float value) { return value; }
    static void Push(lua_State* L, float value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
};

template <>
struct Value<bool> {
    static constexpr bool kCheckCanRaise = false;
    static bool Take(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
    static bool Make(bool value) { return value; }
    static void Push(lua_State* L, bool value) { lua_pushboolean(L, value); }
};

template <>
struct Value<std::string> {
    static constexpr bool kCheckCanRaise = true;
    static const char* Take(lua_State* L, int index) { return luaL_checkstring(L, index); }
    static std::string Make(const char* text) { return text; }
    static void Push(lua_State* L, const std::string& value) { lua_pushlstring(L, value.data(), value.size()); }
};

template <>
struct Value<TVector3<float>> {
    static constexpr bool kCheckCanRaise = true;
    static const TVector3<float>* Take(lua_State* L, int index) { return Check<TVector3<float>>(L, index, true); }
    static TVector3<float> Make(const TVector3<float>* value) { return *value; }
    static void Push(lua_State* L, const TVector3<float>& value) { LuaBinding::Push(L, value); }
};

template <typename T>
int Get(lua_State* L) {
    // From the last argument to the first.
    const char* table = ReadTable(L);
    const char* name = luaL_checkstring(L, 1);
    Value<T>::Push(L, PlayerPref::GetVariable<T>(name, table));
    return 1;
}

template <typename T>
int Set(lua_State* L) {
    // From the last argument to the first: table, value, name.
    const char* table = WriteTable(L, lua_gettop(L));
    const auto value = Value<T>::Take(L, 2);
    const char* name = luaL_checkstring(L, 1);
    lua_pushboolean(L, PlayerPref::SetVariable<T>(name, Value<T>::Make(value), table));
    return 1;
}

template <typename T>
int GetArray(lua_State* L) {
    const char* table = ReadTable(L);
    const char* name = luaL_checkstring(L, 1);
    const std::vector<T> values = PlayerPref::GetVariable<std::vector<T>>(name, table);
    lua_createtable(L, values.size() < 0x7fffffff ? static_cast<int>(values.size()) : 0x7fffffff, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        Value<T>::Push(L, values[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

// The name, then the array (raw elements 1 to its raw length, each converted as the scalar write
// converts its value), then the table. Elements that may fail their check are all checked before
// the vector is made, so a failure leaves nothing behind and stores nothing.
template <typename T>
int SetArray(lua_State* L, const char* notAnArray) {
    const int count = lua_gettop(L);
    const char* name = luaL_checkstring(L, 1);
    if (lua_type(L, 2) != LUA_TTABLE) {
        std::printf("%s\n", notAnArray);
        std::fflush(stdout);
        return 0;
    }
    const auto length = static_cast<lua_Integer>(lua_rawlen(L, 2));
    if constexpr (Value<T>::kCheckCanRaise) {
        for (lua_Integer i = 1; i <= length; ++i) {
            lua_rawgeti(L, 2, i);
            Value<T>::Take(L, lua_gettop(L));
            lua_pop(L, 1);
        }
    }
    const char* table = WriteTable(L, count);

    std::vector<T> values;
    values.reserve(static_cast<std::size_t>(length));
    for (lua_Integer i = 1; i <= length; ++i) {
        lua_rawgeti(L, 2, i);
        values.push_back(Value<T>::Make(Value<T>::Take(L, lua_gettop(L))));
        lua_pop(L, 1);
    }
    lua_pushboolean(L, PlayerPref::SetVariable<std::vector<T>>(name, std::move(values), table));
    return 1;
}

}  // namespace

int CheckExist(lua_State* L) {
    const char* table = ReadTable(L);
    const char* name = luaL_checkstring(L, 1);
    lua_pushboolean(L, PlayerPref::CheckExist(name, table));
    return 1;
}

int RemoveAll(lua_State* L) {
    if (lua_gettop(L) == 0) {
        PlayerPref::RemoveAll();
        return 0;
    }
    // The table is erased whole; nothing is made in its place, not even for "Variables".
    const char* table = luaL_checkstring(L, 1);
    PlayerPref::m_Tables.erase(table);
    return 0;
}

int RemoveVariable(lua_State* L) {
    const char* table = ReadTable(L);
    const char* name = luaL_checkstring(L, 1);
    PlayerPref::RemoveVariable(name, table);
    return 0;
}

int GetInteger(lua_State* L) { return Get<std::int32_t>(L); }
int SetInteger(lua_State* L) { return Set<std::int32_t>(L); }
int GetFloat(lua_State* L) { return Get<float>(L); }
int SetFloat(lua_State* L) { return Set<float>(L); }
int GetBool(lua_State* L) { return Get<bool>(L); }
int SetBool(lua_State* L) { return Set<bool>(L); }
int GetString(lua_State* L) { return Get<std::string>(L); }
int SetString(lua_State* L) { return Set<std::string>(L); }
int GetVector3(lua_State* L) { return Get<TVector3<float>>(L); }
int SetVector3(lua_State* L) { return Set<TVector3<float>>(L); }

int GetIntegerArray(lua_State* L) { return GetArray<std::int32_t>(L); }
int SetIntegerArray(lua_State* L) {
    return SetArray<std::int32_t>(L, "Playerpref_SetIntegerArray : ERROR - PARAMETER MUST BE AN ARRAY");
}
int GetFloatArray(lua_State* L) { return GetArray<float>(L); }
int SetFloatArray(lua_State* L) {
    return SetArray<float>(L, "Playerpref_SetFloatArray : ERROR - PARAMETER MUST BE AN ARRAY");
}
int GetBoolArray(lua_State* L) { return GetArray<bool>(L); }
int SetBoolArray(lua_State* L) {
    return SetArray<bool>(L, "Playerpref_SetBoolArray : ERROR - PARAMETER MUST BE AN ARRAY");
}
int GetStringArray(lua_State* L) { return GetArray<std::string>(L); }
int SetStringArray(lua_State* L) {
    return SetArray<std::string>(L, "Playerpref_SetStringArray : ERROR - PARAMETER MUST BE AN ARRAY");
}
int GetVector3Array(lua_State* L) { return GetArray<TVector3<float>>(L); }
int SetVector3Array(lua_State* L) {
    return SetArray<TVector3<float>>(L, "Playerpref_SetVector3Array : ERROR - PARAMETER MUST BE AN ARRAY");
}

}  // namespace LuaBinding::prefs

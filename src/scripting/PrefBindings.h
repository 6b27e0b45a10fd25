// The "PlayerPref_" globals over the one process-wide preference store (PrefBindings.cpp).
// Registered through the global table of LuaBinding.cpp.
#pragma once

#include <lua.hpp>

namespace LuaBinding::prefs {
int CheckExist(lua_State* L);
int RemoveAll(lua_State* L);
int RemoveVariable(lua_State* L);
int GetInteger(lua_State* L);
int SetInteger(lua_State* L);
int GetFloat(lua_State* L);
int SetFloat(lua_State* L);
int GetBool(lua_State* L);
int SetBool(lua_State* L);
int GetString(lua_State* L);
int SetString(lua_State* L);
int GetVector3(lua_State* L);
int SetVector3(lua_State* L);
int GetIntegerArray(lua_State* L);
int SetIntegerArray(lua_State* L);
int GetFloatArray(lua_State* L);
int SetFloatArray(lua_State* L);
int GetBoolArray(lua_State* L);
int SetBoolArray(lua_State* L);
int GetStringArray(lua_State* L);
int SetStringArray(lua_State* L);
int GetVector3Array(lua_State* L);
int SetVector3Array(lua_State* L);
}  // namespace LuaBinding::prefs

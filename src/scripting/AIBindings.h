// The "PathFinding" methods and the "AISystem_" globals over the AI system's grid and path lists
// (AIBindings.cpp). Registered through the tables of LuaBinding.cpp.
#pragma once

#include <lua.hpp>

namespace LuaBinding::ai {
// "PathFinding" methods.
int FindPath(lua_State* L);
int GetPath(lua_State* L);
int ChangeLocalToBaseMap(lua_State* L);
int GetPathByIndex(lua_State* L);
int GetPathSize(lua_State* L);

// Globals.
int SetPosValid(lua_State* L);
int GetBlorpPaths(lua_State* L);
int GetPathChanged(lua_State* L);
int SetPathChanged(lua_State* L);
int NearestPathIndex(lua_State* L);
int RetrieveGridPos(lua_State* L);
int RetrieveGridPosAll(lua_State* L);
int CheckValidGrid(lua_State* L);
int PushBackStartPath(lua_State* L);
int GetStartPath(lua_State* L);
int GetStartPathByIndex(lua_State* L);
int GetStartPathSize(lua_State* L);
int ClearOriginalPath(lua_State* L);
int ReplacePathAtIndex(lua_State* L);
int GetAvilableGridOutsidePos(lua_State* L);
}  // namespace LuaBinding::ai

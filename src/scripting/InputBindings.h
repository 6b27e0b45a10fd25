// The input globals: keys, pad buttons, named actions, the mouse, the cursor and the pad's
// rumble motors (InputBindings.cpp). Registered through the global table of LuaBinding.cpp.
#pragma once

#include <lua.hpp>

namespace LuaBinding::input {
int IsKeyDown(lua_State* L);
int IsKeyPressed(lua_State* L);
int IsKeyUp(lua_State* L);
int IsPadUp(lua_State* L);
int IsPadPressed(lua_State* L);
int IsPadDown(lua_State* L);
int ControllerDown(lua_State* L);
int ControllerUp(lua_State* L);
int ControllerPress(lua_State* L);
int ControllerAxis(lua_State* L);
int MousePosition(lua_State* L);
int MouseDeltaPosition(lua_State* L);
int ShowMouseCursor(lua_State* L);
int SetMouseIcon(lua_State* L);
int LockMouseToCenter(lua_State* L);
int ChangeControllerInput(lua_State* L);
int GetControllerInput(lua_State* L);
int SetMouseWrap(lua_State* L);
int ControllerVibrateLeft(lua_State* L);
int ControllerVibrateRight(lua_State* L);
int ControllerVibrateBoth(lua_State* L);
}  // namespace LuaBinding::input

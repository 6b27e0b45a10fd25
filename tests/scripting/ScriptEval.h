// Evaluates an expression list in a script's state and answers its values as text: numbers as
// %g, booleans, strings as they are, other values by their type name (nil as "nil"), joined by
// single spaces. An error answers "error: " and its message; printed lines come first.
#pragma once

#include <cstdio>
#include <string>

#include <lua.hpp>

#include "scripting/LuaScript.h"
#include "support/CaptureStdout.h"

namespace script_tests {

inline std::string Eval(const LuaScript* script, const std::string& expression) {
    lua_State* L = script->GetLuaState();
    if (L == nullptr) return "no state";
    const int base = lua_gettop(L);
    testing_support::CaptureStdout capture;
    std::string joined;
    const std::string code = "return " + expression;
    if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
        joined = std::string("error: ") + lua_tostring(L, -1);
    } else {
        for (int i = base + 1; i <= lua_gettop(L); ++i) {
            if (i > base + 1) joined += ' ';
            char text[64];
            switch (lua_type(L, i)) {
                case LUA_TNUMBER:
                    std::snprintf(text, sizeof text, "%g", lua_tonumber(L, i));
                    joined += text;
                    break;
                case LUA_TBOOLEAN: joined += lua_toboolean(L, i) ? "true" : "false"; break;
                case LUA_TSTRING: joined += lua_tostring(L, i); break;
                default: joined += luaL_typename(L, i);
            }
        }
    }
    lua_settop(L, base);
    return capture.Stop() + joined;
}

}  // namespace script_tests

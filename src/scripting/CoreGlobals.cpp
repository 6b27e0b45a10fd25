// The core globals of every script: `write`, `ToString` and `ToInt`, which build their text in
// Lua's own buffer so that nothing of C++ is alive if Lua raises; the frame time and time scale;
// level load, reload and quit; the line check; fullscreen and the window focus.
#include <cstdio>
#include <string>

#include "core/NumberConversion.h"
#include "scene/ApplicationServices.h"
#include "editor/Editor.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "particles/ParticleSystem.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding {

namespace {

// Appends the value at index in Lua's text form (strings unchanged, numbers as Lua prints them).
void AddText(luaL_Buffer* buffer, lua_State* L, int index) {
    lua_pushvalue(L, index);
    luaL_addvalue(buffer);
}

void PrintLine(const char* text, std::size_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int Write(lua_State* L) {
    const int count = lua_gettop(L);
    if (count == 0) return 0;
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (int i = 1; i <= count; ++i) {
        char text[160];
        switch (lua_type(L, i)) {
            case LUA_TSTRING:
            case LUA_TNUMBER:
                AddText(&buffer, L, i);
                luaL_addchar(&buffer, ' ');
                break;
            case LUA_TBOOLEAN:
                luaL_addstring(&buffer, lua_toboolean(L, i) ? "true " : "false ");
                break;
            case LUA_TUSERDATA:
                if (const auto* v = Check<TVector3<float>>(L, i, false)) {
                    std::snprintf(text, sizeof text, "(x:%g y:%g z:%g) ", v->x, v->y, v->z);
                } else if (const auto* c = Check<TVector4<float>>(L, i, false)) {
                    std::snprintf(text, sizeof text, "(r:%g g:%g b:%g a:%g) ", c->x, c->y, c->z, c->w);
                } else {
                    const char failed[] = "LUASCRIPT : WRITE - FAILED | Invalid USER type";
                    PrintLine(failed, sizeof failed - 1);
                    return 0;
                }
                luaL_addstring(&buffer, text);
                break;
            default: {
                const char failed[] = "LUASCRIPT : WRITE - FAILED | Invalid type";
                PrintLine(failed, sizeof failed - 1);
                return 0;
            }
        }
    }
    luaL_pushresult(&buffer);
    std::size_t length = 0;
    const char* line = lua_tolstring(L, -1, &length);
    PrintLine(line, length);
    return 0;
}

int ToString(lua_State* L) {
    const int count = lua_gettop(L);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (int i = 1; i <= count; ++i) {
        const int type = lua_type(L, i);
        if (type != LUA_TSTRING && type != LUA_TNUMBER) return 0;
        AddText(&buffer, L, i);
    }
    luaL_pushresult(&buffer);
    return 1;
}

int ToInt(lua_State* L) {
    lua_pushinteger(L, TruncateToInt32(lua_tonumberx(L, 1, nullptr)));
    return 1;
}

int GotFocus(lua_State* L) {
    const ApplicationServices* application = ApplicationServices::Current();
    if (application == nullptr) return 0;
    lua_pushboolean(L, application->HasFocus());
    return 1;
}

int UnscaledDT(lua_State* L) {
    const ApplicationServices* application = ApplicationServices::Current();
    if (application == nullptr) return 0;
    lua_pushnumber(L, application->UnscaledDeltaTime());
    return 1;
}

int SetTimeScale(lua_State* L) {
    ApplicationServices* application = ApplicationServices::Current();
    if (application == nullptr) return 0;
    // Any value is stored as it reads: a non-number is 0, which stops every script update.
    application->SetTimeScale(static_cast<float>(lua_tonumberx(L, 1, nullptr)));
    return 0;
}

int GetTimeScale(lua_State* L) {
    const ApplicationServices* application = ApplicationServices::Current();
    if (application == nullptr) return 0;
    lua_pushnumber(L, application->GetTimeScale());
    return 1;
}

int SceneLoad(lua_State* L) {
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    ApplicationServices* application = ApplicationServices::Current();
    if (application == nullptr) return 0;
    // The particles go at once; the scene itself lives until the next frame's load replaces it,
    // so the last request of a frame wins.
    if (ParticleSystem* particles = ParticleSystem::Instance()) particles->Clear();
    application->RequestLevel("Resources/" + std::string(name, length) + ".xml");
    return 0;
}

int SceneReload(lua_State*) {
    if (ApplicationServices* application = ApplicationServices::Current()) application->RequestReload();
    return 0;
}

int SceneQuit(lua_State*) {
    if (ApplicationServices* application = ApplicationServices::Current()) application->RequestQuit();
    return 0;
}

int CreatePrefab(lua_State* L) {
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    Editor* editor = Editor::Instance();
    if (ApplicationServices::Current() == nullptr || editor == nullptr) return 0;
    Scene* scene = CurrentScene();
    if (scene == nullptr || scene->GetLayers().empty()) {
        lua_pushnil(L);
        return 1;
    }
    // The new object's scripts run their chunk and "Constructor" inside this call.
    GameObject* object = editor->CreatePrefab(std::string(name, length), scene->GetLayers().front());
    if (object == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    // Only the parent id: the is-child flag and the parent's child list stay as they are.
    if (const GameObject* parent = Check<GameObject>(L, 2, false)) object->m_ParentId = parent->m_Id;
    Push(L, object);
    return 1;
}

int DebugDrawLine(lua_State* L) {
    Check<TVector3<float>>(L, 1, true);
    Check<TVector3<float>>(L, 2, true);
    if (lua_gettop(L) >= 3) Check<TVector4<float>>(L, 3, false);
    return 0;
}

int ToggleFullscreen(lua_State* L) {
    // Sets the mode from the argument's truth; it does not toggle.
    if (ApplicationServices* application = ApplicationServices::Current()) application->SetFullscreen(lua_toboolean(L, 1) != 0);
    return 0;
}

}  // namespace LuaBinding

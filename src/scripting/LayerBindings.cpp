// The scene-level layer globals `CurrentLayer`, `GetLayer` and `CreateLayer`, and the methods of
// the "Layer" usertype. Lists of objects are new tables of "GameObject" userdata at 1, 2, 3 ...
// in the order the objects joined the layer.
#include <string>

#include "scene/GameObject.h"
#include "scene/ApplicationServices.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding {

Scene* CurrentScene() {
    ApplicationServices* application = ApplicationServices::Current();
    return application != nullptr ? application->GetScene() : nullptr;
}

int CurrentLayer(lua_State* L) {
    Scene* scene = CurrentScene();
    if (scene == nullptr || scene->GetLayers().empty()) return 0;
    Push(L, scene->GetLayers().front());
    return 1;
}

int GetLayer(lua_State* L) {
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    Scene* scene = CurrentScene();
    if (scene == nullptr) return 0;
    for (Layer* layer : scene->GetLayers()) {
        if (layer->GetName() == std::string_view(name, length)) {
            Push(L, layer);
            return 1;
        }
    }
    return 0;
}

int CreateLayer(lua_State* L) {
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    Scene* scene = CurrentScene();
    if (scene == nullptr) return 0;
    Layer* layer = nullptr;
    {
        // The name's copy is gone before anything below may raise.
        const std::string text(name, length);
        layer = scene->CreateLayer(text, true);
    }
    Push(L, layer);
    return 1;
}

namespace layer {

namespace {

Layer& CheckLayer(lua_State* L) { return *Check<Layer>(L, 1, true); }

std::string CheckString(lua_State* L, int index) {
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    return std::string(text, length);
}

}  // namespace

int Name(lua_State* L) {
    const Layer& layer = CheckLayer(L);
    lua_pushlstring(L, layer.GetName().data(), layer.GetName().size());
    return 1;
}

// Nil when all slots are in use.
int Create(lua_State* L) {
    Layer& layer = CheckLayer(L);
    luaL_checklstring(L, 2, nullptr);
    GameObject* object = layer.Create(CheckString(L, 2));
    Push(L, object);
    return 1;
}

int GetObject(lua_State* L) {
    Layer& layer = CheckLayer(L);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    for (GameObject* object : layer.GetLiveObjects()) {
        if (object->m_Name == std::string_view(name, length)) {
            Push(L, object);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

int GetObjectsList(lua_State* L) {
    const Layer& layer = CheckLayer(L);
    return PushArray(L, usertype::kGameObject, layer.GetLiveObjects());
}

int GetObjectsListByName(lua_State* L) {
    const Layer& layer = CheckLayer(L);
    luaL_checklstring(L, 2, nullptr);
    return PushArray(L, usertype::kGameObject, layer.GetObjectsListByName(CheckString(L, 2)));
}

// The slot's object whether it is in use or not; the id is taken as unsigned 32-bit, so a
// negative one lies beyond the pool too.
int GetObjectByID(lua_State* L) {
    Layer& layer = CheckLayer(L);
    const auto id = static_cast<std::uint32_t>(luaL_checkinteger(L, 2));
    Push(L, layer.GetObject(id));
    return 1;
}

int GetObjectsListBySubName(lua_State* L) {
    const Layer& layer = CheckLayer(L);
    luaL_checklstring(L, 2, nullptr);
    return PushArray(L, usertype::kGameObject, layer.GetObjectsListBySubName(CheckString(L, 2)));
}

int GetObjectsListByTag(lua_State* L) {
    const Layer& layer = CheckLayer(L);
    luaL_checklstring(L, 2, nullptr);
    return PushArray(L, usertype::kGameObject, layer.GetObjectsListByTag(CheckString(L, 2)));
}

// Destroy requests for every live object with the tag and its descendants; no script variable
// is cleared.
int DestroyObjectsWithTag(lua_State* L) {
    Layer& layer = CheckLayer(L);
    luaL_checklstring(L, 2, nullptr);
    for (GameObject* object : layer.GetObjectsListByTag(CheckString(L, 2))) object->Destroy();
    return 0;
}

}  // namespace layer

}  // namespace LuaBinding

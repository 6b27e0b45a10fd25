// The scene-level layer global `CreateLayer`.
#include <string>

#include "app/Application.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding {

namespace {

// The current scene; null before the Application is published (archetype scripts at start-up)
// and while a scene is being replaced or shut down.
Scene* CurrentScene() {
    Application* application = Application::Instance();
    return application != nullptr ? application->GetScene() : nullptr;
}

}  // namespace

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

}  // namespace LuaBinding

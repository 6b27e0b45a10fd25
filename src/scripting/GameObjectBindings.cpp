// The methods of the "GameObject" usertype, and the one table of component type names that
// GetComponent, AddComponent and RemoveComponent share. Names are compared exactly; a component
// is of a type when it is that class or derives from it. A component class joins the table with
// one row here once it exists.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ai/Pathfinding.h"
#include "animation/MeshAnimator.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioListener.h"
#include "particles/Attractor.h"
#include "particles/ParticleEmitter.h"
#include "physics/BoxCollider.h"
#include "physics/RigidbodyComponent.h"
#include "physics/SphereCollider.h"
#include "rendering/Camera.h"
#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "rendering/TextRenderer.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "scripting/LuaBinding.h"
#include "scripting/LuaScript.h"

namespace LuaBinding {

namespace {

// Pushes the component as its usertype. The userdata holds the pointer as the class itself, as
// every check reads it back.
template <typename T>
void PushComponent(lua_State* L, T* component, const char* name) {
    PushReference(L, component, LivenessKey(static_cast<IComponent*>(component)), name);
}

template <typename T>
bool GetFirst(lua_State* L, GameObject& object, const char* name) {
    T* component = object.GetComponent<T>();
    if (component == nullptr) return false;
    PushComponent(L, component, name);
    return true;
}

template <typename T>
void AddNew(lua_State* L, GameObject& object, const char* name) {
    PushComponent(L, object.AddComponent<T>(), name);
}

template <typename T>
void RemoveFirst(GameObject& object) {
    object.RemoveComponent<T>();
}

struct ComponentType {
    const char* typeName;  // as scripts name it
    const char* usertype;  // of the userdata returned
    bool (*get)(lua_State* L, GameObject& object, const char* usertype);
    void (*add)(lua_State* L, GameObject& object, const char* usertype);
    void (*remove)(GameObject& object);
};

#define ZARNITH_COMPONENT_ROW(name, Class, type) {name, type, GetFirst<Class>, AddNew<Class>, RemoveFirst<Class>}

// "LuaScript" is added by AddComponent alone, with its file name (below).
const ComponentType kComponentTypes[] = {
    ZARNITH_COMPONENT_ROW("Transform", Transform, usertype::kTransform),
    ZARNITH_COMPONENT_ROW("RigidBody", RigidbodyComponent, usertype::kRigidBody),
    ZARNITH_COMPONENT_ROW("AudioEmitter", AudioEmitter, usertype::kAudioEmitter),
    ZARNITH_COMPONENT_ROW("AudioListener", AudioListener, usertype::kAudioListener),
    ZARNITH_COMPONENT_ROW("MeshAnimator", MeshAnimator, usertype::kMeshAnimator),
    ZARNITH_COMPONENT_ROW("MeshRenderer", MeshRenderer, usertype::kMeshRenderer),
    ZARNITH_COMPONENT_ROW("Camera", Camera, usertype::kCamera),
    ZARNITH_COMPONENT_ROW("ParticleEmitter_Box", BoxParticleEmitter, usertype::kParticleEmitterBox),
    ZARNITH_COMPONENT_ROW("ParticleEmitter_Circle", CircleParticleEmitter, usertype::kParticleEmitterCircle),
    ZARNITH_COMPONENT_ROW("BoxCollider", BoxCollider, usertype::kBoxCollider),
    ZARNITH_COMPONENT_ROW("SphereCollider", SphereCollider, usertype::kSphereCollider),
    ZARNITH_COMPONENT_ROW("PathFinding", Pathfinding, usertype::kPathFinding),
    ZARNITH_COMPONENT_ROW("TextRenderer", TextRenderer, usertype::kTextRenderer),
    ZARNITH_COMPONENT_ROW("Attractor", Attractor, usertype::kAttractor),
    ZARNITH_COMPONENT_ROW("DirectionalLight", DirectionalLight, usertype::kDirectionalLight),
    ZARNITH_COMPONENT_ROW("PointLight", PointLight, usertype::kPointLight),
    ZARNITH_COMPONENT_ROW("SpotLight", SpotLight, usertype::kSpotLight),
};

#undef ZARNITH_COMPONENT_ROW

const ComponentType* FindComponentType(std::string_view name) {
    for (const ComponentType& type : kComponentTypes) {
        if (name == type.typeName) return &type;
    }
    return nullptr;
}

GameObject& CheckObject(lua_State* L) { return *Check<GameObject>(L, 1, true); }

void PushString(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

void PrintLine(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Sets the global of exactly that name to nil in the script's state.
void ClearGlobal(LuaScript& script, const std::string& name) {
    lua_State* T = script.m_LuaState;
    if (T == nullptr) return;
    lua_pushglobaltable(T);
    lua_pushlstring(T, name.data(), name.size());
    lua_pushnil(T);
    lua_rawset(T, -3);
    lua_settop(T, 0);
}

// Every active live object of the scene's first layer, in join order, and every script of it:
// the variables recorded as "GameObject" that hold the object become nil. The lists are walked
// by index, since a script read may run script code.
void ClearHolders(GameObject* object) {
    Scene* scene = CurrentScene();
    if (scene == nullptr || scene->GetLayers().empty()) return;
    const Layer* first = scene->GetLayers().front();
    for (std::size_t i = 0; i < first->GetLiveObjects().size(); ++i) {
        GameObject* holder = first->GetLiveObjects()[i];
        if (!holder->m_IsActive) continue;
        for (std::size_t c = 0; c < holder->m_Components.size(); ++c) {
            auto* script = dynamic_cast<LuaScript*>(holder->m_Components[c]);
            if (script == nullptr) continue;
            std::vector<std::string> names;
            for (const ScriptVariable& variable : script->m_ScriptVariables) {
                if (variable.typeName == usertype::kGameObject) names.push_back(variable.name);
            }
            for (const std::string& name : names) {
                if (script->GetVariable<GameObject*>(name) == object) ClearGlobal(*script, name);
            }
        }
    }
}

}  // namespace

namespace gameobject {

int Name(lua_State* L) {
    PushString(L, CheckObject(L).m_Name);
    return 1;
}

int SetName(lua_State* L) {
    GameObject& object = CheckObject(L);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    object.m_Name.assign(name, length);
    return 0;
}

// The object is taken out of the arguments first: the scan may reach the calling script's own
// state and empty its stack.
int Destroy(lua_State* L) {
    GameObject* object = &CheckObject(L);
    if (object->m_IsActive) ClearHolders(object);
    object->Destroy();
    return 0;
}

// A toggle request for the end of the frame only when the wanted state differs from the active
// flag; a request already made stays.
int SetActive(lua_State* L) {
    GameObject& object = CheckObject(L);
    const bool on = lua_toboolean(L, 2) != 0;
    if (on != object.m_IsActive) object.m_ToggleActive = true;
    return 0;
}

int GetActive(lua_State* L) {
    lua_pushboolean(L, CheckObject(L).m_IsActive);
    return 1;
}

int GetComponent(lua_State* L) {
    GameObject& object = CheckObject(L);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    const ComponentType* type = FindComponentType(std::string_view(name, length));
    if (type == nullptr) return 0;
    return type->get(L, object, type->usertype) ? 1 : 0;
}

// A script gives its file name, any other component its component name.
int GetComponents(lua_State* L) {
    GameObject& object = CheckObject(L);
    lua_createtable(L, static_cast<int>(object.m_Components.size()), 0);
    for (std::size_t i = 0; i < object.m_Components.size(); ++i) {
        const IComponent* component = object.m_Components[i];
        const auto* script = dynamic_cast<const LuaScript*>(component);
        PushString(L, script != nullptr ? script->filename : component->GetName());
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

// Always a new component, also when the object has one. A script gets its file name and
// compiles at its first update.
int AddComponent(lua_State* L) {
    GameObject& object = CheckObject(L);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    const std::string_view typeName(name, length);
    if (typeName == usertype::kLuaScript) {
        std::size_t fileLength = 0;
        const char* file = luaL_checklstring(L, 3, &fileLength);
        LuaScript* script = object.AddComponent<LuaScript>();
        script->SetFilename(std::string(file, fileLength));
        PushComponent(L, script, usertype::kLuaScript);
        return 1;
    }
    const ComponentType* type = FindComponentType(typeName);
    if (type == nullptr) return 0;
    type->add(L, object, type->usertype);
    return 1;
}

int GetLayer(lua_State* L) {
    Push(L, CheckObject(L).m_Layer);
    return 1;
}

int GetLuaScript(lua_State* L) {
    GameObject& object = CheckObject(L);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    for (LuaScript* script : object.GetComponents<LuaScript>()) {
        if (script->filename == std::string_view(name, length)) {
            PushComponent(L, script, usertype::kLuaScript);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

int GetID(lua_State* L) {
    lua_pushinteger(L, CheckObject(L).m_Id);
    return 1;
}

// Nothing for "LuaScript", a name not in the table, or an object without such a component.
int RemoveComponent(lua_State* L) {
    GameObject& object = CheckObject(L);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    if (const ComponentType* type = FindComponentType(std::string_view(name, length))) type->remove(object);
    return 0;
}

int Tag(lua_State* L) {
    PushString(L, CheckObject(L).m_Tag);
    return 1;
}

// A number that is not a whole one reads as 0. The parent's child list gets the id appended
// every time, and an earlier parent keeps it. An object outside any layer has no pool in which
// to find the parent: only its own two fields change.
int SetParent(lua_State* L) {
    GameObject& object = CheckObject(L);
    if (!lua_isnumber(L, 2)) {
        PrintLine("Set Parent takes in Parent ID (unsigned int) only!");
        return 0;
    }
    const auto id = static_cast<std::uint32_t>(lua_tointegerx(L, 2, nullptr));
    if (id >= kLayerPoolSize) return 0;
    object.m_ParentId = id;
    object.m_IsChild = true;
    if (GameObject* parent = object.GetLayerObject(id)) {
        std::vector<std::uint32_t> children = parent->m_ChildIds;
        children.push_back(object.m_Id);
        parent->SetChildren(children);
    }
    return 0;
}

// Nil for parent 0, beyond the pool, or outside any layer.
int GetParent(lua_State* L) {
    GameObject& object = CheckObject(L);
    if (object.m_ParentId == 0) {
        lua_pushnil(L);
        return 1;
    }
    Push(L, object.GetLayerObject(object.m_ParentId));
    return 1;
}

// The fields are cleared only when the object's id was found in its parent's list and removed.
int UnParent(lua_State* L) {
    GameObject& object = CheckObject(L);
    if (object.m_ParentId == 0) {
        PrintLine("No parent. Nothing done.");
        return 0;
    }
    GameObject* parent = object.GetLayerObject(object.m_ParentId);
    if (parent == nullptr) return 0;
    std::vector<std::uint32_t> children = parent->m_ChildIds;
    const auto found = std::find(children.begin(), children.end(), object.m_Id);
    if (found == children.end()) return 0;
    children.erase(found);
    parent->SetChildren(children);
    object.m_ParentId = 0;
    object.m_IsChild = false;
    return 0;
}

int GetChild(lua_State* L) {
    GameObject& object = CheckObject(L);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    const std::uint32_t id = object.GetChild(std::string(name, length));
    Push(L, id != 0 ? object.GetLayerObject(id) : nullptr);
    return 1;
}

}  // namespace gameobject

}  // namespace LuaBinding

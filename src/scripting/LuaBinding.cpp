// The shared script API layer: checks and pushes of usertypes, the component resolution of the
// shared component methods, `Owner` and `SetActive`, and the registration tables. Every table
// below is in registration order; a binding whose engine side is not built yet keeps its place
// with a null function and is filled in here when it is.
#include "scripting/LuaBinding.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "ai/Pathfinding.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioListener.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"
#include "animation/MeshAnimator.h"
#include "particles/Attractor.h"
#include "particles/ParticleEmitter.h"
#include "physics/RigidbodyComponent.h"
#include "rendering/Camera.h"
#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "rendering/TextRenderer.h"
#include "scripting/AIBindings.h"
#include "scripting/InputBindings.h"
#include "scene/LiveReferences.h"
#include "scripting/LuaScript.h"
#include "scripting/PrefBindings.h"

namespace LuaBinding {

// The check in TestReference sees just this key and its generation, not the object's own address.
// Objects of one layer therefore share a key, and userdata of them made in the same generation
// pass or fail the liveness test together. The key is taken when the object is pushed, so a
// userdata keeps the layer that its object had at that moment.
const void* LivenessKey(const GameObject* object) {
    if (object->m_Layer != nullptr) return object->m_Layer;
    return object;
}

// ---------------------------------------------------------------------------------------------
// Checks and pushes

void ReportWrongType(int index, const char* name) {
    // For index 2 and "vector3" the line reads "LUA ASSERT : Parameter (2 ) is not of type
    // vector3"; the space before the closing bracket is part of the text.
    std::printf("LUA ASSERT : Parameter (%d ) is not of type %s\n", index, name);
    // Flushed at once, so that the line is out before a required check goes on to raise its error.
    std::fflush(stdout);
}

namespace {

// Ends the running script call; nothing reads the error value but the engine's error report.
[[noreturn]] void RaiseWrongType(lua_State* L, int index, const char* name) {
    // luaL_error puts the script's chunk name and line in front when Lua knows them, so the raised
    // text can be longer than the printed one.
    luaL_error(L, "LUA ASSERT : Parameter (%d ) is not of type %s", index, name);
    // luaL_error does not return; this keeps the compiler's view honest.
    std::abort();
}

// The one place where a mode turns into behaviour, shared by TestReference and TestValue. With
// Required it does not return, so the caller of a required check needs no null test; with the
// other two modes null must be handled.
void* Fail(lua_State* L, int index, const char* name, CheckMode mode) {
    if (mode == CheckMode::Optional) return nullptr;
    ReportWrongType(index, name);
    // The report has to come first: the raise leaves this function by a long jump and nothing
    // after it runs.
    if (mode == CheckMode::Required) RaiseWrongType(L, index, name);
    return nullptr;
}

// luaL_testudata, without making the metatable: a state that has not made the metatable of a
// type yet holds no userdata of it.
void* TestUserdata(lua_State* L, int index, const char* name) {
    void* contents = lua_touserdata(L, index);
    if (contents == nullptr || !lua_getmetatable(L, index)) return nullptr;
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same ? contents : nullptr;
}

}  // namespace

// The metatable is tested first because it alone proves that the bytes are a Reference; only then
// may the key and generation be read. A dead object ends in the same Fail as a wrong type, so a
// "not of type GameObject" message can also mean a GameObject whose key is no longer live.
void* TestReference(lua_State* L, int index, const char* name, CheckMode mode) {
    auto* reference = static_cast<Reference*>(TestUserdata(L, index, name));
    if (reference == nullptr || !LiveReferences::IsLive(reference->key, reference->generation)) {
        return Fail(L, index, name, mode);
    }
    return reference->object;
}

// There is no liveness test, since the value lies inside the userdata. The pointer leads into
// memory owned by Lua: writing through it changes the script's own value, and it must not be kept
// once the userdata may have been collected.
void* TestValue(lua_State* L, int index, const char* name, CheckMode mode) {
    void* value = TestUserdata(L, index, name);
    if (value == nullptr) return Fail(L, index, name, mode);
    return value;
}

// The object must not be null; Push and PushArray test for that before they call. The userdata
// owns nothing: collecting it leaves the engine object alone, and destroying the object leaves the
// userdata behind, to be refused later by TestReference.
void PushReference(lua_State* L, void* object, const void* key, const char* name) {
    // Lua hands out uninitialised memory, so all three fields have to be set before the userdata
    // gets a metatable that lets it pass a check.
    auto* reference = static_cast<Reference*>(lua_newuserdata(L, sizeof(Reference)));
    reference->object = object;
    reference->key = key;
    // Read at the time of the push, which ties the userdata to the key's present generation.
    // TestReference later passes this stored number, not a fresh one, to IsLive.
    reference->generation = LiveReferences::Generation(key);
    // A type without a metatable (the two collider types) leaves the userdata without one.
    PushMetatable(L, name);
    // Pops the metatable, or the nil, and leaves the userdata on top as the single result.
    lua_setmetatable(L, -2);
}

// The bytes are copied without running a constructor, and none of the method tables below has a
// "__gc" entry, so no destructor runs when Lua frees the copy. A type pushed this way must
// therefore be trivially copyable.
void PushValue(lua_State* L, const void* value, std::size_t size, const char* name) {
    void* copy = lua_newuserdata(L, size);
    std::memcpy(copy, value, size);
    PushMetatable(L, name);
    lua_setmetatable(L, -2);
}

// ---------------------------------------------------------------------------------------------
// Component resolution

namespace {

// The step through T matters. A void pointer carries no class, so it must first become the class
// it was stored as; the conversion to IComponent then adjusts the address if that base does not
// lie at the start of T. Casting the void pointer straight to IComponent would skip the
// adjustment.
template <typename T>
IComponent* AsComponent(void* object) {
    return static_cast<T*>(object);
}

// The component usertypes in the order in which ToAnyComponent tries them. A type whose class is
// not built yet has no cast: no userdata of it can exist.
struct ComponentUsertype {
    const char* name;
    // Null marks a row that ToAnyComponent passes over.
    IComponent* (*toComponent)(void* object);
};

// A userdata has one metatable and each name stands in one row, so at most one row can match. The
// order decides how many tests a hit costs, not which component is found.
const ComponentUsertype kComponentUsertypes[] = {
    {usertype::kTransform, AsComponent<Transform>},
    {usertype::kRigidBody, AsComponent<RigidbodyComponent>},
    {usertype::kAudioListener, AsComponent<AudioListener>},
    {usertype::kAudioEmitter, AsComponent<AudioEmitter>},
    {usertype::kMeshRenderer, AsComponent<MeshRenderer>},
    {usertype::kMeshAnimator, AsComponent<MeshAnimator>},
    {usertype::kLuaScript, AsComponent<LuaScript>},
    {usertype::kCamera, AsComponent<Camera>},
    {usertype::kParticleEmitterBox, AsComponent<BoxParticleEmitter>},
    {usertype::kParticleEmitterCircle, AsComponent<CircleParticleEmitter>},
    {usertype::kPathFinding, AsComponent<Pathfinding>},
    {usertype::kBoxCollider, nullptr},
    {usertype::kSphereCollider, nullptr},
    {usertype::kTextRenderer, AsComponent<TextRenderer>},
    {usertype::kAttractor, AsComponent<Attractor>},
    {usertype::kDirectionalLight, AsComponent<DirectionalLight>},
    {usertype::kPointLight, AsComponent<PointLight>},
    {usertype::kSpotLight, AsComponent<SpotLight>},
};

}  // namespace

// The tests are Optional because misses are normal here: a live Camera fails the seven rows before
// its own without a message and matches the eighth. An argument of another type, or a component
// that is gone, runs through the whole table and gives null.
IComponent* ToAnyComponent(lua_State* L) {
    for (const ComponentUsertype& type : kComponentUsertypes) {
        // Tested before the userdata is looked at, so that a null cast can never be called.
        if (type.toComponent == nullptr) continue;
        if (void* object = TestReference(L, 1, type.name, CheckMode::Optional)) return type.toComponent(object);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The shared component methods

int Owner(lua_State* L) {
    // The component is found at run time because the same function is registered for many
    // component types.
    IComponent* component = ToAnyComponent(L);
    // Nil when argument 1 is no component or the component has no owner.
    Push(L, component != nullptr ? component->GetOwner() : nullptr);
    // One result in either case, as the nil counts too.
    return 1;
}

// Works on argument 1 like Owner, but a non-component is ignored without a message and without a
// result. The handler is called on every use; the component's present state is not compared first,
// so two calls with true call OnActive twice.
int SetActive(lua_State* L) {
    IComponent* component = ToAnyComponent(L);
    if (component == nullptr) return 0;
    // Lua's truth rules apply: a missing argument, nil and false deactivate, while anything else
    // activates, the number 0 and the empty string included.
    if (lua_toboolean(L, 2)) {
        component->OnActive();
    } else {
        component->OnInactive();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The layout

namespace {

// Joined to a type's own methods in kMetatables. Both functions resolve argument 1 through
// ToAnyComponent, so one pair of functions serves each type that lists this run.
const Binding kComponentMethods[] = {
    {"Owner", Owner}, {"SetActive", SetActive},
};

// These go into the metatables of both the box and the circle emitter. The same function receives
// either class, so it has to find out which one argument 1 is before it uses it.
const Binding kEmitterMethods[] = {
    {"GetStartMinColor", particles::GetStartMinColor}, {"GetStartMaxColor", particles::GetStartMaxColor},
    {"GetEndMinColor", particles::GetEndMinColor}, {"GetEndMaxColor", particles::GetEndMaxColor},
    {"GetMinSize", particles::GetMinSize}, {"GetMaxSize", particles::GetMaxSize},
    {"GetEndTexture", particles::GetEndTexture}, {"GetTextureFade", particles::GetTextureFade},
    {"SetStartMinColor", particles::SetStartMinColor}, {"SetStartMaxColor", particles::SetStartMaxColor},
    {"SetEndMinColor", particles::SetEndMinColor}, {"SetEndMaxColor", particles::SetEndMaxColor},
    {"SetMinSize", particles::SetMinSize}, {"SetMaxSize", particles::SetMaxSize},
    {"SetEndTexture", particles::SetEndTexture}, {"SetTextureFade", particles::SetTextureFade},
    {"SetFloorHeight", particles::SetFloorHeight},
};

// Shared by the directional, point and spot lights. As with the emitters, a function here must
// accept each of the three classes.
const Binding kLightMethods[] = {
    {"GetIntensity", rendering::GetIntensity},
    {"SetIntensity", rendering::SetIntensity},
    {"GetColor", rendering::LightGetColor},
    {"SetColor", rendering::LightSetColor},
    {"GetCastShadows", rendering::GetCastShadows},
    {"SetCastShadows", rendering::SetCastShadows},
    {"GetShadowDistance", rendering::GetShadowDistance},
    {"GetShadowBias", rendering::GetShadowBias},
    {"SetShadowBias", rendering::SetShadowBias},
};

// The names are the same as those of the spot light, but the functions are separate. The metatable
// of the light decides which one `light:GetDirection()` reaches.
const Binding kDirectionalLightMethods[] = {
    {"GetDirection", rendering::DirectionalGetDirection}, {"SetDirection", rendering::DirectionalSetDirection},
};

const Binding kSpotLightMethods[] = {
    {"GetDirection", rendering::SpotGetDirection}, {"SetDirection", rendering::SpotSetDirection},
};

const Binding kLayerMethods[] = {
    {"Name", layer::Name}, {"Create", layer::Create}, {"GetObject", layer::GetObject},
    {"GetObjectsList", layer::GetObjectsList}, {"GetObjectsListByName", layer::GetObjectsListByName},
    {"GetObjectByID", layer::GetObjectByID}, {"GetObjectsListBySubName", layer::GetObjectsListBySubName},
    {"GetObjectsListByTag", layer::GetObjectsListByTag},
    {"DestroyObjectsWithTag", layer::DestroyObjectsWithTag},
};

// Operators and methods share one table because the metatable is its own "__index". The components
// are methods: `v.x` yields the function and `v:x()` calls it. A write such as `v.x = 1` goes to
// "__newindex", since a userdata has no fields of its own.
const Binding kVector3Methods[] = {
    {"__newindex", vector3::NewIndex}, {"__add", vector3::Add}, {"__sub", vector3::Sub},
    {"__mul", vector3::Mul}, {"__div", vector3::Div}, {"__unm", vector3::Unm},
    {"__eq", vector3::Eq}, {"Set", vector3::Set}, {"Normalize", vector3::Normalize},
    {"Normalized", vector3::Normalized}, {"Project", vector3::Project}, {"Cross", vector3::Cross},
    {"Dot", vector3::Dot}, {"Length", vector3::Length}, {"SquareLength", vector3::SquareLength},
    {"DistanceTo", vector3::DistanceTo}, {"SquareDistanceTo", vector3::SquareDistanceTo},
    {"Rotate", vector3::Rotate}, {"x", vector3::X}, {"y", vector3::Y}, {"z", vector3::Z},
    {"PolarAngle", vector3::PolarAngle},
};

// There is no "__unm" here, unlike for vector3, so `-c` on a color raises Lua's arithmetic error.
const Binding kColorMethods[] = {
    {"__newindex", color::NewIndex}, {"__add", color::Add}, {"__sub", color::Sub},
    {"__mul", color::Mul}, {"__div", color::Div}, {"__eq", color::Eq}, {"Set", color::Set},
    {"r", color::R}, {"g", color::G}, {"b", color::B}, {"a", color::A},
};

// The qualifier on SetActive matters: the unqualified function of this namespace is the component
// one, which ignores a GameObject. There is no "__eq" entry, and each push makes a new userdata,
// so two userdata of the same object are not equal under `==` in a script.
const Binding kGameObjectMethods[] = {
    {"Name", gameobject::Name}, {"SetName", gameobject::SetName}, {"Destroy", gameobject::Destroy},
    {"SetActive", gameobject::SetActive}, {"GetActive", gameobject::GetActive},
    {"GetComponent", gameobject::GetComponent}, {"GetComponents", gameobject::GetComponents},
    {"AddComponent", gameobject::AddComponent}, {"GetLayer", gameobject::GetLayer},
    {"GetLuaScript", gameobject::GetLuaScript}, {"GetID", gameobject::GetID},
    {"RemoveComponent", gameobject::RemoveComponent}, {"Tag", gameobject::Tag},
    {"SetParent", gameobject::SetParent}, {"GetParent", gameobject::GetParent},
    {"UnParent", gameobject::UnParent}, {"GetChild", gameobject::GetChild},
};

// Move and LookAt each stand under two names, so a change to either function changes both script
// methods.
const Binding kTransformMethods[] = {
    {"GetWorldPosition", transform::GetWorldPosition}, {"GetWorldRotation", transform::GetWorldRotation},
    {"GetWorldScale", transform::GetWorldScale}, {"SetWorldPosition", transform::SetWorldPosition},
    {"SetWorldRotation", transform::SetWorldRotation}, {"SetWorldScale", transform::SetWorldScale},
    {"Translate", transform::Move}, {"Rotate", transform::Move}, {"Scale", transform::Scale},
    {"ForwardVector", transform::ForwardVector}, {"UpwardVector", transform::UpwardVector},
    {"RightVector", transform::RightVector}, {"LookAt", transform::LookAt}, {"LookAtV", transform::LookAt},
};

const Binding kRigidBodyMethods[] = {
    {"GetGhost", physics::GetGhost}, {"GetMass", physics::GetMass}, {"GetBodyType", physics::GetBodyType},
    {"GetRestitution", physics::GetRestitution}, {"GetVelocity", physics::GetVelocity},
    {"GetAcceleration", physics::GetAcceleration}, {"GetGravityEnabled", physics::GetGravityEnabled},
    {"GetForce", physics::GetForce}, {"SetGhost", physics::SetGhost}, {"SetMass", physics::SetMass},
    {"SetBodyType", physics::SetBodyType}, {"SetRestitution", physics::SetRestitution},
    {"SetVelocity", physics::SetVelocity}, {"SetAcceleration", physics::SetAcceleration},
    {"SetGravityEnabled", physics::SetGravityEnabled}, {"AddVelocity", physics::AddVelocity},
    {"AddForce", physics::AddForce}, {"SetYVelocity", physics::SetYVelocity},
};

const Binding kAudioListenerMethods[] = {
    {"IsMain", audio::ListenerIsMain}, {"SetMain", audio::ListenerSetMain},
};

const Binding kAudioEmitterMethods[] = {
    {"Play", audio::Play},
    {"Stop", audio::Stop},
    {"Pause", audio::Pause},
    {"IsPlaying", audio::IsPlaying},
    {"IsPaused", audio::IsPaused},
    {"SetVolume", audio::SetVolume},
    {"GetVolume", audio::GetVolume},
    {"SetPitch", audio::SetPitch},
    {"GetPitch", audio::GetPitch},
    {"SetLoop", audio::SetLoop},
    {"SetLoopCount", audio::SetLoopCount},
    {"GetLoopCount", audio::GetLoopCount},
    {"SetAudioClip", audio::SetAudioClip},
    {"SetAndPlayAudioClip", audio::SetAndPlayAudioClip},
    {"SetMinDistance3D", audio::SetMinDistance3D},
    {"GetMinDistance3D", audio::GetMinDistance3D},
    {"SetMaxDistance3D", audio::SetMaxDistance3D},
    {"GetMaxDistance3D", audio::GetMaxDistance3D},
    {"GetAudioClip", audio::GetAudioClip},
    {"FadeOut", audio::FadeOut},
    {"SetChannelGroup", audio::SetChannelGroup},
};

// "SetColor" and "GetColor" also occur for text renderers and lights, with a function for each
// family. When a row is copied to another table the function must change with it, or its check
// will meet the wrong usertype.
const Binding kMeshRendererMethods[] = {
    {"SetColor", rendering::MeshSetColor},
    {"GetColor", rendering::MeshGetColor},
    {"SetDiffuseTexture", rendering::SetDiffuseTexture},
    {"GetMesh", rendering::GetMesh},
    {"SetMesh", rendering::SetMesh},
    {"SetEmissive", rendering::SetEmissive},
    {"SetEmissiveTexture", rendering::SetEmissiveTexture},
    {"GetEnableEmissive", rendering::GetEnableEmissive},
    {"SetEnableEmissive", rendering::SetEnableEmissive},
};

const Binding kMeshAnimatorMethods[] = {
    {"Play", animation::Play},
    {"PlayOnce", animation::PlayOnce},
    {"Stop", animation::Stop},
    {"Pause", animation::Pause},
    {"GetAnimation", animation::GetAnimation},
    {"SetAnimation", animation::SetAnimation},
    {"IsPlaying", animation::IsPlaying},
    {"SetCrossFade", animation::SetCrossFade},
    {"SetTimeScale", animation::SetTimeScale},
};

const Binding kLuaScriptMethods[] = {
    {"GetVariable", GetVariable}, {"GetVariableArray", GetVariableArray}, {"SetVariable", SetVariable},
    {"CallFunction", CallFunction}, {"EnableScript", EnableScript},
};

// The strings are the interface that scripts see, letter for letter. Changing one makes the old
// name read as nil in existing scripts, and calling nil is an error at run time, not when the
// script loads.
const Binding kCameraMethods[] = {
    {"GetLookAt", rendering::GetLookAt},
    {"SetLookAt", rendering::SetLookAt},
    {"SetUp", rendering::SetUp},
    {"GetViewporSize", rendering::GetViewportSize},
    {"SetViewportSize", rendering::SetViewportSize},
    {"SetUICam", rendering::SetUICam},
    {"SetLightIntensity", rendering::SetLightIntensity},
    {"SetLightDirection", rendering::SetLightDirection},
    {"SetShadowCasted", rendering::SetShadowCasted},
    {"SetColor", rendering::CameraSetColor},
};

// "GetEmitRate", "SetEmitRate" and the attractor methods are also in the circle table, but with
// functions of their own, so they are not part of the shared emitter run.
const Binding kParticleEmitterBoxMethods[] = {
    {"GetPos", particles::BoxGetPos}, {"SetPos", particles::BoxSetPos},
    {"GetOffset", particles::BoxGetOffset}, {"SetOffset", particles::BoxSetOffset},
    {"GetMinVel", particles::BoxGetMinVel}, {"SetMinVel", particles::BoxSetMinVel},
    {"GetMaxVel", particles::BoxGetMaxVel}, {"SetMaxVel", particles::BoxSetMaxVel},
    {"GetMinTime", particles::BoxGetMinTime}, {"SetMinTime", particles::BoxSetMinTime},
    {"GetMaxTime", particles::BoxGetMaxTime}, {"SetMaxTime", particles::BoxSetMaxTime},
    {"GetEmitRate", particles::BoxGetEmitRate}, {"SetEmitRate", particles::BoxSetEmitRate},
    {"AddAttractor", particles::BoxAddAttractor}, {"RemoveAttractor", particles::BoxRemoveAttractor},
};

const Binding kPathFindingMethods[] = {
    {"FindPath", ai::FindPath}, {"GetPath", ai::GetPath}, {"ChangeLocalToBaseMap", ai::ChangeLocalToBaseMap},
    {"GetPathByIndex", ai::GetPathByIndex}, {"GetPathSize", ai::GetPathSize},
};

const Binding kTextRendererMethods[] = {
    {"SetText", rendering::SetText},
    {"GetText", rendering::GetText},
    {"SetFontSize", rendering::SetFontSize},
    {"GetFontSize", rendering::GetFontSize},
    {"SetColor", rendering::TextSetColor},
    {"GetColor", rendering::TextGetColor},
    {"SetFaceCamera", rendering::SetFaceCamera},
    {"GetFaceCamera", rendering::GetFaceCamera},
    {"SetAnchorPoint", rendering::SetAnchorPoint},
    {"GetAnchorPoint", rendering::GetAnchorPoint},
    {"SetFont", rendering::SetFont},
    {"GetFont", rendering::GetFont},
    {"SetOutline", rendering::SetOutline},
    {"SetOutlineSize", rendering::SetOutlineSize},
};

// The usertype is a value, so these methods work on the copy inside the userdata and no liveness
// test stands before them. "GameObject" is a method name here and does not touch the metatable of
// that name.
const Binding kRayCastDataMethods[] = {
    {"Point", physics::HitPoint}, {"Normal", physics::HitNormal}, {"HitFrac", physics::HitFraction},
    {"GameObject", physics::HitObject},
};

const Binding kResourceAnimationMethods[] = {
    {"IsValid", animation::IsValid},
};

const Binding kAttractorMethods[] = {
    {"SetForce", particles::AttractorSetForce}, {"GetForce", particles::AttractorGetForce},
};

const Binding kCircleEmitterMethods[] = {
    {"GetEmitRate", particles::CircleGetEmitRate}, {"SetEmitRate", particles::CircleSetEmitRate},
    {"AddAttractor", particles::CircleAddAttractor}, {"RemoveAttractor", particles::CircleRemoveAttractor},
};

// Several vector functions are registered twice, as methods and as globals. `a:Dot(b)` passes a as
// argument 1, so it runs the same function with the same arguments as `VectorDot(a, b)`. The
// global "Vector3" is a constructor; the metatable "vector3" lives in the registry, where scripts
// do not see it as a global.
const Binding kGlobalFunctions[] = {
    {"write", Write}, {"SceneLoad", SceneLoad}, {"SceneReload", SceneReload}, {"SceneQuit", SceneQuit},
    {"ToString", ToString}, {"IsKeyDown", input::IsKeyDown},
    {"IsKeyPressed", input::IsKeyPressed}, {"IsKeyUp", input::IsKeyUp}, {"IsPadUp", input::IsPadUp},
    {"IsPadPressed", input::IsPadPressed}, {"IsPadDown", input::IsPadDown},
    {"ControllerDown", input::ControllerDown}, {"ControllerUp", input::ControllerUp},
    {"ControllerPress", input::ControllerPress}, {"ControllerAxis", input::ControllerAxis},
    {"MousePosition", input::MousePosition}, {"MouseDeltaPosition", input::MouseDeltaPosition},
    {"ShowMouseCursor", input::ShowMouseCursor}, {"SetMouseIcon", input::SetMouseIcon},
    {"LockMouseToCenter", input::LockMouseToCenter},
    {"ChangeControllerInput", input::ChangeControllerInput},
    {"GetControllerInput", input::GetControllerInput}, {"SetMouseWrap", input::SetMouseWrap},
    {"ControllerVibrateLeft", input::ControllerVibrateLeft},
    {"ControllerVibrateRight", input::ControllerVibrateRight},
    {"ControllerVibrateBoth", input::ControllerVibrateBoth},
    {"Lerp", math::Lerp}, {"Vector3Lerp", vector3::Lerp},
    {"RandomRange", math::RandomRange}, {"RandomRangeInt", math::RandomRangeInt},
    {"ToRad", math::ToRad}, {"ToDeg", math::ToDeg}, {"Pow", math::Pow}, {"Cos", math::Cos},
    {"Sin", math::Sin}, {"Tan", math::Tan}, {"ACos", math::ACos}, {"ASin", math::ASin},
    {"ATan", math::ATan}, {"Cosh", math::Cosh}, {"Sinh", math::Sinh}, {"Tanh", math::Tanh},
    {"ACosh", math::ACosh}, {"ASinh", math::ASinh}, {"ATanh", math::ATanh}, {"Abs", math::Abs},
    {"Round", math::Round}, {"IsEven", math::IsEven}, {"IsOdd", math::IsOdd}, {"Mod", math::Mod},
    {"ToInt", ToInt}, {"CurrentLayer", CurrentLayer}, {"GetLayer", GetLayer}, {"Vector3", vector3::New},
    {"VectorSet", vector3::Set}, {"VectorNormalized", vector3::Normalized},
    {"VectorProject", vector3::Project}, {"VectorCross", vector3::Cross},
    {"VectorDot", vector3::Dot}, {"VectorLength", vector3::Length},
    {"VectorSquareLength", vector3::SquareLength}, {"VectorDistance", vector3::DistanceTo},
    {"VectorSquareDistance", vector3::SquareDistanceTo}, {"VectorOne", vector3::One},
    {"VectorRotate", vector3::Rotate}, {"VectorAngleWorldAxis", vector3::AngleWorldAxis},
    {"Color", color::New}, {"ColorSet", color::Set}, {"CreatePrefab", CreatePrefab},
    {"RayCast", physics::RayCast}, {"RayCastFirstOfName", physics::RayCastFirstOfName},
    {"RayCastAll", physics::RayCastAll},
    {"DebugDrawLine", DebugDrawLine}, {"GetResource_Animation", animation::GetResource},
    {"AudioSystem_PlayAudioAtLocation", audio::PlayAudioAtLocation}, {"AudioSystem_SetChannelGrpVolume", audio::SetChannelGrpVolume},
    {"AudioSystem_GetChannelGrpVolume", audio::GetChannelGrpVolume}, {"AISystem_SetPosValid", ai::SetPosValid},
    {"AISystem_GetBlorpPaths", ai::GetBlorpPaths}, {"AISystem_GetPathChanged", ai::GetPathChanged},
    {"AISystem_SetPathChanged", ai::SetPathChanged}, {"AISystem_NearestPathIndex", ai::NearestPathIndex},
    {"AISystem_RetrieveGridPos", ai::RetrieveGridPos}, {"AISystem_RetrieveGridPosAll", ai::RetrieveGridPosAll},
    {"AISystem_CheckValidGrid", ai::CheckValidGrid}, {"AISystem_PushBackStartPath", ai::PushBackStartPath},
    {"AISystem_GetStartPath", ai::GetStartPath}, {"AISystem_GetStartPathByIndex", ai::GetStartPathByIndex},
    {"AISystem_GetStartPathSize", ai::GetStartPathSize}, {"AISystem_ClearOriginalPath", ai::ClearOriginalPath},
    {"AISystem_ReplacePathAtIndex", ai::ReplacePathAtIndex}, {"AISystem_GetAvilableGridOutsidePos", ai::GetAvilableGridOutsidePos},
    {"UnscaledDT", UnscaledDT}, {"SetTimeScale", SetTimeScale}, {"GetTimeScale", GetTimeScale},
    {"PlayerPref_CheckExist", prefs::CheckExist}, {"PlayerPref_RemoveAll", prefs::RemoveAll},
    {"PlayerPref_RemoveVariable", prefs::RemoveVariable}, {"PlayerPref_GetInteger", prefs::GetInteger},
    {"PlayerPref_SetInteger", prefs::SetInteger}, {"PlayerPref_GetFloat", prefs::GetFloat},
    {"PlayerPref_SetFloat", prefs::SetFloat}, {"PlayerPref_GetBool", prefs::GetBool},
    {"PlayerPref_SetBool", prefs::SetBool}, {"PlayerPref_GetString", prefs::GetString},
    {"PlayerPref_SetString", prefs::SetString}, {"PlayerPref_GetVector3", prefs::GetVector3},
    {"PlayerPref_SetVector3", prefs::SetVector3}, {"PlayerPref_GetIntegerArray", prefs::GetIntegerArray},
    {"PlayerPref_SetIntegerArray", prefs::SetIntegerArray},
    {"PlayerPref_GetFloatArray", prefs::GetFloatArray}, {"PlayerPref_SetFloatArray", prefs::SetFloatArray},
    {"PlayerPref_GetBoolArray", prefs::GetBoolArray}, {"PlayerPref_SetBoolArray", prefs::SetBoolArray},
    {"PlayerPref_GetStringArray", prefs::GetStringArray},
    {"PlayerPref_SetStringArray", prefs::SetStringArray},
    {"PlayerPref_GetVector3Array", prefs::GetVector3Array},
    {"PlayerPref_SetVector3Array", prefs::SetVector3Array},
    {"ToggleFullscreen", ToggleFullscreen},
};

// Kept apart from kGlobalFunctions because RegisterGlobals sets these after the key constants and
// `owner`. A later set of the same global name replaces the earlier one, so the order would show
// if two names were equal.
const Binding kLastGlobals[] = {
    {"CreateLayer", CreateLayer}, {"GotFocus", GotFocus},
};

// Runs that are not given stay empty spans, and the loops over them do nothing. If one name stood
// in two runs of a type, the later run would win. A type listed without kComponentMethods does not
// find `Owner` by the colon syntax, although ToAnyComponent may know it: the lights, the
// attractor, the text renderer and the path finder are such types.
const Metatable kMetatables[] = {
    {usertype::kLayer, {kLayerMethods}},
    {usertype::kVector3, {kVector3Methods}},
    {usertype::kColor, {kColorMethods}},
    {usertype::kGameObject, {kGameObjectMethods}},
    {usertype::kTransform, {kComponentMethods, kTransformMethods}},
    {usertype::kRigidBody, {kComponentMethods, kRigidBodyMethods}},
    {usertype::kAudioListener, {kComponentMethods, kAudioListenerMethods}},
    {usertype::kAudioEmitter, {kComponentMethods, kAudioEmitterMethods}},
    {usertype::kMeshRenderer, {kComponentMethods, kMeshRendererMethods}},
    {usertype::kMeshAnimator, {kComponentMethods, kMeshAnimatorMethods}},
    {usertype::kLuaScript, {kComponentMethods, kLuaScriptMethods}},
    {usertype::kCamera, {kComponentMethods, kCameraMethods}},
    {usertype::kParticleEmitterBox, {kComponentMethods, kEmitterMethods, kParticleEmitterBoxMethods}},
    {usertype::kParticleEmitterCircle, {kComponentMethods, kEmitterMethods, kCircleEmitterMethods}},
    {usertype::kPathFinding, {kPathFindingMethods}},
    {usertype::kTextRenderer, {kTextRendererMethods}},
    {usertype::kRayCastData, {kRayCastDataMethods}},
    {usertype::kResourceAnimation, {kResourceAnimationMethods}},
    {usertype::kAttractor, {kAttractorMethods}},
    {usertype::kDirectionalLight, {kDirectionalLightMethods, kLightMethods}},
    {usertype::kPointLight, {kLightMethods}},
    {usertype::kSpotLight, {kSpotLightMethods, kLightMethods}},
};

// The closure of PushFunction: the binding is its one upvalue. The exception's text is copied
// out before the error is raised, because raising is a long jump and must not leave a catch
// block; a Lua error raised by the binding itself passes through, as no object here has a
// destructor.
int CallGuarded(lua_State* L) {
    // The reverse of the cast in PushFunction. The upvalue belongs to the closure and takes no
    // argument slot, so script arguments still begin at index 1.
    const auto function = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
    // A plain array has no destructor for the long jump to skip, and it outlives the exception
    // that owns the text of what(). Longer text is cut to 255 characters and the terminator.
    char message[256];
    try {
        // A direct C++ call, not a call through Lua: the binding works in the same stack frame,
        // sees the script's arguments unchanged, and its result count is handed on as it is.
        return function(L);
    } catch (const std::exception& exception) {
        std::snprintf(message, sizeof message, "%s", exception.what());
    } catch (...) {
        // Reached for a thrown object that is not a std::exception. The block relies on Lua
        // raising its errors by long jump, as it does when compiled as C; a Lua compiled as C++
        // throws them instead, and they would be caught here.
        std::snprintf(message, sizeof message, "unknown C++ exception");
    }
    // Passing the text as an argument to "%s" keeps a percent sign in it from being read as a
    // format. luaL_error makes a Lua string of it before it jumps, so the local buffer may go.
    return luaL_error(L, "%s", message);
}

// Sets every bound function of the run into the table on top of the stack.
void SetFunctions(lua_State* L, std::span<const Binding> run) {
    // Raw sets of names pushed with their length: the table has no metamethods yet, and the
    // interning of a C string goes through a cache compared by strcmp.
    for (const Binding& binding : run) {
        if (binding.function == nullptr) continue;
        lua_pushlstring(L, binding.name, std::strlen(binding.name));
        PushFunction(L, binding.function);
        lua_rawset(L, -3);
    }
}

// ---------------------------------------------------------------------------------------------
// The script API of a state, made on first use
//
// A state gets no global and no metatable of the API up front. Its globals table has a metatable
// of its own (which no script can reach: scripts have no base library) whose __index finds a
// name of the API in one process-wide table and stores what the registration would have stored
// under it, once; its __newindex notes that the script replaced an API name before it was ever
// read. A metatable is made when the first value of its type is pushed. What a script sees is
// what a state filled up front would show it: every name reads as the same value each time, and
// a name the script assigned (nil too) keeps what the script gave it.

// The global forms of value methods: the very closure of the method, registered under both names.
struct MethodGlobal {
    const char* global;
    const char* metatable;
    const char* method;
};

const MethodGlobal kMethodGlobals[] = {
    {"VectorSet", usertype::kVector3, "Set"},
    {"VectorNormalized", usertype::kVector3, "Normalized"},
    {"VectorProject", usertype::kVector3, "Project"},
    {"VectorCross", usertype::kVector3, "Cross"},
    {"VectorDot", usertype::kVector3, "Dot"},
    {"VectorLength", usertype::kVector3, "Length"},
    {"VectorSquareLength", usertype::kVector3, "SquareLength"},
    {"VectorDistance", usertype::kVector3, "DistanceTo"},
    {"VectorSquareDistance", usertype::kVector3, "SquareDistanceTo"},
    {"VectorRotate", usertype::kVector3, "Rotate"},
    {"ColorSet", usertype::kColor, "Set"},
};

enum class GlobalKind : std::uint8_t { Function, Method, Constant, Owner };

struct GlobalEntry {
    const char* name;
    GlobalKind kind;
    lua_CFunction function;  // Function
    lua_Number constant;     // Constant
    int metatable;           // Method: its metatable's place in kMetatables
    const char* method;      // Method: its name there
};

constexpr std::size_t kMaxGlobals = 256;

struct ApiIndex {
    std::vector<GlobalEntry> entries;
    std::unordered_map<std::string_view, std::uint16_t> byName;
    // Every name but `owner`, whose presence depends on the state.
    std::vector<std::uint32_t> hashes;
    // For each metatable, the entries that are global forms of its methods.
    std::vector<std::vector<std::uint16_t>> methodGlobals;
};

int MetatableIndex(const char* name) {
    for (std::size_t i = 0; i < std::size(kMetatables); ++i) {
        if (kMetatables[i].name == name || std::strcmp(kMetatables[i].name, name) == 0) return static_cast<int>(i);
    }
    return -1;
}

ApiIndex BuildApiIndex() {
    ApiIndex index;
    index.methodGlobals.resize(std::size(kMetatables));
    auto addFunctions = [&index](std::span<const Binding> run) {
        for (const Binding& binding : run) {
            if (binding.function == nullptr) continue;
            GlobalEntry entry{binding.name, GlobalKind::Function, binding.function, 0, -1, nullptr};
            for (const MethodGlobal& alias : kMethodGlobals) {
                if (std::strcmp(alias.global, binding.name) != 0) continue;
                entry.kind = GlobalKind::Method;
                entry.metatable = MetatableIndex(alias.metatable);
                entry.method = alias.method;
            }
            index.entries.push_back(entry);
        }
    };
    addFunctions(kGlobalFunctions);
    for (const KeyConstant& constant : KeyConstantLayout()) {
        index.entries.push_back({constant.name, GlobalKind::Constant, nullptr, static_cast<lua_Number>(constant.value),
                                 -1, nullptr});
    }
    index.entries.push_back({"owner", GlobalKind::Owner, nullptr, 0, -1, nullptr});
    addFunctions(kLastGlobals);
    if (index.entries.size() > kMaxGlobals) std::abort();  // the per-state record has room for kMaxGlobals
    for (std::size_t i = 0; i < index.entries.size(); ++i) {
        const GlobalEntry& entry = index.entries[i];
        index.byName.emplace(entry.name, static_cast<std::uint16_t>(i));
        if (entry.kind != GlobalKind::Owner) index.hashes.push_back(LuaScript::NameHash(entry.name));
        if (entry.kind == GlobalKind::Method) index.methodGlobals[entry.metatable].push_back(static_cast<std::uint16_t>(i));
    }
    std::sort(index.hashes.begin(), index.hashes.end());
    index.hashes.erase(std::unique(index.hashes.begin(), index.hashes.end()), index.hashes.end());
    return index;
}

const ApiIndex& Api() {
    static const ApiIndex index = BuildApiIndex();
    return index;
}

// The entry of the API name at that index of the stack; -1 for any other value.
int FindGlobal(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) return -1;
    std::size_t length = 0;
    const char* name = lua_tolstring(L, index, &length);
    const auto& byName = Api().byName;
    const auto found = byName.find(std::string_view(name, length));
    return found == byName.end() ? -1 : found->second;
}

// What a state keeps of its API: which names are settled (read once, or assigned by the script,
// after which the globals table alone holds them), and the `owner` it was given.
struct ApiState {
    std::uint8_t settled[kMaxGlobals / 8];
    bool hasOwner;
    Reference owner;

    bool IsSettled(int entry) const { return (settled[entry / 8] >> (entry % 8)) & 1u; }
    void Settle(int entry) { settled[entry / 8] |= static_cast<std::uint8_t>(1u << (entry % 8)); }
};

// The registry key of a state's ApiState.
const char kApiStateKey = 0;

ApiState* FindApiState(lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kApiStateKey);
    auto* api = static_cast<ApiState*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return api;
}

// Makes the metatable (it must not exist yet) and leaves it on the stack: its methods, "__index"
// and "__name", at its final size at once. In a state with the API made on first use, the global
// forms of its methods that no script has settled yet get the methods' own closures.
void MakeMetatable(lua_State* L, int index) {
    const Metatable& metatable = kMetatables[index];
    int fields = 2;
    for (std::span<const Binding> run : metatable.runs) {
        for (const Binding& binding : run) fields += binding.function != nullptr ? 1 : 0;
    }
    lua_createtable(L, 0, fields);
    lua_pushstring(L, metatable.name);
    lua_setfield(L, -2, "__name");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, metatable.name);
    // Its own __index: a method call with the colon syntax finds the methods, and a field read
    // by name yields the method of that name, or nil.
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    for (std::span<const Binding> run : metatable.runs) SetFunctions(L, run);

    const std::vector<std::uint16_t>& aliases = Api().methodGlobals[index];
    if (aliases.empty()) return;
    ApiState* api = FindApiState(L);
    if (api == nullptr) return;
    lua_pushglobaltable(L);
    for (const std::uint16_t entry : aliases) {
        if (api->IsSettled(entry)) continue;
        const GlobalEntry& global = Api().entries[entry];
        api->Settle(entry);
        lua_pushstring(L, global.name);
        if (lua_rawget(L, -2) != LUA_TNIL) {
            lua_pop(L, 1);
            continue;
        }
        lua_pop(L, 1);
        lua_pushstring(L, global.name);
        lua_getfield(L, -3, global.method);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

// Pushes what the registration stores under the entry.
void PushGlobalValue(lua_State* L, const ApiState& api, int entry) {
    const GlobalEntry& global = Api().entries[entry];
    switch (global.kind) {
        case GlobalKind::Function:
            PushFunction(L, global.function);
            return;
        case GlobalKind::Method:
            PushMetatable(L, kMetatables[global.metatable].name);
            lua_getfield(L, -1, global.method);
            lua_remove(L, -2);
            return;
        case GlobalKind::Constant:
            // Numbers, as every engine number is pushed.
            lua_pushnumber(L, global.constant);
            return;
        case GlobalKind::Owner: {
            // The owner as it was when the state was made: a userdata that was dead then is dead.
            auto* reference = static_cast<Reference*>(lua_newuserdata(L, sizeof(Reference)));
            *reference = api.owner;
            PushMetatable(L, usertype::kGameObject);
            lua_setmetatable(L, -2);
            return;
        }
    }
}

// __index of the globals table (t, key), with the state's ApiState as its upvalue.
int IndexGlobals(lua_State* L) {
    auto* api = static_cast<ApiState*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int entry = FindGlobal(L, 2);
    if (entry < 0 || api->IsSettled(entry) || (Api().entries[entry].kind == GlobalKind::Owner && !api->hasOwner)) {
        lua_pushnil(L);
        return 1;
    }
    PushGlobalValue(L, *api, entry);
    // Making a metatable may have settled this very name with the same closure.
    if (!api->IsSettled(entry)) {
        api->Settle(entry);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -2);
        lua_rawset(L, 1);
    }
    return 1;
}

// __newindex of the globals table (t, key, value): an API name the script assigns before reading
// it is settled with the script's value.
int NewIndexGlobals(lua_State* L) {
    auto* api = static_cast<ApiState*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int entry = FindGlobal(L, 2);
    if (entry >= 0) api->Settle(entry);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

// Pushes the global whose name the light userdata at 1 points to (a std::string_view).
int GetGlobalProtected(lua_State* L) {
    const auto* name = static_cast<const std::string_view*>(lua_touserdata(L, 1));
    lua_pushglobaltable(L);
    lua_pushlstring(L, name->data(), name->size());
    lua_gettable(L, -2);
    return 1;
}

}  // namespace

// Leaves one value on the stack. Each call makes a new closure, so one C function registered under
// two names gives two Lua functions that do not compare equal.
void PushFunction(lua_State* L, lua_CFunction function) {
    // A light userdata is just the address, with no memory to free and no metatable needed.
    lua_pushlightuserdata(L, reinterpret_cast<void*>(function));
    // Pops the address into the closure as upvalue 1, which is where CallGuarded looks for it.
    lua_pushcclosure(L, CallGuarded, 1);
}

std::span<const Metatable> MetatableLayout() { return kMetatables; }
std::span<const Binding> GlobalFunctionLayout() { return kGlobalFunctions; }
std::span<const Binding> LastGlobalLayout() { return kLastGlobals; }
std::span<const std::uint32_t> ApiNameHashes() { return Api().hashes; }

bool IsApiName(std::string_view name) { return Api().byName.count(name) != 0; }

void PushMetatable(lua_State* L, const char* name) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, name) != LUA_TNIL) return;
    const int index = MetatableIndex(name);
    if (index < 0) return;  // the nil stays: a type without a metatable
    lua_pop(L, 1);
    MakeMetatable(L, index);
}

void RegisterMetatables(lua_State* L) {
    for (const Metatable& metatable : kMetatables) {
        PushMetatable(L, metatable.name);
        lua_pop(L, 1);
    }
}

void RegisterGlobals(lua_State* L, GameObject* owner) {
    auto* api = static_cast<ApiState*>(lua_newuserdata(L, sizeof(ApiState)));
    std::memset(api, 0, sizeof(ApiState));
    // A script of a component without an owner gets no `owner`, rather than one holding null.
    if (owner != nullptr) {
        api->hasOwner = true;
        const void* key = LivenessKey(owner);
        api->owner = {owner, key, LiveReferences::Generation(key)};
    }
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kApiStateKey);
    lua_createtable(L, 0, 2);
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, IndexGlobals, 1);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, NewIndexGlobals, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushglobaltable(L);
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    lua_pop(L, 2);
}

namespace {

// Reading an API name may make its value, and pushing a new string may start a collection step:
// both in a protected call, so that a memory error or a finalizer's error stays in the script's
// state.
int GetApiGlobal(lua_State* L, std::string_view name) {
    lua_pushcfunction(L, GetGlobalProtected);
    lua_pushlightuserdata(L, &name);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    return lua_type(L, -1);
}

}  // namespace

int GetGlobal(lua_State* L, const char* name) {
    if (IsApiName(name)) return GetApiGlobal(L, name);
    // The globals table's __index gives nil for it at once, as a plain table would.
    return lua_getglobal(L, name);
}

int GetGlobal(lua_State* L, std::string_view name) {
    if (IsApiName(name)) return GetApiGlobal(L, name);
    lua_pushglobaltable(L);
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    return lua_type(L, -1);
}

}  // namespace LuaBinding

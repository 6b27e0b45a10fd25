// The script API layer shared by every binding: the usertypes and what their userdata hold, the
// argument check that reports a wrong usertype, the push of engine values, the component
// resolution of the shared component methods, and the registration of the script API that every
// script state receives (each part of it made when the state first uses it).
//
// Bindings follow the shape of Lua's own libraries: one static int function a binding, arguments
// checked first, results pushed, count returned. A failed required check and Lua's own argument
// errors raise a Lua error, which is a long jump: a binding holds no C++ object with a destructor
// at any point where it may raise.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include <lua.hpp>

#include "scene/IComponent.h"
#include "core/Vector.h"
#include "resources/ResourceHandle.h"

class GameObject;
class Layer;
class Transform;
class LuaScript;
class Camera;
class Scene;
class Attractor;
class ParticleEmitter;
class BoxParticleEmitter;
class CircleParticleEmitter;
class AudioListener;
class AudioEmitter;
class MeshAnimator;
class MeshRenderer;
class TextRenderer;
class LightBase;
class DirectionalLight;
class PointLight;
class SpotLight;
class RigidbodyComponent;
struct RayCastData;
class Pathfinding;

namespace LuaBinding {

// ---------------------------------------------------------------------------------------------
// Usertype names: the registry keys of the metatables, and what luaL_testudata checks against.

namespace usertype {
inline constexpr const char kLayer[] = "Layer";
inline constexpr const char kVector3[] = "vector3";
inline constexpr const char kColor[] = "color";
inline constexpr const char kGameObject[] = "GameObject";
inline constexpr const char kTransform[] = "Transform";
inline constexpr const char kRigidBody[] = "RigidBody";
inline constexpr const char kAudioListener[] = "AudioListener";
inline constexpr const char kAudioEmitter[] = "AudioEmitter";
inline constexpr const char kMeshRenderer[] = "MeshRenderer";
inline constexpr const char kMeshAnimator[] = "MeshAnimator";
inline constexpr const char kLuaScript[] = "LuaScript";
inline constexpr const char kCamera[] = "Camera";
inline constexpr const char kParticleEmitterBox[] = "ParticleEmitter_Box";
inline constexpr const char kParticleEmitterCircle[] = "ParticleEmitter_Circle";
inline constexpr const char kPathFinding[] = "PathFinding";
inline constexpr const char kTextRenderer[] = "TextRenderer";
inline constexpr const char kRayCastData[] = "rayCastData";
inline constexpr const char kResourceAnimation[] = "Resource_Animation";
inline constexpr const char kAttractor[] = "Attractor";
inline constexpr const char kDirectionalLight[] = "DirectionalLight";
inline constexpr const char kPointLight[] = "PointLight";
inline constexpr const char kSpotLight[] = "SpotLight";
// These two have no metatable: their userdata carry no methods and no check accepts them.
inline constexpr const char kBoxCollider[] = "BoxCollider";
inline constexpr const char kSphereCollider[] = "SphereCollider";
}  // namespace usertype

// The usertype of an engine class: its name, and whether its userdata hold a copy of the value
// or a reference to the engine's object. A class joins the script API with one specialisation
// here (and, for a component, its row in the component table of LuaBinding.cpp).
template <typename T>
struct Usertype;

#define ZARNITH_LUA_VALUE_TYPE(Type, Name)                 \
    template <>                                            \
    struct Usertype<Type> {                                \
        static constexpr const char* kName = Name;         \
        static constexpr bool kIsReference = false;        \
    }
#define ZARNITH_LUA_REFERENCE_TYPE(Type, Name)             \
    template <>                                            \
    struct Usertype<Type> {                                \
        static constexpr const char* kName = Name;         \
        static constexpr bool kIsReference = true;         \
    }

ZARNITH_LUA_VALUE_TYPE(TVector3<float>, usertype::kVector3);
ZARNITH_LUA_VALUE_TYPE(TVector4<float>, usertype::kColor);
ZARNITH_LUA_VALUE_TYPE(ResourceHandle<AnimationSet>, usertype::kResourceAnimation);
ZARNITH_LUA_VALUE_TYPE(RayCastData, usertype::kRayCastData);
ZARNITH_LUA_REFERENCE_TYPE(Layer, usertype::kLayer);
ZARNITH_LUA_REFERENCE_TYPE(GameObject, usertype::kGameObject);
ZARNITH_LUA_REFERENCE_TYPE(Transform, usertype::kTransform);
ZARNITH_LUA_REFERENCE_TYPE(LuaScript, usertype::kLuaScript);
ZARNITH_LUA_REFERENCE_TYPE(Camera, usertype::kCamera);
ZARNITH_LUA_REFERENCE_TYPE(Attractor, usertype::kAttractor);
ZARNITH_LUA_REFERENCE_TYPE(BoxParticleEmitter, usertype::kParticleEmitterBox);
ZARNITH_LUA_REFERENCE_TYPE(CircleParticleEmitter, usertype::kParticleEmitterCircle);
ZARNITH_LUA_REFERENCE_TYPE(AudioListener, usertype::kAudioListener);
ZARNITH_LUA_REFERENCE_TYPE(AudioEmitter, usertype::kAudioEmitter);
ZARNITH_LUA_REFERENCE_TYPE(MeshAnimator, usertype::kMeshAnimator);
ZARNITH_LUA_REFERENCE_TYPE(MeshRenderer, usertype::kMeshRenderer);
ZARNITH_LUA_REFERENCE_TYPE(TextRenderer, usertype::kTextRenderer);
ZARNITH_LUA_REFERENCE_TYPE(DirectionalLight, usertype::kDirectionalLight);
ZARNITH_LUA_REFERENCE_TYPE(PointLight, usertype::kPointLight);
ZARNITH_LUA_REFERENCE_TYPE(SpotLight, usertype::kSpotLight);
ZARNITH_LUA_REFERENCE_TYPE(RigidbodyComponent, usertype::kRigidBody);
ZARNITH_LUA_REFERENCE_TYPE(Pathfinding, usertype::kPathFinding);

// What the userdata of a reference type holds: the engine object (stored as its own class, so
// it is read back as that class), and the liveness key and generation that it was made with
// (LiveReferences.h). A userdata never holds a null object.
struct Reference {
    void* object;
    const void* key;
    std::uint64_t generation;
};

// The liveness key of an engine object: a component is its own key, a pooled game object
// relies on its layer, an object outside any layer on itself.
const void* LivenessKey(const GameObject* object);
inline const void* LivenessKey(const Layer* layer) { return layer; }
inline const void* LivenessKey(const IComponent* component) { return component; }

// ---------------------------------------------------------------------------------------------
// Checks

enum class CheckMode {
    Optional,  // a mismatch reads as absent, silently
    Required,  // a mismatch prints the "LUA ASSERT" line and ends the running script call
    Reported,  // a mismatch prints the "LUA ASSERT" line and yields null to the engine caller
};

// The userdata's contents at the index when it is a live userdata of that metatable, else null
// (or the failure of the mode). A reference whose object is gone counts as the wrong type.
void* TestReference(lua_State* L, int index, const char* name, CheckMode mode);
void* TestValue(lua_State* L, int index, const char* name, CheckMode mode);

// Prints "LUA ASSERT : Parameter (<index> ) is not of type <name>" and a line end.
void ReportWrongType(int index, const char* name);

// The checked argument: the object of a reference type, a pointer to the copy inside the
// userdata for a value type, or null. With required set a mismatch ends the running call.
template <typename T>
T* Check(lua_State* L, int index, bool required) {
    const CheckMode mode = required ? CheckMode::Required : CheckMode::Optional;
    if constexpr (Usertype<T>::kIsReference) {
        return static_cast<T*>(TestReference(L, index, Usertype<T>::kName, mode));
    } else {
        return static_cast<T*>(TestValue(L, index, Usertype<T>::kName, mode));
    }
}

// The form for engine code that goes on after a failed check: the "LUA ASSERT" line is printed,
// and null comes back instead of a raised error.
template <typename T>
T* CheckNoRaise(lua_State* L, int index) {
    if constexpr (Usertype<T>::kIsReference) {
        return static_cast<T*>(TestReference(L, index, Usertype<T>::kName, CheckMode::Reported));
    } else {
        return static_cast<T*>(TestValue(L, index, Usertype<T>::kName, CheckMode::Reported));
    }
}

// ---------------------------------------------------------------------------------------------
// Pushes: one new userdata each time, with the type's metatable; one result.

void PushReference(lua_State* L, void* object, const void* key, const char* name);
void PushValue(lua_State* L, const void* value, std::size_t size, const char* name);

// A null object pushes nil: a reference userdata never holds null.
template <typename T>
void Push(lua_State* L, T* object) {
    static_assert(Usertype<T>::kIsReference, "value types are pushed by value");
    if (object == nullptr) {
        lua_pushnil(L);
        return;
    }
    PushReference(L, object, LivenessKey(object), Usertype<T>::kName);
}

template <typename T>
void Push(lua_State* L, const T& value) {
    static_assert(!Usertype<T>::kIsReference, "reference types are pushed as pointers");
    PushValue(L, &value, sizeof(T), Usertype<T>::kName);
}

// A new array (a table pre-sized for the count) holding one new userdata per element, each
// with the metatable registered under the name, stored at 1, 2, 3 ... with raw sets; one
// result. Values are copied; objects are referred to, a null one leaving its place nil.
template <typename T>
int PushArray(lua_State* L, const char* name, std::vector<T> values) {
    static_assert(std::is_trivially_copyable_v<T>, "value usertypes are copied byte for byte");
    lua_createtable(L, values.size() < 0x7fffffff ? static_cast<int>(values.size()) : 0x7fffffff, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        PushValue(L, &values[i], sizeof(T), name);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

template <typename T>
int PushArray(lua_State* L, const char* name, std::vector<T*> objects) {
    lua_createtable(L, objects.size() < 0x7fffffff ? static_cast<int>(objects.size()) : 0x7fffffff, 0);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i] == nullptr) continue;
        PushReference(L, objects[i], LivenessKey(objects[i]), name);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

// Argument 1 as a component of any component usertype, tested without the required flag in
// the fixed order of the component table; null when it is none (or its component is gone).
IComponent* ToAnyComponent(lua_State* L);
// Argument 1 as a directional, else a point, else a spot light, tested without the required
// flag; null when it is none (RenderingBindings.cpp).
LightBase* ToAnyLight(lua_State* L);
// Argument 1 as a box emitter, else as a circle emitter, tested without the required flag; null
// when it is neither (ParticleBindings.cpp).
ParticleEmitter* ToAnyParticleEmitter(lua_State* L);

// ---------------------------------------------------------------------------------------------
// Registration

// One named C function of a global or method table. A null function marks a binding whose
// engine side is not built yet: it keeps its place in the table and is not registered.
struct Binding {
    const char* name;
    lua_CFunction function;
};

// One metatable: its name and its methods in table order, given as up to three runs (the
// shared component methods, shared methods of a family, the type's own).
struct Metatable {
    const char* name;
    std::span<const Binding> runs[3];
};

// The layout of the script API, in registration order.
std::span<const Metatable> MetatableLayout();
std::span<const Binding> GlobalFunctionLayout();  // the first 119 global functions
std::span<const Binding> LastGlobalLayout();      // CreateLayer and GotFocus
struct KeyConstant {
    const char* name;
    int value;
};
std::span<const KeyConstant> KeyConstantLayout();

// Pushes a binding as it is registered: a C closure that calls it and turns a C++ exception
// thrown inside it into a Lua error carrying the exception's text, so that no exception unwinds
// through Lua's C frames. Every function of the tables below goes through it.
void PushFunction(lua_State* L, lua_CFunction function);

// The script API is made on first use. A metatable (its method table, its own __index) is made
// when the first value of its type is pushed: PushMetatable pushes the metatable registered
// under the name, making it if it is one of the script API's and not made yet, else nil (the
// two collider types).
void PushMetatable(lua_State* L, const char* name);
// Step 1 at once: every metatable not made yet.
void RegisterMetatables(lua_State* L);
// Steps 2 to 5: the global functions, the key constants, `owner` (when there is an owner) and
// the last two functions, each made when a script first reads it. A script sees them as if they
// had been stored one by one: every read of a name gives the same value, and a name the script
// assigns keeps what it was given.
void RegisterGlobals(lua_State* L, GameObject* owner);
// The name hashes (LuaScript::NameHash) of every name those steps give, but `owner`, sorted.
std::span<const std::uint32_t> ApiNameHashes();
bool IsApiName(std::string_view name);
// Pushes the global of that name as a script reading it would see it, for engine code: an API
// name is read in a protected call, since its first read makes its value, so that nothing raised
// there reaches the caller (it reads as nil then). Any other name is read without allocating,
// as lua_getglobal reads it. Returns the value's type.
int GetGlobal(lua_State* L, const char* name);
int GetGlobal(lua_State* L, std::string_view name);

// ---------------------------------------------------------------------------------------------
// Bindings of this layer and the core globals

int Owner(lua_State* L);
int SetActive(lua_State* L);
int Write(lua_State* L);
int ToString(lua_State* L);
int ToInt(lua_State* L);
// The globals below do nothing and return nothing while no Application is published (archetype
// scripts at start-up), except DebugDrawLine, which checks its arguments and draws nothing.
int GotFocus(lua_State* L);
int UnscaledDT(lua_State* L);
int SetTimeScale(lua_State* L);
int GetTimeScale(lua_State* L);
int SceneLoad(lua_State* L);
int SceneReload(lua_State* L);
int SceneQuit(lua_State* L);
int CreatePrefab(lua_State* L);
int DebugDrawLine(lua_State* L);
int ToggleFullscreen(lua_State* L);
int CreateLayer(lua_State* L);
// The current scene; null before the Application is published (archetype scripts at start-up)
// and while a scene is being replaced or shut down.
Scene* CurrentScene();
// The layer globals and the "Layer" methods (LayerBindings.cpp).
int CurrentLayer(lua_State* L);
int GetLayer(lua_State* L);
namespace layer {
int Name(lua_State* L);
int Create(lua_State* L);
int GetObject(lua_State* L);
int GetObjectsList(lua_State* L);
int GetObjectsListByName(lua_State* L);
int GetObjectByID(lua_State* L);
int GetObjectsListBySubName(lua_State* L);
int GetObjectsListByTag(lua_State* L);
int DestroyObjectsWithTag(lua_State* L);
}  // namespace layer
// The "GameObject" methods (GameObjectBindings.cpp).
namespace gameobject {
int Name(lua_State* L);
int SetName(lua_State* L);
int Destroy(lua_State* L);
int SetActive(lua_State* L);
int GetActive(lua_State* L);
int GetComponent(lua_State* L);
int GetComponents(lua_State* L);
int AddComponent(lua_State* L);
int GetLayer(lua_State* L);
int GetLuaScript(lua_State* L);
int GetID(lua_State* L);
int RemoveComponent(lua_State* L);
int Tag(lua_State* L);
int SetParent(lua_State* L);
int GetParent(lua_State* L);
int UnParent(lua_State* L);
int GetChild(lua_State* L);
}  // namespace gameobject
// The value usertypes and their global forms (ValueBindings.cpp).
namespace vector3 {
int NewIndex(lua_State* L);
int Add(lua_State* L);
int Sub(lua_State* L);
int Mul(lua_State* L);
int Div(lua_State* L);
int Unm(lua_State* L);
int Eq(lua_State* L);
int Set(lua_State* L);
int Normalize(lua_State* L);
int Normalized(lua_State* L);
int Project(lua_State* L);
int Cross(lua_State* L);
int Dot(lua_State* L);
int Length(lua_State* L);
int SquareLength(lua_State* L);
int DistanceTo(lua_State* L);
int SquareDistanceTo(lua_State* L);
int Rotate(lua_State* L);
int X(lua_State* L);
int Y(lua_State* L);
int Z(lua_State* L);
int PolarAngle(lua_State* L);
int New(lua_State* L);             // `Vector3`
int One(lua_State* L);             // `VectorOne`
int AngleWorldAxis(lua_State* L);  // `VectorAngleWorldAxis`
int Lerp(lua_State* L);            // `Vector3Lerp`
}  // namespace vector3
namespace color {
int NewIndex(lua_State* L);
int Add(lua_State* L);
int Sub(lua_State* L);
int Mul(lua_State* L);
int Div(lua_State* L);
int Eq(lua_State* L);
int Set(lua_State* L);
int R(lua_State* L);
int G(lua_State* L);
int B(lua_State* L);
int A(lua_State* L);
int New(lua_State* L);  // `Color`
}  // namespace color
// The math globals (MathBindings.cpp).
namespace math {
int Lerp(lua_State* L);
int RandomRange(lua_State* L);
int RandomRangeInt(lua_State* L);
int ToRad(lua_State* L);
int ToDeg(lua_State* L);
int Pow(lua_State* L);
int Cos(lua_State* L);
int Sin(lua_State* L);
int Tan(lua_State* L);
int ACos(lua_State* L);
int ASin(lua_State* L);
int ATan(lua_State* L);
int Cosh(lua_State* L);
int Sinh(lua_State* L);
int Tanh(lua_State* L);
int ACosh(lua_State* L);
int ASinh(lua_State* L);
int ATanh(lua_State* L);
int Abs(lua_State* L);
int Round(lua_State* L);
int IsEven(lua_State* L);
int IsOdd(lua_State* L);
int Mod(lua_State* L);
}  // namespace math
// The emitter and attractor methods (ParticleBindings.cpp).
namespace particles {
int GetStartMinColor(lua_State* L);
int GetStartMaxColor(lua_State* L);
int GetEndMinColor(lua_State* L);
int GetEndMaxColor(lua_State* L);
int GetMinSize(lua_State* L);
int GetMaxSize(lua_State* L);
int GetEndTexture(lua_State* L);
int GetTextureFade(lua_State* L);
int SetStartMinColor(lua_State* L);
int SetStartMaxColor(lua_State* L);
int SetEndMinColor(lua_State* L);
int SetEndMaxColor(lua_State* L);
int SetMinSize(lua_State* L);
int SetMaxSize(lua_State* L);
int SetEndTexture(lua_State* L);
int SetTextureFade(lua_State* L);
int SetFloorHeight(lua_State* L);
int BoxGetPos(lua_State* L);
int BoxSetPos(lua_State* L);
int BoxGetOffset(lua_State* L);
int BoxSetOffset(lua_State* L);
int BoxGetMinVel(lua_State* L);
int BoxSetMinVel(lua_State* L);
int BoxGetMaxVel(lua_State* L);
int BoxSetMaxVel(lua_State* L);
int BoxGetMinTime(lua_State* L);
int BoxSetMinTime(lua_State* L);
int BoxGetMaxTime(lua_State* L);
int BoxSetMaxTime(lua_State* L);
int BoxGetEmitRate(lua_State* L);
int BoxSetEmitRate(lua_State* L);
int BoxAddAttractor(lua_State* L);
int BoxRemoveAttractor(lua_State* L);
int CircleGetEmitRate(lua_State* L);
int CircleSetEmitRate(lua_State* L);
int CircleAddAttractor(lua_State* L);
int CircleRemoveAttractor(lua_State* L);
int AttractorSetForce(lua_State* L);
int AttractorGetForce(lua_State* L);
}  // namespace particles
// The audio listener, emitter and global audio functions (AudioBindings.cpp).
namespace audio {
int ListenerIsMain(lua_State* L);
int ListenerSetMain(lua_State* L);
int Play(lua_State* L);
int Stop(lua_State* L);
int Pause(lua_State* L);
int IsPlaying(lua_State* L);
int IsPaused(lua_State* L);
int SetVolume(lua_State* L);
int GetVolume(lua_State* L);
int SetPitch(lua_State* L);
int GetPitch(lua_State* L);
int SetLoop(lua_State* L);
int SetLoopCount(lua_State* L);
int GetLoopCount(lua_State* L);
int SetAudioClip(lua_State* L);
int SetAndPlayAudioClip(lua_State* L);
int SetMinDistance3D(lua_State* L);
int GetMinDistance3D(lua_State* L);
int SetMaxDistance3D(lua_State* L);
int GetMaxDistance3D(lua_State* L);
int GetAudioClip(lua_State* L);
int FadeOut(lua_State* L);
int SetChannelGroup(lua_State* L);
int PlayAudioAtLocation(lua_State* L);  // `AudioSystem_PlayAudioAtLocation`
int SetChannelGrpVolume(lua_State* L);  // `AudioSystem_SetChannelGrpVolume`
int GetChannelGrpVolume(lua_State* L);  // `AudioSystem_GetChannelGrpVolume`
}  // namespace audio
// The three argument forms of a vector setter, tried in order: a "vector3" (tested without the
// required flag) becomes the member; three numbers (numeric strings count) become (x, y, z); an
// axis (a string or number, read as a string) and a number set that one component when the axis
// is exactly "x", "y" or "z". Anything else changes nothing and prints nothing.
void SetVectorByForms(lua_State* L, TVector3<float>& member);
// The "Transform" methods (TransformBindings.cpp).
namespace transform {
int GetWorldPosition(lua_State* L);
int GetWorldRotation(lua_State* L);
int GetWorldScale(lua_State* L);
int SetWorldPosition(lua_State* L);
int SetWorldRotation(lua_State* L);
int SetWorldScale(lua_State* L);
int Move(lua_State* L);  // `Translate` and `Rotate`: no effect
int Scale(lua_State* L);
int ForwardVector(lua_State* L);
int UpwardVector(lua_State* L);
int RightVector(lua_State* L);
int LookAt(lua_State* L);  // `LookAt` and `LookAtV`: no effect, no check
}  // namespace transform
// The ray-cast globals, the "rayCastData" and the "RigidBody" methods (PhysicsBindings.cpp).
namespace physics {
int RayCast(lua_State* L);
int RayCastFirstOfName(lua_State* L);
int RayCastAll(lua_State* L);
int HitPoint(lua_State* L);
int HitNormal(lua_State* L);
int HitFraction(lua_State* L);
int HitObject(lua_State* L);
int GetGhost(lua_State* L);
int GetMass(lua_State* L);
int GetBodyType(lua_State* L);
int GetRestitution(lua_State* L);
int GetVelocity(lua_State* L);
int GetAcceleration(lua_State* L);
int GetGravityEnabled(lua_State* L);
int GetForce(lua_State* L);
int SetGhost(lua_State* L);
int SetMass(lua_State* L);
int SetBodyType(lua_State* L);
int SetRestitution(lua_State* L);
int SetVelocity(lua_State* L);
int SetAcceleration(lua_State* L);
int SetGravityEnabled(lua_State* L);
int AddVelocity(lua_State* L);
int AddForce(lua_State* L);
int SetYVelocity(lua_State* L);
}  // namespace physics
// The animator methods, the animation-set value and its global (AnimationBindings.cpp).
namespace animation {
int Play(lua_State* L);
int PlayOnce(lua_State* L);
int Stop(lua_State* L);
int Pause(lua_State* L);
int GetAnimation(lua_State* L);
int SetAnimation(lua_State* L);
int IsPlaying(lua_State* L);
int SetCrossFade(lua_State* L);
int SetTimeScale(lua_State* L);
int IsValid(lua_State* L);      // "Resource_Animation"
int GetResource(lua_State* L);  // `GetResource_Animation`
}  // namespace animation
// The mesh renderer, camera, text renderer and light methods (RenderingBindings.cpp).
namespace rendering {
int MeshSetColor(lua_State* L);
int MeshGetColor(lua_State* L);
int SetDiffuseTexture(lua_State* L);
int GetMesh(lua_State* L);
int SetMesh(lua_State* L);
int SetEmissive(lua_State* L);
int SetEmissiveTexture(lua_State* L);
int GetEnableEmissive(lua_State* L);
int SetEnableEmissive(lua_State* L);
int GetLookAt(lua_State* L);
int SetLookAt(lua_State* L);
int SetUp(lua_State* L);
int GetViewportSize(lua_State* L);
int SetViewportSize(lua_State* L);
int SetUICam(lua_State* L);
int SetLightIntensity(lua_State* L);
int SetLightDirection(lua_State* L);
int SetShadowCasted(lua_State* L);
int CameraSetColor(lua_State* L);
int SetText(lua_State* L);
int GetText(lua_State* L);
int SetFontSize(lua_State* L);
int GetFontSize(lua_State* L);
int TextSetColor(lua_State* L);
int TextGetColor(lua_State* L);
int SetFaceCamera(lua_State* L);
int GetFaceCamera(lua_State* L);
int SetAnchorPoint(lua_State* L);
int GetAnchorPoint(lua_State* L);
int SetFont(lua_State* L);
int GetFont(lua_State* L);
int SetOutline(lua_State* L);
int SetOutlineSize(lua_State* L);
int DirectionalGetDirection(lua_State* L);
int DirectionalSetDirection(lua_State* L);
int SpotGetDirection(lua_State* L);
int SpotSetDirection(lua_State* L);
int GetIntensity(lua_State* L);
int SetIntensity(lua_State* L);
int LightGetColor(lua_State* L);
int LightSetColor(lua_State* L);
int GetCastShadows(lua_State* L);
int SetCastShadows(lua_State* L);
int GetShadowDistance(lua_State* L);
int GetShadowBias(lua_State* L);
int SetShadowBias(lua_State* L);
}  // namespace rendering
// The "LuaScript" methods of the script component itself (LuaScript.cpp).
int CallFunction(lua_State* L);
int EnableScript(lua_State* L);
// The cross-script "LuaScript" methods (CrossScript.cpp).
int GetVariable(lua_State* L);
int GetVariableArray(lua_State* L);
int SetVariable(lua_State* L);

}  // namespace LuaBinding

// The rendering component script API: the mesh renderer's, camera's, text renderer's and lights'
// methods. They read and write the components' fields in place; the render passes pick the new
// values up when they next draw.
#include <GL/glew.h>

#include <cmath>
#include <iostream>
#include <string>

#include "animation/MeshAnimator.h"
#include "platform/GLAvailable.h"
#include "rendering/Camera.h"
#include "rendering/Lights.h"
#include "rendering/MeshRenderer.h"
#include "rendering/TextRenderer.h"
#include "resources/Font.h"
#include "resources/Mesh.h"
#include "resources/ResourceManager.h"
#include "resources/Texture.h"
#include "scene/GameObject.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding {

// Tries each concrete light type with the non-raising form of the check, so an argument of another
// kind falls through to null instead of an error. The shared light methods at the end of the file
// all go through here; a new light type needs its own line before they accept it.
LightBase* ToAnyLight(lua_State* L) {
    if (auto* directional = Check<DirectionalLight>(L, 1, false)) return directional;
    if (auto* point = Check<PointLight>(L, 1, false)) return point;
    if (auto* spot = Check<SpotLight>(L, 1, false)) return spot;
    return nullptr;
}

namespace rendering {

namespace {

// Never raises: a value that can't be converted, or a missing argument, reads as 0, while a
// numeric string such as "2.5" reads as 2.5. Setters that use it therefore store 0 for a bad
// argument.
float Lenient(lua_State* L, int index) { return static_cast<float>(lua_tonumberx(L, index, nullptr)); }
// Lua truth, not numeric truth: nil, false and a missing argument give false, while 0 and the
// empty string give true.
bool Boolean(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
// The reference points at the value Check found, not at a copy, so callers copy it into a field or
// a local before they return.
const TVector3<float>& CheckVector(lua_State* L, int index) { return *Check<TVector3<float>>(L, index, true); }
const TVector4<float>& CheckColor(lua_State* L, int index) { return *Check<TVector4<float>>(L, index, true); }
// Drops w, the alpha, for the targets that hold only three components.
TVector3<float> Rgb(const TVector4<float>& color) { return {color.x, color.y, color.z}; }

// The catalogued resource of that name and kind; a handle with GUID 0 when there is none (the
// look-up prints its line for an unknown name).
template <typename T>
ResourceHandle<T> Lookup(const char* name, std::size_t length) {
    const ResourceManager* manager = ResourceManager::Instance();
    if (manager == nullptr) return {};
    // Built from pointer and length, so a name with an embedded zero byte is looked up whole.
    // Callers read their arguments before they come here, so no argument error can be raised while
    // this string is alive.
    return manager->GetResource<T>(std::string(name, length));
}

template <typename T>
bool Resolves(const ResourceHandle<T>& handle) {
    // The GUID is tested first, so a handle that names nothing is never asked for its resource. A
    // nonzero GUID alone is not enough, as the resource behind it may still be null.
    return handle.GetGUID() != 0 && handle.GetResourceBase() != nullptr;
}

// The name of the resource the handle names; nothing when it names none.
int PushResourceName(lua_State* L, const ResourceHandleBase& handle) {
    const ResourceBase* resource = handle.GetGUID() != 0 ? handle.GetResourceBase() : nullptr;
    if (resource == nullptr) return 0;
    lua_pushlstring(L, resource->GetName().data(), resource->GetName().size());
    return 1;
}

// Keeps the old texture when the name resolves to none.
int SetTexture(lua_State* L, ResourceHandle<Texture> MeshRenderer::*member) {
    // Both arguments are checked before the look-up, so a bad one raises with the renderer
    // unchanged.
    MeshRenderer* renderer = Check<MeshRenderer>(L, 1, true);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    const ResourceHandle<Texture> handle = Lookup<Texture>(name, length);
    if (Resolves(handle)) renderer->*member = handle;
    return 0;
}

// Without a context the bound is the least that every OpenGL 4.5 implementation supports.
int MaxTextureSize() {
    GLint size = 0;
    // Size stays 0 when there is no context or the query writes nothing, and either case ends in
    // the fallback below.
    if (platform::GLAvailable()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size > 0 ? size : 16384;
}

// Clamped in floating point first (NaN gives 1), then truncated.
int ViewportSide(float side, int max) {
    // Written as a negated >= because every comparison with NaN is false. The plainer side < 1.0f
    // would let NaN through to the cast, where the conversion to int is undefined.
    if (!(side >= 1.0f)) return 1;
    // Compared as floats before the cast, since converting a float beyond the range of int is
    // undefined: 1e12 returns max here and never reaches the cast, while 800.9 goes on and becomes
    // 800.
    if (side >= static_cast<float>(max)) return max;
    return static_cast<int>(side);
}

// The first directional light of the camera's object, or null.
DirectionalLight* CameraLight(Camera* camera) {
    GameObject* owner = camera->GetOwner();
    // Null covers both a camera without an owner and an owner without such a light; the camera's
    // light setters then change nothing and raise nothing.
    return owner != nullptr ? owner->GetComponent<DirectionalLight>() : nullptr;
}

template <typename T>
int GetDirectionOf(lua_State* L) {
    Push(L, Check<T>(L, 1, true)->m_Direction);
    return 1;
}

// Stores the vector as given, without normalizing it. Argument 2 is checked before the write, so
// an error leaves the light's old direction.
template <typename T>
int SetDirectionOf(lua_State* L) {
    T* light = Check<T>(L, 1, true);
    light->m_Direction = CheckVector(L, 2);
    return 0;
}

}  // namespace

// --- MeshRenderer ------------------------------------------------------------------------------

int MeshSetColor(lua_State* L) {
    MeshRenderer* renderer = Check<MeshRenderer>(L, 1, true);
    renderer->m_MeshColor = CheckColor(L, 2);
    return 0;
}

int MeshGetColor(lua_State* L) {
    Push(L, Check<MeshRenderer>(L, 1, true)->m_MeshColor);
    return 1;
}

// The member pointer picks which of the renderer's two texture handles the shared setter replaces.
int SetDiffuseTexture(lua_State* L) { return SetTexture(L, &MeshRenderer::m_DiffuseTexture); }
int SetEmissiveTexture(lua_State* L) { return SetTexture(L, &MeshRenderer::m_EmissiveTexture); }

int GetMesh(lua_State* L) { return PushResourceName(L, Check<MeshRenderer>(L, 1, true)->m_Mesh); }

int SetMesh(lua_State* L) {
    MeshRenderer* renderer = Check<MeshRenderer>(L, 1, true);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    const ResourceHandle<Mesh> handle = Lookup<Mesh>(name, length);
    // The old mesh stays in place on failure, and the animator is left alone too.
    if (!Resolves(handle)) {
        std::cout << "ERROR : Mesh cannot be found" << std::endl;
        return 0;
    }
    renderer->m_Mesh = handle;
    GameObject* owner = renderer->GetOwner();
    // Runs after the new handle is stored, so the animator never reloads while the renderer still
    // holds the old mesh. A missing owner or animator just skips the step.
    if (MeshAnimator* animator = owner != nullptr ? owner->GetComponent<MeshAnimator>() : nullptr) {
        animator->LoadFromMesh();
    }
    return 0;
}

int SetEmissive(lua_State* L) {
    MeshRenderer* renderer = Check<MeshRenderer>(L, 1, true);
    renderer->m_EmissiveColor = Rgb(CheckColor(L, 2));
    // Setting the colour also switches emission on, so a script that wants the colour stored but
    // unused has to disable it afterwards.
    renderer->m_EmissiveEnabled = true;
    return 0;
}

int GetEnableEmissive(lua_State* L) {
    lua_pushboolean(L, Check<MeshRenderer>(L, 1, true)->m_EmissiveEnabled);
    return 1;
}

int SetEnableEmissive(lua_State* L) {
    Check<MeshRenderer>(L, 1, true)->m_EmissiveEnabled = Boolean(L, 2);
    return 0;
}

// --- Camera ------------------------------------------------------------------------------------

int GetLookAt(lua_State* L) {
    const Camera* camera = Check<Camera>(L, 1, true);
    // A copy, so that the flip below changes the answer and not the camera.
    TVector3<float> direction = camera->m_LookAtDirection;
    // SetLookAt stores its vector unflipped, so in reflection mode a script that sets (0, 1, 0)
    // reads back (0, -1, 0).
    if (camera->m_ReflectionMode) direction.y = -direction.y;
    Push(L, direction);
    return 1;
}

int SetLookAt(lua_State* L) {
    Camera* camera = Check<Camera>(L, 1, true);
    camera->m_LookAtDirection = CheckVector(L, 2);
    return 0;
}

int SetUp(lua_State* L) {
    Camera* camera = Check<Camera>(L, 1, true);
    camera->m_CameraUp = CheckVector(L, 2);
    return 0;
}

int GetViewportSize(lua_State* L) {
    const Camera* camera = Check<Camera>(L, 1, true);
    // The integer sides travel in a vector3 with z fixed at 0: 1280 by 720 reads as (1280, 720,
    // 0).
    Push(L, TVector3<float>{static_cast<float>(camera->m_ViewportSize.x), static_cast<float>(camera->m_ViewportSize.y),
                            0.0f});
    return 1;
}

// Each side held to 1 .. the largest texture side before the colour target is made again: a
// side of 0 or less is invalid for GL and a huge one would ask for gigabytes.
int SetViewportSize(lua_State* L) {
    Camera* camera = Check<Camera>(L, 1, true);
    const TVector3<float> size = CheckVector(L, 2);
    const int max = MaxTextureSize();
    // With a maximum of 16384, a request of (0, 1e9, 5) becomes 1 by 16384; z is ignored.
    camera->SetViewportSize(TVector2<int>{ViewportSide(size.x, max), ViewportSide(size.y, max)}, true);
    return 0;
}

int SetUICam(lua_State* L) {
    Check<Camera>(L, 1, true)->m_IsUICamera = Boolean(L, 2);
    return 0;
}

int SetLightIntensity(lua_State* L) {
    Camera* camera = Check<Camera>(L, 1, true);
    // Changes the light on the camera's own object, not a field of the camera; without such a
    // light the value is dropped.
    const float intensity = Lenient(L, 2);
    if (DirectionalLight* light = CameraLight(camera)) light->m_Intensity = intensity;
    return 0;
}

int SetLightDirection(lua_State* L) {
    Camera* camera = Check<Camera>(L, 1, true);
    // Checked before the light is looked for, so a wrong argument raises even when the camera has
    // no light.
    const TVector3<float> direction = CheckVector(L, 2);
    if (DirectionalLight* light = CameraLight(camera)) light->m_Direction = direction;
    return 0;
}

int SetShadowCasted(lua_State* L) {
    Camera* camera = Check<Camera>(L, 1, true);
    const bool cast = Boolean(L, 2);
    if (DirectionalLight* light = CameraLight(camera)) light->m_CastShadows = cast;
    return 0;
}

int CameraSetColor(lua_State* L) {
    Camera* camera = Check<Camera>(L, 1, true);
    // Despite the bare name, this colours the directional light beside the camera, and alpha is
    // lost.
    const TVector3<float> color = Rgb(CheckColor(L, 2));
    if (DirectionalLight* light = CameraLight(camera)) light->m_LightColor = color;
    return 0;
}

// --- TextRenderer ------------------------------------------------------------------------------

int SetText(lua_State* L) {
    TextRenderer* text = Check<TextRenderer>(L, 1, true);
    std::size_t length = 0;
    const char* value = luaL_checklstring(L, 2, &length);
    // Assigned by length, so text with embedded zero bytes is kept whole; GetText returns it by
    // length as well.
    text->m_Text.assign(value, length);
    return 0;
}

int GetText(lua_State* L) {
    const std::string& value = Check<TextRenderer>(L, 1, true)->m_Text;
    lua_pushlstring(L, value.data(), value.size());
    return 1;
}

int SetFontSize(lua_State* L) {
    TextRenderer* text = Check<TextRenderer>(L, 1, true);
    text->m_FontSize = Lenient(L, 2);
    return 0;
}

int GetFontSize(lua_State* L) {
    lua_pushnumber(L, Check<TextRenderer>(L, 1, true)->m_FontSize);
    return 1;
}

int TextSetColor(lua_State* L) {
    TextRenderer* text = Check<TextRenderer>(L, 1, true);
    // All four components are kept, unlike the light colours, so alpha survives a set and a get.
    text->m_FontColor = CheckColor(L, 2);
    return 0;
}

int TextGetColor(lua_State* L) {
    Push(L, Check<TextRenderer>(L, 1, true)->m_FontColor);
    return 1;
}

int SetFaceCamera(lua_State* L) {
    Check<TextRenderer>(L, 1, true)->m_FaceCamera = Boolean(L, 2);
    return 0;
}

int GetFaceCamera(lua_State* L) {
    lua_pushboolean(L, Check<TextRenderer>(L, 1, true)->m_FaceCamera);
    return 1;
}

namespace {

struct AnchorName {
    TextAnchorPoint anchor;
    const char* name;
};
// Read in both directions, by SetAnchorPoint from name to value and by GetAnchorPoint from value
// to name. Each name must stay three characters long, because the setter rejects other lengths
// before it looks here.
const AnchorName kAnchorNames[] = {
    {TextAnchorPoint::Top, "Top"},
    {TextAnchorPoint::Right, "Rgt"},
    {TextAnchorPoint::Bottom, "Bot"},
    {TextAnchorPoint::Left, "Lft"},
};

}  // namespace

// Exactly one of the four names; anything else leaves the anchor as it is.
int SetAnchorPoint(lua_State* L) {
    TextRenderer* text = Check<TextRenderer>(L, 1, true);
    std::size_t length = 0;
    const char* value = luaL_checklstring(L, 2, &length);
    if (length != 3) return 0;
    for (const AnchorName& entry : kAnchorNames) {
        // The comparison is exact and case-sensitive, so "top" matches nothing. The loop needs no
        // early exit because the names are distinct.
        if (std::string_view(value, length) == entry.name) text->m_AnchorPoint = entry.anchor;
    }
    return 0;
}

int GetAnchorPoint(lua_State* L) {
    const TextRenderer* text = Check<TextRenderer>(L, 1, true);
    for (const AnchorName& entry : kAnchorNames) {
        if (text->m_AnchorPoint == entry.anchor) {
            lua_pushstring(L, entry.name);
            return 1;
        }
    }
    // Reached for an anchor value outside the table. Passing this text back to SetAnchorPoint
    // changes nothing, as its length is not 3.
    lua_pushstring(L, "Undefined anchor point");
    return 1;
}

// Stored even for an unknown name: the text then names no font.
int SetFont(lua_State* L) {
    TextRenderer* text = Check<TextRenderer>(L, 1, true);
    std::size_t length = 0;
    const char* name = luaL_checklstring(L, 2, &length);
    // No Resolves test here, unlike SetTexture and SetMesh, so a misspelt name replaces a working
    // font.
    text->m_Font = Lookup<Font>(name, length);
    return 0;
}

int GetFont(lua_State* L) { return PushResourceName(L, Check<TextRenderer>(L, 1, true)->m_Font); }

int SetOutline(lua_State* L) {
    Check<TextRenderer>(L, 1, true)->m_OutlineEnabled = Boolean(L, 2);
    return 0;
}

int SetOutlineSize(lua_State* L) {
    TextRenderer* text = Check<TextRenderer>(L, 1, true);
    // A value that is no number sets the width to 0; the outline's on/off flag is separate and
    // stays as it was.
    text->m_OutlineWidth = Lenient(L, 2);
    return 0;
}

// --- Lights --------------------------------------------------------------------------------------

int DirectionalGetDirection(lua_State* L) { return GetDirectionOf<DirectionalLight>(L); }
int DirectionalSetDirection(lua_State* L) { return SetDirectionOf<DirectionalLight>(L); }
// The direction methods check for their one light type strictly, so a wrong argument 1 raises
// here, whereas the shared methods below ignore it.
int SpotGetDirection(lua_State* L) { return GetDirectionOf<SpotLight>(L); }
int SpotSetDirection(lua_State* L) { return SetDirectionOf<SpotLight>(L); }

// The shared light methods do nothing, and answer nothing, when argument 1 is no light.
int GetIntensity(lua_State* L) {
    const LightBase* light = ToAnyLight(L);
    // Returning 0 means no results, which a script sees as nil when it assigns the call.
    if (light == nullptr) return 0;
    lua_pushnumber(L, light->m_Intensity);
    return 1;
}

int SetIntensity(lua_State* L) {
    if (LightBase* light = ToAnyLight(L)) light->m_Intensity = Lenient(L, 2);
    return 0;
}

int LightGetColor(lua_State* L) {
    const LightBase* light = ToAnyLight(L);
    if (light == nullptr) return 0;
    const TVector3<float>& c = light->m_LightColor;
    // Lights store no alpha, so 1 is filled in: a light set to (0.2, 0.4, 0.6, 0.5) reads back as
    // (0.2, 0.4, 0.6, 1).
    Push(L, TVector4<float>{c.x, c.y, c.z, 1.0f});
    return 1;
}

int LightSetColor(lua_State* L) {
    LightBase* light = ToAnyLight(L);
    // Tested before argument 2 is looked at, so a wrong colour raises only when argument 1 is a
    // light.
    if (light == nullptr) return 0;
    light->m_LightColor = Rgb(CheckColor(L, 2));
    return 0;
}

int GetCastShadows(lua_State* L) {
    const LightBase* light = ToAnyLight(L);
    if (light == nullptr) return 0;
    lua_pushboolean(L, light->m_CastShadows);
    return 1;
}

int SetCastShadows(lua_State* L) {
    // Leaving out argument 2 turns the shadows off, since a missing value counts as false.
    if (LightBase* light = ToAnyLight(L)) light->m_CastShadows = Boolean(L, 2);
    return 0;
}

int GetShadowDistance(lua_State* L) {
    const LightBase* light = ToAnyLight(L);
    if (light == nullptr) return 0;
    // The distance reported is whatever the light's GetRange() answers, not a stored shadow field.
    lua_pushnumber(L, light->GetRange());
    return 1;
}

int GetShadowBias(lua_State* L) {
    const LightBase* light = ToAnyLight(L);
    if (light == nullptr) return 0;
    lua_pushnumber(L, light->m_ShadowBias);
    return 1;
}

int SetShadowBias(lua_State* L) {
    // Stored without a range check; a value that can't be converted gives a bias of 0.
    if (LightBase* light = ToAnyLight(L)) light->m_ShadowBias = Lenient(L, 2);
    return 0;
}

}  // namespace rendering

}  // namespace LuaBinding

// The input globals: key and pad button queries, the named actions, the mouse position and
// movement, the cursor's visibility and image, the binding set switch and the pad's rumble
// motors. They read and write the Input system and the action bindings directly; while no Input
// system exists (before the engine has made it) the globals that need it do nothing.
#include "scripting/InputBindings.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "scene/ApplicationServices.h"
#include "core/NumberConversion.h"
#include "input/ActionBindings.h"
#include "input/Input.h"
#include "platform/input/CursorImage.h"
#include "platform/input/InputDevices.h"
#include "resources/ResourcePaths.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding::input {

namespace {

// A key code or button mask: a lenient number, truncated to 32 bits, then kept to 16 bits.
std::int16_t Code(lua_State* L) {
    return static_cast<std::int16_t>(TruncateToInt32(lua_tonumberx(L, 1, nullptr)));
}
std::uint16_t Mask(lua_State* L) { return static_cast<std::uint16_t>(Code(L)); }

// A motor speed: the number as a 32-bit float, held to 0..1 (NaN reads as 0), times 65535,
// truncated.
std::uint16_t MotorSpeed(lua_State* L) {
    float v = static_cast<float>(lua_tonumberx(L, 1, nullptr));
    if (!(v > 0.0f)) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v * 65535.0f));
}

int Vibrate(lua_State* L, bool left, bool right) {
    const std::uint16_t speed = MotorSpeed(L);
    platform::PadVibration vibration;
    vibration.leftMotorSpeed = left ? speed : 0;
    vibration.rightMotorSpeed = right ? speed : 0;
    platform::Devices().SetPadVibration(0, vibration);
    return 0;
}

template <bool (Input::*Query)(int) const>
int KeyQuery(lua_State* L) {
    const Input* system = Input::Instance();
    if (system == nullptr) return 0;
    lua_pushboolean(L, (system->*Query)(Code(L)));
    return 1;
}

template <bool (Input::*Query)(std::uint16_t)>
int PadQuery(lua_State* L) {
    Input* system = Input::Instance();
    if (system == nullptr) return 0;
    lua_pushboolean(L, (system->*Query)(Mask(L)));
    return 1;
}

// The action name is a strict string; the C++ string is made once the check has passed.
template <typename Result, Result (*Lookup)(std::string)>
int ActionQuery(lua_State* L) {
    const char* action = luaL_checkstring(L, 1);
    const Result result = Lookup(action);
    if constexpr (std::is_same_v<Result, bool>) {
        lua_pushboolean(L, result);
    } else {
        lua_pushnumber(L, static_cast<lua_Number>(result));
    }
    return 1;
}

int PushPlanar(lua_State* L, const TVector2<float>& v) {
    Push(L, TVector3<float>{v.x, v.y, 0.0f});
    return 1;
}

}  // namespace

int IsKeyDown(lua_State* L) { return KeyQuery<&Input::IsKeyHeld>(L); }
int IsKeyPressed(lua_State* L) { return KeyQuery<&Input::IsKeyPressed>(L); }
int IsKeyUp(lua_State* L) { return KeyQuery<&Input::IsKeyReleased>(L); }

int IsPadUp(lua_State* L) { return PadQuery<&Input::IsPadUp>(L); }
int IsPadPressed(lua_State* L) { return PadQuery<&Input::IsPadPressed>(L); }
int IsPadDown(lua_State* L) { return PadQuery<&Input::IsPadDown>(L); }

int ControllerDown(lua_State* L) { return ActionQuery<bool, &Input::IsActionDown>(L); }
int ControllerUp(lua_State* L) { return ActionQuery<bool, &Input::IsActionUp>(L); }
int ControllerPress(lua_State* L) { return ActionQuery<bool, &Input::IsActionPressed>(L); }
int ControllerAxis(lua_State* L) { return ActionQuery<float, &Input::GetActionValue>(L); }

int MousePosition(lua_State* L) {
    const Input* system = Input::Instance();
    if (system == nullptr) return 0;
    return PushPlanar(L, system->m_MousePosition);
}

int MouseDeltaPosition(lua_State* L) {
    const Input* system = Input::Instance();
    if (system == nullptr) return 0;
    return PushPlanar(L, system->m_MouseDelta);
}

int ShowMouseCursor(lua_State* L) {
    const ApplicationServices* application = ApplicationServices::Current();
    if (application == nullptr) return 0;
    if (application->CursorPaused()) return 0;
    // The display counter moves by one a call: repeat until it says visible (0 or more) or
    // hidden (0 or less).
    const bool show = lua_toboolean(L, 1) != 0;
    platform::InputDevices& devices = platform::Devices();
    int counter = devices.ShowCursor(show);
    while (show ? counter < 0 : counter > 0) counter = devices.ShowCursor(show);
    return 0;
}

int SetMouseIcon(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    // The texture folder immediately followed by the name, with no separator put in between:
    // a name with a leading separator reaches a file inside the folder.
    std::string path = TextureFolderPath.string() + name;
    for (char& c : path)
        if (c == '\\') c = '/';
    platform::CursorImage image;
    if (!platform::LoadCursorImage(path, image) || !platform::Devices().SetCursorImage(image)) {
        std::printf("ERROR: cannot load the mouse cursor from %s\n", path.c_str());
        std::fflush(stdout);
    }
    return 0;
}

int LockMouseToCenter(lua_State*) { return 0; }

int ChangeControllerInput(lua_State* L) {
    int exact = 0;
    const lua_Integer value = lua_tointegerx(L, 1, &exact);
    ActionBindings::Get().m_UseController = exact && value != 0 ? 1 : 0;
    return 0;
}

int GetControllerInput(lua_State* L) {
    lua_pushinteger(L, ActionBindings::Get().m_UseController != 0 ? 1 : 0);
    return 1;
}

int SetMouseWrap(lua_State* L) {
    Input* system = Input::Instance();
    if (system == nullptr) return 0;
    system->SetCursorWrap(lua_toboolean(L, 1) != 0);
    return 0;
}

// The left function drives the right motor and the right function the left one.
int ControllerVibrateLeft(lua_State* L) { return Vibrate(L, false, true); }
int ControllerVibrateRight(lua_State* L) { return Vibrate(L, true, false); }
int ControllerVibrateBoth(lua_State* L) { return Vibrate(L, true, true); }

}  // namespace LuaBinding::input

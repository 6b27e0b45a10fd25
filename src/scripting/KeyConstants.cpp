// The key constants every script state receives: mouse buttons and keys in the engine's key
// numbering, pad buttons as pad button masks, 101 in all, in registration order.
#include "platform/input/InputDevices.h"
#include "platform/input/KeyCodes.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding {

namespace {

namespace key = platform::key;
namespace pad = platform::pad;

// Digits, letters, numpad digits and function keys are written as a base code plus an offset, so
// these entries hold only while each of those runs is consecutive in platform::key: KEY_C is
// LetterA + 2 and KEY_F5 is F1 + 4. A name must differ from every global function's name, because
// BuildApiIndex keeps the first entry it meets and the functions go in first, so a clashing
// constant would never be found. Key values go to the key queries and GAMEPAD masks to the pad
// queries; both narrow their argument to 16 bits.
const KeyConstant kKeyConstants[] = {
    {"MOUSE_LEFT", key::MouseLeft}, {"MOUSE_RIGHT", key::MouseRight}, {"MOUSE_MID", key::MouseMiddle},
    {"KEY_BACK", key::Backspace}, {"KEY_TAB", key::Tab}, {"KEY_CLEAR", key::Clear}, {"KEY_RETURN", key::Return},
    {"KEY_LSHIFT", key::LeftShift}, {"KEY_RSHIFT", key::RightShift},
    {"KEY_LCTRL", key::LeftControl}, {"KEY_RCTRL", key::RightControl},
    {"KEY_CAPS", key::CapsLock}, {"KEY_ESCAPE", key::Escape},
    // There is no constant for page up; KEY_NEXT is page down.
    {"KEY_NEXT", key::PageDown}, {"KEY_END", key::End}, {"KEY_HOME", key::Home},
    {"KEY_LEFT", key::Left}, {"KEY_UP", key::Up}, {"KEY_RIGHT", key::Right}, {"KEY_DOWN", key::Down},
    {"KEY_INSERT", key::Insert}, {"KEY_DELETE", key::Delete}, {"KEY_SPACE", key::Space},
    {"KEY_0", key::Digit0 + 0}, {"KEY_1", key::Digit0 + 1}, {"KEY_2", key::Digit0 + 2}, {"KEY_3", key::Digit0 + 3},
    {"KEY_4", key::Digit0 + 4}, {"KEY_5", key::Digit0 + 5}, {"KEY_6", key::Digit0 + 6}, {"KEY_7", key::Digit0 + 7},
    {"KEY_8", key::Digit0 + 8}, {"KEY_9", key::Digit0 + 9},
    {"KEY_A", key::LetterA + 0}, {"KEY_B", key::LetterA + 1}, {"KEY_C", key::LetterA + 2},
    {"KEY_D", key::LetterA + 3}, {"KEY_E", key::LetterA + 4}, {"KEY_F", key::LetterA + 5},
    {"KEY_G", key::LetterA + 6}, {"KEY_H", key::LetterA + 7}, {"KEY_I", key::LetterA + 8},
    {"KEY_J", key::LetterA + 9}, {"KEY_K", key::LetterA + 10}, {"KEY_L", key::LetterA + 11},
    {"KEY_M", key::LetterA + 12}, {"KEY_N", key::LetterA + 13}, {"KEY_O", key::LetterA + 14},
    {"KEY_P", key::LetterA + 15}, {"KEY_Q", key::LetterA + 16}, {"KEY_R", key::LetterA + 17},
    {"KEY_S", key::LetterA + 18}, {"KEY_T", key::LetterA + 19}, {"KEY_U", key::LetterA + 20},
    {"KEY_V", key::LetterA + 21}, {"KEY_W", key::LetterA + 22}, {"KEY_X", key::LetterA + 23},
    {"KEY_Y", key::LetterA + 24}, {"KEY_Z", key::LetterA + 25},
    {"KEY_NUM_0", key::Numpad0 + 0}, {"KEY_NUM_1", key::Numpad0 + 1}, {"KEY_NUM_2", key::Numpad0 + 2},
    {"KEY_NUM_3", key::Numpad0 + 3}, {"KEY_NUM_4", key::Numpad0 + 4}, {"KEY_NUM_5", key::Numpad0 + 5},
    {"KEY_NUM_6", key::Numpad0 + 6}, {"KEY_NUM_7", key::Numpad0 + 7}, {"KEY_NUM_8", key::Numpad0 + 8},
    {"KEY_NUM_9", key::Numpad0 + 9},
    {"KEY_MUL", key::NumpadMultiply}, {"KEY_ADD", key::NumpadAdd}, {"KEY_SEP", key::NumpadSeparator},
    {"KEY_SUB", key::NumpadSubtract}, {"KEY_DOT", key::NumpadDecimal}, {"KEY_DIV", key::NumpadDivide},
    {"KEY_F1", key::F1 + 0}, {"KEY_F2", key::F1 + 1}, {"KEY_F3", key::F1 + 2}, {"KEY_F4", key::F1 + 3},
    {"KEY_F5", key::F1 + 4}, {"KEY_F6", key::F1 + 5}, {"KEY_F7", key::F1 + 6}, {"KEY_F8", key::F1 + 7},
    {"KEY_F9", key::F1 + 8}, {"KEY_F10", key::F1 + 9}, {"KEY_F11", key::F1 + 10}, {"KEY_F12", key::F1 + 11},
    {"GAMEPAD_DPAD_UP", pad::DpadUp}, {"GAMEPAD_DPAD_DOWN", pad::DpadDown},
    {"GAMEPAD_DPAD_LEFT", pad::DpadLeft}, {"GAMEPAD_DPAD_RIGHT", pad::DpadRight},
    {"GAMEPAD_START", pad::Start}, {"GAMEPAD_BACK", pad::Back},
    {"GAMEPAD_LS", pad::LeftStick}, {"GAMEPAD_RS", pad::RightStick},
    {"GAMEPAD_LB", pad::LeftShoulder}, {"GAMEPAD_RB", pad::RightShoulder},
    {"GAMEPAD_A", pad::A}, {"GAMEPAD_B", pad::B}, {"GAMEPAD_X", pad::X}, {"GAMEPAD_Y", pad::Y},
};

// The array's bytes divided by those of one element give its length, so adding or dropping an
// entry stops the build until the count is changed too. Only the number is checked, not names or
// values. Each constant also takes one of the kMaxGlobals (256) places, a limit BuildApiIndex
// tests at run time by aborting.
static_assert(sizeof kKeyConstants / sizeof kKeyConstants[0] == 101, "3 mouse, 84 key and 14 pad constants");

}  // namespace

// The span views the static array without copying it, so it stays valid for the whole run, as do
// the name literals that the API index keeps as string_view keys. BuildApiIndex turns each value
// into a lua_Number; a script state stores one only when a script first reads its name.
std::span<const KeyConstant> KeyConstantLayout() { return kKeyConstants; }

}  // namespace LuaBinding

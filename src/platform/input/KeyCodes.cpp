// Translation of SDL's scancodes, key symbols and mouse buttons into the engine's key codes.
#include "platform/input/KeyCodes.h"

#include <SDL2/SDL_mouse.h>

#include <array>

namespace platform {
namespace {

// One explicit scancode-to-code pair. Several scancodes may share one code, as both Return keys
// and both Backslash keys do, so the mapping cannot be reversed.
struct ScancodeEntry {
    SDL_Scancode scancode;
    // Narrowed to one byte when the table is built, so it must stay within 1..255.
    int code;
};

// Keys whose code is not derived by a range below.
constexpr ScancodeEntry kScancodeEntries[] = {
    {SDL_SCANCODE_RETURN, key::Return},
    {SDL_SCANCODE_ESCAPE, key::Escape},
    {SDL_SCANCODE_BACKSPACE, key::Backspace},
    {SDL_SCANCODE_TAB, key::Tab},
    {SDL_SCANCODE_SPACE, key::Space},
    {SDL_SCANCODE_MINUS, key::Minus},
    {SDL_SCANCODE_EQUALS, key::Equals},
    {SDL_SCANCODE_LEFTBRACKET, key::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, key::RightBracket},
    {SDL_SCANCODE_BACKSLASH, key::Backslash},
    {SDL_SCANCODE_NONUSHASH, key::Backslash},
    {SDL_SCANCODE_SEMICOLON, key::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, key::Apostrophe},
    {SDL_SCANCODE_GRAVE, key::Grave},
    {SDL_SCANCODE_COMMA, key::Comma},
    {SDL_SCANCODE_PERIOD, key::Period},
    {SDL_SCANCODE_SLASH, key::Slash},
    {SDL_SCANCODE_CAPSLOCK, key::CapsLock},
    {SDL_SCANCODE_PRINTSCREEN, key::PrintScreen},
    {SDL_SCANCODE_SCROLLLOCK, key::ScrollLock},
    {SDL_SCANCODE_PAUSE, key::Pause},
    {SDL_SCANCODE_INSERT, key::Insert},
    {SDL_SCANCODE_HOME, key::Home},
    {SDL_SCANCODE_PAGEUP, key::PageUp},
    {SDL_SCANCODE_DELETE, key::Delete},
    {SDL_SCANCODE_END, key::End},
    {SDL_SCANCODE_PAGEDOWN, key::PageDown},
    {SDL_SCANCODE_RIGHT, key::Right},
    {SDL_SCANCODE_LEFT, key::Left},
    {SDL_SCANCODE_DOWN, key::Down},
    {SDL_SCANCODE_UP, key::Up},
    {SDL_SCANCODE_NUMLOCKCLEAR, key::NumLock},
    {SDL_SCANCODE_KP_DIVIDE, key::NumpadDivide},
    {SDL_SCANCODE_KP_MULTIPLY, key::NumpadMultiply},
    {SDL_SCANCODE_KP_MINUS, key::NumpadSubtract},
    {SDL_SCANCODE_KP_PLUS, key::NumpadAdd},
    {SDL_SCANCODE_KP_ENTER, key::Return},
    {SDL_SCANCODE_KP_0, key::Numpad0},
    {SDL_SCANCODE_KP_PERIOD, key::NumpadDecimal},
    {SDL_SCANCODE_KP_COMMA, key::NumpadSeparator},
    {SDL_SCANCODE_NONUSBACKSLASH, key::NonUsBackslash},
    {SDL_SCANCODE_APPLICATION, key::Menu},
    {SDL_SCANCODE_CLEAR, key::Clear},
    {SDL_SCANCODE_KP_CLEAR, key::Clear},
    {SDL_SCANCODE_LCTRL, key::LeftControl},
    {SDL_SCANCODE_LSHIFT, key::LeftShift},
    {SDL_SCANCODE_LALT, key::LeftAlt},
    {SDL_SCANCODE_LGUI, key::LeftSystem},
    {SDL_SCANCODE_RCTRL, key::RightControl},
    {SDL_SCANCODE_RSHIFT, key::RightShift},
    {SDL_SCANCODE_RALT, key::RightAlt},
    {SDL_SCANCODE_RGUI, key::RightSystem},
};

using ScancodeTable = std::array<std::uint8_t, SDL_NUM_SCANCODES>;

// Builds the lookup by position: the contiguous runs first, then the explicit pairs, which would
// win if a scancode appeared in both. Entries nobody writes stay 0, which means the key has no
// code.
constexpr ScancodeTable MakeScancodeTable() {
    ScancodeTable t{};
    // Works because both numberings keep the letters in one unbroken run: D is A + 3, giving 0x41
    // + 3 = 0x44.
    for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = static_cast<std::uint8_t>(key::LetterA + i);
    // SDL numbers the digit row 1..9 then 0.
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = static_cast<std::uint8_t>(key::Digit0 + 1 + i);
    t[SDL_SCANCODE_0] = key::Digit0;
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = static_cast<std::uint8_t>(key::F1 + i);
    // SDL's F13 does not directly follow its F12, so the upper twelve need their own loop; the
    // codes do carry on, from 0x7C to 0x87.
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F13 + i] = static_cast<std::uint8_t>(key::F1 + 12 + i);
    // The keypad also runs 1..9 before 0, so this fills 0x61..0x69 and keypad 0 comes from the
    // explicit pairs.
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_KP_1 + i] = static_cast<std::uint8_t>(key::Numpad0 + 1 + i);
    for (const ScancodeEntry& e : kScancodeEntries) t[e.scancode] = static_cast<std::uint8_t>(e.code);
    return t;
}

// Evaluated at compile time, so an index outside the table fails the build, and lookups do not
// depend on static initialisation order.
constexpr ScancodeTable kScancodeTable = MakeScancodeTable();

// Punctuation by the symbol it types.
int CodeFromPunctuation(SDL_Keycode keycode) {
    switch (keycode) {
        case SDLK_MINUS: return key::Minus;
        case SDLK_EQUALS: return key::Equals;
        case SDLK_LEFTBRACKET: return key::LeftBracket;
        case SDLK_RIGHTBRACKET: return key::RightBracket;
        case SDLK_BACKSLASH: return key::Backslash;
        case SDLK_SEMICOLON: return key::Semicolon;
        case SDLK_QUOTE: return key::Apostrophe;
        case SDLK_BACKQUOTE: return key::Grave;
        case SDLK_COMMA: return key::Comma;
        case SDLK_PERIOD: return key::Period;
        case SDLK_SLASH: return key::Slash;
        // Zero tells KeyCodeFromKey that the symbol is not listed here, so it falls back to the
        // key's position.
        default: return 0;
    }
}

}  // namespace

int KeyCodeFromScancode(SDL_Scancode scancode) {
    // The scancode indexes the table directly, so values outside it must be turned away first.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return kScancodeTable[scancode];
}

// Tries the typed symbol first and the position last. On a French layout the key at the US Q
// position types 'a' and gives 0x41, not 0x51.
int KeyCodeFromKey(SDL_Keycode keycode, SDL_Scancode scancode) {
    if (keycode >= SDLK_a && keycode <= SDLK_z) return key::LetterA + (keycode - SDLK_a);
    if (keycode >= SDLK_0 && keycode <= SDLK_9) {
        // The keypad digits keep their own codes; the digit row (or a layout's digit symbol on
        // another key) types the digit.
        const int byPosition = KeyCodeFromScancode(scancode);
        // For SDLK_5, the keypad 5 scancode gives 0x65, while the digit row gives 0x35.
        if (byPosition >= key::Numpad0 && byPosition <= key::Numpad0 + 9) return byPosition;
        return key::Digit0 + (keycode - SDLK_0);
    }
    if (const int code = CodeFromPunctuation(keycode)) {
        const int byPosition = KeyCodeFromScancode(scancode);
        // A punctuation symbol typed on a keypad key keeps the keypad's code.
        if (byPosition >= key::Numpad0 && byPosition <= key::NumpadDivide) return byPosition;
        return code;
    }
    // Also serves symbols without a case above: an unshifted '&' on the key at the US 1 position
    // gives 0x31.
    return KeyCodeFromScancode(scancode);
}

// The numbers cannot be passed through unchanged: SDL's 2 is the middle button, but code 2 here is
// the right one.
int KeyCodeFromMouseButton(int sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return key::MouseLeft;
        case SDL_BUTTON_RIGHT: return key::MouseRight;
        case SDL_BUTTON_MIDDLE: return key::MouseMiddle;
        case SDL_BUTTON_X1: return key::MouseX1;
        case SDL_BUTTON_X2: return key::MouseX2;
        default: return 0;
    }
}

}  // namespace platform

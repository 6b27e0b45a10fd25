// The engine's key numbering: one code from 1 to 255 for each key and mouse button, the numbers
// that the key state table, the action bindings, the GUI's key array and the script key
// constants share. Mouse buttons sit in the same table (codes 1, 2, 4, 5 and 6). Also the
// translation from SDL's keys and mouse buttons into these codes.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>

namespace platform {

// Size of a key state table: every code indexes one byte.
inline constexpr int kKeyCount = 256;
// A key or button is down in a key state table when this bit of its byte is set.
inline constexpr std::uint8_t kKeyDownBit = 0x80;

namespace key {
inline constexpr int MouseLeft = 0x01;
inline constexpr int MouseRight = 0x02;
inline constexpr int MouseMiddle = 0x04;
inline constexpr int MouseX1 = 0x05;
inline constexpr int MouseX2 = 0x06;
inline constexpr int Backspace = 0x08;
inline constexpr int Tab = 0x09;
inline constexpr int Clear = 0x0C;
inline constexpr int Return = 0x0D;
// Either shift, either control, either alt: set together with the left or right code.
inline constexpr int Shift = 0x10;
inline constexpr int Control = 0x11;
inline constexpr int Alt = 0x12;
inline constexpr int Pause = 0x13;
inline constexpr int CapsLock = 0x14;
inline constexpr int Escape = 0x1B;
inline constexpr int Space = 0x20;
inline constexpr int PageUp = 0x21;
inline constexpr int PageDown = 0x22;
inline constexpr int End = 0x23;
inline constexpr int Home = 0x24;
inline constexpr int Left = 0x25;
inline constexpr int Up = 0x26;
inline constexpr int Right = 0x27;
inline constexpr int Down = 0x28;
inline constexpr int PrintScreen = 0x2C;
inline constexpr int Insert = 0x2D;
inline constexpr int Delete = 0x2E;
// '0'..'9' and 'A'..'Z' are their own codes.
inline constexpr int Digit0 = 0x30;
inline constexpr int LetterA = 0x41;
inline constexpr int LeftSystem = 0x5B;
inline constexpr int RightSystem = 0x5C;
inline constexpr int Menu = 0x5D;
inline constexpr int Numpad0 = 0x60;
inline constexpr int NumpadMultiply = 0x6A;
inline constexpr int NumpadAdd = 0x6B;
inline constexpr int NumpadSeparator = 0x6C;
inline constexpr int NumpadSubtract = 0x6D;
inline constexpr int NumpadDecimal = 0x6E;
inline constexpr int NumpadDivide = 0x6F;
inline constexpr int F1 = 0x70;  // F1..F24 are 0x70..0x87
inline constexpr int F11 = 0x7A;
inline constexpr int NumLock = 0x90;
inline constexpr int ScrollLock = 0x91;
inline constexpr int LeftShift = 0xA0;
inline constexpr int RightShift = 0xA1;
inline constexpr int LeftControl = 0xA2;
inline constexpr int RightControl = 0xA3;
inline constexpr int LeftAlt = 0xA4;
inline constexpr int RightAlt = 0xA5;
inline constexpr int Semicolon = 0xBA;
inline constexpr int Equals = 0xBB;
inline constexpr int Comma = 0xBC;
inline constexpr int Minus = 0xBD;
inline constexpr int Period = 0xBE;
inline constexpr int Slash = 0xBF;
inline constexpr int Grave = 0xC0;
inline constexpr int LeftBracket = 0xDB;
inline constexpr int Backslash = 0xDC;
inline constexpr int RightBracket = 0xDD;
inline constexpr int Apostrophe = 0xDE;
inline constexpr int NonUsBackslash = 0xE2;
}  // namespace key

// The code of a key by its position on a US keyboard; 0 when the key has none.
int KeyCodeFromScancode(SDL_Scancode scancode);

// The code of a key as the current layout names it: letters, digits and punctuation follow the
// symbol the key types (so the key that types 'Q' is 'Q' on any Latin layout); every other key,
// and a letter key of a non-Latin layout, goes by its position. 0 when the key has none.
int KeyCodeFromKey(SDL_Keycode keycode, SDL_Scancode scancode);

// The code of an SDL mouse button (SDL_BUTTON_LEFT ...); 0 for any other button.
int KeyCodeFromMouseButton(int sdlButton);

}  // namespace platform

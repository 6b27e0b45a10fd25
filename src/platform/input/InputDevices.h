// The input device layer: the keyboard and mouse buttons as a key state table, the screen cursor,
// the screen size and gamepad 0 with its two vibration motors. The engine reads devices only
// through the current InputDevices object; tests install their own to script what the devices
// report. The default object is built on SDL2 (SdlInputDevices.h).
#pragma once

#include <cstdint>

#include "platform/input/CursorImage.h"
#include "platform/input/KeyCodes.h"

namespace platform {

// Pad button masks, as the pad state's button field and the script constants carry them.
namespace pad {
inline constexpr std::uint16_t DpadUp = 0x0001;
inline constexpr std::uint16_t DpadDown = 0x0002;
inline constexpr std::uint16_t DpadLeft = 0x0004;
inline constexpr std::uint16_t DpadRight = 0x0008;
inline constexpr std::uint16_t Start = 0x0010;
inline constexpr std::uint16_t Back = 0x0020;
inline constexpr std::uint16_t LeftStick = 0x0040;
inline constexpr std::uint16_t RightStick = 0x0080;
inline constexpr std::uint16_t LeftShoulder = 0x0100;
inline constexpr std::uint16_t RightShoulder = 0x0200;
inline constexpr std::uint16_t A = 0x1000;
inline constexpr std::uint16_t B = 0x2000;
inline constexpr std::uint16_t X = 0x4000;
inline constexpr std::uint16_t Y = 0x8000;
}  // namespace pad

// One reading of a pad. Sticks point right and up for positive values.
struct PadState {
    std::uint32_t packetNumber = 0;  // changes whenever the rest of the reading changes
    std::uint16_t buttons = 0;       // pad:: masks
    std::uint8_t leftTrigger = 0;    // 0 released .. 255 fully pulled
    std::uint8_t rightTrigger = 0;
    std::int16_t leftStickX = 0;  // -32768 .. 32767
    std::int16_t leftStickY = 0;
    std::int16_t rightStickX = 0;
    std::int16_t rightStickY = 0;

    bool operator==(const PadState&) const = default;
};

// Motor speeds, 0 stopped .. 65535 full. The left motor is the low-frequency (heavy) one.
struct PadVibration {
    std::uint16_t leftMotorSpeed = 0;
    std::uint16_t rightMotorSpeed = 0;

    bool operator==(const PadVibration&) const = default;
};

class InputDevices {
public:
    virtual ~InputDevices() = default;

    // Fills all 256 bytes: bit 7 is set for each key and mouse button that is down.
    virtual void GetKeyboardState(std::uint8_t (&states)[kKeyCount]) = 0;
    // The cursor in screen pixels, y downward from the top of the screen. False when unknown.
    virtual bool GetCursorPos(int& x, int& y) = 0;
    virtual void SetCursorPos(int x, int y) = 0;
    // The size of the primary screen in pixels. False when it cannot be read.
    virtual bool GetScreenSize(int& width, int& height) = 0;
    // Raises (true) or lowers (false) the cursor display counter and returns its new value; the
    // cursor is visible while the counter is 0 or more. It starts at 0.
    virtual int ShowCursor(bool show) = 0;
    // Makes the image the cursor of the application's windows, in place of the one before.
    // False when the cursor cannot be made.
    virtual bool SetCursorImage(const CursorImage& image) = 0;
    // Reads pad `index` (only pad 0 exists). True when the pad is connected and was read.
    virtual bool GetPadState(int index, PadState& state) = 0;
    // Sets both motors of pad `index`; they keep running until set again. False when there is no
    // such pad.
    virtual bool SetPadVibration(int index, const PadVibration& vibration) = 0;
};

// The devices every reader uses: the SDL devices unless a test installed its own.
InputDevices& Devices();
// Installs `devices` (not owned; null goes back to the SDL devices) and returns the object that
// was installed before, null for the SDL devices.
InputDevices* SetDevices(InputDevices* devices);

}  // namespace platform

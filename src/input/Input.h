// The Input system: samples the keyboard, the mouse and gamepad 0 once per frame and keeps this
// frame's state beside the previous frame's, so that readers can tell held, went down and went
// up apart. It also keeps the mouse position (window pixels, y up) and this frame's movement,
// wraps the screen cursor round at the screen edges for mouse look, and switches the action
// bindings between the keyboard set and the controller set when the pad comes or goes.
#pragma once

#include <cstdint>
#include <string>

#include "core/ISystem.h"
#include "core/Vector.h"
#include "platform/input/InputDevices.h"

class Input : public ISystem<Input> {
public:
    // Everything cleared, dead zone 0.1, the keyboard bindings in force.
    Input();
    ~Input() override = default;

    // Once per frame, after the frame time is measured and before the physics step.
    void Update();
    // The pad's connection poll and the controller sticks' previous values (first step of
    // Update).
    void UpdateController();
    // Moves a cursor that sits on a screen edge to the opposite side and adjusts the stored
    // positions so that this frame's delta is one pixel in the direction of travel.
    void WrapCursor();
    // One stick axis (-32768..32767) as -1..1, with magnitudes below the dead zone read as 0.
    float ApplyDeadZone(float raw) const;

    // Written by the window when the mouse moves: x from the left edge, y from the bottom edge
    // of the client area.
    void SetMousePosition(float x, float y) { m_MousePosition = {x, y}; }
    // Written by the main loop at the top of every frame (and by scripts).
    void SetCursorWrap(bool enabled) { m_CursorWrap = enabled; }

    // Key state reads by key code (mouse buttons included). Codes outside 0..255 are never down.
    bool IsKeyDownNow(int code) const { return IsDownIn(m_KeyStates, code); }
    bool WasKeyDownLastFrame(int code) const { return IsDownIn(m_PrevKeyStates, code); }
    // Down now and at the previous update: false on the frame of the press.
    bool IsKeyHeld(int code) const { return IsKeyDownNow(code) && WasKeyDownLastFrame(code); }
    bool IsKeyPressed(int code) const { return IsKeyDownNow(code) && !WasKeyDownLastFrame(code); }
    bool IsKeyReleased(int code) const { return !IsKeyDownNow(code) && WasKeyDownLastFrame(code); }

    // Reads gamepad 0 into the current pad state; false (and the state all zeros) when the read
    // fails.
    bool ReadPad();
    // Pad button queries: each reads the pad again first and answers false when that fails.
    // Down includes the frame of the press.
    bool IsPadDown(std::uint16_t mask);
    bool IsPadPressed(std::uint16_t mask);
    bool IsPadUp(std::uint16_t mask);

    // Named actions, asked of the binding set in force; an unknown name answers false or 0.
    static bool IsActionUp(std::string action);
    static bool IsActionDown(std::string action);
    static bool IsActionPressed(std::string action);
    static float GetActionValue(std::string action);

    bool m_CursorWrap = false;
    bool m_PadConnected = false;
    bool m_PadConnectedLastFrame = false;
    std::uint8_t m_KeyStates[platform::kKeyCount] = {};
    std::uint8_t m_PrevKeyStates[platform::kKeyCount] = {};
    TVector2<float> m_MousePosition;
    TVector2<float> m_PrevMousePosition;
    TVector2<float> m_MouseDelta;
    platform::PadState m_PrevPadState;
    platform::PadState m_PadState;
    float m_DeadZone = 0.1f;

private:
    static bool IsDownIn(const std::uint8_t (&states)[platform::kKeyCount], int code) {
        return code >= 0 && code < platform::kKeyCount && (states[code] & platform::kKeyDownBit) != 0;
    }

    // The screen size, read at the first wrap and kept.
    bool m_ScreenSizeRead = false;
    int m_ScreenWidth = 0;
    int m_ScreenHeight = 0;
};

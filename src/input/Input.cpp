#include "input/Input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "input/ActionBindings.h"

Input::Input() {
    // The devices start following the keyboard now, so keys pressed before the first frame count.
    platform::Devices();
    ActionBindings::Get().m_UseController = 0;
}

void Input::Update() {
    // Pad connection, binding set and the controller sticks' previous values.
    UpdateController();

    // Keys: last frame's table kept, this frame's read once.
    std::memcpy(m_PrevKeyStates, m_KeyStates, sizeof m_KeyStates);
    platform::Devices().GetKeyboardState(m_KeyStates);

    // Cursor wrap at the screen edges, while the main loop allows it.
    if (m_CursorWrap) WrapCursor();

    // Mouse movement of this frame.
    m_MouseDelta = m_MousePosition - m_PrevMousePosition;
    m_PrevMousePosition = m_MousePosition;

    // Pad: last frame's state kept, this frame's read (a failure leaves it cleared).
    m_PrevPadState = m_PadState;
    ReadPad();
}

void Input::UpdateController() {
    platform::PadState polled;
    m_PadConnected = platform::Devices().GetPadState(0, polled);
    if (m_PadConnected != m_PadConnectedLastFrame) {
        std::printf("%s\n", m_PadConnected ? "Controller is connected!" : "Controller is disconnected!");
        std::fflush(stdout);
        ActionBindings::Get().m_UseController = m_PadConnected ? 1 : 0;
    }
    m_PadConnectedLastFrame = m_PadConnected;

    // Stick edges compare with the value of the pad state read at the previous update.
    for (const auto& [name, binding] : ActionBindings::Get().m_ControllerMap)
        if (auto* stick = dynamic_cast<CStick*>(binding.get())) stick->m_PrevValue = stick->GetValue();
}

void Input::WrapCursor() {
    platform::InputDevices& devices = platform::Devices();
    if (!m_ScreenSizeRead) {
        devices.GetScreenSize(m_ScreenWidth, m_ScreenHeight);
        m_ScreenSizeRead = true;
    }
    int x = 0, y = 0;
    if (!devices.GetCursorPos(x, y)) return;
    const int w = m_ScreenWidth, h = m_ScreenHeight;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);

    // The first matching row wins, so (W-1, 0) and (0, H-1) wrap one axis only.
    if (x == 0 && y == 0) {
        devices.SetCursorPos(w - 2, h - 2);
        m_MousePosition = {fw - 2, 1};
        m_PrevMousePosition = {fw - 1, 0};
    } else if (x == 0) {
        devices.SetCursorPos(w - 2, y);
        m_MousePosition.x = fw - 2;
        m_PrevMousePosition.x = fw - 1;
    } else if (y == 0) {
        devices.SetCursorPos(x, h - 2);
        m_MousePosition.y = 1;
        m_PrevMousePosition.y = 0;
    } else if (x == w - 1 && y == h - 1) {
        devices.SetCursorPos(1, 1);
        m_MousePosition = {1, fh - 2};
        m_PrevMousePosition = {0, fh - 1};
    } else if (x == w - 1) {
        devices.SetCursorPos(1, y);
        m_MousePosition.x = 1;
        m_PrevMousePosition.x = 0;
    } else if (y == h - 1) {
        devices.SetCursorPos(x, 1);
        m_MousePosition.y = fh - 2;
        m_PrevMousePosition.y = fh - 1;
    }
}

float Input::ApplyDeadZone(float raw) const {
    const float v = std::max(-1.0f, raw / 32767.0f);
    return m_DeadZone > std::abs(v) ? 0.0f : v;
}

bool Input::ReadPad() {
    if (platform::Devices().GetPadState(0, m_PadState)) return true;
    m_PadState = platform::PadState{};
    return false;
}

bool Input::IsPadDown(std::uint16_t mask) { return ReadPad() && (m_PadState.buttons & mask) != 0; }

bool Input::IsPadPressed(std::uint16_t mask) {
    return ReadPad() && (m_PadState.buttons & mask) != 0 && (m_PrevPadState.buttons & mask) == 0;
}

bool Input::IsPadUp(std::uint16_t mask) {
    return ReadPad() && (m_PadState.buttons & mask) == 0 && (m_PrevPadState.buttons & mask) != 0;
}

bool Input::IsActionUp(std::string action) {
    CBase* binding = ActionBindings::Get().Find(action);
    return binding && binding->IsUp();
}

bool Input::IsActionDown(std::string action) {
    CBase* binding = ActionBindings::Get().Find(action);
    return binding && binding->IsDown();
}

bool Input::IsActionPressed(std::string action) {
    CBase* binding = ActionBindings::Get().Find(action);
    return binding && binding->IsPressed();
}

float Input::GetActionValue(std::string action) {
    CBase* binding = ActionBindings::Get().Find(action);
    return binding ? binding->GetValue() : 0.0f;
}

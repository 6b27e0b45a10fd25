// The input devices over SDL2. Keys and mouse buttons are followed through an SDL event watch, so
// the table holds every key event SDL has queued, whether the window system sent it or a program
// pushed it; the cursor is SDL's global mouse; gamepad 0 is the first game controller SDL sees,
// opened when it appears and closed when it goes, with its axes and buttons turned into a
// PadState.
#pragma once

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_mouse.h>

#include <mutex>
#include <vector>

#include "platform/input/InputDevices.h"

namespace platform {

class SdlInputDevices final : public InputDevices {
public:
    SdlInputDevices();
    ~SdlInputDevices() override;
    SdlInputDevices(const SdlInputDevices&) = delete;
    SdlInputDevices& operator=(const SdlInputDevices&) = delete;

    void GetKeyboardState(std::uint8_t (&states)[kKeyCount]) override;
    bool GetCursorPos(int& x, int& y) override;
    void SetCursorPos(int x, int y) override;
    bool GetScreenSize(int& width, int& height) override;
    int ShowCursor(bool show) override;
    bool SetCursorImage(const CursorImage& image) override;
    bool GetPadState(int index, PadState& state) override;
    bool SetPadVibration(int index, const PadVibration& vibration) override;

    // Turns the controller's reading into a pad state: SDL's stick y grows downward and is turned
    // round (-32768 becomes 32767, since 32768 does not fit), the triggers are scaled to 0..255.
    // The packet number is left at 0.
    static PadState ReadController(SDL_GameController* controller);

private:
    static int OnEvent(void* self, SDL_Event* event);
    void HandleEvent(const SDL_Event& event);
    // The open controller of pad 0. Pad 0 is a fixed slot: when its pad goes away the pads that
    // stay keep slots of their own, so the slot waits for a fresh connection (that pad again,
    // or another plugged in afterwards); once no pad is left any pad may take it. Null while the
    // slot is empty.
    SDL_GameController* Pad();

    bool m_VideoReady = false;
    bool m_PadsReady = false;

    std::mutex m_KeyMutex;
    // The key code each held key was given when it went down (0 = not held), by scancode, so
    // that a release clears what its press set and two keys of one code stay apart.
    std::uint8_t m_HeldKeys[SDL_NUM_SCANCODES] = {};
    bool m_HeldButtons[8] = {};

    int m_CursorCounter = 0;
    // The cursor made from the last image set; freed when the next one replaces it.
    SDL_Cursor* m_Cursor = nullptr;

    SDL_GameController* m_Pad = nullptr;
    // Instance ids of the pads that were present when pad 0 went away: they never become pad 0.
    std::vector<SDL_JoystickID> m_OtherPads;
    PadState m_LastPadState;
    PadVibration m_Vibration;
    std::uint32_t m_VibrationTicks = 0;
};

}  // namespace platform

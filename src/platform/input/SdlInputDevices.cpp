/*
 * Keeps a live picture of keys, mouse buttons, cursor and one gamepad on top of SDL2. Keys and
 * buttons arrive by events: a watch callback writes them into held tables under a mutex, and
 * GetKeyboardState turns those tables into a key-state array on request. The gamepad is polled
 * instead: GetPadState and SetPadVibration first let SDL update its controllers, then ask Pad()
 * for the open one. Video and controllers start separately, and when one of them fails its calls
 * report failure or do nothing while the other still works.
 */
#include "platform/input/SdlInputDevices.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

#include "platform/Window.h"

namespace platform {
namespace {

// SDL stops a rumble after at most this long; a vibration that is still wanted is set again
// well before then.
constexpr std::uint32_t kRumbleMilliseconds = 0xFFFF;
// Far below the 65535 ms a rumble lasts, so a read that comes up to about 35 seconds late still
// renews it before the motors stop.
constexpr std::uint32_t kRumbleRefreshMilliseconds = 30000;

struct ButtonEntry {
    SDL_GameControllerButton button;
    std::uint16_t mask;
};

// ReadController walks this table, so a button SDL knows but the table lacks, such as the guide
// button, is not reported.
constexpr ButtonEntry kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, pad::DpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, pad::DpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, pad::DpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, pad::DpadRight},
    {SDL_CONTROLLER_BUTTON_START, pad::Start},
    {SDL_CONTROLLER_BUTTON_BACK, pad::Back},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, pad::LeftStick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, pad::RightStick},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, pad::LeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, pad::RightShoulder},
    {SDL_CONTROLLER_BUTTON_A, pad::A},
    {SDL_CONTROLLER_BUTTON_B, pad::B},
    {SDL_CONTROLLER_BUTTON_X, pad::X},
    {SDL_CONTROLLER_BUTTON_Y, pad::Y},
};

// The result lies in -32767..32767: 1000 becomes -1000, and both -32768 and -32767 end at 32767.
std::int16_t PointUp(Sint16 downward) {
    return downward == -32768 ? std::int16_t{32767} : static_cast<std::int16_t>(-downward);
}

// Negative readings count as released. Adding 16383, half the divisor, rounds to the nearest step:
// 64 gives 0, 65 gives 1, 16384 gives 128 and 32767 gives 255.
std::uint8_t TriggerTravel(Sint16 value) {
    const int v = std::clamp<int>(value, 0, 32767);
    return static_cast<std::uint8_t>((v * 255 + 16383) / 32767);
}

}  // namespace

SdlInputDevices::SdlInputDevices() {
    m_VideoReady = InitVideo();
    // Without video the event subsystem is started alone, so that events a program pushes still
    // reach the watch.
    if (!m_VideoReady && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        std::printf("ERROR: cannot start input events: %s\n", SDL_GetError());
    // A pad is read whether or not a window of ours has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // A failure is not fatal: the flag stays false and the pad methods return false from then on.
    m_PadsReady = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!m_PadsReady) std::printf("ERROR: cannot start game controllers: %s\n", SDL_GetError());
    // SDL keeps this raw pointer, so the object has to stay at its address until the destructor
    // takes the watch away.
    SDL_AddEventWatch(&SdlInputDevices::OnEvent, this);
}

SdlInputDevices::~SdlInputDevices() {
    // The watch goes first, so that no event is delivered to an object already being torn down.
    SDL_DelEventWatch(&SdlInputDevices::OnEvent, this);
    if (m_Pad) SDL_GameControllerClose(m_Pad);
    if (m_Cursor) SDL_FreeCursor(m_Cursor);
}

// Runs on whichever thread adds the event, which is why the held tables have a mutex. SDL ignores
// the result of a watch, so 0 does not drop the event.
int SdlInputDevices::OnEvent(void* self, SDL_Event* event) {
    static_cast<SdlInputDevices*>(self)->HandleEvent(*event);
    return 0;
}

void SdlInputDevices::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Scancode scancode = event.key.keysym.scancode;
            // The scancode becomes an array index, and a pushed event may carry any number.
            if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
            // The code is worked out at the press and stored under the scancode. A release writes
            // 0 to the same slot, so it works even if the layout changed while the key was down.
            const int code = event.type == SDL_KEYDOWN ? KeyCodeFromKey(event.key.keysym.sym, scancode) : 0;
            std::lock_guard lock(m_KeyMutex);
            m_HeldKeys[scancode] = static_cast<std::uint8_t>(code);
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int button = event.button.button;
            // Buttons 0 to 7 have a slot; higher ones are ignored.
            if (button < 0 || button >= static_cast<int>(std::size(m_HeldButtons))) return;
            std::lock_guard lock(m_KeyMutex);
            m_HeldButtons[button] = event.type == SDL_MOUSEBUTTONDOWN;
            return;
        }
        default:
            return;
    }
}

void SdlInputDevices::GetKeyboardState(std::uint8_t (&states)[kKeyCount]) {
    std::fill(std::begin(states), std::end(states), std::uint8_t{0});
    {
        std::lock_guard lock(m_KeyMutex);
        // Two held keys may share a code. The code stays down until both slots are 0, because the
        // array is built anew from the slots on each call.
        for (std::uint8_t code : m_HeldKeys)
            if (code != 0) states[code] = kKeyDownBit;
        for (int b = 0; b < static_cast<int>(std::size(m_HeldButtons)); ++b)
            if (m_HeldButtons[b])
                if (const int code = KeyCodeFromMouseButton(b)) states[code] = kKeyDownBit;
    }
    // The side-neutral codes are derived from the left and right ones, so this has to follow the
    // loops above. It touches just the caller's array and needs no lock.
    const auto either = [&](int a, int b, int both) {
        if ((states[a] | states[b]) & kKeyDownBit) states[both] = kKeyDownBit;
    };
    either(key::LeftShift, key::RightShift, key::Shift);
    either(key::LeftControl, key::RightControl, key::Control);
    either(key::LeftAlt, key::RightAlt, key::Alt);
}

bool SdlInputDevices::GetCursorPos(int& x, int& y) {
    if (!m_VideoReady) return false;
    SDL_GetGlobalMouseState(&x, &y);
    return true;
}

void SdlInputDevices::SetCursorPos(int x, int y) {
    if (m_VideoReady) SDL_WarpMouseGlobal(x, y);
}

bool SdlInputDevices::GetScreenSize(int& width, int& height) {
    ScreenSize size;
    // The qualifier is needed: inside the class the plain name would find this method and not the
    // function of the namespace.
    if (!platform::GetScreenSize(size)) return false;
    width = size.width;
    height = size.height;
    return true;
}

// Shows and hides are counted, not switched. From 0, two hides give -2 and one show gives -1,
// still hidden; a second show gives 0 and the cursor returns. The count is kept without video too.
int SdlInputDevices::ShowCursor(bool show) {
    m_CursorCounter += show ? 1 : -1;
    if (m_VideoReady) SDL_ShowCursor(m_CursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return m_CursorCounter;
}

bool SdlInputDevices::SetCursorImage(const CursorImage& image) {
    // Four bytes per pixel, so a 32 by 32 image must hold exactly 4096 bytes. The product is taken
    // in size_t because large sides could overflow an int.
    if (!m_VideoReady || image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return false;
    // The surface borrows the pixels and does not copy them, so image.rgba has to live until the
    // surface is freed below.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.rgba.data()),
                                                              image.width, image.height, 32, image.width * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (!surface) return false;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.hotX, image.hotY);
    SDL_FreeSurface(surface);
    if (!cursor) return false;
    // The new cursor is put in place before the old one is freed, so the cursor in use is never
    // the one being destroyed.
    SDL_SetCursor(cursor);
    if (m_Cursor) SDL_FreeCursor(m_Cursor);
    m_Cursor = cursor;
    return true;
}

SDL_GameController* SdlInputDevices::Pad() {
    if (!m_PadsReady) return nullptr;
    const int count = SDL_NumJoysticks();
    // On a loss, the controllers still connected are noted by instance id. If pad 3 leaves while 5
    // stays, 5 is listed; pad 3 plugged in again as 7 is not listed and gets the slot.
    if (m_Pad && !SDL_GameControllerGetAttached(m_Pad)) {
        SDL_GameControllerClose(m_Pad);
        m_Pad = nullptr;
        for (int i = 0; i < count; ++i) {
            if (SDL_IsGameController(i)) m_OtherPads.push_back(SDL_JoystickGetDeviceInstanceID(i));
        }
    }
    if (!m_Pad) {
        // Pads that went away since hold no slot any more; a replugged pad gets a new id.
        std::vector<SDL_JoystickID> present;
        for (int i = 0; i < count; ++i) present.push_back(SDL_JoystickGetDeviceInstanceID(i));
        // Once the listed pads are gone too, the list is empty and the next controller found is
        // accepted.
        std::erase_if(m_OtherPads, [&](SDL_JoystickID id) {
            return std::find(present.begin(), present.end(), id) == present.end();
        });
        // A controller that fails to open leaves m_Pad null, so the search goes on to the next
        // index.
        for (int i = 0; i < count && !m_Pad; ++i) {
            if (!SDL_IsGameController(i)) continue;
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            if (std::find(m_OtherPads.begin(), m_OtherPads.end(), id) == m_OtherPads.end()) {
                m_Pad = SDL_GameControllerOpen(i);
            }
        }
        // A new pad starts with an empty last state, so its packet number counts from 0 again, and
        // it does not inherit the vibration of the pad before it.
        if (m_Pad) {
            m_LastPadState = PadState{};
            m_Vibration = PadVibration{};
        }
    }
    return m_Pad;
}

// Reads the values SDL holds at the moment; it does not poll, so the caller updates the
// controllers first.
PadState SdlInputDevices::ReadController(SDL_GameController* controller) {
    PadState s;
    for (const ButtonEntry& e : kButtons)
        if (SDL_GameControllerGetButton(controller, e.button)) s.buttons |= e.mask;
    s.leftTrigger = TriggerTravel(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    s.rightTrigger = TriggerTravel(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    s.leftStickX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    s.leftStickY = PointUp(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    s.rightStickX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    s.rightStickY = PointUp(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    return s;
}

bool SdlInputDevices::GetPadState(int index, PadState& state) {
    if (index != 0 || !m_PadsReady) return false;
    // Reads the devices now, as the caller expects of every read, and notices pads that came
    // or went.
    SDL_GameControllerUpdate();
    SDL_GameController* controller = Pad();
    if (!controller) return false;

    PadState s = ReadController(controller);
    // The old number is copied before comparing, so it cannot count as a change itself. After
    // packet 7 an equal reading stays 7 and a different one becomes 8.
    s.packetNumber = m_LastPadState.packetNumber;
    if (s != m_LastPadState) ++s.packetNumber;
    m_LastPadState = s;
    state = s;

    // The renewal happens during reads, so a long vibration depends on the pad being polled. The
    // unsigned subtraction stays right when the tick counter wraps.
    if (m_Vibration != PadVibration{} && SDL_GetTicks() - m_VibrationTicks >= kRumbleRefreshMilliseconds) {
        SDL_GameControllerRumble(controller, m_Vibration.leftMotorSpeed, m_Vibration.rightMotorSpeed,
                                 kRumbleMilliseconds);
        m_VibrationTicks = SDL_GetTicks();
    }
    return true;
}

bool SdlInputDevices::SetPadVibration(int index, const PadVibration& vibration) {
    if (index != 0 || !m_PadsReady) return false;
    SDL_GameControllerUpdate();
    SDL_GameController* controller = Pad();
    if (!controller) return false;
    // A pad without motors still takes the setting, as a pad with motors would.
    SDL_GameControllerRumble(controller, vibration.leftMotorSpeed, vibration.rightMotorSpeed, kRumbleMilliseconds);
    // Stored after Pad(), which clears the vibration when it opens a new controller. A zero
    // setting also ends the renewals in GetPadState.
    m_Vibration = vibration;
    m_VibrationTicks = SDL_GetTicks();
    return true;
}

}  // namespace platform

// The SDL device layer: the key table, keys and mouse buttons from SDL events, the cursor, and
// gamepad 0 driven through SDL's virtual joystick.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "input/ActionBindings.h"
#include "input/Input.h"
#include "platform/input/InputDevices.h"
#include "platform/input/KeyCodes.h"
#include "support/CaptureStdout.h"

using testing_support::CaptureStdout;

namespace {

// Puts one made-up key event on SDL's queue; the tests see no effect before the next
// input.Update(). Both scancode and keycode are filled in because the key table weighs the two
// against each other. SDL_PushEvent returns 1 only when the event was queued (0 means filtered
// out, a negative value an error). The ASSERT leaves this helper alone, so the calling test goes
// on after a failure.
void PushKey(Uint32 type, SDL_Scancode scancode, SDL_Keycode keycode) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = keycode;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// The mouse counterpart of PushKey, with the same delay until the next update. The state is
// derived from the type so that the two fields cannot contradict each other.
void PushButton(Uint32 type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Input over the SDL devices, published as the instance.
class SdlInput : public ::testing::Test {
protected:
    // The instance is published after the device check, because the static queries such as
    // Input::IsActionPressed take no object and need one to be set.
    void SetUp() override {
        ASSERT_EQ(platform::SetDevices(nullptr), nullptr);
        Input::SetInstance(&input);
    }
    // Undoes what outlives a test: the instance pointer goes before the fixture's input is
    // destroyed, the shared bindings return to the keyboard set, and events still queued are
    // dropped so they cannot press keys in the next test.
    void TearDown() override {
        Input::SetInstance(nullptr);
        ActionBindings::Get().m_UseController = 0;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // googletest builds a new fixture for each test, so key, mouse and pad states start cleared.
    Input input;
};

// What the rumble callback received last, and how often it ran. SDL holds a bare pointer to it
// through desc.userdata, so it has to outlive the attached device.
struct RumbleLog {
    int calls = 0;
    Uint16 low = 0, high = 0;
};

// Has the signature SDL requires for a virtual joystick's Rumble callback. Returning 0 reports
// success to SDL; a negative value would make the rumble request fail.
int RecordRumble(void* userdata, Uint16 low, Uint16 high) {
    auto* log = static_cast<RumbleLog*>(userdata);
    ++log->calls;
    log->low = low;
    log->high = high;
    return 0;
}

}  // namespace

// Runs each scancode through the table and checks that the wanted codes are a subset of what comes
// out. Codes beyond the wanted ones, including the 0 of unmapped keys, are no failure, and several
// keys giving one code collapse in the set.
TEST(KeyTable, EveryScriptKeyConstantHasAKey) {
    std::set<int> produced;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
        produced.insert(platform::KeyCodeFromScancode(static_cast<SDL_Scancode>(sc)));
    std::set<int> wanted = {0x08, 0x09, 0x0C, 0x0D, 0xA0, 0xA1, 0xA2, 0xA3, 0x14, 0x1B, 0x22, 0x23, 0x24,
                            0x25, 0x26, 0x27, 0x28, 0x2D, 0x2E, 0x20, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F};
    for (int c = 0x30; c <= 0x39; ++c) wanted.insert(c);
    for (int c = 0x41; c <= 0x5A; ++c) wanted.insert(c);
    for (int c = 0x60; c <= 0x69; ++c) wanted.insert(c);
    for (int c = 0x70; c <= 0x7B; ++c) wanted.insert(c);
    // 26 single codes, 10 digits, 26 letters, 10 keypad digits and 12 function keys make 84. A
    // code listed twice would shrink the set and show up here.
    ASSERT_EQ(wanted.size(), 84u);
    for (int code : wanted) EXPECT_TRUE(produced.count(code)) << "no key gives code " << code;

    // SDL numbers the middle button 2 and the right one 3, while the codes are 0x04 and 0x02, so
    // the button number cannot be used as the code. A button without a code gives 0, as an
    // unmapped key does.
    EXPECT_EQ(platform::KeyCodeFromMouseButton(SDL_BUTTON_LEFT), 0x01);
    EXPECT_EQ(platform::KeyCodeFromMouseButton(SDL_BUTTON_RIGHT), 0x02);
    EXPECT_EQ(platform::KeyCodeFromMouseButton(SDL_BUTTON_MIDDLE), 0x04);
    EXPECT_EQ(platform::KeyCodeFromMouseButton(9), 0);
}

// The keycode says what the layout prints on a key, the scancode where the key sits. A Latin
// letter follows the keycode: the Q position printing "a" gives 0x41. Keycode 0x0430 has no letter
// code, so the F position decides and gives 0x46.
TEST(KeyTable, KeysByLayoutOrPosition) {
    struct Case {
        const char* name;
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        int code;
    };
    // The two zero rows matter because SDL orders digits 1 to 9 and then 0, on the digit row and
    // the keypad alike: counting on from the 1 key would give 0x3A instead of 0x30. Keypad digits
    // keep codes of their own, so KP_7 is 0x67 and not 0x37.
    const Case cases[] = {
        {"letter", SDL_SCANCODE_W, SDLK_w, 0x57},
        {"letter moved by the layout", SDL_SCANCODE_Q, SDLK_a, 0x41},
        {"non-Latin letter goes by position", SDL_SCANCODE_F, 0x0430, 0x46},
        {"digit row", SDL_SCANCODE_1, SDLK_1, 0x31},
        {"digit row 0", SDL_SCANCODE_0, SDLK_0, 0x30},
        {"keypad digit", SDL_SCANCODE_KP_7, SDLK_KP_7, 0x67},
        {"keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, 0x60},
        {"keypad enter is return", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D},
        {"keypad divide", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0x6F},
        {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, 0x20},
        {"escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B},
        {"F11", SDL_SCANCODE_F11, SDLK_F11, 0x7A},
        {"F12", SDL_SCANCODE_F12, SDLK_F12, 0x7B},
        {"page down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0x22},
        {"left arrow", SDL_SCANCODE_LEFT, SDLK_LEFT, 0x25},
        {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0xA0},
        {"right control", SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0xA3},
        {"punctuation by symbol", SDL_SCANCODE_SEMICOLON, SDLK_COMMA, 0xBC},
        {"unmapped key", SDL_SCANCODE_MUTE, SDLK_MUTE, 0},
        {"unknown", SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, 0},
        {"scancode out of range", SDL_NUM_SCANCODES, SDLK_UNKNOWN, 0},
    };
    // The last row passes SDL_NUM_SCANCODES, one past the highest index, so the lookup has to
    // check the range before it indexes by scancode.
    for (const Case& c : cases) EXPECT_EQ(platform::KeyCodeFromKey(c.keycode, c.scancode), c.code) << c.name;
}

TEST_F(SdlInput, KeyAndMouseEventsReachTheKeyTable) {
    // All four presses are queued before one Update, so they become press edges of the same frame.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE);
    input.Update();
    EXPECT_TRUE(input.IsKeyPressed(0x20));
    EXPECT_TRUE(input.IsKeyPressed(0xA1));
    EXPECT_TRUE(input.IsKeyPressed(0x10));  // either shift
    EXPECT_TRUE(input.IsKeyPressed(0x01));
    EXPECT_TRUE(input.IsKeyPressed(0x04));
    // The neighbours stay up: right shift sets 0xA1 and the common 0x10 but not the left code, and
    // the left and middle buttons leave the right one alone.
    EXPECT_FALSE(input.IsKeyDownNow(0xA0));
    EXPECT_FALSE(input.IsKeyDownNow(0x02));
    // The static action queries go through the instance set in SetUp, with the keyboard set in
    // force since no pad is connected.
    EXPECT_TRUE(Input::IsActionPressed("Jump"));
    EXPECT_TRUE(Input::IsActionPressed("Shoot"));

    // Key repeats keep the key down; the releases take it up.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE);
    input.Update();
    EXPECT_TRUE(Input::IsActionDown("Jump"));
    PushKey(SDL_KEYUP, SDL_SCANCODE_SPACE, SDLK_SPACE);
    PushKey(SDL_KEYUP, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE);
    // The keys were down in the previous frame and are up in this one, which is what makes a
    // release edge.
    input.Update();
    EXPECT_TRUE(Input::IsActionUp("Jump"));
    EXPECT_TRUE(input.IsKeyReleased(0x10));
    EXPECT_TRUE(input.IsKeyReleased(0x01));
    EXPECT_TRUE(input.IsKeyReleased(0x04));
}

// Return and keypad enter share code 0x0D. With one flag per code, the keypad's release would
// clear it while Return is still held; here the code stays down until the second key is up too.
TEST_F(SdlInput, TwoKeysOfOneCodeStayApart) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER);
    PushKey(SDL_KEYUP, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER);
    input.Update();
    EXPECT_TRUE(input.IsKeyDownNow(0x0D));
    PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN);
    input.Update();
    EXPECT_FALSE(input.IsKeyDownNow(0x0D));
}

TEST_F(SdlInput, CursorScreenAndDisplayCounter) {
    platform::InputDevices& devices = platform::Devices();
    int w = 0, h = 0;
    ASSERT_TRUE(devices.GetScreenSize(w, h));
    // The wrap aims at w - 2 and h - 2, so a size above 2 keeps those targets at 1 or more.
    EXPECT_GT(w, 2);
    EXPECT_GT(h, 2);
    devices.SetCursorPos(w - 2, 1);
    // Starting from -1 exposes a call that returns true without writing the position.
    int x = -1, y = -1;
    ASSERT_TRUE(devices.GetCursorPos(x, y));
    EXPECT_EQ(x, w - 2);
    EXPECT_EQ(y, 1);

    // The wrap reads the real cursor and moves it.
    devices.SetCursorPos(0, h / 2);
    input.SetCursorWrap(true);
    input.Update();
    ASSERT_TRUE(devices.GetCursorPos(x, y));
    // x = 0 is the left edge and lands on w - 2, one pixel short of the right edge at w - 1, so
    // the cursor does not arrive on another wrapping edge. The row is kept.
    EXPECT_EQ(x, w - 2);
    EXPECT_EQ(y, h / 2);

    // ShowCursor returns a counter after changing it by one, and the cursor shows only at 0 or
    // above. Two hides give -1 and -2, so the first show reaches -1 and the cursor stays hidden;
    // the second reaches 0. Ending there also leaves it visible for later tests.
    EXPECT_EQ(devices.ShowCursor(false), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(devices.ShowCursor(false), -2);
    EXPECT_EQ(devices.ShowCursor(true), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(devices.ShowCursor(true), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// Follows one pad through its life: absent, attached, moved, each button in turn, vibration,
// detached, attached again. The steps build on each other, so their order matters.
TEST_F(SdlInput, VirtualPadAttachPressMoveDetach) {
    {
        CaptureStdout capture;
        input.Update();
        EXPECT_EQ(capture.Stop(), "");
    }
    platform::PadVibration vibration{65535, 0};
    EXPECT_FALSE(platform::Devices().SetPadVibration(0, vibration));

    RumbleLog rumble;
    SDL_VirtualJoystickDesc desc;
    // Zeroing leaves the callbacks and ids that are not set below empty. The version has to be
    // filled in, since SDL refuses a description whose version it does not know.
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // With the full controller counts, the SDL_CONTROLLER_ values used below are valid raw axis
    // and button indexes.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    desc.userdata = &rumble;
    desc.Rumble = &RecordRumble;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    // The calls that set virtual axes and buttons take an opened joystick, not a device index.
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    // A trigger at rest is the low end of the raw axis. Left at raw 0 it would read as about half
    // pulled, and leftTrigger would not be 0 below.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);

    {
        CaptureStdout capture;
        input.Update();
        EXPECT_EQ(capture.Stop(), "Controller is connected!\n");
    }
    EXPECT_EQ(ActionBindings::Get().m_UseController, 1);
    EXPECT_EQ(input.m_PadState.buttons, 0);
    const std::uint32_t packet = input.m_PadState.packetNumber;

    // SDL's sticks point down for positive y: the pad state turns them round.
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    // Values set on a virtual joystick take effect at SDL's next joystick update, so nothing above
    // is visible before this call.
    input.Update();
    EXPECT_EQ(input.m_PadState.buttons, platform::pad::A);
    EXPECT_EQ(input.m_PadState.leftStickX, 32767);
    // Turning -32768 round would give 32768, which does not fit 16 bits, so full up is held at
    // 32767. The opposite end, 32767, becomes -32767 without trouble.
    EXPECT_EQ(input.m_PadState.leftStickY, 32767);
    EXPECT_EQ(input.m_PadState.rightStickX, -32768);
    EXPECT_EQ(input.m_PadState.rightStickY, -32767);
    EXPECT_EQ(input.m_PadState.rightTrigger, 255);
    EXPECT_EQ(input.m_PadState.leftTrigger, 0);
    EXPECT_NE(input.m_PadState.packetNumber, packet);
    EXPECT_TRUE(Input::IsActionPressed("Jump"));
    EXPECT_TRUE(Input::IsActionDown("Jump"));
    EXPECT_FLOAT_EQ(Input::GetActionValue("Up"), 1.0f);
    EXPECT_FLOAT_EQ(Input::GetActionValue("Right"), 1.0f);
    // Looking left and down comes from negative stick readings, yet the action value is a positive
    // 1.
    EXPECT_FLOAT_EQ(Input::GetActionValue("LookLeft"), 1.0f);
    EXPECT_FLOAT_EQ(Input::GetActionValue("LookDown"), 1.0f);
    EXPECT_FLOAT_EQ(Input::GetActionValue("Shoot"), 1.0f);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);

    // Every button lands on its own mask.
    struct Button {
        SDL_GameControllerButton button;
        std::uint16_t mask;
    };
    const Button buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
        {SDL_CONTROLLER_BUTTON_START, 0x0010},         {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},     {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100},  {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
        {SDL_CONTROLLER_BUTTON_A, 0x1000},             {SDL_CONTROLLER_BUTTON_B, 0x2000},
        {SDL_CONTROLLER_BUTTON_X, 0x4000},             {SDL_CONTROLLER_BUTTON_Y, 0x8000},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0x0000},
    };
    // ReadPad reads the pad without advancing a frame. Each button is released before the next is
    // pressed, because the comparison is with the whole button word and a leftover bit would fail
    // it. The guide button has no bit, so its press reads as 0.
    for (const Button& b : buttons) {
        SDL_JoystickSetVirtualButton(joystick, b.button, SDL_PRESSED);
        EXPECT_TRUE(input.ReadPad());
        EXPECT_EQ(input.m_PadState.buttons, b.mask) << SDL_GameControllerGetStringForButton(b.button);
        SDL_JoystickSetVirtualButton(joystick, b.button, SDL_RELEASED);
    }

    // Vibration: the left motor is SDL's low-frequency one.
    EXPECT_TRUE(platform::Devices().SetPadVibration(0, vibration));
    EXPECT_EQ(rumble.calls, 1);
    EXPECT_EQ(rumble.low, 65535);
    EXPECT_EQ(rumble.high, 0);
    // The second call swaps the motors, which shows that a motor given 0 is really set to 0 and
    // does not keep its old strength.
    EXPECT_TRUE(platform::Devices().SetPadVibration(0, {0, 1234}));
    EXPECT_EQ(rumble.low, 0);
    EXPECT_EQ(rumble.high, 1234);

    SDL_JoystickClose(joystick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
    {
        CaptureStdout capture;
        input.Update();
        EXPECT_EQ(capture.Stop(), "Controller is disconnected!\n");
    }
    EXPECT_EQ(ActionBindings::Get().m_UseController, 0);
    // The state is cleared on loss, so stick positions of the last connected frame do not linger.
    EXPECT_EQ(input.m_PadState, platform::PadState{});
    EXPECT_FALSE(platform::Devices().SetPadVibration(0, vibration));

    // A pad may come again.
    const int again = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(again, 0) << SDL_GetError();
    {
        CaptureStdout capture;
        input.Update();
        EXPECT_EQ(capture.Stop(), "Controller is connected!\n");
    }
    ASSERT_EQ(SDL_JoystickDetachVirtual(again), 0) << SDL_GetError();
    // Lets the input notice the removal, so the pad is gone from the device layer when the test
    // ends.
    input.Update();
    EXPECT_FALSE(input.m_PadConnected);
}

namespace {

// A virtual pad, opened so the test can press its buttons; detached by its id, since device
// indexes move as other pads come and go.
struct VirtualPad {
    // A failed attach or open leaves joystick null, which the tests assert on before they use the
    // pad.
    VirtualPad() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    }
    // Does nothing after an explicit Detach, which has already set joystick to null.
    ~VirtualPad() { Detach(); }
    void Detach() {
        if (joystick == nullptr) return;
        // The id has to be read before the close, after which the handle may no longer be used.
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
    }
    // Takes effect at the next update. There is no release, so a pressed button stays held for the
    // pad's whole life.
    void Press(SDL_GameControllerButton button) { SDL_JoystickSetVirtualButton(joystick, button, SDL_PRESSED); }
    SDL_Joystick* joystick = nullptr;
};

// Runs one frame and returns what it printed. Connection lines appear only in the frame of a
// change, so an empty string means that nothing changed.
std::string UpdateOutput(Input& input) {
    CaptureStdout capture;
    input.Update();
    return capture.Stop();
}

}  // namespace

// Three pads come and go while the second holds A throughout, so any mix-up between pad 0 and the
// second pad shows as that button.
TEST_F(SdlInput, PadZeroIsAFixedSlotThatAPadStayingPluggedInNeverTakes) {
    auto first = std::make_unique<VirtualPad>();
    auto second = std::make_unique<VirtualPad>();
    ASSERT_NE(first->joystick, nullptr) << SDL_GetError();
    ASSERT_NE(second->joystick, nullptr) << SDL_GetError();
    EXPECT_EQ(UpdateOutput(input), "Controller is connected!\n");
    second->Press(SDL_CONTROLLER_BUTTON_A);
    input.Update();
    EXPECT_EQ(input.m_PadState.buttons, 0) << "the first pad is pad 0";

    // The first goes while the second stays, its button held: pad 0 is gone, and stays gone.
    first->Detach();
    // With the first pad gone, the second moves down to SDL device index 0. Choosing the pad by
    // that index would pick it up here and no disconnection would be printed.
    EXPECT_EQ(UpdateOutput(input), "Controller is disconnected!\n");
    EXPECT_EQ(ActionBindings::Get().m_UseController, 0);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(UpdateOutput(input), "");
        EXPECT_FALSE(input.m_PadConnected);
        EXPECT_FALSE(Input::IsActionDown("Jump"));
    }

    // A fresh connection takes the slot.
    auto third = std::make_unique<VirtualPad>();
    EXPECT_EQ(UpdateOutput(input), "Controller is connected!\n");
    input.Update();
    // The second pad still holds A, so an empty button word can only come from the third.
    EXPECT_EQ(input.m_PadState.buttons, 0) << "the third pad is pad 0, not the second";
    third->Press(SDL_CONTROLLER_BUTTON_B);
    input.Update();
    EXPECT_EQ(input.m_PadState.buttons, platform::pad::B);

    // With no pad left, any pad plugged in afterwards is pad 0, the second one again too.
    third.reset();
    second.reset();
    // Both pads go before a single update, and one line is printed, since only the loss of pad 0
    // counts.
    EXPECT_EQ(UpdateOutput(input), "Controller is disconnected!\n");
    auto again = std::make_unique<VirtualPad>();
    EXPECT_EQ(UpdateOutput(input), "Controller is connected!\n");
}

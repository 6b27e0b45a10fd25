// The Input system's per-frame sampling over scripted devices: key edges, mouse movement, the
// cursor wrap, the stick dead zone, the pad's connection and the pad reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "FakeDevices.h"
#include "support/CaptureStdout.h"

using testing_support::CaptureStdout;

TEST_F(InputFixture, ConstructorClearsStateAndSelectsKeyboardSet) {
    ActionBindings::Get().m_UseController = 1;
    Input fresh;
    EXPECT_EQ(ActionBindings::Get().m_UseController, 0);
    EXPECT_FALSE(fresh.m_CursorWrap);
    EXPECT_FALSE(fresh.m_PadConnected);
    EXPECT_FALSE(fresh.m_PadConnectedLastFrame);
    for (int i = 0; i < platform::kKeyCount; ++i) EXPECT_EQ(fresh.m_KeyStates[i] | fresh.m_PrevKeyStates[i], 0);
    EXPECT_EQ(fresh.m_MousePosition, (TVector2<float>{}));
    EXPECT_EQ(fresh.m_PrevMousePosition, (TVector2<float>{}));
    EXPECT_EQ(fresh.m_MouseDelta, (TVector2<float>{}));
    EXPECT_EQ(fresh.m_PadState, platform::PadState{});
    EXPECT_EQ(fresh.m_PrevPadState, platform::PadState{});
    EXPECT_FLOAT_EQ(fresh.m_DeadZone, 0.1f);
}

TEST_F(InputFixture, KeyEdgesLastOneFrame) {
    struct Step {
        bool down;  // the device reports the key down this frame
        bool nowDown, wasDown, pressed, held, released;
    };
    const Step steps[] = {
        {false, false, false, false, false, false},
        {true, true, false, true, false, false},   // the press frame
        {true, true, true, false, true, false},    // held
        {true, true, true, false, true, false},
        {false, false, true, false, false, true},  // the release frame
        {false, false, false, false, false, false},
    };
    const int f11 = platform::key::F11;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        if (s.down) fake.Press(f11); else fake.Release(f11);
        Frame();
        EXPECT_EQ(input->IsKeyDownNow(f11), s.nowDown);
        EXPECT_EQ(input->WasKeyDownLastFrame(f11), s.wasDown);
        EXPECT_EQ(input->IsKeyPressed(f11), s.pressed);
        EXPECT_EQ(input->IsKeyHeld(f11), s.held);
        EXPECT_EQ(input->IsKeyReleased(f11), s.released);
    }
}

TEST_F(InputFixture, OnlyBit7MarksAKeyDown) {
    fake.keys[0x50] = 0x7F;  // every bit but bit 7
    fake.keys[0x51] = 0x81;
    Frame();
    EXPECT_FALSE(input->IsKeyDownNow(0x50));
    EXPECT_TRUE(input->IsKeyDownNow(0x51));
}

TEST_F(InputFixture, KeyCodesOutsideTheTableAreNeverDown) {
    std::memset(fake.keys, 0xFF, sizeof fake.keys);
    Frame();
    Frame();
    for (int code : {-1, -128, -32768, 256, 0x7FFF, 1 << 20}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(input->IsKeyDownNow(code));
        EXPECT_FALSE(input->WasKeyDownLastFrame(code));
        EXPECT_FALSE(input->IsKeyHeld(code));
        EXPECT_FALSE(input->IsKeyPressed(code));
        EXPECT_FALSE(input->IsKeyReleased(code));
    }
    // The table's own ends are in range.
    EXPECT_TRUE(input->IsKeyHeld(0));
    EXPECT_TRUE(input->IsKeyHeld(255));
    // A key binding with a negative code reads nothing either.
    CKey negative(-1);
    EXPECT_FALSE(negative.IsDown());
    EXPECT_FALSE(negative.IsPressed());
    EXPECT_FALSE(negative.IsUp());
    EXPECT_EQ(negative.GetValue(), 0.0f);
}

TEST_F(InputFixture, MouseDeltaIsThisFramesMovementWithYUp) {
    input->SetMousePosition(100, 200);
    Frame();
    // The window stores y counted from the bottom, so moving up on screen raises y.
    input->SetMousePosition(97, 210);
    Frame();
    EXPECT_EQ(input->m_MouseDelta, (TVector2<float>{-3, 10}));
    EXPECT_EQ(input->m_PrevMousePosition, (TVector2<float>{97, 210}));
    Frame();
    EXPECT_EQ(input->m_MouseDelta, (TVector2<float>{0, 0}));
}

// The window's report of a cursor at screen (x, y) on a full-screen window of the screen's size.
static TVector2<float> WindowPosition(int x, int y, int screenHeight) {
    return {static_cast<float>(x), static_cast<float>(screenHeight - y)};
}

TEST_F(InputFixture, WrapCursorTableAt1920x1080) {
    constexpr int W = 1920, H = 1080;
    struct Case {
        const char* name;
        int fromX, fromY;  // screen cursor at the previous frame
        int x, y;          // screen cursor now
        bool moved;
        int toX, toY;           // where the cursor is moved
        float deltaX, deltaY;   // this frame's delta, y up
        float storedX, storedY; // the mouse position kept for the next frame
    };
    const Case cases[] = {
        {"top left corner", 1, 1, 0, 0, true, W - 2, H - 2, -1, 1, W - 2, 1},
        {"left edge", 1, 540, 0, 540, true, W - 2, 540, -1, 0, W - 2, H - 540},
        {"top edge", 960, 1, 960, 0, true, 960, H - 2, 0, 1, 960, 1},
        {"bottom right corner", W - 2, H - 2, W - 1, H - 1, true, 1, 1, 1, -1, 1, H - 2},
        {"right edge", W - 2, 540, W - 1, 540, true, 1, 540, 1, 0, 1, H - 540},
        {"bottom edge", 960, H - 2, 960, H - 1, true, 960, 1, 0, -1, 960, H - 2},
        // The rows are tried in order: these corners wrap one axis only.
        {"top right corner", W - 2, 1, W - 1, 0, true, W - 1, H - 2, 1, 1, W - 1, 1},
        {"bottom left corner", 1, H - 2, 0, H - 1, true, W - 2, H - 1, -1, -1, W - 2, 1},
        {"inside", 950, 530, 960, 540, false, 0, 0, 10, -10, 960, H - 540},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.warps.clear();
        input->m_CursorWrap = false;
        fake.cursorX = c.fromX;
        fake.cursorY = c.fromY;
        input->m_MousePosition = WindowPosition(c.fromX, c.fromY, H);
        Frame();

        input->SetCursorWrap(true);
        fake.cursorX = c.x;
        fake.cursorY = c.y;
        input->m_MousePosition = WindowPosition(c.x, c.y, H);
        Frame();
        if (c.moved) {
            ASSERT_EQ(fake.warps.size(), 1u);
            EXPECT_EQ(fake.warps[0], std::make_pair(c.toX, c.toY));
        } else {
            EXPECT_TRUE(fake.warps.empty());
        }
        EXPECT_EQ(input->m_MouseDelta, (TVector2<float>{c.deltaX, c.deltaY}));
        EXPECT_EQ(input->m_MousePosition, (TVector2<float>{c.storedX, c.storedY}));

        // The move raises a mouse-move message of its own before the next update; it must not
        // show up as a jump across the screen.
        if (c.moved) {
            input->m_MousePosition = WindowPosition(c.toX, c.toY, H);
            Frame();
            EXPECT_LE(std::abs(input->m_MouseDelta.x), 1.0f);
            EXPECT_LE(std::abs(input->m_MouseDelta.y), 1.0f);
        }
    }
}

TEST_F(InputFixture, CursorStaysWhenWrapIsOffAndScreenSizeIsReadOnce) {
    // The main loop clears the flag while the time scale is 0.
    input->SetCursorWrap(false);
    fake.cursorX = 0;
    fake.cursorY = 300;
    input->m_MousePosition = {1, 780};
    Frame();
    input->m_MousePosition = {0, 780};
    Frame();
    EXPECT_TRUE(fake.warps.empty());
    EXPECT_EQ(input->m_MouseDelta.x, -1.0f);

    input->SetCursorWrap(true);
    Frame();
    ASSERT_EQ(fake.warps.size(), 1u);
    EXPECT_EQ(fake.warps.back(), std::make_pair(1918, 300));

    // A later change of the screen size is not seen.
    fake.screenWidth = 800;
    fake.cursorX = 0;
    Frame();
    ASSERT_EQ(fake.warps.size(), 2u);
    EXPECT_EQ(fake.warps.back(), std::make_pair(1918, 300));
}

TEST_F(InputFixture, DeadZone) {
    struct Case {
        float raw;
        float expected;
    };
    const Case cases[] = {
        {-32768, -1.0f}, {32767, 1.0f}, {0, 0.0f},  {3276, 0.0f}, {-3276, 0.0f},
        {3277, 3277 / 32767.0f},      {-3277, -3277 / 32767.0f}, {16384, 16384 / 32767.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_FLOAT_EQ(input->ApplyDeadZone(c.raw), c.expected);
    }
}

TEST_F(InputFixture, ConnectionChangesPrintOnceAndSwitchTheBindingSet) {
    struct Step {
        bool connected;
        const char* line;  // printed by this frame, "" for none
        int useController;
    };
    const Step steps[] = {
        {false, "", 0},
        {true, "Controller is connected!\n", 1},
        {true, "", 1},
        {false, "Controller is disconnected!\n", 0},
        {false, "", 0},
        {true, "Controller is connected!\n", 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        fake.padConnected = steps[i].connected;
        CaptureStdout capture;
        Frame();
        EXPECT_EQ(capture.Stop(), steps[i].line);
        EXPECT_EQ(input->m_PadConnected, steps[i].connected);
        EXPECT_EQ(ActionBindings::Get().m_UseController, steps[i].useController);
    }
}

TEST_F(InputFixture, PadPresentAtTheFirstFrameAndScriptSwitchHoldsUntilTheNextChange) {
    fake.padConnected = true;
    {
        CaptureStdout capture;
        Frame();
        EXPECT_EQ(capture.Stop(), "Controller is connected!\n");
    }
    EXPECT_EQ(ActionBindings::Get().m_UseController, 1);

    ActionBindings::Get().m_UseController = 0;  // as a script would
    Frame();
    EXPECT_EQ(ActionBindings::Get().m_UseController, 0);

    fake.padConnected = false;
    Frame();
    fake.padConnected = true;
    Frame();
    EXPECT_EQ(ActionBindings::Get().m_UseController, 1);
}

TEST_F(InputFixture, PadStatesOfThisFrameAndTheLast) {
    platform::PadState a;
    a.packetNumber = 7;
    a.buttons = platform::pad::A;
    a.leftStickX = -1234;
    platform::PadState b = a;
    b.packetNumber = 8;
    b.rightTrigger = 200;
    PadFrame(a);
    PadFrame(b);
    EXPECT_EQ(input->m_PrevPadState, a);
    EXPECT_EQ(input->m_PadState, b);

    // A failed read leaves the current state cleared, not whatever the device wrote.
    fake.padConnected = false;
    Frame();
    EXPECT_EQ(input->m_PrevPadState, b);
    EXPECT_EQ(input->m_PadState, platform::PadState{});
}

TEST_F(InputFixture, PadButtonQueriesReadThePadAgain) {
    platform::PadState held;
    held.buttons = platform::pad::B;
    PadFrame(held);
    PadFrame(held);

    // Released after the update: each query reads the pad and sees it at once, against the
    // previous frame's state.
    fake.pad.buttons = 0;
    const int reads = fake.padReads;
    EXPECT_FALSE(input->IsPadDown(platform::pad::B));
    EXPECT_FALSE(input->IsPadPressed(platform::pad::B));
    EXPECT_TRUE(input->IsPadUp(platform::pad::B));
    EXPECT_EQ(fake.padReads, reads + 3);
    EXPECT_EQ(input->m_PadState.buttons, 0);
    EXPECT_EQ(input->m_PrevPadState.buttons, platform::pad::B);

    fake.pad.buttons = platform::pad::X;
    EXPECT_TRUE(input->IsPadPressed(platform::pad::X));
    EXPECT_TRUE(input->IsPadDown(platform::pad::X | platform::pad::Y));  // any bit of the mask
}

TEST_F(InputFixture, PadQueriesAnswerFalseWithoutAPad) {
    PadFrame({});
    platform::PadState all;
    all.buttons = 0xFFFF;
    PadFrame(all);
    PadFrame(all);  // both states hold every button
    fake.padConnected = false;
    for (std::uint16_t mask : {platform::pad::A, platform::pad::Start, platform::pad::DpadUp, std::uint16_t{0xFFFF}}) {
        SCOPED_TRACE(mask);
        EXPECT_FALSE(input->IsPadDown(mask));
        EXPECT_FALSE(input->IsPadPressed(mask));
        EXPECT_FALSE(input->IsPadUp(mask));
    }
    EXPECT_EQ(input->m_PadState, platform::PadState{});
}

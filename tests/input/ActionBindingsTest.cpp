// Named actions over scripted devices: the default keyboard and controller sets, the answers of
// every binding kind, the switch between the sets and unknown names.
#include <gtest/gtest.h>

#include <string>

#include "FakeDevices.h"

namespace {

// What one action answers at one moment. Expected values are written as braces in this same order,
// so {true, false, false, 0.0f} reads "up, not down, not pressed, value 0".
struct Answers {
    bool up, down, pressed;
    float value;
};

// No update runs between the four queries, so they all describe the same frame.
Answers Ask(const std::string& action) {
    return {Input::IsActionUp(action), Input::IsActionDown(action), Input::IsActionPressed(action),
            Input::GetActionValue(action)};
}

// Uses EXPECT, not ASSERT, so one wrong answer does not hide the others. The value comparison
// allows for float rounding, which quotients such as 20000 / 32767 need.
void ExpectAnswers(const std::string& action, const Answers& expected) {
    const Answers a = Ask(action);
    EXPECT_EQ(a.up, expected.up) << action << " up";
    EXPECT_EQ(a.down, expected.down) << action << " down";
    EXPECT_EQ(a.pressed, expected.pressed) << action << " pressed";
    EXPECT_FLOAT_EQ(a.value, expected.value) << action << " value";
}

}  // namespace

// Takes each key through idle, press, hold and release, one frame apiece. The key state carries
// over from one binding to the next.
TEST_F(InputFixture, KeyboardSetFollowsItsKeys) {
    struct Binding {
        const char* action;
        int code;
    };
    const Binding bindings[] = {
        {"Jump", 0x20},       {"Up", 0x57},          {"Down", 0x53},       {"Left", 0x41},
        {"Right", 0x44},      {"Sprint", 0xA0},      {"ReturnToLevelSelect", 0x1B},
        {"GetOut", 0x1B},     {"SwitchMode", 0x46},  {"Shoot", 0x01},      {"StartWave", 0x58},
        {"ShowHint", 0x09},   {"SelectPrev", 0x51},  {"SelectNext", 0x45}, {"Rotate", 0x52},
        {"Select", 0x0D},     {"Ultimate", 0x02},
    };
    for (const Binding& b : bindings) {
        SCOPED_TRACE(b.action);
        // "Up" lasts for the frame of the release only, so this idle frame clears the one left by
        // the previous binding. GetOut follows ReturnToLevelSelect on the same code 0x1B and would
        // otherwise still answer up here.
        Frame();
        ExpectAnswers(b.action, {false, false, false, 0.0f});
        fake.Press(b.code);
        Frame();
        // A key is not yet "down" on the frame of its press, but its value is already 1.
        ExpectAnswers(b.action, {false, false, true, 1.0f});
        Frame();
        ExpectAnswers(b.action, {false, true, false, 1.0f});
        fake.Release(b.code);
        Frame();
        ExpectAnswers(b.action, {true, false, false, 0.0f});
    }
}

TEST_F(InputFixture, ControllerSetFollowsItsButtons) {
    struct Binding {
        const char* action;
        std::uint16_t mask;
    };
    const Binding bindings[] = {
        {"Jump", 0x1000},      {"Sprint", 0x0040},    {"ReturnToLevelSelect", 0x0010},
        {"GetOut", 0x2000},    {"SwitchMode", 0x2000}, {"StartWave", 0x4000},
        {"ShowHint", 0x0020},  {"SelectPrev", 0x0100}, {"SelectNext", 0x0200},
        {"RotateLeft", 0x0004}, {"RotateRight", 0x0008}, {"Select", 0x0010},
        {"Ultimate", 0x8000},
    };
    // One pad state is reused for all the presses. Assigning the mask replaces the previous one,
    // so a single button is held at a time.
    platform::PadState released, pressed;
    for (const Binding& b : bindings) {
        SCOPED_TRACE(b.action);
        pressed.buttons = b.mask;
        // Besides clearing the last release, the first of these frames connects the pad and so
        // puts the controller set in force before any question is asked.
        PadFrame(released);
        ExpectAnswers(b.action, {false, false, false, 0.0f});
        PadFrame(pressed);
        // A button is "down" on the frame of its press too.
        ExpectAnswers(b.action, {false, true, true, 1.0f});
        PadFrame(pressed);
        ExpectAnswers(b.action, {false, true, false, 1.0f});
        PadFrame(released);
        ExpectAnswers(b.action, {true, false, false, 0.0f});
    }
}

TEST_F(InputFixture, ControllerSticksAndTriggers) {
    struct Case {
        const char* name;
        platform::PadState pad;
        const char* action;
        float value;
    };
    platform::PadState fullLeft, fullUp, fullDown, lookHalfLeft, lookRight, smallPush, triggers;
    // -32768 / 32767 is about -1.00003, further from 1 than the float comparison allows, so the
    // expected 1.0 holds only if the result is limited to 1.
    fullLeft.leftStickX = -32768;
    fullUp.leftStickY = 32767;
    fullDown.leftStickY = -32768;
    lookHalfLeft.rightStickX = -16384;
    // 8000 / 32767 is about 0.244 and is expected back unchanged: beyond the dead zone the value
    // is not rescaled to start from 0.
    lookHalfLeft.rightStickY = 8000;
    lookRight.rightStickX = 24000;
    lookRight.leftStickX = -32768;  // the left stick pushed the other way
    // 3276 / 32767 is about 0.09998, just under a tenth, and has to read as exactly 0 in either
    // direction.
    smallPush.leftStickX = 3276;
    smallPush.rightStickY = -3276;
    triggers.rightTrigger = 255;
    // Triggers run from 0 to 255, so 51 / 255 gives the 0.2 expected of Rotate.
    triggers.leftTrigger = 51;
    const Case cases[] = {
        {"stick fully left", fullLeft, "Left", 1.0f},
        {"stick fully left", fullLeft, "Right", 0.0f},
        {"stick fully up", fullUp, "Up", 1.0f},
        {"stick fully up", fullUp, "Down", 0.0f},
        {"stick fully down", fullDown, "Down", 1.0f},
        {"right stick", lookHalfLeft, "LookLeft", 16384 / 32767.0f},
        {"right stick", lookHalfLeft, "LookRight", 0.0f},
        {"right stick", lookHalfLeft, "LookUp", 8000 / 32767.0f},
        {"right stick", lookHalfLeft, "LookDown", 0.0f},
        {"right stick pushed right", lookRight, "LookRight", 24000 / 32767.0f},
        {"right stick pushed right", lookRight, "LookLeft", 0.0f},
        {"inside the dead zone", smallPush, "Right", 0.0f},
        {"inside the dead zone", smallPush, "LookDown", 0.0f},
        {"triggers", triggers, "Shoot", 1.0f},
        {"triggers", triggers, "Rotate", 0.2f},
        {"released", platform::PadState{}, "Shoot", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.action);
        PadFrame(c.pad);
        EXPECT_FLOAT_EQ(Input::GetActionValue(c.action), c.value);
        // An analogue binding is down exactly when its value is above 0, so a push inside the dead
        // zone is not down either.
        EXPECT_EQ(Input::IsActionDown(c.action), c.value > 0.0f);
    }
}

TEST_F(InputFixture, ButtonBindingsReadThePadAtEveryQuery) {
    // The pad changes between updates, before each single question: every question must see the
    // pad as it is now (against the state of the last update), not the state the last read left.
    enum Question { Up, Down, Pressed, Value };
    struct Step {
        bool heldAtUpdates;  // A held at the last two updates
        std::uint16_t now;   // the pad's buttons when the question is asked
        Question question;
        float expected;      // 1 for true
    };
    const std::uint16_t a = platform::pad::A;
    // In the first step A was held at both updates and is free now. The stored state is set to
    // "held" before the question, so an answer taken from it would be 1 instead of 0.
    const Step steps[] = {
        {true, 0, Down, 0}, {true, a, Down, 1},       {true, 0, Up, 1},    {true, a, Up, 0},
        {true, 0, Value, 0}, {true, a, Value, 1},     {false, a, Pressed, 1}, {false, 0, Pressed, 0},
        {false, a, Value, 1}, {false, 0, Value, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        platform::PadState atUpdates;
        atUpdates.buttons = s.heldAtUpdates ? a : 0;
        PadFrame(atUpdates);
        // The second update makes the previous and the current frame agree. With one alone, the
        // step {false, a, Pressed, 1} would still have A held in its previous frame, left over
        // from the step before.
        PadFrame(atUpdates);
        ASSERT_EQ(ActionBindings::Get().m_UseController, 1);
        // The opposite of what the pad will say, as a read may have left it.
        input->m_PadState.buttons = s.now ^ a;
        // Set on the device directly, since PadFrame would run an update and make the new buttons
        // part of the last frame.
        fake.pad.buttons = s.now;
        float answer = 0;
        // Only one question is asked per step, because a query may refresh the stored state and so
        // hide a stale read in the next one. The bool answers become 0 or 1 in the float.
        switch (s.question) {
            case Up: answer = Input::IsActionUp("Jump"); break;
            case Down: answer = Input::IsActionDown("Jump"); break;
            case Pressed: answer = Input::IsActionPressed("Jump"); break;
            case Value: answer = Input::GetActionValue("Jump"); break;
        }
        EXPECT_EQ(answer, s.expected);
    }

    // A read that fails answers false, although the controller set is still in force.
    platform::PadState held;
    held.buttons = a;
    PadFrame(held);
    // No frame follows, so the switch back to the keyboard set does not happen. The fake fills the
    // state with 0xAB bytes on failure, in which Jump's bit 0x1000 is clear: code that used them
    // would see A let go and answer up.
    fake.padConnected = false;
    ExpectAnswers("Jump", {false, false, false, 0.0f});
    EXPECT_EQ(ActionBindings::Get().m_UseController, 1);
}

// A stick past the dead zone acts like a button: down and pressed on its first frame, up for one
// frame after it returns to the centre.
TEST_F(InputFixture, StickEdgesCompareWithThePreviousFrame) {
    platform::PadState left;
    left.leftStickX = -20000;
    PadFrame({});
    ExpectAnswers("Left", {false, false, false, 0.0f});
    PadFrame(left);
    ExpectAnswers("Left", {false, true, true, 20000 / 32767.0f});
    PadFrame(left);
    ExpectAnswers("Left", {false, true, false, 20000 / 32767.0f});
    PadFrame({});
    ExpectAnswers("Left", {true, false, false, 0.0f});
    PadFrame({});
    ExpectAnswers("Left", {false, false, false, 0.0f});
}

TEST_F(InputFixture, MouseLookIsPixelsPerFrame) {
    input->SetMousePosition(400, 300);
    // The value is the difference between two updates, so the starting position needs a frame of
    // its own.
    Frame();
    input->SetMousePosition(395, 303);  // 5 left, 3 up
    Frame();
    ExpectAnswers("LookLeft", {false, false, false, 5.0f});
    ExpectAnswers("LookRight", {false, false, false, 0.0f});
    ExpectAnswers("LookUp", {false, false, false, 3.0f});
    ExpectAnswers("LookDown", {false, false, false, 0.0f});
    // 250 - 303 is 53 pixels down, counted from the last frame. Counted from the starting 300 it
    // would be 50.
    input->SetMousePosition(395, 250);
    Frame();
    EXPECT_FLOAT_EQ(Input::GetActionValue("LookDown"), 53.0f);
}

TEST_F(InputFixture, TheSwitchChoosesTheSetWithoutFallback) {
    // Space stays held to the end of the test, so the answers change only with the set in force.
    fake.Press(0x20);
    Frame();
    EXPECT_TRUE(Input::IsActionPressed("Jump"));

    platform::PadState a;
    a.buttons = platform::pad::A;
    PadFrame({});  // connects: the controller set answers from now on
    EXPECT_FALSE(Input::IsActionDown("Jump"));  // space is still held, but A is not
    PadFrame(a);
    EXPECT_TRUE(Input::IsActionPressed("Jump"));

    fake.padConnected = false;
    Frame();
    // A key is not down on the frame of its press, so this also shows that the keyboard was
    // followed while the controller set answered.
    EXPECT_TRUE(Input::IsActionDown("Jump"));  // the keyboard set again: space held
}

TEST_F(InputFixture, UnknownActionsAnswerFalseAndZero) {
    fake.Press(0x20);
    Frame();
    // Bound in the controller set only.
    ExpectAnswers("RotateLeft", {false, false, false, 0.0f});
    // Names must match exactly, in case and in trailing spaces. With space freshly pressed, a
    // loose match to "Jump" would answer pressed with value 1.
    for (const char* name : {"", "jump", "Jump ", "NoSuchAction"}) ExpectAnswers(name, {false, false, false, 0.0f});
    PadFrame({});
    for (const char* name : {"", "NoSuchAction"}) ExpectAnswers(name, {false, false, false, 0.0f});
}

TEST_F(InputFixture, OddBindingsAnswerZero) {
    // Stick, trigger and mouse are all moved, so a zero below comes from the odd binding and not
    // from a device at rest.
    platform::PadState pushed;
    pushed.leftStickX = 32767;
    pushed.leftTrigger = 255;
    PadFrame(pushed);
    input->SetMousePosition(50, 50);
    Frame();
    struct Case {
        const char* name;
        std::shared_ptr<CBase> binding;
    };
    const Case cases[] = {
        {"stick with an empty axis", std::make_shared<CStick>(CStick::kLeftStick, "")},
        {"stick with axis z", std::make_shared<CStick>(CStick::kLeftStick, "+z")},
        {"stick of an unknown kind", std::make_shared<CStick>(7, "+x")},
        {"trigger named neither l nor r", std::make_shared<CStick>(CStick::kTriggers, "x")},
        {"mouse with a one-letter axis", std::make_shared<CMouse>("x")},
        {"mouse with an empty axis", std::make_shared<CMouse>("")},
    };
    // The bindings are asked directly, without an action name or a chosen set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.binding->GetValue(), 0.0f);
        EXPECT_FALSE(c.binding->IsDown());
    }
    // The sign character decides the half; anything but '+' keeps the negative half.
    EXPECT_FLOAT_EQ(CStick(CStick::kLeftStick, "+x").GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(CStick(CStick::kLeftStick, "?x").GetValue(), 0.0f);
    // The mouse position started at 0, so the one move to 50 gives 50 - 0.
    EXPECT_FLOAT_EQ(CMouse("+x").GetValue(), 50.0f);
}

// A plain TEST, because the fixture would publish an Input instance. Both sets must answer without
// one.
TEST(ActionBindingsWithoutInput, AnswerFalseAndZero) {
    ASSERT_EQ(Input::Instance(), nullptr);
    for (const char* name : {"Jump", "Left", "Shoot", "LookLeft"}) {
        for (int set : {0, 1}) {
            ActionBindings::Get().m_UseController = set;
            ExpectAnswers(name, {false, false, false, 0.0f});
        }
    }
    // The bindings object is shared by all tests, so the choice of set is put back as the
    // fixture's TearDown does.
    ActionBindings::Get().m_UseController = 0;
}

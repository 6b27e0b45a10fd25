// Scripted input devices for the Input tests: key bytes, cursor, screen size and pad states are
// plain fields that a test sets between frames; cursor moves and pad reads are recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "input/ActionBindings.h"
#include "input/Input.h"
#include "platform/input/InputDevices.h"

class FakeDevices : public platform::InputDevices {
public:
    void GetKeyboardState(std::uint8_t (&states)[platform::kKeyCount]) override {
        std::memcpy(states, keys, sizeof keys);
    }
    bool GetCursorPos(int& x, int& y) override {
        x = cursorX;
        y = cursorY;
        return true;
    }
    void SetCursorPos(int x, int y) override {
        warps.emplace_back(x, y);
        cursorX = x;
        cursorY = y;
    }
    bool GetScreenSize(int& width, int& height) override {
        width = screenWidth;
        height = screenHeight;
        return true;
    }
    int ShowCursor(bool show) override {
        cursorCalls.push_back(show);
        return cursorCounter += show ? 1 : -1;
    }
    bool SetCursorImage(const platform::CursorImage& image) override {
        cursors.push_back(image);
        return true;
    }
    bool GetPadState(int index, platform::PadState& state) override {
        ++padReads;
        if (index != 0 || !padConnected) {
            // What a failed platform read may leave behind.
            std::memset(static_cast<void*>(&state), 0xAB, sizeof state);
            return false;
        }
        state = pad;
        return true;
    }
    bool SetPadVibration(int index, const platform::PadVibration& v) override {
        vibrations.push_back(v);
        if (index != 0 || !padConnected) return false;
        vibration = v;
        return true;
    }

    void Press(int code) { keys[code] = 0x80; }
    void Release(int code) { keys[code] = 0; }

    std::uint8_t keys[platform::kKeyCount] = {};
    int cursorX = 500, cursorY = 500;
    int screenWidth = 1920, screenHeight = 1080;
    std::vector<std::pair<int, int>> warps;
    int cursorCounter = 0;
    std::vector<bool> cursorCalls;  // every ShowCursor call: true to show, false to hide
    std::vector<platform::CursorImage> cursors;  // every image set
    bool padConnected = false;
    platform::PadState pad;
    int padReads = 0;
    platform::PadVibration vibration;
    std::vector<platform::PadVibration> vibrations;  // every setting asked for, pad or not
};

// An Input system reading FakeDevices, published as the instance, with the keyboard set active.
class InputFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_Previous = platform::SetDevices(&fake);
        input = std::make_unique<Input>();
        Input::SetInstance(input.get());
    }
    void TearDown() override {
        Input::SetInstance(nullptr);
        input.reset();
        platform::SetDevices(m_Previous);
        ActionBindings::Get().m_UseController = 0;
    }
    void Frame() { input->Update(); }
    // Runs one frame with the pad connected and the given state (the first such frame switches
    // to the controller set).
    void PadFrame(const platform::PadState& state) {
        fake.padConnected = true;
        fake.pad = state;
        Frame();
    }

    FakeDevices fake;
    std::unique_ptr<Input> input;

private:
    platform::InputDevices* m_Previous = nullptr;
};

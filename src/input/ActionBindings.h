// Action bindings: named actions ("Jump", "Shoot", "LookLeft") bound once in a keyboard-and-mouse
// set and once in a controller set. A use-controller switch chooses the set that answers; it
// follows the pad's connection and scripts may set it. Every binding answers four questions:
// went up this frame, held, went down this frame, and a value that is never negative (0..1 for
// keys, buttons, sticks and triggers; pixels per frame for the mouse).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// A binding. Owned through shared pointers made with the concrete type, which destroy it as
// that type; hence no virtual destructor, and no deleting through this base.
struct CBase {
    explicit CBase(std::int16_t code = 0) : m_Code(code) {}

    virtual bool IsUp() = 0;       // went up this frame
    virtual bool IsDown() = 0;     // held
    virtual bool IsPressed() = 0;  // went down this frame
    virtual float GetValue() = 0;

    std::int16_t m_Code = 0;  // key code of a CKey, button mask of a CButton, 0 otherwise
    float m_PrevValue = 0.0f;  // the previous frame's value of a CStick

protected:
    ~CBase() = default;
};

// A key or mouse button, read from Input's key state tables. Held means down now and at the
// previous update, so it is false on the frame of the press.
struct CKey final : CBase {
    explicit CKey(std::int16_t keyCode) : CBase(keyCode) {}
    bool IsUp() override;
    bool IsDown() override;
    bool IsPressed() override;
    float GetValue() override;
};

// A pad button mask. Every question reads the pad again; held includes the frame of the press;
// a failed read answers false.
struct CButton final : CBase {
    explicit CButton(std::int16_t mask) : CBase(mask) {}
    bool IsUp() override;
    bool IsDown() override;
    bool IsPressed() override;
    float GetValue() override;
};

// One direction of a thumb stick, or a trigger.
struct CStick final : CBase {
    static constexpr int kLeftStick = 0;
    static constexpr int kRightStick = 1;
    static constexpr int kTriggers = 2;

    // Sticks: axis "+x", "-x", "+y" or "-y" ('+' keeps the positive part, anything else the
    // negative part as a positive value). Triggers: "l" or "r".
    CStick(int kind, std::string axis) : m_Kind(kind), m_Axis(std::move(axis)) {}
    bool IsUp() override;
    bool IsDown() override;
    bool IsPressed() override;
    float GetValue() override;

    int m_Kind = 0;
    std::string m_Axis;
};

// One direction of this frame's mouse movement, in pixels; never up, down or pressed.
struct CMouse final : CBase {
    // "+x", "-x", "+y" or "-y" (y grows upward).
    explicit CMouse(std::string axis) : m_Axis(std::move(axis)) {}
    bool IsUp() override { return false; }
    bool IsDown() override { return false; }
    bool IsPressed() override { return false; }
    float GetValue() override;

    std::string m_Axis;
};

class ActionBindings {
public:
    using Map = std::map<std::string, std::shared_ptr<CBase>>;

    // The one set of bindings, filled with the default table before main runs.
    static ActionBindings& Get();

    // Fills both maps with the default table.
    void CreateDefault();

    // The map that answers now: the controller map while the switch is non-zero.
    const Map& ActiveMap() const { return m_UseController != 0 ? m_ControllerMap : m_KeyboardMap; }
    // Null when the name is not in the active map.
    CBase* Find(const std::string& action) const;

    int m_UseController = 0;
    Map m_KeyboardMap;
    Map m_ControllerMap;

private:
    ActionBindings() { CreateDefault(); }
};

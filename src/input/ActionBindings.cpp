// The four answers of each binding type, and the default table of named actions.
#include "input/ActionBindings.h"

#include "input/Input.h"

namespace {

// Gives NUL past the end, so an empty or too short axis text falls into the default case of the
// switches below and reads as 0.
char CharAt(const std::string& s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }

// '+' keeps the positive part; any other sign keeps the negative part, turned positive.
float ApplySign(char sign, float v) {
    // With '+', 0.5 stays 0.5 and -0.5 becomes 0; with '-', -0.5 becomes 0.5 and 0.5 becomes 0.
    // Two bindings of opposite sign can therefore split one axis without both being above 0.
    if (sign == '+') return v > 0.0f ? v : 0.0f;
    return v < 0.0f ? -v : 0.0f;
}

// The touched system, or null while none exists (every answer is then false or 0).
Input* System() { return Input::Instance(); }

// The default table is built before main runs, so that it is in place for the first frame.
[[maybe_unused]] const ActionBindings& g_BuiltBeforeMain = ActionBindings::Get();

}  // namespace

bool CKey::IsUp() {
    const Input* in = System();
    return in && in->IsKeyReleased(m_Code);
}

bool CKey::IsDown() {
    const Input* in = System();
    return in && in->IsKeyHeld(m_Code);
}

bool CKey::IsPressed() {
    const Input* in = System();
    return in && in->IsKeyPressed(m_Code);
}

// Either answer is enough, so the value is 1 on the frame of the press even if the key does not
// count as held yet.
float CKey::GetValue() { return IsPressed() || IsDown() ? 1.0f : 0.0f; }

bool CButton::IsUp() {
    Input* in = System();
    // The cast back to unsigned restores the top bit: the mask 0x8000 is -32768 as a signed 16-bit
    // number and becomes 0x8000 again here.
    return in && in->IsPadUp(static_cast<std::uint16_t>(m_Code));
}

bool CButton::IsDown() {
    Input* in = System();
    return in && in->IsPadDown(static_cast<std::uint16_t>(m_Code));
}

bool CButton::IsPressed() {
    Input* in = System();
    return in && in->IsPadPressed(static_cast<std::uint16_t>(m_Code));
}

float CButton::GetValue() { return IsDown() || IsPressed() ? 1.0f : 0.0f; }

// The edges compare the present value with m_PrevValue, which none of these three methods changes.
// A previous 0.4 and a present 0 answer IsUp; a previous 0 and a present 0.4 answer IsPressed.
bool CStick::IsUp() { return m_PrevValue != 0.0f && GetValue() == 0.0f; }
bool CStick::IsDown() { return GetValue() > 0.0f; }
bool CStick::IsPressed() { return m_PrevValue == 0.0f && GetValue() != 0.0f; }

float CStick::GetValue() {
    const Input* in = System();
    if (!in) return 0.0f;
    const platform::PadState& pad = in->m_PadState;
    if (m_Kind == kLeftStick || m_Kind == kRightStick) {
        const bool left = m_Kind == kLeftStick;
        std::int16_t raw;
        switch (CharAt(m_Axis, 1)) {
            case 'x': raw = left ? pad.leftStickX : pad.rightStickX; break;
            case 'y': raw = left ? pad.leftStickY : pad.rightStickY; break;
            default: return 0.0f;
        }
        // The dead zone sees the raw signed reading first and the sign picks its half afterwards,
        // so the result is not negative and IsDown can test for above 0.
        return ApplySign(CharAt(m_Axis, 0), in->ApplyDeadZone(static_cast<float>(raw)));
    }
    if (m_Kind == kTriggers) {
        switch (CharAt(m_Axis, 0)) {
            // A trigger has one direction, so its axis text is a single letter without a sign. A
            // reading of 255 gives 1 and 51 gives 0.2; no dead zone is applied.
            case 'l': return pad.leftTrigger / 255.0f;
            case 'r': return pad.rightTrigger / 255.0f;
            default: return 0.0f;
        }
    }
    return 0.0f;
}

float CMouse::GetValue() {
    const Input* in = System();
    if (!in) return 0.0f;
    float v;
    // The axis text is a sign followed by a letter, as for the sticks. The result is the mouse
    // delta itself, not scaled to 1, so it can be far larger than a key's value.
    switch (CharAt(m_Axis, 1)) {
        case 'x': v = in->m_MouseDelta.x; break;
        case 'y': v = in->m_MouseDelta.y; break;
        default: return 0.0f;
    }
    return ApplySign(CharAt(m_Axis, 0), v);
}

ActionBindings& ActionBindings::Get() {
    // Built on the first call, so a static initialiser in another source file that asks for the
    // bindings early still gets a constructed object.
    static ActionBindings bindings;
    return bindings;
}

// Looks only in the map active at the time of the call, so the same name can give another binding
// after a switch. The map's shared pointer keeps the object alive; the returned raw pointer does
// not, so replacing the entry can leave it dangling.
CBase* ActionBindings::Find(const std::string& action) const {
    const Map& map = ActiveMap();
    const auto it = map.find(action);
    return it == map.end() ? nullptr : it->second.get();
}

// Assigns by name: running it again replaces the bindings of the actions listed here and leaves
// entries under other names alone. Each entry gets its own object, even where two actions share a
// code, so GetOut and ReturnToLevelSelect both answer to key 0x1B.
void ActionBindings::CreateDefault() {
    const auto key = [](int code) { return std::make_shared<CKey>(static_cast<std::int16_t>(code)); };
    const auto button = [](int mask) { return std::make_shared<CButton>(static_cast<std::int16_t>(mask)); };
    const auto stick = [](int kind, const char* axis) { return std::make_shared<CStick>(kind, axis); };
    const auto mouse = [](const char* axis) { return std::make_shared<CMouse>(axis); };
    Map& k = m_KeyboardMap;
    Map& c = m_ControllerMap;

    k["Jump"] = key(0x20);                 c["Jump"] = button(0x1000);
    k["Up"] = key(0x57);                   c["Up"] = stick(CStick::kLeftStick, "+y");
    k["Down"] = key(0x53);                 c["Down"] = stick(CStick::kLeftStick, "-y");
    k["Left"] = key(0x41);                 c["Left"] = stick(CStick::kLeftStick, "-x");
    k["Right"] = key(0x44);                c["Right"] = stick(CStick::kLeftStick, "+x");
    k["Sprint"] = key(0xA0);               c["Sprint"] = button(0x0040);
    k["ReturnToLevelSelect"] = key(0x1B);  c["ReturnToLevelSelect"] = button(0x0010);
    k["GetOut"] = key(0x1B);               c["GetOut"] = button(0x2000);
    k["SwitchMode"] = key(0x46);           c["SwitchMode"] = button(0x2000);
    k["Shoot"] = key(0x01);                c["Shoot"] = stick(CStick::kTriggers, "r");
    k["StartWave"] = key(0x58);            c["StartWave"] = button(0x4000);
    k["ShowHint"] = key(0x09);             c["ShowHint"] = button(0x0020);
    k["SelectPrev"] = key(0x51);           c["SelectPrev"] = button(0x0100);
    k["SelectNext"] = key(0x45);           c["SelectNext"] = button(0x0200);
    k["Rotate"] = key(0x52);               c["Rotate"] = stick(CStick::kTriggers, "l");
                                           // These two exist only for the controller; looking them
                                           // up in the keyboard map gives null, so callers must
                                           // check.
                                           c["RotateLeft"] = button(0x0004);
                                           c["RotateRight"] = button(0x0008);
    k["Select"] = key(0x0D);               c["Select"] = button(0x0010);
    k["LookLeft"] = mouse("-x");           c["LookLeft"] = stick(CStick::kRightStick, "-x");
    k["LookRight"] = mouse("+x");          c["LookRight"] = stick(CStick::kRightStick, "+x");
    k["LookUp"] = mouse("+y");             c["LookUp"] = stick(CStick::kRightStick, "+y");
    k["LookDown"] = mouse("-y");           c["LookDown"] = stick(CStick::kRightStick, "-y");
    k["Ultimate"] = key(0x02);             c["Ultimate"] = button(0x8000);
}

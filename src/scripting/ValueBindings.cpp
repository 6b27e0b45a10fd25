// The value usertypes "vector3" and "color": their method tables and the global constructors and
// function forms. Every operation works in 32-bit floats and makes a new userdata, except
// __newindex, Set and Normalize, which change the userdata they are given. Arguments are checked
// before anything is computed; a check may raise, so nothing here holds a C++ object with a
// destructor.
#include <cmath>
#include <cstring>

#include "scripting/LuaBinding.h"

namespace LuaBinding {

namespace {

using V3 = TVector3<float>;
using V4 = TVector4<float>;

V3& CheckV3(lua_State* L, int index) { return *Check<V3>(L, index, true); }
V4& CheckV4(lua_State* L, int index) { return *Check<V4>(L, index, true); }
float CheckFloat(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }

int PushV3(lua_State* L, const V3& v) {
    Push(L, v);
    return 1;
}
int PushV4(lua_State* L, const V4& c) {
    Push(L, c);
    return 1;
}
int PushFloat(lua_State* L, float x) {
    lua_pushnumber(L, x);
    return 1;
}

// The component that a one-letter key names, or null; keys are compared whole, so "x\0" or
// "xy" name nothing.
float* Component(float* components, const char* letters, const char* key, std::size_t length) {
    if (length != 1) return nullptr;
    const char* found = std::strchr(letters, key[0]);
    return found != nullptr && key[0] != '\0' ? components + (found - letters) : nullptr;
}

float SumOfSquares(const V3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Degrees to radians and back with the engine's own constants.
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;

}  // namespace

namespace vector3 {

int NewIndex(lua_State* L) {
    V3& v = CheckV3(L, 1);
    std::size_t length = 0;
    const char* key = luaL_checklstring(L, 2, &length);
    const float value = CheckFloat(L, 3);
    if (float* component = Component(&v.x, "xyz", key, length)) *component = value;
    return 0;
}

int Add(lua_State* L) {
    const V3& a = CheckV3(L, 1);
    const V3& b = CheckV3(L, 2);
    return PushV3(L, a + b);
}

int Sub(lua_State* L) {
    const V3& a = CheckV3(L, 1);
    const V3& b = CheckV3(L, 2);
    return PushV3(L, a - b);
}

int Mul(lua_State* L) {
    const V3& v = CheckV3(L, 1);
    return PushV3(L, v * CheckFloat(L, 2));
}

int Div(lua_State* L) {
    const V3& v = CheckV3(L, 1);
    return PushV3(L, v / CheckFloat(L, 2));
}

int Unm(lua_State* L) { return PushV3(L, -CheckV3(L, 1)); }

int Eq(lua_State* L) {
    const V3& a = CheckV3(L, 1);
    const V3& b = CheckV3(L, 2);
    lua_pushboolean(L, a.x == b.x && a.y == b.y && a.z == b.z);
    return 1;
}

int Set(lua_State* L) {
    V3& v = CheckV3(L, 1);
    const float x = CheckFloat(L, 2);
    const float y = CheckFloat(L, 3);
    const float z = CheckFloat(L, 4);
    v = V3{x, y, z};
    return PushV3(L, v);
}

int Normalize(lua_State* L) {
    V3& v = CheckV3(L, 1);
    v.Normalize();
    return PushV3(L, v);
}

// No guard: the zero vector gives non-finite components.
int Normalized(lua_State* L) {
    const V3& v = CheckV3(L, 1);
    return PushV3(L, v / v.Length());
}

int Project(lua_State* L) {
    const V3& v = CheckV3(L, 1);
    const V3& direction = CheckV3(L, 2);
    return PushV3(L, v.Project(direction));
}

int Cross(lua_State* L) {
    const V3& a = CheckV3(L, 1);
    const V3& b = CheckV3(L, 2);
    return PushV3(L, a.Cross(b));
}

int Dot(lua_State* L) {
    const V3& a = CheckV3(L, 1);
    const V3& b = CheckV3(L, 2);
    return PushFloat(L, a.Dot(b));
}

int Length(lua_State* L) { return PushFloat(L, CheckV3(L, 1).Length()); }
int SquareLength(lua_State* L) { return PushFloat(L, SumOfSquares(CheckV3(L, 1))); }

int DistanceTo(lua_State* L) {
    const V3& a = CheckV3(L, 1);
    const V3& b = CheckV3(L, 2);
    return PushFloat(L, (b - a).Length());
}

int SquareDistanceTo(lua_State* L) {
    const V3& a = CheckV3(L, 1);
    const V3& b = CheckV3(L, 2);
    return PushFloat(L, SumOfSquares(b - a));
}

// About the world axis, right-handed; nothing for an axis that is not exactly "x", "y" or "z".
int Rotate(lua_State* L) {
    const V3& v = CheckV3(L, 1);
    std::size_t length = 0;
    const char* axis = luaL_checklstring(L, 2, &length);
    const float r = CheckFloat(L, 3) * kDegToRad;
    const float c = std::cos(r);
    const float s = std::sin(r);
    if (length != 1) return 0;
    switch (axis[0]) {
        case 'x': return PushV3(L, {v.x, v.y * c - v.z * s, v.z * c + v.y * s});
        case 'y': return PushV3(L, {v.x * c + v.z * s, v.y, v.z * c - v.x * s});
        case 'z': return PushV3(L, {v.x * c - v.y * s, v.x * s + v.y * c, v.z});
        default: return 0;
    }
}

int X(lua_State* L) { return PushFloat(L, CheckV3(L, 1).x); }
int Y(lua_State* L) { return PushFloat(L, CheckV3(L, 1).y); }
int Z(lua_State* L) { return PushFloat(L, CheckV3(L, 1).z); }

int PolarAngle(lua_State* L) {
    const V3& v = CheckV3(L, 1);
    const float length = v.Length();
    return PushV3(L, {std::acos(v.y / length) * kRadToDeg, std::atan2(-v.z / length, v.x / length) * kRadToDeg, 0.0f});
}

// Globals.

// The three numbers when there are exactly three arguments, else the zero vector.
int New(lua_State* L) {
    if (lua_gettop(L) != 3) return PushV3(L, {});
    const float x = CheckFloat(L, 1);
    const float y = CheckFloat(L, 2);
    const float z = CheckFloat(L, 3);
    return PushV3(L, {x, y, z});
}

int One(lua_State* L) { return PushV3(L, {1.0f, 1.0f, 1.0f}); }

// The heading about the world Y axis in degrees.
int AngleWorldAxis(lua_State* L) {
    const V3& v = CheckV3(L, 1);
    return PushFloat(L, std::atan2(v.x, v.z) / 3.1415927f * 180.0f);
}

int Lerp(lua_State* L) {
    const V3& a = CheckV3(L, 1);
    const V3& b = CheckV3(L, 2);
    const float t = CheckFloat(L, 3);
    if (t >= 1.0f) return PushV3(L, b);
    return PushV3(L, a + (b - a) * t);
}

}  // namespace vector3

namespace color {

int NewIndex(lua_State* L) {
    V4& c = CheckV4(L, 1);
    std::size_t length = 0;
    const char* key = luaL_checklstring(L, 2, &length);
    const float value = CheckFloat(L, 3);
    if (float* component = Component(&c.x, "rgba", key, length)) *component = value;
    return 0;
}

int Add(lua_State* L) {
    const V4& a = CheckV4(L, 1);
    const V4& b = CheckV4(L, 2);
    return PushV4(L, a + b);
}

int Sub(lua_State* L) {
    const V4& a = CheckV4(L, 1);
    const V4& b = CheckV4(L, 2);
    return PushV4(L, a - b);
}

int Mul(lua_State* L) {
    const V4& c = CheckV4(L, 1);
    return PushV4(L, c * CheckFloat(L, 2));
}

int Div(lua_State* L) {
    const V4& c = CheckV4(L, 1);
    return PushV4(L, c / CheckFloat(L, 2));
}

int Eq(lua_State* L) {
    const V4& a = CheckV4(L, 1);
    const V4& b = CheckV4(L, 2);
    lua_pushboolean(L, a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w);
    return 1;
}

int Set(lua_State* L) {
    V4& c = CheckV4(L, 1);
    const float r = CheckFloat(L, 2);
    const float g = CheckFloat(L, 3);
    const float b = CheckFloat(L, 4);
    const float a = CheckFloat(L, 5);
    c = V4{r, g, b, a};
    return PushV4(L, c);
}

int R(lua_State* L) { return PushFloat(L, CheckV4(L, 1).x); }
int G(lua_State* L) { return PushFloat(L, CheckV4(L, 1).y); }
int B(lua_State* L) { return PushFloat(L, CheckV4(L, 1).z); }
int A(lua_State* L) { return PushFloat(L, CheckV4(L, 1).w); }

// The four numbers when there are exactly four arguments, else white.
int New(lua_State* L) {
    if (lua_gettop(L) != 4) return PushV4(L, {1.0f, 1.0f, 1.0f, 1.0f});
    const float r = CheckFloat(L, 1);
    const float g = CheckFloat(L, 2);
    const float b = CheckFloat(L, 3);
    const float a = CheckFloat(L, 4);
    return PushV4(L, {r, g, b, a});
}

}  // namespace color

}  // namespace LuaBinding

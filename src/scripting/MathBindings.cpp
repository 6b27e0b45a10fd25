// The math globals: interpolation and the draws from the engine's shared random sequence in
// 32-bit floats, the C library functions in double precision, and the integer tests and
// remainder, which truncate through the one defined conversion to 32-bit integers.
#include <cmath>
#include <cstdint>

#include "core/NumberConversion.h"
#include "core/Random.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding::math {

namespace {

float CheckFloat(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }
std::int32_t CheckTruncated(lua_State* L, int index) { return TruncateToInt32(luaL_checknumber(L, index)); }

// A strict integer taken as its low 32 bits.
std::int32_t CheckInt32(lua_State* L, int index) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(luaL_checkinteger(L, index)));
}

std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrappingSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

int PushFloat(lua_State* L, float x) {
    lua_pushnumber(L, x);
    return 1;
}

template <double (*F)(double)>
int OnDouble(lua_State* L) {
    lua_pushnumber(L, F(luaL_checknumber(L, 1)));
    return 1;
}

}  // namespace

int Lerp(lua_State* L) {
    const float a = CheckFloat(L, 1);
    const float b = CheckFloat(L, 2);
    const float t = CheckFloat(L, 3);
    return PushFloat(L, t >= 1.0f ? b : (b - a) * t + a);
}

int RandomRange(lua_State* L) {
    const float a = CheckFloat(L, 1);
    const float b = CheckFloat(L, 2);
    const float r = static_cast<float>(Random::Next());
    return PushFloat(L, r / static_cast<float>(Random::kMax) * (b - a) + a);
}

// b itself comes out only when the draw is the largest value.
int RandomRangeInt(lua_State* L) {
    const std::int32_t a = CheckInt32(L, 1);
    const std::int32_t b = CheckInt32(L, 2);
    const float r = static_cast<float>(Random::Next());
    const float scaled = r / static_cast<float>(Random::kMax) * static_cast<float>(WrappingSub(b, a));
    lua_pushinteger(L, WrappingAdd(a, TruncateToInt32(scaled)));
    return 1;
}

int ToRad(lua_State* L) { return PushFloat(L, CheckFloat(L, 1) * 0.017453292f); }
int ToDeg(lua_State* L) { return PushFloat(L, CheckFloat(L, 1) * 57.295776f); }

int Pow(lua_State* L) {
    const double x = luaL_checknumber(L, 1);
    const double y = luaL_checknumber(L, 2);
    lua_pushnumber(L, std::pow(x, y));
    return 1;
}

int Cos(lua_State* L) { return OnDouble<std::cos>(L); }
int Sin(lua_State* L) { return OnDouble<std::sin>(L); }
int Tan(lua_State* L) { return OnDouble<std::tan>(L); }
int ACos(lua_State* L) { return OnDouble<std::acos>(L); }
int ASin(lua_State* L) { return OnDouble<std::asin>(L); }
int ATan(lua_State* L) { return OnDouble<std::atan>(L); }
int Cosh(lua_State* L) { return OnDouble<std::cosh>(L); }
int Sinh(lua_State* L) { return OnDouble<std::sinh>(L); }
int Tanh(lua_State* L) { return OnDouble<std::tanh>(L); }
int ACosh(lua_State* L) { return OnDouble<std::acosh>(L); }
int ASinh(lua_State* L) { return OnDouble<std::asinh>(L); }
int ATanh(lua_State* L) { return OnDouble<std::atanh>(L); }
int Abs(lua_State* L) { return OnDouble<std::fabs>(L); }

// Halves away from zero, on the value as a 32-bit float.
int Round(lua_State* L) { return PushFloat(L, std::round(CheckFloat(L, 1))); }

int IsEven(lua_State* L) {
    lua_pushboolean(L, CheckTruncated(L, 1) % 2 == 0);
    return 1;
}

int IsOdd(lua_State* L) {
    lua_pushboolean(L, CheckTruncated(L, 1) % 2 != 0);
    return 1;
}

// The remainder has the sign of a. A divisor of 0, and -2147483648 by -1, whose quotient does
// not fit, give nothing.
int Mod(lua_State* L) {
    const std::int32_t a = CheckTruncated(L, 1);
    const std::int32_t b = CheckTruncated(L, 2);
    if (b == 0 || (a == INT32_MIN && b == -1)) return 0;
    lua_pushnumber(L, static_cast<lua_Number>(a % b));
    return 1;
}

}  // namespace LuaBinding::math

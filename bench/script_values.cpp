// What the argument checks and pushes of the value and math bindings cost, against bare C
// functions doing the same arithmetic on the same arguments in the same Lua state:
// - `v:Length()` against a bare length of an untyped userdata (no check, no method look-up);
// - `Vector3(1, 2, 3)` against a bare function that makes a userdata of the same size without
//   a metatable;
// - `VectorDot(a, b)` and `Lerp(a, b, t)` against bare functions that read their arguments
//   unchecked.
// The same bare functions registered through the guard that every binding runs in show what the
// guard alone costs. Each benchmark iteration runs a loop of a million calls in Lua. At the end each binding's time
// is printed as a ratio to its bare counterpart, from the medians of five repetitions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "scripting/LuaBinding.h"
#include "support/RatioReporter.h"

namespace {

int BareVector3(lua_State* L) {
    const float v[3] = {static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)),
                        static_cast<float>(lua_tonumber(L, 3))};
    std::memcpy(lua_newuserdata(L, sizeof v), v, sizeof v);
    return 1;
}

int BareLength(lua_State* L) {
    const auto* v = static_cast<const float*>(lua_touserdata(L, 1));
    lua_pushnumber(L, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    return 1;
}

int BareDot(lua_State* L) {
    const auto* a = static_cast<const float*>(lua_touserdata(L, 1));
    const auto* b = static_cast<const float*>(lua_touserdata(L, 2));
    lua_pushnumber(L, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    return 1;
}

int BareLerp(lua_State* L) {
    const float a = static_cast<float>(lua_tonumber(L, 1));
    const float b = static_cast<float>(lua_tonumber(L, 2));
    const float t = static_cast<float>(lua_tonumber(L, 3));
    lua_pushnumber(L, t >= 1.0f ? b : (b - a) * t + a);
    return 1;
}

// One state with the script API and the bare functions; the loop is compiled once and run once
// per benchmark iteration.
class Loop {
public:
    explicit Loop(const std::string& body) {
        LuaBinding::RegisterMetatables(L);
        LuaBinding::RegisterGlobals(L, nullptr);
        lua_register(L, "BareVector3", BareVector3);
        lua_register(L, "BareLength", BareLength);
        lua_register(L, "BareDot", BareDot);
        lua_register(L, "BareLerp", BareLerp);
        LuaBinding::PushFunction(L, BareLength);
        lua_setglobal(L, "GuardedLength");
        LuaBinding::PushFunction(L, BareDot);
        lua_setglobal(L, "GuardedDot");
        const std::string code = "local v, a, b = Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(4, 5, 6)\n"
                                 "local bv, ba, bb = BareVector3(1, 2, 3), BareVector3(1, 2, 3), BareVector3(4, 5, 6)\n"
                                 "local x = 0\n"
                                 "for i = 1, 1000000 do " + body + " end\n";
        if (luaL_loadstring(L, code.c_str()) != LUA_OK) std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_setglobal(L, "loop");
    }
    ~Loop() { lua_close(L); }
    void Run(benchmark::State& state) {
        for (auto _ : state) {
            lua_getglobal(L, "loop");
            if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
                state.SkipWithError(lua_tostring(L, -1));
                lua_pop(L, 1);
                return;
            }
        }
    }

private:
    lua_State* L = luaL_newstate();
};

void BM_Length(benchmark::State& state) { Loop("x = v:Length()").Run(state); }
void BM_BareLength(benchmark::State& state) { Loop("x = BareLength(bv)").Run(state); }
void BM_GuardedLength(benchmark::State& state) { Loop("x = GuardedLength(bv)").Run(state); }
BENCHMARK(BM_GuardedLength)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
void BM_GuardedDot(benchmark::State& state) { Loop("x = GuardedDot(ba, bb)").Run(state); }
BENCHMARK(BM_GuardedDot)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
void BM_Vector3(benchmark::State& state) { Loop("x = Vector3(1, 2, 3)").Run(state); }
void BM_BareVector3(benchmark::State& state) { Loop("x = BareVector3(1, 2, 3)").Run(state); }
void BM_VectorDot(benchmark::State& state) { Loop("x = VectorDot(a, b)").Run(state); }
void BM_BareDot(benchmark::State& state) { Loop("x = BareDot(ba, bb)").Run(state); }
void BM_Lerp(benchmark::State& state) { Loop("x = Lerp(1, 5, 0.25)").Run(state); }
void BM_BareLerp(benchmark::State& state) { Loop("x = BareLerp(1, 5, 0.25)").Run(state); }

BENCHMARK(BM_Length)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareLength)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Vector3)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareVector3)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_VectorDot)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareDot)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Lerp)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareLerp)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

class ValueRatioReporter : public RatioReporter {
public:
    ValueRatioReporter() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        Ratio("v:Length() / bare length", "BM_Length", "BM_BareLength");
        Ratio("Vector3(1, 2, 3) / bare userdata", "BM_Vector3", "BM_BareVector3");
        Ratio("VectorDot(a, b) / bare dot", "BM_VectorDot", "BM_BareDot");
        Ratio("Lerp(a, b, t) / bare lerp", "BM_Lerp", "BM_BareLerp");
        Ratio("guarded bare length / bare length", "BM_GuardedLength", "BM_BareLength");
        Ratio("guarded bare dot / bare dot", "BM_GuardedDot", "BM_BareDot");
    }

private:
    void Ratio(const char* label, const std::string& a, const std::string& b) const {
        const double timeA = Time(a), timeB = Time(b);
        if (timeA < 0 || timeB <= 0) return;
        std::printf("%s: %.2f\n", label, timeA / timeB);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ValueRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

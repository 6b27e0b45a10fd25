// What the liveness record costs the script API, against the same work without it, in one run:
// - the check of a reference argument (luaL_testudata plus the record's look-up) against
//   luaL_testudata alone, which is all an unchecked pointer userdata needs;
// - adding and deleting a component (which enters and retires it) against the record's enter
//   and retire alone, to show the record's share of a component's life.
// At the end each pair is printed as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "scene/LiveReferences.h"
#include "scripting/LuaBinding.h"
#include "scripting/LuaScript.h"
#include "support/RatioReporter.h"

namespace {

struct ScriptedObject {
    Scene scene{"Bench"};
    Layer* layer = scene.CreateLayer("Main", false);
    GameObject* object = layer->Create("Holder");
    LuaScript* script = object->AddComponent<LuaScript>();
    lua_State* L = luaL_newstate();
    ScriptedObject() {
        LuaBinding::RegisterMetatables(L);
        LuaBinding::Push(L, script);
        // Many other live components, so that the look-up is not into a near-empty table.
        for (int i = 0; i < 2000; ++i) layer->Create("Other")->AddComponent<Transform>();
    }
    ~ScriptedObject() { lua_close(L); }
};

void BM_TestUdataOnly(benchmark::State& state) {
    ScriptedObject fixture;
    for (auto _ : state) {
        auto* reference = static_cast<LuaBinding::Reference*>(luaL_testudata(fixture.L, 1, "LuaScript"));
        benchmark::DoNotOptimize(reference->object);
    }
}
BENCHMARK(BM_TestUdataOnly);

void BM_CheckLiveReference(benchmark::State& state) {
    ScriptedObject fixture;
    for (auto _ : state) benchmark::DoNotOptimize(LuaBinding::Check<LuaScript>(fixture.L, 1, false));
}
BENCHMARK(BM_CheckLiveReference);

void BM_RegisterRetireOnly(benchmark::State& state) {
    ScriptedObject fixture;
    auto storage = std::make_unique<char[]>(64);
    for (auto _ : state) {
        benchmark::DoNotOptimize(LiveReferences::Register(storage.get()));
        LiveReferences::Retire(storage.get());
    }
}
BENCHMARK(BM_RegisterRetireOnly);

void BM_AddAndDeleteTransform(benchmark::State& state) {
    ScriptedObject fixture;
    GameObject* object = fixture.layer->Create("Churn");
    for (auto _ : state) {
        object->AddComponent<Transform>();
        object->DestroyComponents();
    }
}
BENCHMARK(BM_AddAndDeleteTransform);

class ReferenceRatioReporter : public RatioReporter {
public:
    ReferenceRatioReporter() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        Ratio("reference check with liveness / luaL_testudata alone", "BM_CheckLiveReference", "BM_TestUdataOnly");
        Ratio("record's enter and retire / a component's add and delete", "BM_RegisterRetireOnly",
              "BM_AddAndDeleteTransform");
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
    ReferenceRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// Cost of one particle step, ParticleSystem::Update(1/30), with 999,999 alive particles, on the
// main thread as in the game, against the machine's memory bandwidth measured in the same run by
// a streaming read-and-write kernel over arrays of the pool's size. Each case's floor is the bytes
// its passes must move (every array an updater reads read once, every array it writes written
// once, the acceleration reset over all 1,000,000 slots) divided by that bandwidth. The kernel runs
// right after every step, so that both see the same load on a shared machine; the reported time
// is the step's alone, and the table after the run gives each case as a multiple of its floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "particles/Attractor.h"
#include "particles/ParticleEmitter.h"
#include "particles/ParticleSystem.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/RatioReporter.h"

namespace {

constexpr float kStep = 1.0f / 30.0f;
constexpr std::uint32_t kAlive = 999999;
constexpr double kSlots = 1000000.0;
constexpr int kChurnSteps = 33;  // lifetime in steps of the churn case: about 3% die per step

// Bytes moved per particle and per slot by each pass (see the file comment).
constexpr double kResetPerSlot = 16;               // acceleration written
constexpr double kTimePerParticle = 32;            // time read and written
constexpr double kFlagBitsPerParticle = 2.0 / 8;   // the attractor and floor flags
constexpr double kEulerPerParticle = 4 + 3 * 32;   // gravity read; acceleration, velocity, position
constexpr double kColorPerParticle = 3 * 16 + 16;  // time, start and end read; colour written
constexpr double kAttractPerParticle = 4 + 16 + 32 + 1.0 / 8;  // layer, position, acceleration, flag
constexpr double kFloorPerParticle = 4 + 16;       // floor height and position of a flagged one
constexpr double kBouncePerParticle = 32;          // velocity of one below its floor
// A death exchanges two slots in every array (188 bytes a slot), each read and written.
constexpr double kSwapPerDeath = 4 * (7 * 16 + 2 * 16 + 5 * 4 + 24);
// A refilled particle: position, velocity and time written.
constexpr double kRefillPerParticle = 3 * 16;

double BaseBytes(double alive) {
    return kResetPerSlot * kSlots +
           alive * (kTimePerParticle + kFlagBitsPerParticle + kEulerPerParticle + kColorPerParticle);
}

struct World {
    std::unique_ptr<ParticleSystem> system;
    std::unique_ptr<Scene> scene;
    Layer* layer = nullptr;

    World() {
        system = std::make_unique<ParticleSystem>();
        ParticleSystem::SetInstance(system.get());
        scene = std::make_unique<Scene>("Bench");
        layer = scene->CreateLayer("Particles", false);
    }
};

World& TheWorld() {
    static World world;
    return world;
}

struct Options {
    bool attracted = false;
    bool floorHalf = false;
    bool staggered = false;  // remaining lives spread over kChurnSteps steps
};

// 999,999 alive particles of layer 1 that do not die while the benchmark runs (unless staggered).
ParticleData& Fill(std::uint32_t count, const Options& o) {
    ParticleData& p = TheWorld().system->m_pool;
    TheWorld().system->Clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        p.m_position[i] = {float(i % 100), 1.0f, float(i % 37), 1.0f};
        p.m_velocity[i] = {0.1f, 0.0f, -0.1f, 0.0f};
        const float life = o.staggered ? (float(i % kChurnSteps) + 0.5f) * kStep : 1e9f;
        p.m_time[i] = {life, 1e9f, 0.0f, 1.0f / life};
        p.m_startColor[i] = {1, 0.5f, 0, 1};
        p.m_endColor[i] = {0, 0, 1, 0};
        p.m_layerId[i] = 1;
        p.m_gravity[i] = -9.8f;
        p.m_attractorFlag.Assign(i, o.attracted);
        p.m_allAttractorsFlag.Assign(i, o.attracted);
        p.m_floorFlag.Assign(i, o.floorHalf);
        // Half of them, alternately, below their floor.
        p.m_floorHeight[i] = o.floorHalf && i % 2 == 0 ? 1e9f : -1e9f;
        p.m_alive.Set(i);
    }
    p.m_aliveCount = count;
    return p;
}

// Tops the pool up to kAlive every step with particles that live kChurnSteps steps.
class Refill final : public ParticleEmitter {
public:
    Refill() : ParticleEmitter(nullptr, "Refill") {}
    void Emit(float, ParticleData& p) override {
        const float life = (float(kChurnSteps) - 0.5f) * kStep;
        for (std::uint32_t i = p.m_aliveCount; i < kAlive; ++i) {
            p.m_position[i] = {0, 1, 0, 1};
            p.m_velocity[i] = {0.1f, 0, -0.1f, 0};
            p.m_time[i] = {life, 1e9f, 0, 1.0f / life};
            p.m_alive.Set(i);
        }
        m_Refilled += kAlive - p.m_aliveCount;
        p.m_aliveCount = kAlive;
    }
    std::uint64_t m_Refilled = 0;
};

// The streaming kernel: dst += src x k over two arrays of 1,000,000 four-float vectors; 48 bytes
// an element (two read, one written). Each call takes the next of several pairs, so that the
// arrays come from memory as the step's do (its 200 MB never fit in the cache), not from a cache
// that two 16 MB arrays nearly fill.
constexpr double kKernelBytes = 48.0 * 1e6;

void StreamKernel() {
    constexpr int kPairs = 6;
    static std::vector<std::vector<TVector4<float>>> src(kPairs, std::vector<TVector4<float>>(1000000, {1, 2, 3, 4}));
    static std::vector<std::vector<TVector4<float>>> dst(kPairs, std::vector<TVector4<float>>(1000000));
    static int pair = 0;
    TVector4<float>* d = dst[pair].data();
    const TVector4<float>* s = src[pair].data();
    for (std::size_t i = 0; i < 1000000; ++i) {
        d[i].x += s[i].x * 0.5f;
        d[i].y += s[i].y * 0.5f;
        d[i].z += s[i].z * 0.5f;
        d[i].w += s[i].w * 0.5f;
    }
    benchmark::ClobberMemory();
    pair = (pair + 1) % kPairs;
}

// Seconds spent in the steps and in the kernels of one case, over all its runs.
struct Measured {
    double step = 0;
    double kernel = 0;
    double bytes = 0;
    std::int64_t runs = 0;
};
std::map<std::string, Measured>& Results() {
    static std::map<std::string, Measured> results;
    return results;
}

void Run(benchmark::State& state, const std::string& name, double bytesPerStep) {
    using Clock = std::chrono::steady_clock;
    ParticleSystem& system = *TheWorld().system;
    Measured& m = Results()[name];  // repetitions add up
    m.bytes = bytesPerStep;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        system.Update(kStep);
        benchmark::ClobberMemory();
        const Clock::time_point stepped = Clock::now();
        StreamKernel();
        const Clock::time_point streamed = Clock::now();
        const double step = std::chrono::duration<double>(stepped - start).count();
        m.step += step;
        m.kernel += std::chrono::duration<double>(streamed - stepped).count();
        ++m.runs;
        state.SetIterationTime(step);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * system.m_pool.m_aliveCount);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesPerStep));
    state.counters["floor_MB"] = bytesPerStep / 1e6;
}

double FullBytes() { return BaseBytes(kAlive); }
double AttractBytes() { return BaseBytes(kAlive) + kAlive * kAttractPerParticle; }
double FloorBytes() { return BaseBytes(kAlive) + kAlive * kFloorPerParticle + kAlive / 2.0 * kBouncePerParticle; }
double ChurnBytes() {
    const double deaths = kAlive / double(kChurnSteps);
    return BaseBytes(kAlive) + deaths * (kSwapPerDeath + kRefillPerParticle);
}
double EmptyBytes() { return BaseBytes(0); }

void BM_FullPool(benchmark::State& state) {
    Fill(kAlive, {});
    Run(state, "full pool", FullBytes());
}
BENCHMARK(BM_FullPool)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_Attractors(benchmark::State& state) {
    World& world = TheWorld();
    std::vector<GameObject*> objects;
    for (int a = 0; a < state.range(0); ++a) {
        GameObject* o = world.layer->Create("Attractor");
        o->GetOrAddComponent<Transform>()->m_WorldPosition = {float(a), 50.0f, float(-a)};
        o->AddComponent<Attractor>()->m_force = 1e-6f;
        objects.push_back(o);
    }
    Fill(kAlive, {.attracted = true});
    Run(state, std::to_string(state.range(0)) + " attractor(s)", AttractBytes());
    for (GameObject* o : objects) o->Destroy();
    world.layer->EndFrame();
}
BENCHMARK(BM_Attractors)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_HalfBelowFloor(benchmark::State& state) {
    Fill(kAlive, {.floorHalf = true});
    Run(state, "half below floor", FloorBytes());
}
BENCHMARK(BM_HalfBelowFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_Churn(benchmark::State& state) {
    ParticleSystem& system = *TheWorld().system;
    Fill(kAlive, {.staggered = true});
    Refill refill;
    system.m_emitters = {&refill};
    Run(state, "churn 3%", ChurnBytes());
    state.counters["died_per_step"] = double(refill.m_Refilled) / double(state.iterations());
    system.m_emitters.clear();
}
BENCHMARK(BM_Churn)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_NoneAlive(benchmark::State& state) {
    Fill(0, {});
    Run(state, "none alive", EmptyBytes());
}
BENCHMARK(BM_NoneAlive)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

class FloorRatioReporter : public RatioReporter {
public:
    FloorRatioReporter() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        for (const auto& [name, m] : Results()) {
            if (m.runs == 0 || m.kernel <= 0) continue;
            const double step = m.step / double(m.runs);
            const double bandwidth = kKernelBytes * double(m.runs) / m.kernel;  // bytes a second
            const double floor = m.bytes / bandwidth;
            std::printf("%-18s %7.2f ms a step, floor %6.2f ms (%6.1f MB at %5.1f GB/s): %.2fx the floor\n",
                        name.c_str(), 1e3 * step, 1e3 * floor, m.bytes / 1e6, bandwidth / 1e9, step / floor);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FloorRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

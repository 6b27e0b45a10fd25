// Cost of the animation frame: 256 animators, each posing a mesh of 64 bones and 64 nodes with
// one animation of 30 keys per track, updated by AnimationSystem::Update on the thread pool
// against the same animators updated by AnimationSystem::UpdateAnimators on the calling thread
// alone; and the frame with no animator at all.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "animation/AnimationSet.h"
#include "animation/AnimationSystem.h"
#include "animation/MeshAnimator.h"
#include "core/ThreadPool.h"
#include "rendering/MeshRenderer.h"
#include "resources/Mesh.h"
#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"
#include "support/RatioReporter.h"

namespace {

// Two of the three benchmarks share one World, built on first use: characters bound to one mesh
// and one animation, with an AnimationSystem and its pool. One times the system's own update, the
// other hands the same animators to the static update, so each moves on the poses the other left.
// The third builds an empty system of its own. The reporter looks the times up by function name.
constexpr int kAnimators = 256;
constexpr int kBones = 64;
constexpr int kKeys = 30;
constexpr int kAnimatorsPerLayer = 32;  // each animator adds 64 bone objects to its layer

std::string BoneName(int i) { return "Bone_" + std::to_string(i); }

// A binary tree of 64 nodes, every node a bone.
MeshData Skeleton() {
    MeshData data;
    for (int i = 0; i < kBones; ++i) {
        MeshNode node;
        node.m_Name = BoneName(i);
        node.m_Scale = {1, 1, 1};
        node.m_Rotation = {0, 0, 0, 1};
        node.m_Position = {0, 1, 0};
        // Children follow heap order, 2i+1 and 2i+2: node 0 gets 1 and 2, node 31 gets only 63
        // because 64 fails the bound, and nodes 32 to 63 are leaves.
        for (int child : {2 * i + 1, 2 * i + 2}) {
            if (child < kBones) node.m_Children.push_back(static_cast<std::uint32_t>(child));
        }
        data.m_Nodes.push_back(node);
        data.m_NodeMap[node.m_Name] = static_cast<std::uint32_t>(i);
        data.m_Bones.push_back({node.m_Name, TMatrix4::Identity()});
        data.m_BoneMap[node.m_Name] = static_cast<std::uint32_t>(i);
    }
    return data;
}

Animation Swing() {
    Animation animation;
    animation.m_Name = "Swing";
    animation.m_TicksPerSecond = 30;
    // Keys sit on ticks 0 to 29, so the last key falls on the duration; at 30 ticks a second one
    // pass takes about 0.97 s.
    animation.m_Duration = kKeys - 1;
    for (int b = 0; b < kBones; ++b) {
        AnimationChannel& channel = animation.m_Channels.emplace_back();
        channel.m_NodeName = BoneName(b);
        for (int k = 0; k < kKeys; ++k) {
            const float t = static_cast<float>(k);
            channel.m_PositionKeys.push_back({t, 0.0f, 1.0f + 0.01f * t, 0.0f});
            channel.m_ScaleKeys.push_back({t, 1.0f, 1.0f, 1.0f + 0.001f * t});
            // Half the turn about y, as a quaternion needs: the last key has 0.02 * 29 = 0.58, a
            // turn of 1.16 radians. Sine and cosine of one angle keep each key at unit length.
            const float angle = 0.02f * t;
            channel.m_RotationKeys.push_back({t, 0.0f, std::sin(angle), 0.0f, std::cos(angle)});
        }
        animation.m_ChannelIndex[channel.m_NodeName] = b;
    }
    return animation;
}

// Everything the benchmarks pose, made once in a private working directory.
struct World {
    std::filesystem::path directory;
    std::unique_ptr<ResourceManager> manager;
    std::unique_ptr<ThreadPool> pool;
    std::unique_ptr<AnimationSystem> system;
    std::vector<std::unique_ptr<Layer>> layers;
    std::vector<MeshAnimator*> animators;

    World() {
        std::string name = (std::filesystem::temp_directory_path() / "zarnith-bench-animation-XXXXXX").string();
        if (!mkdtemp(name.data())) std::abort();
        directory = name;
        std::filesystem::current_path(directory);
        ResetResourcePaths();
        // The layers come before the catalogue: their editor cameras then ask it for no sky
        // texture, which this workload has none of.
        for (int i = 0; i < kAnimators; i += kAnimatorsPerLayer) {
            layers.push_back(std::make_unique<Layer>(nullptr, static_cast<int>(layers.size()), "Layer", false));
        }
        manager = std::make_unique<ResourceManager>();
        const ResourceHandle<Mesh> mesh = manager->Create<Mesh>("Rig", "");
        mesh.GetResource()->SetSkeleton(Skeleton());
        const ResourceHandle<AnimationSet> set = manager->Create<AnimationSet>("Moves", "");
        AnimationSet& moves = *set.GetResource();
        moves.m_Animations.push_back(Swing());
        moves.m_AnimationIndex["Swing"] = 0;
        moves.m_Names.push_back("Swing");

        pool = std::make_unique<ThreadPool>(DefaultWorkerCount());
        system = std::make_unique<AnimationSystem>();
        AnimationSystem::SetInstance(system.get());
        system->SetThreadPool(pool.get());
        for (int i = 0; i < kAnimators; ++i) {
            GameObject* object = layers[i / kAnimatorsPerLayer]->Create("Character");
            object->AddComponent<Transform>()->m_WorldPosition = {static_cast<float>(i), 0, 0};
            object->AddComponent<MeshRenderer>()->m_Mesh = mesh;
            MeshAnimator* animator = object->AddComponent<MeshAnimator>();
            animator->SetAnimationSet(set);
            // Start ticks run from 0 to 29 and repeat, so animator 35 starts at tick 5 and
            // neighbours are at different keys.
            animator->m_CurrentAnimationTick = static_cast<float>(i % kKeys);
            animators.push_back(animator);
        }
        system->Update(1.0f / 60.0f);  // builds the bone objects
    }

    ~World() {
        // Objects go first, while the system, pool and resources they were set up with still
        // exist. The instance pointer is cleared before its target dies, and the system goes
        // before the pool it was given.
        layers.clear();
        AnimationSystem::SetInstance(nullptr);
        system.reset();
        pool.reset();
        manager.reset();
        std::error_code ec;
        // Step out of the directory before deleting it. With the error_code overloads a file
        // system failure is not thrown out of the destructor.
        std::filesystem::current_path(directory.parent_path(), ec);
        std::filesystem::remove_all(directory, ec);
    }
};

std::unique_ptr<World> g_World;

World& TheWorld() {
    // Callers fetch the World before their timed loop, so construction is not measured. The
    // library may run a benchmark function several times; later runs find the animators where the
    // last one left them.
    if (!g_World) g_World = std::make_unique<World>();
    return *g_World;
}

void BM_PoolUpdate(benchmark::State& state) {
    World& world = TheWorld();
    for (auto _ : state) world.system->Update(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
// Wall-clock time is needed because the calling thread's CPU time would not contain the work of
// the pool's threads.
BENCHMARK(BM_PoolUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CallingThreadOnly(benchmark::State& state) {
    World& world = TheWorld();
    for (auto _ : state) AnimationSystem::UpdateAnimators(1.0f / 60.0f, world.animators);
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_CallingThreadOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NoAnimators(benchmark::State& state) {
    // Declared before the system, so it is destroyed after the system that points to it.
    ThreadPool pool(DefaultWorkerCount());
    AnimationSystem system;
    system.SetThreadPool(&pool);
    for (auto _ : state) system.Update(1.0f / 60.0f);
}
BENCHMARK(BM_NoAnimators)->Unit(benchmark::kMicrosecond)->UseRealTime();

class AnimationRatioReporter : public RatioReporter {
public:
    AnimationRatioReporter() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        const double pool = Time("BM_PoolUpdate");
        const double serial = Time("BM_CallingThreadOnly");
        const double empty = Time("BM_NoAnimators");
        const unsigned workers = DefaultWorkerCount();
        if (pool > 0 && serial > 0) {
            // The goal is half the worker count: with 8 workers it is 4.0x, reached when 4000 us
            // alone becomes 1000 us on the pool.
            std::printf("256 animators, pool of %u workers / calling thread alone: %.1fx speed-up (goal %.1fx)\n",
                        workers, serial / pool, workers / 2.0);
            // A 60 Hz frame is 16,667 us, so dividing by 166.67 gives per cent: 500 us is 3.0%.
            std::printf("256 animators on the pool: %.0f us a frame, %.1f%% of a 60 Hz frame\n", pool,
                        pool / 166.67);
        }
        if (empty > 0) std::printf("a frame with no animator: %.1f us\n", empty);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    AnimationRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the runs, which use the World; done here, its teardown does not wait for static
    // destruction.
    g_World.reset();
    benchmark::Shutdown();
    return 0;
}

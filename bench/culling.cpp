// Frustum culling of a render layer's mesh tree against brute force (every box tested against the
// six planes), for worlds of 1,024, 16,384 and 131,072 boxes of which the camera sees about a
// tenth, and the same camera's second frame, which starts each node at the plane that last
// rejected it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

#include "platform/Window.h"
#include "rendering/Camera.h"
#include "rendering/Frustum.h"
#include "rendering/RenderLayer.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"
#include "support/HiddenContext.h"
#include "support/RatioReporter.h"

namespace {

// The culling reads only the tree's payload pointers, so plain components stand in for renderers.
struct Payload : IComponent {
    Payload() : IComponent("Payload", nullptr) {}
};

struct World {
    std::vector<std::unique_ptr<Payload>> payloads;
    std::vector<Aabb> boxes;
    RenderLayer layer;
    GameObject eye{nullptr, 1};
    Camera* camera = nullptr;

    explicit World(int count) {
        // Boxes spread over a square whose side grows with the count, so the density stays the same.
        const float side = 8.0f * std::sqrt(static_cast<float>(count));
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(-side * 0.5f, side * 0.5f);
        std::uniform_real_distribution<float> height(0.0f, 20.0f);
        std::uniform_real_distribution<float> size(0.5f, 3.0f);
        for (int i = 0; i < count; ++i) {
            payloads.push_back(std::make_unique<Payload>());
            const TVector3<float> c{place(random), height(random), place(random)};
            const float h = size(random);
            boxes.push_back(Aabb{{c.x - h, c.y - h, c.z - h}, {c.x + h, c.y + h, c.z + h}});
            layer.m_MeshTree.Insert(payloads.back().get(), boxes.back());
        }
        eye.AddComponent<Transform>()->m_WorldPosition = {0.0f, 10.0f, side * 0.5f};
        camera = eye.AddComponent<Camera>();
        camera->m_ViewportSize = {1600, 900};
        camera->m_LookAtDirection = {0.0f, -0.1f, -1.0f};
        // A view reaching far enough down the square to see about a tenth of it.
        camera->m_FieldOfView = 40.0f;
        camera->m_FarPlane = side * 0.39f;
    }
};

World& WorldOf(int count) {
    static std::map<int, std::unique_ptr<World>> worlds;
    auto& w = worlds[count];
    if (!w) w = std::make_unique<World>(count);
    return *w;
}

void BM_CullTreeFirstFrame(benchmark::State& state) {
    World& w = WorldOf(static_cast<int>(state.range(0)));
    std::size_t seen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Forget the remembered planes: every node starts at the left plane, as in a first frame.
        std::vector<AabbTreeNode*> stack{w.layer.m_MeshTree.GetRoot()};
        while (!stack.empty()) {
            AabbTreeNode* n = stack.back();
            stack.pop_back();
            if (!n) continue;
            n->m_CullingPlane = 0;
            stack.push_back(n->m_FirstChild);
            stack.push_back(n->m_SecondChild);
        }
        state.ResumeTiming();
        seen = RenderLayer::CullMeshRenderers(w.layer, *w.camera).size();
        benchmark::DoNotOptimize(seen);
    }
    state.counters["visible"] = static_cast<double>(seen) / static_cast<double>(state.range(0));
}
BENCHMARK(BM_CullTreeFirstFrame)->Arg(1024)->Arg(16384)->Arg(131072)->Unit(benchmark::kMicrosecond);

void BM_CullTreeNextFrame(benchmark::State& state) {
    World& w = WorldOf(static_cast<int>(state.range(0)));
    RenderLayer::CullMeshRenderers(w.layer, *w.camera);
    for (auto _ : state) benchmark::DoNotOptimize(RenderLayer::CullMeshRenderers(w.layer, *w.camera));
}
BENCHMARK(BM_CullTreeNextFrame)->Arg(1024)->Arg(16384)->Arg(131072)->Unit(benchmark::kMicrosecond);

// Baseline: every box against the six planes.
void BM_CullBruteForce(benchmark::State& state) {
    World& w = WorldOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const Frustum frustum(w.camera->GetFrustumCorners());
        std::vector<MeshRenderer*> result;
        result.reserve(w.boxes.size());
        for (std::size_t i = 0; i < w.boxes.size(); ++i) {
            bool outside = false;
            for (const Plane& p : frustum.m_Planes) {
                if (p.ClassifyBox(w.boxes[i]) == Classification::Outside) {
                    outside = true;
                    break;
                }
            }
            if (!outside) result.push_back(reinterpret_cast<MeshRenderer*>(w.payloads[i].get()));
        }
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_CullBruteForce)->Arg(1024)->Arg(16384)->Arg(131072)->Unit(benchmark::kMicrosecond);

class Ratios : public RatioReporter {
public:
    Ratios() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        for (const char* n : {"1024", "16384", "131072"}) {
            const double brute = Time(std::string("BM_CullBruteForce/") + n);
            const double first = Time(std::string("BM_CullTreeFirstFrame/") + n);
            const double next = Time(std::string("BM_CullTreeNextFrame/") + n);
            if (brute <= 0) continue;
            std::printf("%7s boxes: tree first frame / brute force = %.3f, next frame / brute force = %.3f\n", n,
                        first / brute, next / brute);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    return RunInHiddenContext<Ratios>(argc, argv, "culling", 64);
}

// The layer's update walk, which copes with components that add and remove components while it
// runs, against a baseline of plain index loops over the live list and each component list
// (which would skip or repeat components when a list changes). Also the end-of-frame pass of a
// full layer, idle and with objects destroyed and taken again every frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

namespace {

struct Counter : IComponent {
    explicit Counter(GameObject* owner) : IComponent("Counter", owner) {}
    void Update(float dt) override { m_Total += dt; }
    float m_Total = 0.0f;
};

// A full layer: the editor camera object and 4095 objects of three components each.
std::unique_ptr<Layer> FullLayer() {
    auto layer = std::make_unique<Layer>(nullptr, 1, "Bench", false);
    while (GameObject* o = layer->Create("Object")) {
        o->AddComponent<Transform>();
        o->AddComponent<Counter>();
        o->AddComponent<Counter>();
    }
    return layer;
}

void BM_LayerUpdateWalk(benchmark::State& state) {
    auto layer = FullLayer();
    for (auto _ : state) layer->UpdateComponents(0.016f);
    state.SetItemsProcessed(state.iterations() * layer->GetLiveObjects().size());
}
BENCHMARK(BM_LayerUpdateWalk);

// Baseline: the same calls through plain index loops.
void BM_PlainIndexLoops(benchmark::State& state) {
    auto layer = FullLayer();
    for (auto _ : state) {
        const std::vector<GameObject*>& live = layer->GetLiveObjects();
        for (std::size_t i = 0; i < live.size(); ++i) {
            std::vector<IComponent*>& components = live[i]->m_Components;
            for (std::size_t k = 0; k < components.size(); ++k) components[k]->Update(0.016f);
        }
    }
    state.SetItemsProcessed(state.iterations() * layer->GetLiveObjects().size());
}
BENCHMARK(BM_PlainIndexLoops);

void BM_EndFrameIdle(benchmark::State& state) {
    auto layer = FullLayer();
    for (auto _ : state) layer->EndFrame();
}
BENCHMARK(BM_EndFrameIdle);

// 64 objects spread over the pool destroyed each frame and taken again.
void BM_EndFrameWithChurn(benchmark::State& state) {
    auto layer = FullLayer();
    for (auto _ : state) {
        for (std::uint32_t id = 1; id < kLayerPoolSize; id += 64) layer->GetObject(id)->Destroy();
        layer->EndFrame();
        while (GameObject* o = layer->Create("Again")) o->AddComponent<Transform>();
    }
}
BENCHMARK(BM_EndFrameWithChurn);

}  // namespace

BENCHMARK_MAIN();

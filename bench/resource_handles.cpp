// Handle resolution through the GUID map against a brute-force baseline that scans the slot table
// for the GUID. Runs in a private temporary working directory, since the manager writes its
// catalogue there.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "resources/ResourceManager.h"
#include "resources/ResourcePaths.h"
#include "resources/Texture.h"

namespace {

constexpr int kResources = 4096;

struct Catalogue {
    Catalogue() {
        char pattern[] = "/tmp/zarnith-bench-resources-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        m_Directory = pattern;
        m_Previous = std::filesystem::current_path();
        std::filesystem::current_path(m_Directory);
        ResetResourcePaths();
        m_Manager = std::make_unique<ResourceManager>();
        for (int i = 0; i < kResources; ++i) {
            std::string name = "t";
            name += std::to_string(i);
            m_Handles.push_back(m_Manager->Create<Texture>(name, "Resources/Texture/t.dds"));
        }
        std::shuffle(m_Handles.begin(), m_Handles.end(), std::mt19937(7));
    }
    ~Catalogue() {
        m_Manager.reset();
        std::filesystem::current_path(m_Previous);
        std::filesystem::remove_all(m_Directory);
    }
    std::filesystem::path m_Directory;
    std::filesystem::path m_Previous;
    std::unique_ptr<ResourceManager> m_Manager;
    std::vector<ResourceHandle<Texture>> m_Handles;
};

Catalogue& Shared() {
    static Catalogue catalogue;
    return catalogue;
}

void BM_ResolveThroughGUIDMap(benchmark::State& state) {
    Catalogue& c = Shared();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.m_Handles[i].GetResource());
        i = (i + 1) % c.m_Handles.size();
    }
}
BENCHMARK(BM_ResolveThroughGUIDMap);

// Baseline: find the slot holding the GUID by scanning the occupied part of the slot table.
void BM_ResolveByScanningSlots(benchmark::State& state) {
    Catalogue& c = Shared();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::uint64_t guid = c.m_Handles[i].GetGUID();
        ResourceBase* found = nullptr;
        for (std::size_t slot = 0; slot < kResources; ++slot) {
            ResourceBase* r = c.m_Manager->GetResourceInSlot(slot);
            if (r && r->GetGUID() == guid) {
                found = r;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
        i = (i + 1) % c.m_Handles.size();
    }
}
BENCHMARK(BM_ResolveByScanningSlots);

}  // namespace

BENCHMARK_MAIN();

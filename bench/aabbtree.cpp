// The dynamic AABB tree against Bullet's btDbvt and against brute force, on one workload in one
// run: N = 64, 1024 and 16384 boxes scattered at a constant density; building the tree, the
// all-pairs query, a frame in which 10% of the boxes move a little (updates alone, and updates
// followed by the all-pairs query as a broad phase does), and one in which every box moves far.
//
// All three hold the same leaf boxes (the tree's fattening, and the same rule for when a moved
// box needs a new leaf), so they must report the same pairs; that is checked before timing. At
// the end every time is printed as a ratio to btDbvt's.
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scene/IComponent.h"
#include "physics/AabbTree.h"
#include "support/RatioReporter.h"

namespace {

constexpr int kSizes[] = {64, 1024, 16384};
constexpr int kSmallMoveFrames = 10;  // each moves a different tenth of the boxes
constexpr int kFarMoveFrames = 4;

// Pairs found, with an order-free checksum of who they were.
struct PairTally {
    std::uint64_t count = 0;
    std::uint64_t checksum = 0;
    void Add(const void* a, const void* b) {
        ++count;
        checksum += reinterpret_cast<std::uintptr_t>(a) ^ reinterpret_cast<std::uintptr_t>(b);
    }
    bool operator==(const PairTally&) const = default;
};

struct Move {
    std::size_t index;
    Aabb box;
};

struct Workload {
    std::vector<std::unique_ptr<IComponent>> components;
    std::vector<IComponent*> payloads;
    std::vector<Aabb> boxes;
    std::vector<std::vector<Move>> smallMoves;  // per frame
    std::vector<std::vector<Aabb>> farMoves;    // per frame, every box
};

Workload MakeWorkload(int n) {
    Workload w;
    std::mt19937 rng(1234u + static_cast<unsigned>(n));
    // About 0.3 of space filled by the given boxes whatever the count.
    const float side = 3.0f * std::cbrt(static_cast<float>(n));
    std::uniform_real_distribution<float> place(0.0f, side);
    std::uniform_real_distribution<float> half(0.5f, 1.5f);
    auto randomBox = [&] {
        const TVector3<float> c{place(rng), place(rng), place(rng)};
        const TVector3<float> e{half(rng), half(rng), half(rng)};
        return Aabb{c - e, c + e};
    };
    for (int i = 0; i < n; ++i) {
        w.components.push_back(std::make_unique<IComponent>("Box", nullptr));
        w.payloads.push_back(w.components.back().get());
        w.boxes.push_back(randomBox());
    }
    // A little: up to 15% of the half extent on each axis from the starting place, so that
    // some of the moved boxes leave their fat box and most do not.
    std::uniform_real_distribution<float> nudge(-0.15f, 0.15f);
    const std::size_t tenth = static_cast<std::size_t>(n) / 10;
    for (int f = 0; f < kSmallMoveFrames; ++f) {
        std::vector<Move> frame;
        for (std::size_t k = 0; k < tenth; ++k) {
            const std::size_t i = (static_cast<std::size_t>(f) * tenth + k) % w.boxes.size();
            const Aabb& b = w.boxes[i];
            const TVector3<float> e = (b.m_Max - b.m_Min) * 0.5f;
            const TVector3<float> d{e.x * nudge(rng), e.y * nudge(rng), e.z * nudge(rng)};
            frame.push_back({i, Aabb{b.m_Min + d, b.m_Max + d}});
        }
        w.smallMoves.push_back(std::move(frame));
    }
    for (int f = 0; f < kFarMoveFrames; ++f) {
        std::vector<Aabb> frame;
        for (int i = 0; i < n; ++i) {
            frame.push_back(randomBox());
        }
        w.farMoves.push_back(std::move(frame));
    }
    return w;
}

const Workload& GetWorkload(int n) {
    static std::map<int, Workload> cache;
    auto found = cache.find(n);
    if (found == cache.end()) {
        found = cache.emplace(n, MakeWorkload(n)).first;
    }
    return found->second;
}

bool Inside(const Aabb& inner, const Aabb& outer) {
    return inner.m_Min.x >= outer.m_Min.x && inner.m_Min.y >= outer.m_Min.y &&
           inner.m_Min.z >= outer.m_Min.z && inner.m_Max.x <= outer.m_Max.x &&
           inner.m_Max.y <= outer.m_Max.y && inner.m_Max.z <= outer.m_Max.z;
}

class OurTree {
public:
    static constexpr const char* kName = "AabbTree";
    explicit OurTree(const Workload& w) : m_Work(w) {}
    void Add(std::size_t i, const Aabb& box) { m_Tree.Insert(m_Work.payloads[i], box); }
    void Move(std::size_t i, const Aabb& box) { m_Tree.Update(m_Work.payloads[i], box); }
    PairTally AllPairs() const {
        PairTally tally;
        AabbTree::QueryAllPairs(m_Tree.GetRoot(),
                                [&tally](IComponent* a, IComponent* b) { tally.Add(a, b); });
        return tally;
    }

private:
    const Workload& m_Work;
    AabbTree m_Tree;
};

btDbvtVolume ToVolume(const Aabb& box) {
    return btDbvtVolume::FromMM(btVector3(box.m_Min.x, box.m_Min.y, box.m_Min.z),
                                btVector3(box.m_Max.x, box.m_Max.y, box.m_Max.z));
}

class BulletTree {
public:
    static constexpr const char* kName = "btDbvt";
    explicit BulletTree(const Workload& w) : m_Work(w), m_Leaves(w.payloads.size(), nullptr) {}
    void Add(std::size_t i, const Aabb& box) {
        m_Leaves[i] = m_Tree.insert(ToVolume(AabbTree::Fatten(box)), m_Work.payloads[i]);
    }
    void Move(std::size_t i, const Aabb& box) {
        if (m_Leaves[i]->volume.Contain(ToVolume(box))) {
            return;
        }
        btDbvtVolume fat = ToVolume(AabbTree::Fatten(box));
        m_Tree.update(m_Leaves[i], fat);
    }
    PairTally AllPairs() {
        Collector collector;
        m_Tree.collideTTpersistentStack(m_Tree.m_root, m_Tree.m_root, collector);
        return collector.tally;
    }

private:
    struct Collector final : btDbvt::ICollide {
        PairTally tally;
        void Process(const btDbvtNode* a, const btDbvtNode* b) override { tally.Add(a->data, b->data); }
    };
    const Workload& m_Work;
    btDbvt m_Tree;
    std::vector<btDbvtNode*> m_Leaves;
};

class BruteForce {
public:
    static constexpr const char* kName = "brute force";
    explicit BruteForce(const Workload& w) : m_Work(w), m_Fat(w.payloads.size()) {}
    void Add(std::size_t i, const Aabb& box) { m_Fat[i] = AabbTree::Fatten(box); }
    void Move(std::size_t i, const Aabb& box) {
        if (!Inside(box, m_Fat[i])) {
            m_Fat[i] = AabbTree::Fatten(box);
        }
    }
    PairTally AllPairs() const {
        PairTally tally;
        for (std::size_t i = 0; i < m_Fat.size(); ++i) {
            for (std::size_t j = i + 1; j < m_Fat.size(); ++j) {
                if (AabbTree::Overlaps(m_Fat[i], m_Fat[j])) {
                    tally.Add(m_Work.payloads[i], m_Work.payloads[j]);
                }
            }
        }
        return tally;
    }

private:
    const Workload& m_Work;
    std::vector<Aabb> m_Fat;
};

template <typename Impl>
void Fill(Impl& impl, const Workload& w) {
    for (std::size_t i = 0; i < w.boxes.size(); ++i) {
        impl.Add(i, w.boxes[i]);
    }
}

template <typename Impl>
void SmallMoveFrame(Impl& impl, const Workload& w, std::size_t frame) {
    for (const Move& m : w.smallMoves[frame % w.smallMoves.size()]) {
        impl.Move(m.index, m.box);
    }
}

template <typename Impl>
void FarMoveFrame(Impl& impl, const Workload& w, std::size_t frame) {
    const std::vector<Aabb>& boxes = w.farMoves[frame % w.farMoves.size()];
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        impl.Move(i, boxes[i]);
    }
}

template <typename Impl>
void BM_Build(benchmark::State& state) {
    const Workload& w = GetWorkload(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Impl impl(w);
        Fill(impl, w);
        benchmark::ClobberMemory();
    }
}

template <typename Impl>
void BM_AllPairs(benchmark::State& state) {
    const Workload& w = GetWorkload(static_cast<int>(state.range(0)));
    Impl impl(w);
    Fill(impl, w);
    PairTally tally;
    for (auto _ : state) {
        tally = impl.AllPairs();
        benchmark::DoNotOptimize(tally);
    }
    state.counters["pairs"] = static_cast<double>(tally.count);
}

template <typename Impl, bool kWithPairs>
void BM_SmallMove(benchmark::State& state) {
    const Workload& w = GetWorkload(static_cast<int>(state.range(0)));
    Impl impl(w);
    Fill(impl, w);
    std::size_t frame = 0;
    for (auto _ : state) {
        SmallMoveFrame(impl, w, frame++);
        if constexpr (kWithPairs) {
            benchmark::DoNotOptimize(impl.AllPairs());
        }
        benchmark::ClobberMemory();
    }
}

template <typename Impl, bool kWithPairs>
void BM_FarMove(benchmark::State& state) {
    const Workload& w = GetWorkload(static_cast<int>(state.range(0)));
    Impl impl(w);
    Fill(impl, w);
    std::size_t frame = 0;
    for (auto _ : state) {
        FarMoveFrame(impl, w, frame++);
        if constexpr (kWithPairs) {
            benchmark::DoNotOptimize(impl.AllPairs());
        }
        benchmark::ClobberMemory();
    }
}

// The three must agree on the pairs before, during and after the moves. Brute force takes most of
// a second per check at the largest size, so there it is consulted after building and after the
// last frame of each kind; the two trees are compared after every frame.
bool PairsAgree(int n) {
    const Workload& w = GetWorkload(n);
    OurTree ours(w);
    BulletTree bullet(w);
    BruteForce brute(w);
    Fill(ours, w);
    Fill(bullet, w);
    Fill(brute, w);
    bool agree = true;
    auto check = [&](const char* when, bool withBruteForce) {
        const PairTally mine = ours.AllPairs();
        if (!(bullet.AllPairs() == mine) || (withBruteForce && !(brute.AllPairs() == mine))) {
            std::fprintf(stderr, "N = %d: the pair sets differ %s\n", n, when);
            agree = false;
        }
    };
    const bool small = n <= 1024;
    check("after building", true);
    for (std::size_t f = 0; f < kSmallMoveFrames; ++f) {
        SmallMoveFrame(ours, w, f);
        SmallMoveFrame(bullet, w, f);
        SmallMoveFrame(brute, w, f);
        check("after a small move", small || f + 1 == kSmallMoveFrames);
    }
    for (std::size_t f = 0; f < kFarMoveFrames; ++f) {
        FarMoveFrame(ours, w, f);
        FarMoveFrame(bullet, w, f);
        FarMoveFrame(brute, w, f);
        check("after a far move", small || f + 1 == kFarMoveFrames);
    }
    return agree;
}

// After the usual table, a closing table of every time as a ratio to btDbvt's. With repetitions
// the median is used.
class TreeRatioReporter : public RatioReporter {
public:
    static constexpr const char* kKinds[] = {"build",    "all pairs",        "small move",
                                             "small move + pairs", "far move", "far move + pairs"};

    static std::string Name(const char* kind, const char* impl) {
        return std::string(kind) + "/" + impl;
    }

    TreeRatioReporter() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        std::printf("\nTime as a ratio to btDbvt's (below 1: faster than btDbvt)\n");
        std::printf("%-20s %6s %12s %10s %12s\n", "workload", "N", "btDbvt (us)", "AabbTree",
                    "brute force");
        for (const char* kind : kKinds) {
            for (int n : kSizes) {
                const double bullet = Micros(kind, BulletTree::kName, n);
                if (bullet <= 0) {
                    continue;
                }
                std::printf("%-20s %6d %12.2f %10s %12s\n", kind, n, bullet,
                            Ratio(Micros(kind, OurTree::kName, n), bullet).c_str(),
                            Ratio(Micros(kind, BruteForce::kName, n), bullet).c_str());
            }
        }
    }

private:
    // Every time is registered in microseconds.
    double Micros(const char* kind, const char* impl, int n) const {
        return Time(Name(kind, impl) + "/" + std::to_string(n));
    }
    static std::string Ratio(double micros, double bullet) {
        if (micros < 0) {
            return "-";
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", micros / bullet);
        return text;
    }
};

using BenchFn = void (*)(benchmark::State&);

template <typename Impl>
BenchFn BenchFor(std::size_t kind) {
    const BenchFn fns[] = {BM_Build<Impl>,          BM_AllPairs<Impl>,
                           BM_SmallMove<Impl, false>, BM_SmallMove<Impl, true>,
                           BM_FarMove<Impl, false>,   BM_FarMove<Impl, true>};
    return fns[kind];
}

// The three are registered side by side for each workload and size, so that a change in the
// machine's load between them stays small.
void RegisterAll() {
    for (std::size_t k = 0; k < std::size(TreeRatioReporter::kKinds); ++k) {
        for (int n : kSizes) {
            const char* kind = TreeRatioReporter::kKinds[k];
            benchmark::RegisterBenchmark(TreeRatioReporter::Name(kind, BulletTree::kName).c_str(),
                                         BenchFor<BulletTree>(k))
                ->Arg(n)->Unit(benchmark::kMicrosecond)->Repetitions(3)->DisplayAggregatesOnly();
            benchmark::RegisterBenchmark(TreeRatioReporter::Name(kind, OurTree::kName).c_str(),
                                         BenchFor<OurTree>(k))
                ->Arg(n)->Unit(benchmark::kMicrosecond)->Repetitions(3)->DisplayAggregatesOnly();
            auto* brute = benchmark::RegisterBenchmark(
                TreeRatioReporter::Name(kind, BruteForce::kName).c_str(), BenchFor<BruteForce>(k));
            brute->Arg(n)->Unit(benchmark::kMicrosecond);
            if (n > 1024) {
                brute->MinTime(0.05);  // one quadratic pair query here takes about half a second
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int n : kSizes) {
        if (!PairsAgree(n)) {
            return 1;
        }
    }
    std::printf("The three agree on every pair set of the workload.\n");
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TreeRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

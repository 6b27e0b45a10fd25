// Path search from corner to corner of a 256 x 256 grid, open and as a serpentine maze, against a
// breadth-first flood of the same grid with the same neighbour rules, marks cleared each time:
// the least work any search does to reach the destination.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ai/AISystem.h"
#include "ai/Pathfinding.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/RatioReporter.h"

namespace {

constexpr int kSize = 256;

// Walls on every odd row below the last two, each open at one end, alternating sides.
bool IsWall(int row, int column, bool maze) {
    // With 256 rows the walls are rows 1, 3, ... 253; rows 254 and 255 stay open and lead to the
    // goal corner.
    if (!maze || row % 2 == 0 || row >= kSize - 2) return false;
    // Rows 1, 5, ... 253 open at column 255 and rows 3, 7, ... 251 at column 0, so a path must
    // cross nearly the full width between one wall and the next.
    return (row % 4 == 1) ? column != kSize - 1 : column != 0;
}

// Fills the AISystem's grid by hand. Cells are 2 units wide with centres at 1 + 2 x index, so
// column 255 is centred at 511 and the whole grid spans 0 to 512.
void MakeGrid(AISystem& ai, bool maze) {
    ai.m_Rows = ai.m_Columns = kSize;
    ai.m_MinX = ai.m_MinZ = 0.0f;
    ai.m_MaxX = ai.m_MaxZ = ai.m_Width = ai.m_Depth = 2.0f * kSize;
    ai.m_OriginX = ai.m_OriginZ = 1.0f;
    ai.m_Grid.assign(kSize, std::vector<PathNode>(kSize));
    for (int r = 0; r < kSize; ++r) {
        for (int c = 0; c < kSize; ++c) {
            PathNode& node = ai.m_Grid[r][c];
            node.row = r;
            node.column = c;
            node.state = 1;
            node.position = {1.0f + 2.0f * c, 0.0f, 1.0f + 2.0f * r};
            // Each neighbour has one bit per hex digit. This mask drops bits 28, 24 and 20, the
            // three cells of the row before; the others drop the column before, the column after
            // and the row after. A corner gets two masks: (0, 0) keeps at most the cell to its
            // right, the one below and the diagonal between them.
            if (r == 0) node.neighbours &= 0x00011111u;
            if (c == 0) node.neighbours &= 0x01101011u;
            if (c == kSize - 1) node.neighbours &= 0x11010110u;
            if (r == kSize - 1) node.neighbours &= 0x11111000u;
        }
    }
    for (int r = 0; r < kSize; ++r) {
        for (int c = 0; c < kSize; ++c) {
            if (!IsWall(r, c, maze)) continue;
            ai.CloseCell(ai.m_Grid[r][c]);
            // Set after CloseCell, so -1 stands whatever that call leaves in state. Flood enters
            // only cells whose state is 1.
            ai.m_Grid[r][c].state = -1;
        }
    }
    // Copied once the walls are in, so the base map has them too.
    ai.m_BaseMap = ai.m_Grid;
}

// One grid with a walker in its first cell. The walker's Pathfinding is added after the AISystem
// instance is set and the grid is filled.
struct World {
    explicit World(bool maze) {
        AISystem::SetInstance(&ai);
        MakeGrid(ai, maze);
        GameObject* walker = scene->CreateLayer("Main", false)->Create("Walker");
        walker->AddComponent<Transform>()->m_WorldPosition = {1.0f, 0.0f, 1.0f};
        search = walker->AddComponent<Pathfinding>();
    }
    ~World() {
        // The scene, and the walker with it, goes while the AISystem is still registered and
        // alive.
        scene.reset();
        AISystem::SetInstance(nullptr);
    }
    AISystem ai;
    std::unique_ptr<Scene> scene = std::make_unique<Scene>("Bench");
    Pathfinding* search = nullptr;
};

// 2 x 256 - 1 = 511, the centre of cell (255, 255).
const TVector3<float> kDestination{2.0f * kSize - 1.0f, 0.0f, 2.0f * kSize - 1.0f};

// Breadth-first flood from (0, 0) until (last, last) is reached; the number of cells reached.
int Flood(const NavGrid& grid, std::vector<unsigned char>& seen, std::vector<int>& queue) {
    // The caller must size seen to 65,536 entries, because the fill clears only what is there. A
    // cell's index is row x 256 + column.
    std::fill(seen.begin(), seen.end(), 0);
    queue.clear();
    queue.push_back(0);
    seen[0] = 1;
    // The bits follow the layout of the masks in MakeGrid: 24 is the row before, 4 the row after,
    // 16 the column before and 12 the column after. Diagonals are not followed.
    static constexpr struct { int dr, dc; std::uint32_t bit; } kSteps[] = {
        {-1, 0, 1u << 24}, {1, 0, 1u << 4}, {0, -1, 1u << 16}, {0, 1, 1u << 12}};
    const int goal = kSize * kSize - 1;
    // Nothing is popped; head moves along while the loop appends, so the queue ends up holding the
    // cells reached.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int cell = queue[head];
        const PathNode& node = grid[cell / kSize][cell % kSize];
        for (const auto& step : kSteps) {
            if ((node.neighbours & step.bit) == 0) continue;
            const int r = node.row + step.dr, c = node.column + step.dc;
            if (r < 0 || r >= kSize || c < 0 || c >= kSize) continue;
            const int next = r * kSize + c;
            if (seen[next] || grid[r][c].state != 1) continue;
            // The goal is recognised when first seen and is not queued, hence the + 1.
            if (next == goal) return static_cast<int>(queue.size()) + 1;
            // Marked when queued, not when visited, so a cell enters the queue at most once and
            // the queue never outgrows the space BM_Flood reserves.
            seen[next] = 1;
            queue.push_back(next);
        }
    }
    return -1;
}

void BM_FindPath(benchmark::State& state) {
    World world(state.range(0) != 0);
    for (auto _ : state) {
        const bool found = world.search->FindPath(kDestination, true);
        benchmark::DoNotOptimize(found);
    }
    // The length of the path left by the last search.
    state.counters["path"] = static_cast<double>(world.search->m_OwnPath.size());
}

void BM_Flood(benchmark::State& state) {
    World world(state.range(0) != 0);
    std::vector<unsigned char> seen(kSize * kSize);
    std::vector<int> queue;
    // Reserved outside the loop, so the flood's time contains no allocation.
    queue.reserve(kSize * kSize);
    for (auto _ : state) benchmark::DoNotOptimize(Flood(world.ai.m_Grid, seen, queue));
}

// ArgName turns the argument into "maze:0" or "maze:1" in the benchmark's name, which PathRatios
// puts together again for its lookup.
BENCHMARK(BM_FindPath)->Arg(0)->Arg(1)->ArgName("maze")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Flood)->Arg(0)->Arg(1)->ArgName("maze")->Unit(benchmark::kMicrosecond);

class PathRatios : public RatioReporter {
public:
    PathRatios() : RatioReporter(Clock::Cpu) {}

protected:
    void PrintRatios() const override {
        for (const char* layout : {"maze:0", "maze:1"}) {
            const double search = Time(std::string("BM_FindPath/") + layout);
            const double flood = Time(std::string("BM_Flood/") + layout);
            // layout[5] is the digit after "maze:", 1 for the maze.
            if (search > 0 && flood > 0)
                std::printf("%s grid: FindPath takes %.2f times the flood\n", layout[5] == '1' ? "maze" : "open",
                            search / flood);
        }
    }
};

// Both searches must reach the destination, or the figures mean nothing.
bool Reaches(bool maze) {
    // A world of its own, destroyed on return, so its instance is unregistered before the next
    // World is built.
    World world(maze);
    std::vector<unsigned char> seen(kSize * kSize);
    std::vector<int> queue;
    // Flood returns -1 when the queue runs dry without meeting the goal, so a positive count means
    // it got there.
    return world.search->FindPath(kDestination, true) && !world.search->m_OwnPath.empty() &&
           Flood(world.ai.m_Grid, seen, queue) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!Reaches(false) || !Reaches(true)) {
        std::printf("a search did not reach the destination\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PathRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

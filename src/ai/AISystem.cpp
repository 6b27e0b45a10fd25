// The navigation grid: its build from downward ray casts, the cell lookup and the neighbour flags.
#include "ai/AISystem.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "scene/ApplicationServices.h"
#include "physics/BoxCollider.h"
#include "physics/CollisionTypes.h"
#include "physics/PhysicsSystem.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/LevelLoader.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

namespace {

// The neighbour flag digit of the move (row change, column change); -1 for (0, 0).
int DirectionDigit(int dr, int dc) {
    // Opposite moves add up to 7, such as 6 for (-1, 0) and 1 for (+1, 0). Digit d is hex digit d
    // of a node's neighbours, so its flag is bit 4 * d.
    static constexpr int kDigits[3][3] = {
        {7, 6, 5},  // dr = -1: dc = -1, 0, +1
        {4, -1, 3},  // dr = 0
        {2, 1, 0},  // dr = +1
    };
    // Both arguments must lie in -1 to 1. Callers must skip (0, 0), as its -1 cannot be used as a
    // shift.
    return kDigits[dr + 1][dc + 1];
}

// Each mask drops the three digits that lead off its edge: the first row loses 5, 6 and 7, the
// moves with dr = -1. Masks combine at corners, so cell (0, 0) keeps digits 0, 1 and 3.
constexpr std::uint32_t kFirstRowMask = 0x00011111u;
constexpr std::uint32_t kFirstColumnMask = 0x01101011u;
constexpr std::uint32_t kLastColumnMask = 0x11010110u;
constexpr std::uint32_t kLastRowMask = 0x11111000u;

// The index of a cell along one axis, or -1 when the offset lies outside [0, count) after
// truncation toward zero (so -1 < offset * 0.5 < count), NaN included.
std::int32_t AxisIndex(float offset, std::int32_t count) {
    // Cells are 2 units wide: an offset of 5 scales to 2.5 and gives index 2, while -1.5 scales to
    // -0.75 and gives 0.
    const float scaled = offset * 0.5f;
    // The negated comparisons are true for NaN, so it is rejected too. The test has to precede the
    // cast, which is undefined for values out of range.
    if (!(scaled > -1.0f) || !(scaled < static_cast<float>(count))) return -1;
    return static_cast<std::int32_t>(scaled);
}

}  // namespace

AISystem::~AISystem() = default;

void AISystem::BuildGrid() {
    ApplicationServices* application = ApplicationServices::Current();
    BuildGrid(application != nullptr ? application->GetScene() : nullptr);
}

void AISystem::BuildGrid(const Scene* scene) {
    // 1. The ground objects of the first layer; no scene or no layer counts as no ground.
    std::vector<GameObject*> ground;
    if (scene != nullptr && !scene->GetLayers().empty()) ground = scene->GetLayers().front()->GetObjectsListByTag("Ground");

    // 2. Start paths and flag.
    m_StartPaths.clear();
    m_PathChanged = false;

    // 4. Bounds, over the ground objects that have a Transform.
    bool any = false;
    bool nonFinite = false;
    float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
    for (const GameObject* object : ground) {
        const Transform* transform = object->GetComponent<Transform>();
        if (transform == nullptr) continue;
        const TVector3<float>& p = transform->m_WorldPosition;
        const TVector3<float>& s = transform->m_WorldScale;
        const float x0 = p.x - s.x / 2.0f, x1 = p.x + s.x / 2.0f;
        const float z0 = p.z - s.z / 2.0f, z1 = p.z + s.z / 2.0f;
        if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(z0) || !std::isfinite(z1)) nonFinite = true;
        if (!any) {
            minX = x0, maxX = x1, minZ = z0, maxZ = z1;
            any = true;
            continue;
        }
        minX = std::fmin(minX, x0);
        maxX = std::fmax(maxX, x1);
        minZ = std::fmin(minZ, z0);
        maxZ = std::fmax(maxZ, z1);
    }
    // 3. No ground: the previous grid stays.
    if (!any) return;

    const float depth = maxZ - minZ;
    const float width = maxX - minX;
    const bool finite = !nonFinite && std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minZ) && std::isfinite(maxZ) &&
                        std::isfinite(depth) && std::isfinite(width);
    const double rowCount = finite ? std::ceil(static_cast<double>(depth) * 0.5) : 0.0;
    const double columnCount = finite ? std::ceil(static_cast<double>(width) * 0.5) : 0.0;
    // Each count on its own as well as their product: with one count 0 the product passes
    // whatever the other is.
    const auto limit = static_cast<double>(kMaxCells);
    if (!finite || depth < 0.0f || width < 0.0f || rowCount > limit || columnCount > limit ||
        rowCount * columnCount > limit) {
        std::printf("AISystem: the ground bounds give no usable grid; the previous grid is kept\n");
        return;
    }

    // 5. The new grid is built aside and replaces the old one only once it is complete.
    const auto rows = static_cast<std::int32_t>(rowCount);
    const auto columns = static_cast<std::int32_t>(columnCount);
    const float originX = minX + 1.0f;
    const float originZ = minZ + 1.0f;
    NavGrid grid;
    NavGrid baseMap;
    try {
        grid.resize(static_cast<std::size_t>(rows));
        for (std::vector<PathNode>& row : grid) row.resize(static_cast<std::size_t>(columns));
    } catch (const std::bad_alloc&) {
        std::printf("AISystem: no memory for a grid of %d x %d cells; the previous grid is kept\n", rows, columns);
        return;
    }

    // 6. One ray per visited cell.
    const PhysicsSystem* physics = PhysicsSystem::Instance();
    const auto depthLimit = static_cast<std::int32_t>(depth);
    const auto widthLimit = static_cast<std::int32_t>(width);
    for (std::int32_t i = 0, j = 0; j < depthLimit; ++i, j += 2) {
        for (std::int32_t k = 0, l = 0; l < widthLimit; ++k, l += 2) {
            PathNode& node = grid[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
            node.row = i;
            node.column = k;
            if (i == 0) node.neighbours &= kFirstRowMask;
            if (k == 0) node.neighbours &= kFirstColumnMask;
            if (k == columns - 1) node.neighbours &= kLastColumnMask;
            if (i == rows - 1) node.neighbours &= kLastRowMask;

            const float x = originX + static_cast<float>(l);
            const float z = originZ + static_cast<float>(j);
            std::vector<RayCastData> hits;
            if (physics != nullptr) hits = physics->RayCastAll(Ray{{x, 40.0f, z}, {0.0f, -1.0f, 0.0f}, 1.0f});
            if (hits.empty()) {
                node.state = -1;
                continue;
            }
            const RayCastData* first = &hits.front();
            for (const RayCastData& hit : hits) {
                if (hit.m_HitFraction < first->m_HitFraction) first = &hit;
            }

            const GameObject* object = first->m_Object;
            const Transform* transform = object != nullptr ? object->GetComponent<Transform>() : nullptr;
            const float y = transform != nullptr ? transform->m_WorldPosition.y : 0.0f;
            const float scaleY = transform != nullptr ? transform->m_WorldScale.y : 0.0f;
            float height = y + scaleY * 0.5f + 1.0f;
            const BoxCollider* box = nullptr;
            if (object != nullptr && object->m_Name == "Core" && (box = object->GetComponent<BoxCollider>()) != nullptr)
                height = y - box->m_HalfHeight + 1.0f;

            const bool walkable = object != nullptr &&
                                  (object->m_Tag == "Ground" || object->m_Name == "Core" || object->m_Name == "NoEntry");
            if (walkable) {
                node.state = 1;
            } else {
                CloseCellIn(grid, node);
                node.state = -1;
            }
            node.position = {x, height, z};
        }
    }

    // 7. The base map, then the new grid and its bounds in place of the old ones.
    try {
        baseMap = grid;
    } catch (const std::bad_alloc&) {
        std::printf("AISystem: no memory for a grid of %d x %d cells; the previous grid is kept\n", rows, columns);
        return;
    }
    m_MinX = minX, m_MaxX = maxX, m_MinZ = minZ, m_MaxZ = maxZ;
    m_Depth = depth;
    m_Width = width;
    m_OriginX = originX;
    m_OriginZ = originZ;
    m_Rows = rows;
    m_Columns = columns;
    m_Grid.swap(grid);
    m_BaseMap.swap(baseMap);
}

void AISystem::SetBackFlags(NavGrid& grid, const PathNode& cell, bool open) {
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0) continue;
            const std::int64_t r = static_cast<std::int64_t>(cell.row) + dr;
            const std::int64_t c = static_cast<std::int64_t>(cell.column) + dc;
            if (r < 0 || c < 0 || r >= static_cast<std::int64_t>(grid.size())) continue;
            std::vector<PathNode>& row = grid[static_cast<std::size_t>(r)];
            if (c >= static_cast<std::int64_t>(row.size())) continue;
            // The neighbour's move back into the cell is the opposite direction.
            const std::uint32_t bit = 1u << (4 * DirectionDigit(-dr, -dc));
            PathNode& neighbour = row[static_cast<std::size_t>(c)];
            neighbour.neighbours = open ? (neighbour.neighbours | bit) : (neighbour.neighbours & ~bit);
        }
    }
}

void AISystem::CloseCell(const PathNode& cell) { SetBackFlags(m_Grid, cell, false); }
void AISystem::OpenCell(const PathNode& cell) { SetBackFlags(m_Grid, cell, true); }
void AISystem::CloseCellIn(NavGrid& grid, const PathNode& cell) { SetBackFlags(grid, cell, false); }

// Rows follow z and columns follow x. The outputs are written only on success. With both minimums
// at -10, x = -3.5 and z = 1 give column 3 and row 5.
bool AISystem::CellOf(const TVector3<float>& p, std::int32_t& row, std::int32_t& column) const {
    const std::int32_t r = AxisIndex(p.z - m_MinZ, m_Rows);
    const std::int32_t c = AxisIndex(p.x - m_MinX, m_Columns);
    if (r < 0 || c < 0) return false;
    row = r;
    column = c;
    return true;
}

PathNode* AISystem::NodeAt(NavGrid& grid, const TVector3<float>& p) const {
    std::int32_t r = 0, c = 0;
    if (!CellOf(p, r, c)) return nullptr;
    // The indices come from the member counts, while the grid passed in may have another size. An
    // empty axis also yields index 0 for offsets between -2 and 0.
    if (static_cast<std::size_t>(r) >= grid.size() || static_cast<std::size_t>(c) >= grid[static_cast<std::size_t>(r)].size())
        return nullptr;
    return &grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
}

namespace {

// A level load rebuilds the grid once every layer is read, from the published application's scene
// (the one the load has just filled).
const bool kGridRebuildJoined = [] {
    LevelLoadSteps::AddAfterLoad(LevelLoadSteps::kRebuildNavigation, [](Scene&) {
        if (AISystem* ai = AISystem::Instance()) ai->BuildGrid();
    });
    return true;
}();

}  // namespace

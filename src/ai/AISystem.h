// The AI system: the navigation grid of the current scene, which the path-finding components and
// the scripts use, and the path lists they share.
//
// The grid is made of 2 x 2 unit cells laid over the ground objects of the scene's first layer,
// rows along z and columns along x. The level loader rebuilds it once per load (BuildGrid), by
// casting one ray straight down through the centre of every cell. Main thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "core/ISystem.h"
#include "core/Vector.h"

class Scene;

// One grid cell, with the marks of the last search that touched it.
struct PathNode {
    // 1 walkable, -1 blocked (scripts may store other values); -100: never visited by the build.
    std::int32_t state = -100;
    std::int32_t row = 0;
    std::int32_t column = 0;
    float f = std::numeric_limits<float>::max();
    float g = 0.0f;
    float h = 0.0f;
    // Cell centre x, ground height, cell centre z.
    TVector3<float> position{0.0f, 0.0f, 0.0f};
    // One flag per hexadecimal digit k (bit 4k): the move in direction k is open. Directions as
    // (row change, column change): 0 (+1,+1), 1 (+1,0), 2 (+1,-1), 3 (0,+1), 4 (0,-1),
    // 5 (-1,+1), 6 (-1,0), 7 (-1,-1).
    std::uint32_t neighbours = 0x11111111u;
    PathNode* parent = nullptr;
    bool closed = false;
};

using NavGrid = std::vector<std::vector<PathNode>>;
using NavPath = std::vector<TVector3<float>>;

class AISystem : public ISystem<AISystem> {
public:
    // A grid with more rows, more columns or more cells than this is refused (the previous grid
    // stays).
    static constexpr std::int64_t kMaxCells = 2048 * 2048;

    AISystem() = default;
    ~AISystem() override;

    AISystem(const AISystem&) = delete;
    AISystem& operator=(const AISystem&) = delete;

    // Rebuilds the grid from the current scene's first layer. No scene, no layer or no "Ground"
    // object there keeps the previous grid; the start paths and the path-changed flag are
    // cleared in every case.
    void BuildGrid();
    void BuildGrid(const Scene* scene);

    // Clears (CloseCell) or sets (OpenCell), in each neighbour inside the grid, the flag of the
    // direction that leads back into the cell. The cell's own flags and state stay.
    void CloseCell(const PathNode& cell);
    void OpenCell(const PathNode& cell);

    // The cell of a world position: row = (p.z - min z) * 0.5 and column = (p.x - min x) * 0.5,
    // truncated toward zero. False (row and column untouched) when the cell lies outside the
    // grid, which includes a NaN position.
    bool CellOf(const TVector3<float>& p, std::int32_t& row, std::int32_t& column) const;
    // The node of that cell in the grid (which has this system's shape), or null outside it.
    PathNode* NodeAt(NavGrid& grid, const TVector3<float>& p) const;

    float m_Depth = 0.0f;
    float m_Width = 0.0f;
    float m_OriginX = 0.0f;
    float m_OriginZ = 0.0f;
    // Set by a script global; nothing else reads it.
    std::int32_t m_ReplaceIndex = 1;
    float m_MinX = 0.0f;
    float m_MinZ = 0.0f;
    float m_MaxX = 0.0f;
    float m_MaxZ = 0.0f;
    NavGrid m_Grid;
    // The grid as the build left it: script changes to the live grid do not reach it.
    NavGrid m_BaseMap;
    // Written by searches that do not keep their own path.
    NavPath m_SharedPath;
    std::vector<NavPath> m_StartPaths;
    bool m_PathChanged = false;
    std::int32_t m_Rows = 0;
    std::int32_t m_Columns = 0;

private:
    // CloseCell on a grid of this system's new shape, before it replaces the live one.
    void CloseCellIn(NavGrid& grid, const PathNode& cell);
    void SetBackFlags(NavGrid& grid, const PathNode& cell, bool open);
};

// The path-finding component and its registration.
#include "ai/Pathfinding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

ZARNITH_REFLECT_COMPONENT(Pathfinding, NoReflectedBase);

namespace {

constexpr float kUnreached = std::numeric_limits<float>::max();

// A heap entry: the fields of a node copy that the search reads back (its f, row and column).
// The heap orders on f alone, so the order is that of whole copies.
struct OpenEntry {
    float f;
    std::int32_t row;
    std::int32_t column;
};

struct HeapOrder {
    bool operator()(const OpenEntry& a, const OpenEntry& b) const { return a.f > b.f; }
};

float Distance(const TVector3<float>& a, const TVector3<float>& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

Pathfinding::Pathfinding(GameObject* owner) : IComponent("Pathfinding", owner) {
    if (owner == nullptr || owner->m_Layer == nullptr) return;
    if (const Transform* transform = owner->GetComponent<Transform>()) m_StoredStart = transform->m_WorldPosition;
}

Pathfinding::~Pathfinding() = default;

void Pathfinding::ChangeLocalToBaseMap() { m_UseBaseMap = !m_UseBaseMap; }

bool Pathfinding::FindPath(const TVector3<float>& destination, bool fromOwner) {
    // 1. and 2. The owner and the search start.
    GameObject* owner = GetOwner();
    if (owner == nullptr || owner->m_Layer == nullptr) return false;
    if (fromOwner) {
        const Transform* transform = owner->GetComponent<Transform>();
        if (transform == nullptr) return false;
        m_SearchStart = transform->m_WorldPosition;
    } else {
        m_SearchStart = m_StoredStart;
    }
    AISystem* ai = AISystem::Instance();
    if (ai == nullptr) return false;
    NavGrid& grid = m_UseBaseMap ? ai->m_BaseMap : ai->m_Grid;

    // 3. Reset the marks of the previous search.
    for (std::vector<PathNode>& row : grid) {
        for (PathNode& node : row) {
            node.closed = false;
            node.f = kUnreached;
            node.g = 0.0f;
        }
    }

    // 4. to 6. Start and destination.
    PathNode* start = ai->NodeAt(grid, m_SearchStart);
    if (start == nullptr || start->state != 1) {
        std::printf("Starting pt is invalid!Startpos: %g %g\n", static_cast<double>(m_SearchStart.x),
                    static_cast<double>(m_SearchStart.z));
        return false;
    }
    start->parent = nullptr;
    PathNode* goal = ai->NodeAt(grid, destination);
    if (goal == start) {
        std::printf("Destination already reached!\n");
        return true;
    }
    if (goal == nullptr || goal->state != 1) {
        std::printf("End pt is invalid!\n");
        return false;
    }

    // 7. The open heap of node copies; a node improved later is pushed again.
    m_KeepOwnPath = fromOwner;
    start->f = 0.0f;
    start->g = 0.0f;
    start->h = 0.0f;
    std::vector<OpenEntry> open;
    open.push_back({start->f, start->row, start->column});

    const std::int32_t rows = static_cast<std::int32_t>(grid.size());
    struct Step {
        std::int32_t dr, dc;
        std::uint32_t bit;
    };
    static constexpr Step kSteps[] = {
        {-1, 0, 1u << 24},  // digit 6
        {1, 0, 1u << 4},    // digit 1
        {0, -1, 1u << 16},  // digit 4
        {0, 1, 1u << 12},   // digit 3
    };

    // 8. The search.
    PathNode* reached = nullptr;
    while (reached == nullptr) {
        if (open.empty()) {
            std::printf("No path found\n");
            return false;
        }
        std::pop_heap(open.begin(), open.end(), HeapOrder{});
        const OpenEntry popped = open.back();
        open.pop_back();
        PathNode& current = grid[static_cast<std::size_t>(popped.row)][static_cast<std::size_t>(popped.column)];
        current.closed = true;

        for (const Step& step : kSteps) {
            if ((current.neighbours & step.bit) == 0) continue;
            const std::int32_t r = current.row + step.dr;
            const std::int32_t c = current.column + step.dc;
            if (r < 0 || r >= rows || c < 0 || c >= static_cast<std::int32_t>(grid[static_cast<std::size_t>(r)].size()))
                continue;
            PathNode& next = grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            if (next.state != 1) continue;
            if (&next == goal) {
                next.parent = &current;
                reached = &next;
                break;
            }
            if (next.closed) continue;
            const float h = Distance(next.position, destination);
            const float g = current.g + 1.0f;
            const float f = g + h;
            if (next.f == kUnreached || next.f > f) {
                next.f = f;
                next.g = g;
                next.h = h;
                next.parent = &current;
                open.push_back({next.f, next.row, next.column});
                std::push_heap(open.begin(), open.end(), HeapOrder{});
            }
        }
    }

    // 9. The path from the first step to the destination.
    NavPath path;
    for (const PathNode* node = reached; node->parent != nullptr; node = node->parent) path.push_back(node->position);
    std::reverse(path.begin(), path.end());
    if (m_KeepOwnPath) {
        m_OwnPath = std::move(path);
    } else {
        ai->m_SharedPath = std::move(path);
        ai->m_StartPaths.clear();
        ai->m_StartPaths.push_back(ai->m_SharedPath);
    }
    return true;
}

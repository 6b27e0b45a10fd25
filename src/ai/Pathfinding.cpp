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

// Where one row's nodes lie, noted by the reset so the search does not go through the grid's
// vectors for every neighbour.
struct RowSpan {
    PathNode* nodes;
    std::int32_t size;
};

// Kept between searches, so a search allocates nothing once they have grown. Searches run on the
// main thread; a thread of its own would still get its own buffers.
struct SearchBuffers {
    std::vector<OpenEntry> open;
    std::vector<RowSpan> rows;
};

SearchBuffers& Buffers() {
    thread_local SearchBuffers buffers;
    return buffers;
}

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

    // 3. Reset the marks of the previous search, noting where each row's nodes lie.
    SearchBuffers& buffers = Buffers();
    buffers.rows.clear();
    for (std::vector<PathNode>& row : grid) {
        buffers.rows.push_back({row.data(), static_cast<std::int32_t>(row.size())});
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
    // The heap lives in the kept buffer, worked on through plain pointers so that the search's
    // node writes cannot make the compiler reload it; it grows by doubling when full.
    std::vector<OpenEntry>& storage = buffers.open;
    if (storage.size() < 64) storage.resize(64);
    OpenEntry* heap = storage.data();
    std::size_t capacity = storage.size();
    std::size_t count = 0;
    heap[count++] = {start->f, start->row, start->column};

    const RowSpan* const rows = buffers.rows.data();
    const std::int32_t rowCount = static_cast<std::int32_t>(buffers.rows.size());
    PathNode* reached = nullptr;
    // The row and column of the only copy in the heap, when it went into an empty heap and
    // nothing was pushed or popped since: popping it then moves nothing, so the search takes it
    // from here instead of reading it back (which would wait for its f).
    bool soleKnown = false;
    std::int32_t soleRow = 0, soleColumn = 0;
    // Tries the move from current into (r, c), open in current's flags: true when it reaches the
    // destination.
    const auto tryStep = [&](PathNode& current, float stepG, std::int32_t r, std::int32_t c) {
        if (r < 0 || r >= rowCount || c < 0 || c >= rows[r].size) return false;
        PathNode& next = rows[r].nodes[c];
        if (next.state != 1) return false;
        if (&next == goal) {
            next.parent = &current;
            reached = &next;
            return true;
        }
        if (next.closed) return false;
        const float h = Distance(next.position, destination);
        const float f = stepG + h;
        if (next.f == kUnreached || next.f > f) {
            next.f = f;
            next.g = stepG;
            next.h = h;
            next.parent = &current;
            if (count == capacity) {
                storage.resize(2 * capacity);
                heap = storage.data();
                capacity = storage.size();
            }
            const std::int32_t row = next.row, column = next.column;
            soleKnown = count == 0;
            soleRow = row;
            soleColumn = column;
            heap[count++] = {f, row, column};
            std::push_heap(heap, heap + count, HeapOrder{});
        }
        return false;
    };

    // 8. The search. The neighbours in the order (row - 1) digit 6, (row + 1) digit 1,
    // (column - 1) digit 4, (column + 1) digit 3.
    for (;;) {
        if (count == 0) {
            std::printf("No path found\n");
            return false;
        }
        std::int32_t poppedRow, poppedColumn;
        if (count == 1 && soleKnown) {
            poppedRow = soleRow;
            poppedColumn = soleColumn;
            count = 0;
        } else {
            std::pop_heap(heap, heap + count, HeapOrder{});
            --count;
            poppedRow = heap[count].row;
            poppedColumn = heap[count].column;
        }
        soleKnown = false;
        PathNode& current = rows[poppedRow].nodes[poppedColumn];
        current.closed = true;
        const std::uint32_t flags = current.neighbours;
        const std::int32_t r = current.row, c = current.column;
        const float stepG = current.g + 1.0f;
        if ((flags & (1u << 24)) != 0 && tryStep(current, stepG, r - 1, c)) break;
        if ((flags & (1u << 4)) != 0 && tryStep(current, stepG, r + 1, c)) break;
        if ((flags & (1u << 16)) != 0 && tryStep(current, stepG, r, c - 1)) break;
        if ((flags & (1u << 12)) != 0 && tryStep(current, stepG, r, c + 1)) break;
    }

    // 9. The path from the first step to the destination, built in the list it replaces (whose
    // storage is reused).
    NavPath& path = m_KeepOwnPath ? m_OwnPath : ai->m_SharedPath;
    path.clear();
    for (const PathNode* node = reached; node->parent != nullptr; node = node->parent) path.push_back(node->position);
    std::reverse(path.begin(), path.end());
    if (!m_KeepOwnPath) {
        ai->m_StartPaths.resize(1);
        ai->m_StartPaths.front() = ai->m_SharedPath;
    }
    return true;
}

// The script API of the navigation grid and the path-finding component. Positions map to cells
// as the AI system maps them; a position outside the grid (NaN included) lies in no cell. An
// index outside a list reads nothing: nil, an empty array or 0.
#include "scripting/AIBindings.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "ai/AISystem.h"
#include "ai/Pathfinding.h"
#include "core/NumberConversion.h"
#include "core/Random.h"
#include "scripting/LuaBinding.h"

namespace LuaBinding::ai {

namespace {

using V3 = TVector3<float>;

// What the retrieval functions give for a position in no usable cell.
constexpr V3 kNoCell{0.0f, 300.0f, 0.0f};

// The node of the position in the live grid, or null.
PathNode* LiveNode(const V3& p) {
    // With no AI system the answer is null, the same as for a position outside the grid, so
    // callers make one test for both.
    AISystem* system = AISystem::Instance();
    return system != nullptr ? system->NodeAt(system->m_Grid, p) : nullptr;
}

// The root is never taken, so a result may be compared only with another square. Height counts
// too: (0, 0, 0) and (3, 0, 4) give 9 + 0 + 16 = 25.
float SquareDistance(const V3& a, const V3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The list element at the 1-based index, or null outside the list.
template <typename T>
const T* At(const std::vector<T>& list, lua_Integer index) {
    // The lower bound is tested first, so the unsigned cast never sees a negative index. With
    // three elements 1 to 3 pass, while 0 and 4 give null.
    if (index < 1 || static_cast<std::uint64_t>(index) > list.size()) return nullptr;
    return &list[static_cast<std::size_t>(index - 1)];
}

// The pointer leads into the system's own list, not to a copy; null means that no AI system
// exists.
const std::vector<NavPath>* StartPaths() {
    AISystem* system = AISystem::Instance();
    return system != nullptr ? &system->m_StartPaths : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// "PathFinding" methods

int FindPath(lua_State* L) {
    Pathfinding* search = Check<Pathfinding>(L, 1, true);
    const V3 destination = *Check<V3>(L, 2, true);
    // Lua truth applies: a missing or nil argument is false, but the number 0 is true.
    const bool fromOwner = lua_toboolean(L, 3) != 0;
    lua_pushboolean(L, search->FindPath(destination, fromOwner));
    return 1;
}

int GetPath(lua_State* L) {
    Pathfinding* search = Check<Pathfinding>(L, 1, true);
    return PushArray(L, usertype::kVector3, search->m_OwnPath);
}

int ChangeLocalToBaseMap(lua_State* L) {
    // Nothing is pushed, so a call without further arguments hands the component itself back to
    // the script.
    Check<Pathfinding>(L, 1, true)->ChangeLocalToBaseMap();
    return 1;  // the last argument, on top of the stack
}

int GetPathByIndex(lua_State* L) {
    Pathfinding* search = Check<Pathfinding>(L, 1, true);
    // A missing or non-integer argument converts to 0, which At refuses, so it ends as nil and not
    // as an error.
    const V3* point = At(search->m_OwnPath, lua_tointegerx(L, 2, nullptr));
    if (point == nullptr) return 0;
    Push(L, *point);
    return 1;
}

int GetPathSize(lua_State* L) {
    Pathfinding* search = Check<Pathfinding>(L, 1, true);
    lua_pushinteger(L, static_cast<lua_Integer>(search->m_OwnPath.size()));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Globals

int SetPosValid(lua_State* L) {
    const V3 p = *Check<V3>(L, 1, true);
    const bool walkable = lua_toboolean(L, 2) != 0;
    // The value is taken only when exactly three arguments came. It decides whether the cell can
    // be reopened: the walkable branch accepts only -1, so a cell closed with 5 stays closed to a
    // later SetPosValid(p, true).
    const std::int32_t value =
        lua_gettop(L) == 3 ? static_cast<std::int32_t>(lua_tointegerx(L, 3, nullptr)) : -1;
    AISystem* system = AISystem::Instance();
    PathNode* node = LiveNode(p);
    // LiveNode also gives null when there is no system, so past this test system can be used
    // without a check of its own.
    if (node == nullptr) return 0;
    if (walkable) {
        if (node->state != -1) return 0;
        std::printf("valid i: %d valid j: %d\n", node->row, node->column);
        // The state is written first, so OpenCell, like CloseCell below, is handed the node with
        // its new state.
        node->state = 1;
        system->OpenCell(*node);
    } else {
        if (node->state != 1) return 0;
        std::printf("invalid i: %d invalid j: %d\nMarking invalid path\n", node->row, node->column);
        node->state = value;
        system->CloseCell(*node);
    }
    return 0;
}

int GetBlorpPaths(lua_State* L) {
    AISystem* system = AISystem::Instance();
    return PushArray(L, usertype::kVector3, system != nullptr ? system->m_SharedPath : NavPath{});
}

int GetPathChanged(lua_State* L) {
    AISystem* system = AISystem::Instance();
    // Reading leaves the flag as it is; a script that has dealt with the change clears it through
    // SetPathChanged.
    lua_pushboolean(L, system != nullptr && system->m_PathChanged);
    return 1;
}

int SetPathChanged(lua_State* L) {
    const bool changed = lua_toboolean(L, 1) != 0;
    if (AISystem* system = AISystem::Instance()) system->m_PathChanged = changed;
    return 0;
}

int NearestPathIndex(lua_State* L) {
    const V3 p = *Check<V3>(L, 1, true);
    AISystem* system = AISystem::Instance();
    // The result counts from 0, unlike the 1-based indices that At takes. An empty path or a
    // missing system also gives 0.
    lua_Integer nearest = 0;
    if (system != nullptr && !system->m_SharedPath.empty()) {
        float best = SquareDistance(system->m_SharedPath.front(), p);
        for (std::size_t i = 1; i < system->m_SharedPath.size(); ++i) {
            const float distance = SquareDistance(system->m_SharedPath[i], p);
            // The strict comparison keeps the earliest point on a tie: squares of 9, 4 and 4 give
            // index 1.
            if (distance < best) {
                best = distance;
                nearest = static_cast<lua_Integer>(i);
            }
        }
    }
    lua_pushinteger(L, nearest);
    return 1;
}

int RetrieveGridPos(lua_State* L) {
    const PathNode* node = LiveNode(*Check<V3>(L, 1, true));
    // Only state 1 counts as usable here. The script gets a vector in either case and has to
    // compare it with kNoCell to notice a miss.
    Push(L, node != nullptr && node->state == 1 ? node->position : kNoCell);
    return 1;
}

int RetrieveGridPosAll(lua_State* L) {
    const PathNode* node = LiveNode(*Check<V3>(L, 1, true));
    // Unlike RetrieveGridPos, a closed cell gives its position too; only a position outside the
    // grid gives kNoCell.
    Push(L, node != nullptr ? node->position : kNoCell);
    return 1;
}

int CheckValidGrid(lua_State* L) {
    const PathNode* node = LiveNode(*Check<V3>(L, 1, true));
    lua_pushboolean(L, node != nullptr && node->state == 1);
    return 1;
}

int PushBackStartPath(lua_State* L) {
    if (!lua_istable(L, 1)) {
        std::printf("AISystem_PushBackStartPath : ERROR - PARAMETER MUST BE AN ARRAY\n");
        return 0;
    }
    const auto length = static_cast<lua_Integer>(lua_rawlen(L, 1));
    // Every element is checked before any list exists: a failed check raises with nothing held.
    for (lua_Integer i = 1; i <= length; ++i) {
        lua_rawgeti(L, 1, i);
        Check<V3>(L, lua_gettop(L), true);
        // Popping in each round keeps the stack at one height, however long the array is.
        lua_pop(L, 1);
    }
    NavPath path;
    path.reserve(static_cast<std::size_t>(length));
    for (lua_Integer i = 1; i <= length; ++i) {
        lua_rawgeti(L, 1, i);
        // No second check is needed: raw reads run no script code, so these are the elements the
        // first pass accepted.
        path.push_back(*static_cast<const V3*>(lua_touserdata(L, -1)));
        lua_pop(L, 1);
    }
    // The list is moved into the system; without a system it is dropped here.
    if (AISystem* system = AISystem::Instance()) system->m_StartPaths.push_back(std::move(path));
    std::printf("\n");
    return 0;
}

int GetStartPath(lua_State* L) {
    const std::vector<NavPath>* paths = StartPaths();
    // The index is read as a number and converted by TruncateToInt32, whereas GetStartPathByIndex
    // uses lua_tointegerx, which gives 0 for a number with a fraction.
    const NavPath* path = paths != nullptr ? At(*paths, TruncateToInt32(lua_tonumberx(L, 1, nullptr))) : nullptr;
    return PushArray(L, usertype::kVector3, path != nullptr ? *path : NavPath{});
}

int GetStartPathByIndex(lua_State* L) {
    const std::vector<NavPath>* paths = StartPaths();
    const NavPath* path = paths != nullptr ? At(*paths, lua_tointegerx(L, 1, nullptr)) : nullptr;
    // Both indices are 1-based: (2, 3) means the third point of the second path. A miss at either
    // step gives nil.
    const V3* point = path != nullptr ? At(*path, lua_tointegerx(L, 2, nullptr)) : nullptr;
    if (point == nullptr) return 0;
    Push(L, *point);
    return 1;
}

int GetStartPathSize(lua_State* L) {
    const std::vector<NavPath>* paths = StartPaths();
    const NavPath* path = paths != nullptr ? At(*paths, lua_tointegerx(L, 1, nullptr)) : nullptr;
    // An empty path and an index without a path both give 0.
    lua_pushinteger(L, path != nullptr ? static_cast<lua_Integer>(path->size()) : 0);
    return 1;
}

int ClearOriginalPath(lua_State*) {
    // All the start paths go at once; m_ReplaceIndex keeps its value.
    if (AISystem* system = AISystem::Instance()) system->m_StartPaths.clear();
    return 0;
}

int ReplacePathAtIndex(lua_State* L) {
    // Scripts count from 1 and the stored index from 0: 3 is stored as 2, and 0 as -1.
    const std::int32_t index = TruncateToInt32(lua_tonumberx(L, 1, nullptr));
    // The one index without a predecessor stays as it is instead of overflowing.
    if (AISystem* system = AISystem::Instance()) system->m_ReplaceIndex = index == INT32_MIN ? index : index - 1;
    return 0;
}

int GetAvilableGridOutsidePos(lua_State* L) {
    const V3 p = *Check<V3>(L, 1, true);
    const auto radius = static_cast<float>(lua_tonumberx(L, 2, nullptr));
    AISystem* system = AISystem::Instance();
    V3 result{0.0f, 0.0f, 0.0f};
    if (system != nullptr) {
        // Both lists point into m_Grid, so the grid must not change before the choice below is
        // made.
        std::vector<const PathNode*> walkable;
        std::vector<const PathNode*> far;
        for (const std::vector<PathNode>& row : system->m_Grid) {
            for (const PathNode& node : row) {
                if (node.state != 1) continue;
                walkable.push_back(&node);
                // Squares are compared, so a cell exactly on the radius counts as far: with radius
                // 5, a cell at offset (3, 0, 4) passes with 25 >= 25.
                if (SquareDistance(node.position, p) >= radius * radius) far.push_back(&node);
            }
        }
        // A random far cell is preferred, then any walkable one; with neither, the result stays
        // (0, 0, 0), not kNoCell. The tests for empty lists also keep the remainder from dividing
        // by zero.
        if (!far.empty()) {
            result = far[static_cast<std::size_t>(Random::Next()) % far.size()]->position;
        } else if (!walkable.empty()) {
            result = walkable[static_cast<std::size_t>(Random::Next()) % walkable.size()]->position;
        }
    }
    Push(L, result);
    return 1;
}

}  // namespace LuaBinding::ai

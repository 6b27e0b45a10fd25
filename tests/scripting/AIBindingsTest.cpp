// The navigation script API: the "PathFinding" methods on a real component and the "AISystem_"
// globals on a hand-made grid, each checked in the AI system itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/AISystem.h"
#include "ai/Pathfinding.h"
#include "core/Random.h"
#include "scene/Transform.h"
#include "scripting/ScriptFixture.h"

using namespace script_tests;

namespace {

using V3 = TVector3<float>;

// Builds small navigation grids by hand, runs Lua snippets against them and compares both the
// printed text and the AI system's own fields. The fixture makes its AISystem the current
// instance, and a test calls Grid, sends code through Do and reads vector results back from Lua
// globals with Vec. Cells are 2 units wide, so row 0, column 2 has its centre at (5, 0, 1). State
// carries over between the Do calls of one test, so the order of the checks matters.
V3 Centre(int row, int column) { return {1.0f + 2.0f * column, 0.0f, 1.0f + 2.0f * row}; }

class AIBindingsTest : public ScriptTest {
protected:
    AIBindingsTest() {
        AISystem::SetInstance(&m_AI);
        WriteScript("Nav.lua", "");
        m_Script = AddScript("Nav.lua");
        Compile(m_Script);
    }
    // The instance is cleared here because m_AI is destroyed right after this body, before the
    // base fixture's destructor runs. Otherwise the pointer would dangle during the rest of the
    // teardown.
    ~AIBindingsTest() override { AISystem::SetInstance(nullptr); }

    // Rows x columns walkable cells from x = z = 0 at height 0, with the border flags of a build;
    // the listed cells blocked. The base map is a copy.
    void Grid(int rows, int columns, const std::vector<std::pair<int, int>>& blocked = {}) {
        m_AI.m_Rows = rows;
        m_AI.m_Columns = columns;
        m_AI.m_MaxX = 2.0f * columns;
        m_AI.m_MaxZ = 2.0f * rows;
        m_AI.m_Grid.assign(rows, std::vector<PathNode>(columns));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                PathNode& node = m_AI.m_Grid[r][c];
                node.row = r;
                node.column = c;
                node.state = 1;
                node.position = Centre(r, c);
                // The neighbour flags use one hex digit per direction. From the left these are the
                // three cells of the row before, the left and right cells, then the three of the
                // row after. The masks combine: in a grid of several rows and columns, cell (0, 0)
                // keeps at most 0x00011111 & 0x01101011 = 0x00001011, which is right, below and
                // below right.
                if (r == 0) node.neighbours &= 0x00011111u;
                if (c == 0) node.neighbours &= 0x01101011u;
                if (c == columns - 1) node.neighbours &= 0x11010110u;
                if (r == rows - 1) node.neighbours &= 0x11111000u;
            }
        }
        // Blocking waits until the loops above have given the cells their row, column and border
        // flags.
        for (const auto& [r, c] : blocked) {
            m_AI.CloseCell(m_AI.m_Grid[r][c]);
            m_AI.m_Grid[r][c].state = -1;
        }
        // The copy comes last so that the base map holds the blocked cells too. Changes a test
        // makes afterwards reach only the live grid.
        m_AI.m_BaseMap = m_AI.m_Grid;
    }

    std::string Do(const std::string& code) { return Run(m_Script, code); }

    // The vector3 global of that name; NaNs when it is none.
    V3 Vec(const char* name) {
        lua_State* L = m_Script->GetLuaState();
        lua_getglobal(L, name);
        // luaL_testudata gives null for a value of another type instead of raising an error. The
        // NaNs then fail a float comparison, as NaN equals nothing. The vector is copied before
        // the pop, since Lua may collect the userdata once nothing refers to it.
        const auto* v = static_cast<const V3*>(luaL_testudata(L, -1, "vector3"));
        const V3 result = v != nullptr ? *v : V3{NAN, NAN, NAN};
        lua_pop(L, 1);
        return result;
    }

    static void ExpectV3(const V3& actual, const V3& expected) {
        EXPECT_FLOAT_EQ(actual.x, expected.x);
        EXPECT_FLOAT_EQ(actual.y, expected.y);
        EXPECT_FLOAT_EQ(actual.z, expected.z);
    }

    AISystem m_AI;
    LuaScript* m_Script = nullptr;
};

TEST_F(AIBindingsTest, GridQueriesGiveTheCellPositionOrTheSentinel) {
    Grid(2, 3, {{1, 1}});
    // The blocked cell gets height 7, so the expected {3, 7, 3} can only come from the stored cell
    // position and not from the query point.
    m_AI.m_Grid[1][1].position = {3, 7, 3};
    struct Case {
        const char* p;
        V3 walkableOnly, any;
        // For the first case x = 5.5 falls in column 2 and z = 0.2 in row 0, and the height 9
        // plays no part. The grid ends at x = 6, so x = 7 is outside, as are NaN and a value
        // beyond float's range. {0, 300, 0} is the answer for no cell.
        bool valid;
    } cases[] = {
        {"Vector3(5.5, 9, 0.2)", Centre(0, 2), Centre(0, 2), true},
        {"Vector3(3, 0, 3)", {0, 300, 0}, {3, 7, 3}, false},
        {"Vector3(7, 0, 1)", {0, 300, 0}, {0, 300, 0}, false},
        {"Vector3(0/0, 0, 1)", {0, 300, 0}, {0, 300, 0}, false},
        {"Vector3(1, 0, -1e300)", {0, 300, 0}, {0, 300, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        ASSERT_EQ(Do(std::string("p = ") + c.p + " a = AISystem_RetrieveGridPos(p) b = AISystem_RetrieveGridPosAll(p)"
                     " write(AISystem_CheckValidGrid(p))"),
                  c.valid ? "true \n" : "false \n");
        ExpectV3(Vec("a"), c.walkableOnly);
        ExpectV3(Vec("b"), c.any);
    }
    EXPECT_NE(Do("AISystem_CheckValidGrid(5)").find("LUA ASSERT"), std::string::npos);
}

TEST_F(AIBindingsTest, SetPosValidChangesOnlyTheLiveGridAndOnlyFromItsStates) {
    Grid(3, 3, {{1, 1}});
    const char* p = "p = Vector3(3, 0, 3) ";
    EXPECT_EQ(Do(std::string(p) + "AISystem_SetPosValid(p, true)"), "valid i: 1 valid j: 1\n");
    EXPECT_EQ(m_AI.m_Grid[1][1].state, 1);
    EXPECT_EQ(m_AI.m_Grid[1][0].neighbours, 0x01101011u);  // the way in is open again
    // The cell is walkable already, so nothing is changed or printed.
    EXPECT_EQ(Do(std::string(p) + "AISystem_SetPosValid(p, true)"), "");

    // Two or four arguments store -1; exactly three store the value.
    EXPECT_EQ(Do(std::string(p) + "AISystem_SetPosValid(p, false, 7, 8)"),
              "invalid i: 1 invalid j: 1\nMarking invalid path\n");
    EXPECT_EQ(m_AI.m_Grid[1][1].state, -1);
    // Against the open value 0x01101011 only the fifth digit from the left has gone: the way
    // right, from (1, 0) into (1, 1).
    EXPECT_EQ(m_AI.m_Grid[1][0].neighbours, 0x01100011u);
    EXPECT_EQ(Do(std::string(p) + "AISystem_SetPosValid(p, true)"), "valid i: 1 valid j: 1\n");
    EXPECT_EQ(Do(std::string(p) + "AISystem_SetPosValid(p, false, -5)"),
              "invalid i: 1 invalid j: 1\nMarking invalid path\n");
    EXPECT_EQ(m_AI.m_Grid[1][1].state, -5);
    // -5 is neither walkable nor -1: left alone both ways.
    EXPECT_EQ(Do(std::string(p) + "AISystem_SetPosValid(p, true) AISystem_SetPosValid(p, false)"), "");
    EXPECT_EQ(m_AI.m_Grid[1][1].state, -5);
    EXPECT_EQ(Do("AISystem_SetPosValid(Vector3(-9, 0, 1), false) AISystem_SetPosValid(Vector3(0/0, 0, 1), true)"), "");

    // The base map keeps the -1 that Grid copied, although the live cell has ended at -5.
    EXPECT_EQ(m_AI.m_BaseMap[1][1].state, -1);
}

TEST_F(AIBindingsTest, SharedPathFlagAndNearestIndex) {
    // An empty path also answers 0, so a caller can't tell it from "the first point is nearest"
    // without checking the length.
    EXPECT_EQ(Do("write(AISystem_NearestPathIndex(Vector3(1, 2, 3)), #AISystem_GetBlorpPaths())"), "0 0 \n");
    m_AI.m_SharedPath = {{0, 0, 0}, {10, 0, 0}, {0, 0, 0}};
    // Points 0 and 2 are equally near to the origin and the first one wins. The index counts from
    // 0, while the Lua table counts from 1: nearest index 1 is t[2].
    EXPECT_EQ(Do("write(AISystem_NearestPathIndex(Vector3(0, 0, 0)), AISystem_NearestPathIndex(Vector3(9, 0, 0)))"),
              "0 1 \n");
    EXPECT_EQ(Do("t = AISystem_GetBlorpPaths() second = t[2] write(#t)"), "3 \n");
    ExpectV3(Vec("second"), {10, 0, 0});

    EXPECT_EQ(Do("write(AISystem_GetPathChanged()) AISystem_SetPathChanged(true) write(AISystem_GetPathChanged())"),
              "false \ntrue \n");
    EXPECT_TRUE(m_AI.m_PathChanged);
}

TEST_F(AIBindingsTest, StartPathsAreCheckedWholeBeforeTheyAreAppended) {
    EXPECT_EQ(Do("AISystem_PushBackStartPath({Vector3(1, 2, 3), Vector3(4, 5, 6)})"), "\n");
    EXPECT_EQ(Do("AISystem_PushBackStartPath({})"), "\n");
    EXPECT_EQ(Do("AISystem_PushBackStartPath(5)"), "AISystem_PushBackStartPath : ERROR - PARAMETER MUST BE AN ARRAY\n");
    // The first element is valid and the second is not. The size of 2 below, from the two good
    // calls, shows that no partial path was added.
    const std::string bad = Do("AISystem_PushBackStartPath({Vector3(1, 2, 3), 'x'})");
    EXPECT_EQ(bad.rfind("LUA ASSERT", 0), 0u) << bad;
    ASSERT_EQ(m_AI.m_StartPaths.size(), 2u);
    EXPECT_EQ(m_AI.m_StartPaths[0].size(), 2u);
    EXPECT_TRUE(m_AI.m_StartPaths[1].empty());

    // Script indices start at 1 and lose their fraction, so 1.9 reads the first path.
    EXPECT_EQ(Do("write(#AISystem_GetStartPath(1.9), #AISystem_GetStartPath(2), AISystem_GetStartPathSize(1))"),
              "2 0 2 \n");
    EXPECT_EQ(Do("q = AISystem_GetStartPathByIndex(1, 2)"), "");
    ExpectV3(Vec("q"), {4, 5, 6});
    // Outside the lists: nothing is read.
    EXPECT_EQ(Do("write(#AISystem_GetStartPath(3), #AISystem_GetStartPath(0/0), AISystem_GetStartPathSize(0),"
                 " AISystem_GetStartPathSize(3), AISystem_GetStartPathByIndex(1, 3) == nil,"
                 " AISystem_GetStartPathByIndex(2, 1) == nil, AISystem_GetStartPathByIndex(-1, 1) == nil)"),
              "0 0 0 0 true true true \n");

    EXPECT_EQ(Do("AISystem_ReplacePathAtIndex(3.7)"), "");
    // 3.7 is cut to 3 and stored counting from 0, as 2. NaN has no defined integer conversion in
    // C++, so the test pins the stored value to INT32_MIN.
    EXPECT_EQ(m_AI.m_ReplaceIndex, 2);
    EXPECT_EQ(Do("AISystem_ReplacePathAtIndex(0/0)"), "");
    EXPECT_EQ(m_AI.m_ReplaceIndex, INT32_MIN);
    EXPECT_EQ(Do("AISystem_ClearOriginalPath() write(AISystem_GetStartPathSize(1))"), "0 \n");
    EXPECT_TRUE(m_AI.m_StartPaths.empty());
}

TEST_F(AIBindingsTest, OutsidePositionPrefersFarWalkableCells) {
    Grid(1, 3);
    // Only cell 2 lies at least 3 away from cell 0's centre.
    EXPECT_EQ(Do("a = AISystem_GetAvilableGridOutsidePos(Vector3(1, 0, 1), 3)"), "");
    ExpectV3(Vec("a"), Centre(0, 2));

    // A radius beyond the grid: a walkable cell drawn from the shared sequence.
    m_AI.m_Grid[0][1].state = -1;
    // The sequence is reset, read once and reset again, so the binding draws the same number. With
    // cell 1 blocked two candidates remain, and the draw modulo 2 picks cell 0 or cell 2.
    Random::Reset();
    const int draw = Random::Next();
    Random::Reset();
    EXPECT_EQ(Do("b = AISystem_GetAvilableGridOutsidePos(Vector3(1, 0, 1), 100)"), "");
    ExpectV3(Vec("b"), draw % 2 == 0 ? Centre(0, 0) : Centre(0, 2));

    for (PathNode& node : m_AI.m_Grid[0]) node.state = -1;
    EXPECT_EQ(Do("c = AISystem_GetAvilableGridOutsidePos(Vector3(1, 0, 1), 0)"), "");
    // With no walkable cell at all the answer is the origin, not the {0, 300, 0} of the grid
    // queries.
    ExpectV3(Vec("c"), {0, 0, 0});
}

TEST_F(AIBindingsTest, PathFindingMethodsSearchAndReadTheOwnPath) {
    Grid(1, 4);
    GameObject* walker = m_Layer->Create("Walker");
    walker->AddComponent<Transform>()->m_WorldPosition = Centre(0, 0);
    walker->AddComponent<Pathfinding>();
    SetGlobalReference(m_Script, "walker", walker);

    // The path leaves out the start cell: from cell 0 to cell 2 it holds cells 1 and 2. The second
    // argument chooses between the own path (true) and the shared one (false).
    EXPECT_EQ(Do("f = walker:GetComponent('PathFinding')"
                 " write(f:FindPath(Vector3(5, 0, 1), true), f:GetPathSize(), #f:GetPath())"),
              "true 2 2 \n");
    EXPECT_EQ(Do("last = f:GetPathByIndex(2) write(f:GetPathByIndex(0) == nil, f:GetPathByIndex(3) == nil)"),
              "true true \n");
    ExpectV3(Vec("last"), Centre(0, 2));

    // A search for the shared path leaves the own path as it was.
    EXPECT_EQ(Do("write(f:FindPath(Vector3(7, 0, 1), false), #f:GetPath(), #AISystem_GetBlorpPaths(),"
                 " AISystem_GetStartPathSize(1))"),
              "true 2 3 3 \n");
    EXPECT_EQ(Do("write(f:ChangeLocalToBaseMap() == f)"), "true \n");
    EXPECT_TRUE(walker->GetComponent<Pathfinding>()->m_UseBaseMap);
    // Called with a dot, the method receives the game object as self and rejects it, since it
    // expects the component.
    EXPECT_NE(Do("f.FindPath(walker, Vector3(1, 0, 1), true)").find("LUA ASSERT"), std::string::npos);
    EXPECT_EQ(Do("write(f.Owner == nil, f.SetActive == nil)"), "true true \n");
}

}  // namespace

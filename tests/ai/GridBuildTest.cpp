// The navigation grid built from downward ray casts: bounds, cell states and heights, border and
// wall flags, the cell lookup, and the builds that keep the previous grid.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "NavFixture.h"

namespace {

using namespace nav_test;

using GridBuild = NavTest;

TEST_F(GridBuild, GroundBoundsGiveCellsCentredOnTheRays) {
    Block("Floor", "Ground", {5, 0, 3}, {10, 1, 6});
    m_AI->m_StartPaths.push_back({{1, 2, 3}});
    m_AI->m_PathChanged = true;
    m_AI->BuildGrid(m_Scene.get());

    EXPECT_EQ(m_AI->m_Rows, 3);
    EXPECT_EQ(m_AI->m_Columns, 5);
    EXPECT_FLOAT_EQ(m_AI->m_OriginX, 1.0f);
    EXPECT_FLOAT_EQ(m_AI->m_OriginZ, 1.0f);
    EXPECT_TRUE(m_AI->m_StartPaths.empty());
    EXPECT_FALSE(m_AI->m_PathChanged);
    // The ray of cell (2, 4) starts at (9, 40, 5); the height is the top plus 1.
    const PathNode& corner = m_AI->m_Grid[2][4];
    EXPECT_EQ(corner.state, 1);
    EXPECT_EQ(corner.row, 2);
    EXPECT_EQ(corner.column, 4);
    ExpectNear(corner.position, {9, 1.5f, 5});

    struct FlagCase {
        int row, column;
        std::uint32_t flags;
    } cases[] = {
        {0, 0, 0x00001011u}, {0, 2, 0x00011111u}, {0, 4, 0x00010110u}, {1, 0, 0x01101011u},
        {1, 2, 0x11111111u}, {1, 4, 0x11010110u}, {2, 0, 0x01101000u}, {2, 4, 0x11010000u},
    };
    for (const FlagCase& c : cases) {
        EXPECT_EQ(m_AI->m_Grid[c.row][c.column].neighbours, c.flags) << c.row << "," << c.column;
    }
    // The base map is the build's copy.
    ASSERT_EQ(m_AI->m_BaseMap.size(), 3u);
    EXPECT_EQ(m_AI->m_BaseMap[2][4].state, 1);
}

TEST_F(GridBuild, HigherWallBlocksItsCellAndClosesTheWayIn) {
    Block("Floor", "Ground", {5, 0, 3}, {10, 1, 6});
    // Listed after the floor but higher: the smaller hit fraction decides.
    Block("Wall", "Wall", {5, 1, 3}, {2, 4, 2});
    m_AI->BuildGrid(m_Scene.get());

    const PathNode& wall = m_AI->m_Grid[1][2];
    EXPECT_EQ(wall.state, -1);
    EXPECT_EQ(wall.neighbours, 0x11111111u);  // its own flags stay
    ExpectNear(wall.position, {5, 4, 3});

    // Each neighbour loses the digit that points back into the wall cell.
    struct Case {
        int row, column, digit;
    } cases[] = {
        {0, 1, 0}, {0, 2, 1}, {0, 3, 2}, {1, 1, 3}, {1, 3, 4}, {2, 1, 5}, {2, 2, 6}, {2, 3, 7},
    };
    for (const Case& c : cases) {
        const PathNode& node = m_AI->m_Grid[c.row][c.column];
        EXPECT_EQ(node.state, 1);
        EXPECT_EQ(node.neighbours & (1u << (4 * c.digit)), 0u) << c.row << "," << c.column;
    }
    EXPECT_EQ(m_AI->m_Grid[1][1].neighbours, 0x11110111u);  // nothing else cleared

    // Opening the cell sets the same flags again.
    m_AI->OpenCell(wall);
    EXPECT_EQ(m_AI->m_Grid[1][1].neighbours, 0x11111111u);
    EXPECT_EQ(m_AI->m_Grid[0][2].neighbours, 0x00011111u);
}

TEST_F(GridBuild, CellWithoutHitIsBlockedWithNeighboursUntouched) {
    // The transform spans x 0 to 10, the collider only x 2 to 8: columns 0 and 4 see nothing.
    BlockWithBox("Floor", "Ground", {5, 0, 3}, {10, 1, 6}, {3, 0.5f, 3});
    m_AI->BuildGrid(m_Scene.get());

    EXPECT_EQ(m_AI->m_Grid[1][0].state, -1);
    ExpectNear(m_AI->m_Grid[1][0].position, {0, 0, 0});
    EXPECT_EQ(m_AI->m_Grid[1][4].state, -1);
    EXPECT_EQ(m_AI->m_Grid[1][1].state, 1);
    EXPECT_EQ(m_AI->m_Grid[1][1].neighbours, 0x11111111u);
}

TEST_F(GridBuild, WalkableNamesAndTheCoreHeight) {
    Block("Floor", "Ground", {5, 0, 3}, {10, 1, 6});
    // The core's height is its position less its collider's half height, plus 1.
    BlockWithBox("Core", "", {1, 3, 3}, {2, 1, 2}, {1, 2, 1});
    Block("NoEntry", "", {9, 2, 3}, {2, 2, 2});
    Block("Crate", "", {5, 2, 1}, {2, 2, 2});
    m_AI->BuildGrid(m_Scene.get());

    EXPECT_EQ(m_AI->m_Grid[1][0].state, 1);
    ExpectNear(m_AI->m_Grid[1][0].position, {1, 2, 3});
    EXPECT_EQ(m_AI->m_Grid[1][4].state, 1);
    ExpectNear(m_AI->m_Grid[1][4].position, {9, 4, 3});
    EXPECT_EQ(m_AI->m_Grid[0][2].state, -1);
}

TEST_F(GridBuild, NonIntegerExtentLeavesTheLastColumnUnvisited) {
    // Width 8.5: 5 columns, but rays only while 2k < 8.
    Block("Floor", "Ground", {4.25f, 0, 3}, {8.5f, 1, 6});
    m_AI->BuildGrid(m_Scene.get());
    ASSERT_EQ(m_AI->m_Columns, 5);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(m_AI->m_Grid[r][3].state, 1);
        EXPECT_EQ(m_AI->m_Grid[r][4].state, -100);
    }
}

TEST_F(GridBuild, CellLookupTruncatesTowardZeroAndRefusesOutsidePoints) {
    HandGrid(3, 5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        V3 p;
        bool inside;
        int row, column;
    } cases[] = {
        {{1, 0, 1}, true, 0, 0},       {{9.9f, 0, 5.9f}, true, 2, 4}, {{1, 0, -1.5f}, true, 0, 0},
        {{-1.9f, 0, 1}, true, 0, 0},   {{1, 0, -2.0f}, false, 0, 0},  {{10, 0, 1}, false, 0, 0},
        {{1, 0, 6}, false, 0, 0},      {{nan, 0, 1}, false, 0, 0},    {{1, 0, 1e30f}, false, 0, 0},
        {{-1e30f, 0, 1}, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::int32_t row = -7, column = -7;
        EXPECT_EQ(m_AI->CellOf(c.p, row, column), c.inside) << c.p.x << "," << c.p.z;
        if (c.inside) {
            EXPECT_EQ(row, c.row);
            EXPECT_EQ(column, c.column);
        }
    }
}

TEST_F(GridBuild, BuildsWithoutUsableGroundKeepThePreviousGrid) {
    Block("Floor", "Ground", {5, 0, 3}, {10, 1, 6});
    m_AI->BuildGrid(m_Scene.get());
    ASSERT_EQ(m_AI->m_Rows, 3);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        V3 position, scale;
        bool printsLine;
    } cases[] = {
        {"NaN position", {nan, 0, 0}, {2, 1, 2}, true},
        {"infinite scale", {0, 0, 0}, {inf, 1, 2}, true},
        {"more than 2048 x 2048 cells", {0, 0, 0}, {5000, 1, 5000}, true},
        // With one count 0 the product of the counts is 0 whatever the other count is.
        {"no depth, 5e8 columns", {0, 0, 0}, {1e9f, 1, 0}, true},
        {"no width, 5e8 rows", {0, 0, 0}, {0, 1, 1e9f}, true},
    };
    for (const Case& c : cases) {
        Scene scene("Other");
        Layer* layer = scene.CreateLayer("Main", false);
        GameObject* ground = layer->Create("Floor");
        ground->m_Tag = "Ground";
        auto* transform = ground->AddComponent<Transform>();
        transform->m_WorldPosition = c.position;
        transform->m_WorldScale = c.scale;
        m_AI->m_StartPaths.push_back({});
        testing_support::CaptureStdout capture;
        m_AI->BuildGrid(&scene);
        const std::string out = capture.Stop();
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.what;
        EXPECT_EQ(m_AI->m_Rows, 3) << c.what;
        EXPECT_EQ(m_AI->m_Grid.size(), 3u) << c.what;
        EXPECT_EQ(m_AI->m_BaseMap.size(), 3u) << c.what;
        EXPECT_TRUE(m_AI->m_StartPaths.empty()) << c.what;
    }

    // No ground in the first layer, a scene without layers, no scene: silently kept.
    Scene noGround("NoGround");
    noGround.CreateLayer("Main", false)->Create("Floor")->AddComponent<Transform>();
    Scene noLayers("NoLayers");
    for (const Scene* scene : std::initializer_list<const Scene*>{&noGround, &noLayers, nullptr}) {
        m_AI->m_StartPaths.push_back({});
        m_AI->m_PathChanged = true;
        testing_support::CaptureStdout capture;
        m_AI->BuildGrid(scene);
        EXPECT_EQ(capture.Stop(), "");
        EXPECT_EQ(m_AI->m_Rows, 3);
        EXPECT_EQ(m_AI->m_Grid[2][4].state, 1);
        EXPECT_TRUE(m_AI->m_StartPaths.empty());
        EXPECT_FALSE(m_AI->m_PathChanged);
    }
}

}  // namespace

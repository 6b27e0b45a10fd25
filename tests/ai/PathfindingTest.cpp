// The path-finding component: its creation and registration, the search on hand-made grids, where
// it puts its path, its failures, and the base map.
#include <string>

#include "NavFixture.h"
#include "scene/ComponentRegistry.h"

namespace {

using namespace nav_test;

using PathSearch = NavTest;

NavPath Cells(std::initializer_list<std::pair<int, int>> cells) {
    NavPath path;
    for (const auto& [r, c] : cells) path.push_back(NavTest::Centre(r, c));
    return path;
}

void ExpectPath(const NavPath& actual, const NavPath& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) ExpectNear(actual[i], expected[i]);
}

TEST_F(PathSearch, CreationTakesTheOwnersPositionAndIsRegistered) {
    GameObject* object = m_Layer->Create("Walker");
    object->AddComponent<Transform>()->m_WorldPosition = {3, 4, 5};
    auto* search = object->AddComponent<Pathfinding>();
    EXPECT_EQ(search->GetName(), "Pathfinding");
    ExpectNear(search->m_StoredStart, {3, 4, 5});
    EXPECT_TRUE(search->m_KeepOwnPath);
    EXPECT_FALSE(search->m_UseBaseMap);

    ASSERT_NE(ComponentRegistry::FindFactory("Pathfinding"), nullptr);
    ComponentReflection* reflection = ComponentRegistry::FindReflection("Pathfinding");
    ASSERT_NE(reflection, nullptr);
    EXPECT_TRUE(reflection->GetProperties().empty());
}

TEST_F(PathSearch, FindsTheOnlyWayAndStoresItFromTheFirstStep) {
    struct Case {
        const char* what;
        int rows, columns;
        std::vector<std::pair<int, int>> blocked;
        std::pair<int, int> from, to;
        NavPath path;
    } cases[] = {
        {"corridor", 3, 5, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}, {0, 0}, {0, 4},
         Cells({{0, 1}, {0, 2}, {0, 3}, {0, 4}})},
        {"around a wall", 3, 3, {{0, 1}, {1, 1}}, {0, 0}, {0, 2},
         Cells({{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}})},
        {"one step down", 2, 1, {}, {0, 0}, {1, 0}, Cells({{1, 0}})},
    };
    for (const Case& c : cases) {
        HandGrid(c.rows, c.columns, c.blocked);
        Pathfinding* search = Searcher(c.from.first, c.from.second);
        testing_support::CaptureStdout capture;
        EXPECT_TRUE(search->FindPath(Centre(c.to.first, c.to.second), true)) << c.what;
        EXPECT_EQ(capture.Stop(), "") << c.what;
        ExpectPath(search->m_OwnPath, c.path);
        EXPECT_TRUE(m_AI->m_SharedPath.empty()) << c.what;
    }
}

TEST_F(PathSearch, FailuresPrintTheirLineAndLeaveEveryPathAsItWas) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> blocked;
        V3 from, to;
        bool result;
        const char* printed;
    } cases[] = {
        {"same cell", {}, Centre(0, 0), {1.5f, 0, 0.5f}, true, "Destination already reached!\n"},
        {"blocked destination", {{2, 2}}, Centre(0, 0), Centre(2, 2), false, "End pt is invalid!\n"},
        {"destination outside", {}, Centre(0, 0), {-50, 0, 1}, false, "End pt is invalid!\n"},
        {"start outside", {}, {-5.5f, 0, 3}, Centre(0, 0), false, "Starting pt is invalid!Startpos: -5.5 3\n"},
        {"start blocked", {{1, 1}}, Centre(1, 1), Centre(0, 0), false, "Starting pt is invalid!Startpos: 3 3\n"},
        {"walled off", {{0, 1}, {1, 1}, {2, 1}}, Centre(0, 0), Centre(0, 2), false, "No path found\n"},
    };
    for (const Case& c : cases) {
        HandGrid(3, 3, c.blocked);
        GameObject* object = m_Layer->Create("Walker");
        object->AddComponent<Transform>()->m_WorldPosition = c.from;
        auto* search = object->AddComponent<Pathfinding>();
        search->m_OwnPath = {{7, 7, 7}};
        m_AI->m_SharedPath = {{8, 8, 8}};
        m_AI->m_StartPaths = {{{9, 9, 9}}, {}};
        testing_support::CaptureStdout capture;
        EXPECT_EQ(search->FindPath(c.to, false), c.result) << c.what;
        EXPECT_EQ(capture.Stop(), c.printed) << c.what;
        ExpectPath(search->m_OwnPath, {{7, 7, 7}});
        ExpectPath(m_AI->m_SharedPath, {{8, 8, 8}});
        EXPECT_EQ(m_AI->m_StartPaths.size(), 2u) << c.what;
        // Only a search that got past its checks takes the from-owner argument.
        EXPECT_EQ(search->m_KeepOwnPath, std::string(c.what) != "walled off") << c.what;
    }
}

// One component searching again and again: each search leaves nothing of the one before, on a
// grid of another shape too, and a search with many copies waiting in the heap still finds the
// only way.
TEST_F(PathSearch, SuccessiveSearchesOnGridsOfOtherShapes) {
    // A corridor along row 0 with a dead end below every even column: the dead ends wait in the
    // heap, never taken, while the search runs along the corridor.
    constexpr int kColumns = 200;
    std::vector<std::pair<int, int>> blocked;
    for (int c = 1; c < kColumns; c += 2) blocked.push_back({1, c});
    HandGrid(2, kColumns, blocked);
    Pathfinding* search = Searcher(0, 0);
    Transform* walker = search->GetOwner()->GetComponent<Transform>();
    testing_support::CaptureStdout capture;
    ASSERT_TRUE(search->FindPath(Centre(0, kColumns - 1), true));
    NavPath corridor;
    for (int c = 1; c < kColumns; ++c) corridor.push_back(Centre(0, c));
    ExpectPath(search->m_OwnPath, corridor);

    // Into a dead end and back out of it.
    walker->m_WorldPosition = Centre(1, 10);
    ASSERT_TRUE(search->FindPath(Centre(1, 14), true));
    ExpectPath(search->m_OwnPath, Cells({{0, 10}, {0, 11}, {0, 12}, {0, 13}, {0, 14}, {1, 14}}));

    // A smaller grid of another shape, the same component.
    HandGrid(3, 3, {{0, 1}, {1, 1}});
    walker->m_WorldPosition = Centre(0, 0);
    ASSERT_TRUE(search->FindPath(Centre(0, 2), true));
    ExpectPath(search->m_OwnPath, Cells({{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}}));
    EXPECT_FALSE(search->FindPath(Centre(0, 1), true));
    ExpectPath(search->m_OwnPath, Cells({{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}}));

    // Published, then shorter, from the stored start at (0, 0).
    ASSERT_TRUE(search->FindPath(Centre(2, 2), false));
    ExpectPath(m_AI->m_SharedPath, Cells({{1, 0}, {2, 0}, {2, 1}, {2, 2}}));
    ASSERT_TRUE(search->FindPath(Centre(1, 0), false));
    ExpectPath(m_AI->m_SharedPath, Cells({{1, 0}}));
    ASSERT_EQ(m_AI->m_StartPaths.size(), 1u);
    ExpectPath(m_AI->m_StartPaths[0], Cells({{1, 0}}));
    EXPECT_EQ(capture.Stop(), "End pt is invalid!\n");
}

TEST_F(PathSearch, ClosedFlagStopsTheMoveEvenBetweenWalkableCells) {
    HandGrid(1, 3);
    m_AI->m_Grid[0][1].neighbours &= ~(1u << 12);  // no move from column 1 to column 2
    Pathfinding* search = Searcher(0, 0);
    testing_support::CaptureStdout capture;
    EXPECT_FALSE(search->FindPath(Centre(0, 2), true));
    EXPECT_EQ(capture.Stop(), "No path found\n");
}

TEST_F(PathSearch, SearchFromTheStoredStartPublishesTheSharedPath) {
    HandGrid(1, 4);
    Pathfinding* search = Searcher(0, 0);
    search->m_OwnPath = {{7, 7, 7}};
    m_AI->m_StartPaths = {{}, {}, {}};
    // The owner moves away; the stored start stays where it was made.
    search->GetOwner()->GetComponent<Transform>()->m_WorldPosition = Centre(0, 2);
    ASSERT_TRUE(search->FindPath(Centre(0, 3), false));
    EXPECT_FALSE(search->m_KeepOwnPath);
    ExpectPath(m_AI->m_SharedPath, Cells({{0, 1}, {0, 2}, {0, 3}}));
    ASSERT_EQ(m_AI->m_StartPaths.size(), 1u);
    ExpectPath(m_AI->m_StartPaths[0], m_AI->m_SharedPath);
    ExpectPath(search->m_OwnPath, {{7, 7, 7}});

    // From the owner it starts where the owner is now.
    ASSERT_TRUE(search->FindPath(Centre(0, 0), true));
    ExpectPath(search->m_OwnPath, Cells({{0, 1}, {0, 0}}));
}

TEST_F(PathSearch, BaseMapIgnoresCellsBlockedSinceTheBuild) {
    HandGrid(1, 3);
    m_AI->m_Grid[0][1].state = -1;  // as a script blocks it; the base map keeps the build
    m_AI->CloseCell(m_AI->m_Grid[0][1]);
    Pathfinding* search = Searcher(0, 0);
    testing_support::CaptureStdout capture;
    EXPECT_FALSE(search->FindPath(Centre(0, 2), true));
    search->ChangeLocalToBaseMap();
    EXPECT_TRUE(search->m_UseBaseMap);
    EXPECT_TRUE(search->FindPath(Centre(0, 2), true));
    capture.Stop();
    ExpectPath(search->m_OwnPath, Cells({{0, 1}, {0, 2}}));
    search->ChangeLocalToBaseMap();
    EXPECT_FALSE(search->m_UseBaseMap);
}

TEST_F(PathSearch, OwnerOutsideALayerOrWithoutTransformFindsNothing) {
    HandGrid(1, 3);
    GameObject loose(nullptr, 0);
    loose.AddComponent<Transform>()->m_WorldPosition = Centre(0, 0);
    auto* outside = loose.AddComponent<Pathfinding>();
    ExpectNear(outside->m_StoredStart, {0, 0, 0});
    EXPECT_FALSE(outside->FindPath(Centre(0, 2), true));
    EXPECT_FALSE(outside->FindPath(Centre(0, 2), false));

    // No Transform: the stored start stays (0, 0, 0); from the owner there is no start at all.
    auto* bare = m_Layer->Create("Bare")->AddComponent<Pathfinding>();
    ExpectNear(bare->m_StoredStart, {0, 0, 0});
    testing_support::CaptureStdout capture;
    EXPECT_FALSE(bare->FindPath(Centre(0, 2), true));
    EXPECT_EQ(capture.Stop(), "");
    // From the stored start (0, 0, 0), which lies in cell (0, 0), it still searches.
    EXPECT_TRUE(bare->FindPath(Centre(0, 2), false));
}

}  // namespace

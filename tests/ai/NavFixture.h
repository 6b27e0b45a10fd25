// Shared fixture of the navigation tests: a published AI system and physics world, a scene with
// one layer, ground and obstacle objects with box colliders, and hand-made grids for the search.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "ai/AISystem.h"
#include "ai/Pathfinding.h"
#include "physics/BoxCollider.h"
#include "physics/PhysicsSystem.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"

namespace nav_test {

using V3 = TVector3<float>;

inline void ExpectNear(const V3& actual, const V3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class NavTest : public ::testing::Test {
protected:
    NavTest() {
        PhysicsSystem::SetInstance(m_Physics.get());
        m_Physics->Initialize();
        AISystem::SetInstance(m_AI.get());
        m_Layer = m_Scene->CreateLayer("Main", false);
    }
    ~NavTest() override {
        m_Scene.reset();
        AISystem::SetInstance(nullptr);
        PhysicsSystem::SetInstance(nullptr);
    }

    // An object whose Transform has that position and scale, with a box collider that matches
    // the scale (or the given half extents).
    GameObject* Block(const char* name, const char* tag, const V3& position, const V3& scale) {
        return BlockWithBox(name, tag, position, scale, {scale.x * 0.5f, scale.y * 0.5f, scale.z * 0.5f});
    }
    GameObject* BlockWithBox(const char* name, const char* tag, const V3& position, const V3& scale, const V3& half) {
        GameObject* object = m_Layer->Create(name);
        object->m_Tag = tag;
        auto* transform = object->AddComponent<Transform>();
        transform->m_WorldPosition = position;
        transform->m_WorldScale = scale;
        auto* box = object->AddComponent<BoxCollider>();
        box->m_HalfWidth = half.x;
        box->m_HalfHeight = half.y;
        box->m_HalfDepth = half.z;
        return object;
    }

    // A grid of rows x columns walkable cells over x and z from 0, at height 0, with the border
    // flags of a build; then the listed cells blocked as a build blocks a wall. The base map is
    // a copy taken at the end.
    void HandGrid(int rows, int columns, const std::vector<std::pair<int, int>>& blocked = {}) {
        AISystem& ai = *m_AI;
        ai.m_Rows = rows;
        ai.m_Columns = columns;
        ai.m_MinX = ai.m_MinZ = 0.0f;
        ai.m_MaxX = 2.0f * columns;
        ai.m_MaxZ = 2.0f * rows;
        ai.m_Width = ai.m_MaxX;
        ai.m_Depth = ai.m_MaxZ;
        ai.m_OriginX = ai.m_OriginZ = 1.0f;
        ai.m_Grid.assign(rows, std::vector<PathNode>(columns));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                PathNode& node = ai.m_Grid[r][c];
                node.row = r;
                node.column = c;
                node.state = 1;
                node.position = Centre(r, c);
                if (r == 0) node.neighbours &= 0x00011111u;
                if (c == 0) node.neighbours &= 0x01101011u;
                if (c == columns - 1) node.neighbours &= 0x11010110u;
                if (r == rows - 1) node.neighbours &= 0x11111000u;
            }
        }
        for (const auto& [r, c] : blocked) {
            ai.CloseCell(ai.m_Grid[r][c]);
            ai.m_Grid[r][c].state = -1;
        }
        ai.m_BaseMap = ai.m_Grid;
    }

public:
    static V3 Centre(int row, int column) { return {1.0f + 2.0f * column, 0.0f, 1.0f + 2.0f * row}; }

protected:
    // A searcher standing on the cell, in the layer.
    Pathfinding* Searcher(int row, int column) {
        GameObject* object = m_Layer->Create("Walker");
        object->AddComponent<Transform>()->m_WorldPosition = Centre(row, column);
        return object->AddComponent<Pathfinding>();
    }

    std::unique_ptr<PhysicsSystem> m_Physics = std::make_unique<PhysicsSystem>();
    std::unique_ptr<AISystem> m_AI = std::make_unique<AISystem>();
    std::unique_ptr<Scene> m_Scene = std::make_unique<Scene>("Level");
    Layer* m_Layer = nullptr;
};

}  // namespace nav_test

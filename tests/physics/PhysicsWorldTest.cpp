// The world and its step: integration, the step length, forces, the broad-phase candidates, the
// registration of bodies and colliders with the world and the tree, and the bodies' boxes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include "physics/CollisionMesh_3D.h"
#include "physics/Manifold.h"
#include "scene/LevelLoader.h"
#include "scene/PropertyXml.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"
#include "PhysicsFixture.h"

namespace {

using namespace physics_test;
using testing_support::CaptureStdout;

using StepWorld = PhysicsWorld;

TEST_F(StepWorld, IntegratesVelocityAndPositionByTheCappedStep) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(RigidbodyComponent&)> setup;
        std::vector<float> steps;
        V3 velocity;
        V3 position;
    };
    const Case cases[] = {
        {"free fall from rest, h = 1/60", [](RigidbodyComponent& b) { b.m_AffectedByGravity = true; },
         {1.0f / 60.0f}, {0, -0.5f, 0}, {0, -0.5f / 120.0f, 0}},
        {"dt 0.05 runs h = 1/30", [](RigidbodyComponent& b) { b.m_AffectedByGravity = true; },
         {0.05f}, {0, -1.0f, 0}, {0, -0.5f / 30.0f, 0}},
        {"dt 0 does nothing", [](RigidbodyComponent& b) { b.m_AffectedByGravity = true; b.m_LinearVelocity = {1, 0, 0}; },
         {0.0f}, {1, 0, 0}, {0, 0, 0}},
        {"negative dt does nothing", [](RigidbodyComponent& b) { b.m_AffectedByGravity = true; b.m_LinearVelocity = {1, 0, 0}; },
         {-0.02f}, {1, 0, 0}, {0, 0, 0}},
        {"NaN dt does nothing", [](RigidbodyComponent& b) { b.m_AffectedByGravity = true; },
         {kNaN}, {0, 0, 0}, {0, 0, 0}},
        {"inverse mass not yet computed", [](RigidbodyComponent& b) {
             b.m_InverseMass = 0.0f; b.m_AffectedByGravity = true; b.m_LinearVelocity = {3, 0, 0}; },
         {1.0f / 60.0f}, {3, 0, 0}, {0, 0, 0}},
        {"DYNAMIC of mass 0", [](RigidbodyComponent& b) {
             b.m_Mass = 0.0f; b.ComputeInverseMass(); b.m_AffectedByGravity = true; b.m_LinearVelocity = {3, 0, 0}; },
         {1.0f / 60.0f}, {3, 0, 0}, {0, 0, 0}},
        {"STATIC with an inverse mass still moves", [](RigidbodyComponent& b) {
             b.m_Bodytype = Bodytype::STATIC; b.m_LinearVelocity = {6, 0, 0}; },
         {0.5f}, {6, 0, 0}, {0.2f, 0, 0}},
        // 60 units of force on mass 2 for one step of 1/60: +0.5; the second step has none.
        {"a force acts for exactly one step", [](RigidbodyComponent& b) {
             b.m_Mass = 2.0f; b.ComputeInverseMass(); b.AddForce({60, 0, 0}); },
         {1.0f / 60.0f, 1.0f / 60.0f}, {0.5f, 0, 0}, {0.25f / 60.0f + 0.5f / 60.0f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RigidbodyComponent* body = Body(c.what, {0, 0, 0});
        c.setup(*body);
        for (float dt : c.steps) Step(dt);
        ExpectNear(body->m_LinearVelocity, c.velocity);
        ExpectNear(PositionOf(body), c.position);
        EXPECT_EQ(body->GetForce(), (V3{0, 0, 0}));
        body->GetOwner()->Destroy();
        EndFrame();
    }
}

TEST_F(StepWorld, BroadPhaseMakesOneCandidatePerOverlappingPairOfBodies) {
    // Immovable, so that the contact resolution leaves the tree as it is.
    RigidbodyComponent* a = Body("A", {0, 0, 0}, 0.0f);
    Sphere(a);
    Step(0.01f);
    EXPECT_TRUE(m_World->m_CandidateManifolds.empty());  // one leaf has no pairs

    RigidbodyComponent* b = Body("B", {0.8f, 0, 0}, 0.0f);
    Sphere(b);
    RigidbodyComponent* far = Body("Far", {20, 0, 0});
    Sphere(far);
    Body("No colliders", {0.4f, 0, 0});
    Step(0.01f);

    ASSERT_EQ(m_World->m_CandidateManifolds.size(), 1u);
    const Manifold& m = m_World->m_CandidateManifolds[0];
    const std::set<RigidbodyComponent*> pair{m.m_First, m.m_Second};
    EXPECT_EQ(pair, (std::set<RigidbodyComponent*>{a, b}));
    // The pair's first body is the tree's first leaf: the order the tree reports.
    std::vector<std::pair<IComponent*, IComponent*>> reported;
    AabbTree::QueryAllPairs(m_World->m_BroadPhase.GetRoot(),
                            [&](IComponent* x, IComponent* y) { reported.emplace_back(x, y); });
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, m.m_First);
    EXPECT_EQ(m.m_FirstColliders, m.m_First->GetColliders());
    EXPECT_EQ(m.m_SecondColliders, m.m_Second->GetColliders());
    // A new manifold holds nothing but the bodies and their colliders.
    const Manifold fresh(a, b);
    EXPECT_EQ(fresh.m_ContactCount, 0u);
    EXPECT_EQ(fresh.m_Penetration, 0.0f);
    EXPECT_EQ(fresh.m_Normal, (V3{0, 0, 0}));
    EXPECT_EQ(fresh.m_Restitution, 0.0f);
    EXPECT_EQ(fresh.m_Contacts[0], (V3{0, 0, 0}));
}

TEST_F(StepWorld, ADestroyedBodyLeavesNullsInTheCurrentManifolds) {
    RigidbodyComponent* a = Body("A", {0, 0, 0});
    RigidbodyComponent* b = Body("B", {1, 0, 0});
    RigidbodyComponent* c = Body("C", {2, 0, 0});
    m_World->m_CurrentManifolds.emplace_back(a, b);
    m_World->m_CurrentManifolds.emplace_back(b, c);
    b->GetOwner()->Destroy();
    EndFrame();
    ASSERT_EQ(m_World->m_CurrentManifolds.size(), 2u);
    EXPECT_EQ(m_World->m_CurrentManifolds[0].m_First, a);
    EXPECT_EQ(m_World->m_CurrentManifolds[0].m_Second, nullptr);
    EXPECT_EQ(m_World->m_CurrentManifolds[1].m_First, nullptr);
    EXPECT_EQ(m_World->m_CurrentManifolds[1].m_Second, c);
    EXPECT_EQ(m_World->m_Bodies, (std::vector<RigidbodyComponent*>{a, c}));
}

TEST_F(StepWorld, ManifoldListsGrowWithThePairsFoundNotWithTheSquareOfTheBodies) {
    // 5,000 bodies in two layers (a layer holds 4,096 objects): 2,500 touching pairs far apart.
    Layer* second = m_Scene->CreateLayer("Second", false);
    for (int i = 0; i < 2500; ++i) {
        Layer* layer = i < 1250 ? m_Layer : second;
        const float x = static_cast<float>(i % 50) * 10.0f;
        const float z = static_cast<float>(i / 50) * 10.0f;
        Sphere(Body("L", {x, 0, z}, 1.0f, layer));
        Sphere(Body("R", {x + 0.9f, 0, z}, 1.0f, layer));
    }
    ASSERT_EQ(m_World->m_Bodies.size(), 5000u);
    Step(0.01f);
    Step(0.01f);
    const auto& candidates = m_World->m_CandidateManifolds;
    EXPECT_EQ(candidates.size(), 2500u);
    EXPECT_LE(candidates.capacity(), 2 * candidates.size());
    EXPECT_LE(m_World->m_CurrentManifolds.capacity(), 2 * candidates.size());
    EXPECT_LE(m_World->m_PreviousManifolds.capacity(), 2 * candidates.size());
}

// ---------------------------------------------------------------------------------------------
// Registration

using Registration = PhysicsWorld;

TEST_F(Registration, CollidersAndBodiesJoinOnlyInALayerOfAScene) {
    // Outside any layer, and in a layer that belongs to no scene: in no list.
    GameObject loose(nullptr, 0);
    auto* looseBody = loose.AddComponent<RigidbodyComponent>();
    loose.AddComponent<SphereCollider>();
    Layer sceneless(nullptr, 7, "Alone", false);
    GameObject* orphan = sceneless.Create("Orphan");
    orphan->AddComponent<RigidbodyComponent>();
    orphan->AddComponent<BoxCollider>();
    EXPECT_TRUE(m_World->m_Colliders.empty());
    EXPECT_TRUE(m_World->m_Bodies.empty());
    EXPECT_EQ(m_World->m_BroadPhase.GetLeafCount(), 0u);
    EXPECT_NE(loose.GetComponent<Transform>(), nullptr);  // the Transform is made all the same
    EXPECT_TRUE(looseBody->GetColliders().empty());

    // A collider without a body: in the world's list only (ray casts see it, nothing collides).
    GameObject* wall = Object("Wall", {0, 0, 0});
    auto* wallBox = wall->AddComponent<BoxCollider>();
    EXPECT_EQ(m_World->m_Colliders, (std::vector<CollisionMesh_3D*>{wallBox}));
    EXPECT_EQ(m_World->m_BroadPhase.GetLeafCount(), 0u);

    // A body added after its colliders gathers them in component order and enters the tree.
    GameObject* late = Object("Late", {5, 0, 0});
    auto* s = late->AddComponent<SphereCollider>();
    auto* b = late->AddComponent<BoxCollider>();
    auto* body = late->AddComponent<RigidbodyComponent>();
    EXPECT_EQ(body->GetColliders(), (std::vector<CollisionMesh_3D*>{s, b}));
    EXPECT_TRUE(m_World->m_BroadPhase.Contains(body));

    // Initialize repeats the registration without listing the body twice.
    body->Initialize();
    body->Initialize();
    EXPECT_EQ(m_World->m_Bodies, (std::vector<RigidbodyComponent*>{body}));
    EXPECT_EQ(body->GetColliders(), (std::vector<CollisionMesh_3D*>{s, b}));
    late->Destroy();
    EndFrame();
    EXPECT_TRUE(m_World->m_Bodies.empty());
    EXPECT_EQ(m_World->m_Colliders, (std::vector<CollisionMesh_3D*>{wallBox}));
    EXPECT_EQ(m_World->m_BroadPhase.GetLeafCount(), 0u);
}

TEST_F(Registration, TheBodysLeafHoldsItsFirstColliderExactlyThenTheUnion) {
    RigidbodyComponent* body = Body("Body", {-10, 5, 0});
    EXPECT_FALSE(m_World->m_BroadPhase.Contains(body));  // no collider yet

    // BoxCollider's constructor takes its extents before it joins the body.
    auto* box = new BoxCollider(body->GetOwner(), {1, 2, 3});
    body->GetOwner()->m_Components.push_back(box);
    const Aabb first{{-11, 3, -3}, {-9, 7, 3}};
    EXPECT_EQ(ComputeRigidbodyAabb(*body), first);
    ASSERT_NE(m_World->m_BroadPhase.GetLeaf(body), nullptr);
    EXPECT_EQ(m_World->m_BroadPhase.GetLeaf(body)->m_Box, AabbTree::Fatten(first));

    // A sphere of radius 0.5 at the body's position: inside the first box, the union is the same
    // and the leaf is made again; a second box reaching out widens it.
    body->GetOwner()->AddComponent<SphereCollider>();
    EXPECT_EQ(m_World->m_BroadPhase.GetLeaf(body)->m_Box, AabbTree::Fatten(first));
    auto* wide = new BoxCollider(body->GetOwner(), {4, 0.5f, 0.5f});
    body->GetOwner()->m_Components.push_back(wide);
    const Aabb both{{-14, 3, -3}, {-6, 7, 3}};
    EXPECT_EQ(m_World->m_BroadPhase.GetLeaf(body)->m_Box, AabbTree::Fatten(both));
    std::string why;
    EXPECT_TRUE(m_World->m_BroadPhase.Validate(&why)) << why;
}

TEST_F(Registration, TheBodysBoxIsTheUnionOfItsCollidersBoxes) {
    constexpr float kMax = std::numeric_limits<float>::max();
    RigidbodyComponent* empty = Body("Empty", {1, 2, 3});
    EXPECT_EQ(ComputeRigidbodyAabb(*empty), (Aabb{{kMax, kMax, kMax}, {-kMax, -kMax, -kMax}}));

    // (0, 0, 0)-(1, 1, 1) and (-1, 0.5, 0.5)-(0.5, 2, 0.5).
    RigidbodyComponent* two = Body("Two", {0, 0, 0});
    Box(two, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f});
    Box(two, {0.75f, 0.75f, 0.0f}, {-0.25f, 1.25f, 0.5f});
    EXPECT_EQ(ComputeRigidbodyAabb(*two), (Aabb{{-1, 0, 0}, {1, 2, 1}}));

    // A collider without a box of its own counts its corners as (0, 0, 0), with the message.
    RigidbodyComponent* convex = Body("Convex", {5, 5, 5});
    Box(convex, {1, 1, 1});
    CaptureStdout capture;
    convex->GetOwner()->AddComponent<ConvexCollider>();
    const Aabb box = ComputeRigidbodyAabb(*convex);
    EXPECT_EQ(capture.Stop(), "Failed to override the base function\nFailed to override the base function\n");
    EXPECT_EQ(box, (Aabb{{0, 0, 0}, {6, 6, 6}}));
}

TEST_F(Registration, DeactivationLeavesBodiesAndCollidersInTheWorld) {
    RigidbodyComponent* body = Body("Body", {0, 0, 0});
    body->m_AffectedByGravity = true;
    SphereCollider* sphere = Sphere(body);
    body->GetOwner()->m_ToggleActive = true;
    EndFrame();
    ASSERT_FALSE(body->GetOwner()->m_IsActive);
    EXPECT_EQ(m_World->m_Colliders, (std::vector<CollisionMesh_3D*>{sphere}));
    EXPECT_EQ(m_World->m_Bodies, (std::vector<RigidbodyComponent*>{body}));
    EXPECT_TRUE(m_World->m_BroadPhase.Contains(body));
    Step(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(body->m_LinearVelocity.y, -0.5f);
}

TEST_F(Registration, ARemovedColliderLeavesItsBodyWhoseBoxIsMadeAgain) {
    RigidbodyComponent* body = Body("Body", {0, 0, 0});
    GameObject* object = body->GetOwner();
    Sphere(body, 0.5f);
    auto* big = object->AddComponent<BoxCollider>();
    big->m_HalfWidth = 10.0f;
    body->RefreshBroadPhase();
    ASSERT_EQ(body->GetColliders().size(), 2u);

    object->RemoveComponent<BoxCollider>();
    // Parked until the end of the frame: the body still lists it.
    EXPECT_EQ(body->GetColliders().size(), 2u);
    EndFrame();
    ASSERT_EQ(body->GetColliders().size(), 1u);
    EXPECT_EQ(m_World->m_BroadPhase.GetLeaf(body)->m_Box, AabbTree::Fatten(Aabb{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}));
    Step(0.01f);  // nothing reads the destroyed box

    object->RemoveComponent<SphereCollider>();
    EndFrame();
    EXPECT_TRUE(body->GetColliders().empty());
    EXPECT_FALSE(m_World->m_BroadPhase.Contains(body));
    EXPECT_TRUE(m_World->m_Colliders.empty());

    // A body destroyed before its colliders: they outlive it without pointing at it (the
    // sanitizer build checks the collider's destruction).
    RigidbodyComponent* other = Body("Other", {3, 0, 0});
    Sphere(other);
    other->GetOwner()->RemoveComponent<RigidbodyComponent>();
    EndFrame();
    other = nullptr;
    GameObject* owner = m_World->m_Colliders.at(0)->GetOwner();
    owner->RemoveComponent<SphereCollider>();
    EndFrame();
    EXPECT_TRUE(m_World->m_Colliders.empty());
    EXPECT_EQ(m_World->m_BroadPhase.GetLeafCount(), 0u);
}

TEST_F(Registration, AnImmovableBodysBoxIsMadeAgainOnlyWhenItWasMoved) {
    RigidbodyComponent* floor = Body("Floor", {0, 0, 0}, 0.0f);
    floor->GetOwner()->AddComponent<ConvexCollider>();
    {
        CaptureStdout capture;
        Step(0.01f);
        Step(0.01f);
        EXPECT_EQ(capture.Stop(), "");
    }
    // Moved by a script: the next step makes its box again (once).
    auto* box = floor->GetOwner()->AddComponent<BoxCollider>();
    (void)box;
    floor->GetOwner()->GetComponent<Transform>()->m_WorldPosition = {30, 0, 0};
    {
        CaptureStdout capture;
        Step(0.01f);
        Step(0.01f);
        EXPECT_EQ(capture.Stop(), "Failed to override the base function\n");
    }
    const AabbTreeNode* leaf = m_World->m_BroadPhase.GetLeaf(floor);
    ASSERT_NE(leaf, nullptr);
    EXPECT_GE(leaf->m_Box.m_Max.x, 30.5f);
}

// A level floor of mass 0 whose extents the file sets after the collider was made: the loaded
// body's leaf covers the whole floor.
TEST(LevelFloor, AnImmovableFloorLoadedFromALevelKeepsALeafOverItsWholeExtent) {
    testing_support::TempWorkDir dir;
    PhysicsSystem world;
    PhysicsSystem::SetInstance(&world);
    world.Initialize();
    const auto value = [](float f) { return EncodeValue(&f, sizeof f); };
    const std::string level =
        "<Level><Main><Floor>"
        "<Transform><m_WorldPosition Type=\"struct TVector3&lt;float&gt;\" Value=\"" +
        EncodeValue(std::array<float, 3>{0, -1, 0}.data(), 12) +
        "\"/></Transform>"
        "<RigidbodyComponent><m_Mass Type=\"float\" Value=\"" + value(0.0f) + "\"/>"
        "<m_Bodytype Type=\"enum Bodytype\" Value=\"0,0,0,0,\"/></RigidbodyComponent>"
        "<BoxCollider><m_HalfWidth Type=\"float\" Value=\"" + value(50.0f) + "\"/>"
        "<m_HalfHeight Type=\"float\" Value=\"" + value(0.5f) + "\"/>"
        "<m_HalfDepth Type=\"float\" Value=\"" + value(50.0f) + "\"/></BoxCollider>"
        "</Floor></Main></Level>";
    dir.WriteFile("Level.xml", level);
    std::unique_ptr<Scene> scene;
    {
        CaptureStdout quiet;
        LoadLevel("Level.xml", [&](const std::string& name) {
            scene = std::make_unique<Scene>(name);
            return scene.get();
        });
    }
    ASSERT_EQ(world.m_Bodies.size(), 1u);
    RigidbodyComponent* floor = world.m_Bodies[0];
    EXPECT_EQ(floor->GetInverseMass(), 0.0f);
    EXPECT_EQ(floor->m_Bodytype, Bodytype::STATIC);
    const AabbTreeNode* leaf = world.m_BroadPhase.GetLeaf(floor);
    ASSERT_NE(leaf, nullptr);
    EXPECT_LE(leaf->m_Box.m_Min.x, -50.0f);
    EXPECT_GE(leaf->m_Box.m_Max.z, 50.0f);
    EXPECT_LE(leaf->m_Box.m_Min.y, -1.5f);
    EXPECT_GE(leaf->m_Box.m_Max.y, -0.5f);
    scene.reset();
    PhysicsSystem::SetInstance(nullptr);
}

}  // namespace

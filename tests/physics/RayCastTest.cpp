// The world's ray cast: every collider hit, in the order of the collider list.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "PhysicsFixture.h"

namespace {

using namespace physics_test;

using RayCasts = PhysicsWorld;

TEST_F(RayCasts, EmptyWorldGivesNoHits) {
    EXPECT_TRUE(m_World->RayCastAll(Ray{{0, 0, 0}, {1, 0, 0}, 100}).empty());
}

// Both colliders lie on the x axis, and the two assertions on hits[0] and hits[1] fail if the
// results are ever sorted by distance.
TEST_F(RayCasts, HitsComeInListOrderAndReachPastTheLength) {
    // Listed first but farther: the list order stands, not the distance. The ray's length of 1
    // does not stop it short of the sphere 100 units away.
    RigidbodyComponent* far = Body("Far", {100, 0, 0});
    Sphere(far, 1.0f);
    RigidbodyComponent* near = Body("Near", {10, 0, 0});
    Box(near, {1, 1, 1});
    Object("Beside", {0, 50, 0})->AddComponent<SphereCollider>();  // not on the ray

    const std::vector<RayCastData> hits = m_World->RayCastAll(Ray{{0, 0, 0}, {2, 0, 0}, 1});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].m_Object, far->GetOwner());
    // The sphere's near side is at x = 100 - 1 = 99. With the direction (2, 0, 0), 99 / 2 = 49.5,
    // so the direction is used as given and not normalised first.
    EXPECT_NEAR(hits[0].m_HitFraction, 49.5f, 1e-4f);  // in multiples of the direction
    ExpectNear(hits[0].m_Point, {99, 0, 0}, 1e-3f);
    ExpectNear(hits[0].m_Normal, {1, 0, 0});
    EXPECT_EQ(hits[1].m_Object, near->GetOwner());
    // Box takes half extents: the face met first is at 10 - 1 = 9.
    ExpectNear(hits[1].m_Point, {9, 0, 0}, 1e-3f);
}

TEST_F(RayCasts, InactiveObjectsGhostsAndBodilessCollidersAreHit) {
    GameObject* inactive = Object("Inactive", {0, 0, 5});
    inactive->AddComponent<SphereCollider>();
    inactive->m_IsActive = false;
    RigidbodyComponent* ghost = Body("Ghost", {0, 0, 10});
    ghost->m_IsGhost = true;
    Sphere(ghost);
    GameObject* bodiless = Object("Bodiless", {0, 0, 15});
    bodiless->AddComponent<BoxCollider>();

    // The three stand behind one another on the z axis, so a nearer hit does not hide those behind
    // it. The length of 0 does not shorten the cast either.
    const std::vector<RayCastData> hits = m_World->RayCastAll(Ray{{0, 0, 0}, {0, 0, 1}, 0});
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].m_Object, inactive);
    EXPECT_EQ(hits[1].m_Object, ghost->GetOwner());
    EXPECT_EQ(hits[2].m_Object, bodiless);
}

TEST_F(RayCasts, RemovedColliderIsNoLongerHit) {
    GameObject* object = Object("Gone", {0, 0, 5});
    object->AddComponent<SphereCollider>();
    object->RemoveComponent<SphereCollider>();
    // The frame is ended between the removal and the cast, so the test settles only what a cast
    // sees from then on.
    EndFrame();
    EXPECT_TRUE(m_World->RayCastAll(Ray{{0, 0, 0}, {0, 0, 1}, 0}).empty());
}

// Every ordered comparison with NaN is false, so a hit test that rejects by comparing can let NaN
// through as a hit. The rows put the bad value in the origin, in the direction and on an axis the
// ray does not move along.
TEST_F(RayCasts, ARayThatIsNotFiniteHitsNothing) {
    RigidbodyComponent* box = Body("Box", {5, 0, 0});
    Box(box, {1, 1, 1});
    RigidbodyComponent* sphere = Body("Sphere", {-5, 0, 0});
    Sphere(sphere, 1.0f);
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Ray ray;
    };
    const Case cases[] = {
        {"NaN origin", {{kNaN, 0, 0}, {1, 0, 0}, 10}},
        {"NaN direction towards the box", {{0, 0, 0}, {1, kNaN, 0}, 10}},
        {"NaN direction beside the box", {{0, 5, 0}, {kNaN, 0, 0}, 10}},
        {"NaN along an axis the ray does not move on", {{0, kNaN, 0}, {1, 0, 0}, 10}},
        {"infinite direction", {{0, 0, 0}, {-kInf, 0, 0}, 10}},
        {"infinite origin", {{kInf, 0, 0}, {-1, 0, 0}, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(m_World->RayCastAll(c.ray).empty());
    }
    // Without this check the loop would also pass in a world where nothing can be hit. Only the
    // box counts, as the sphere at x = -5 lies behind the origin.
    EXPECT_EQ(m_World->RayCastAll(Ray{{0, 0, 0}, {1, 0, 0}, 10}).size(), 1u);  // the same world, a sound ray
}

}  // namespace

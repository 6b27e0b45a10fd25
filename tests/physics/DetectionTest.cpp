// Narrow-phase detection: the dispatch table, each detector's contact and normal, which
// collider each one uses, and the capsule's own operations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <typeinfo>
#include <string>
#include <utility>

#include "physics/CollisionDetection.h"
#include "physics/Manifold.h"
#include "scene/ComponentRegistry.h"
#include "support/CaptureStdout.h"
#include "PhysicsFixture.h"

namespace {

using namespace physics_test;
using testing_support::CaptureStdout;

class Detection : public PhysicsWorld {
public:
    // The offset is written after Sphere() has refreshed the broad phase, so the body's leaf is
    // not made again for it, whereas BoxBody hands it to Box(), which refreshes last. Cases with a
    // sphere offset go straight to a Manifold.
    RigidbodyComponent* SphereBody(const V3& p, float r = 0.5f, const V3& offset = {}) {
        RigidbodyComponent* body = Body("Sphere", p);
        Sphere(body, r)->m_offset = offset;
        return body;
    }
    RigidbodyComponent* BoxBody(const V3& p, const V3& half = {0.5f, 0.5f, 0.5f}, const V3& offset = {}) {
        RigidbodyComponent* body = Body("Box", p);
        Box(body, half, offset);
        return body;
    }
    RigidbodyComponent* CapsuleBody(const V3& p, float r, float h) {
        RigidbodyComponent* body = Body("Capsule", p);
        Capsule(body, r, h);
        return body;
    }
};

TEST_F(Detection, EachDetectorFindsContactAlongTheNormalFromTheFirstBodyToTheSecond) {
    struct Case {
        const char* what;
        // The bodies are made when the case runs, not when the table is built, so only one pair is
        // in the world at a time.
        std::function<std::pair<RigidbodyComponent*, RigidbodyComponent*>(Detection&)> make;
        bool contact;
        float penetration;
        V3 normal;
    };
    using P = std::pair<RigidbodyComponent*, RigidbodyComponent*>;
    // Depth is the sum of the reaches minus the distance. Spheres of radius 0.5 at 0.9 give 1.0 -
    // 0.9 = 0.1, and at exactly 1.0 there is no contact. For the sphere at (0.8, 0.6, 0) the
    // nearest point of the capsule's axis is (0, 0.6, 0), so the distance is 0.8 and the depth
    // 0.2. The box at x = 5 with offset -4.2 stands at 0.8 and gives 0.2 again. Concentric spheres
    // have no direction between them, so a fixed +x is expected.
    const Case cases[] = {
        {"spheres 0.9 apart", [](Detection& d) { return P{d.SphereBody({0, 0, 0}), d.SphereBody({0.9f, 0, 0})}; },
         true, 0.1f, {1, 0, 0}},
        {"spheres exactly 1.0 apart", [](Detection& d) { return P{d.SphereBody({0, 0, 0}), d.SphereBody({1, 0, 0})}; },
         false, 0, {}},
        {"concentric spheres: the first radius", [](Detection& d) { return P{d.SphereBody({2, 2, 2}, 0.3f), d.SphereBody({2, 2, 2})}; },
         true, 0.3f, {1, 0, 0}},
        {"spheres ignore the offset",
         [](Detection& d) { return P{d.SphereBody({0, 0, 0}), d.SphereBody({0.9f, 0, 0}, 0.5f, {5, 0, 0})}; },
         true, 0.1f, {1, 0, 0}},
        {"boxes tied on x and y choose z",
         [](Detection& d) { return P{d.BoxBody({0, 0, 0}), d.BoxBody({0.9f, 0.9f, 0.5f})}; }, true, 0.5f, {0, 0, 1}},
        {"boxes: the second on the negative side of x",
         [](Detection& d) { return P{d.BoxBody({0, 0, 0}), d.BoxBody({-0.8f, 0.1f, 0})}; }, true, 0.2f, {-1, 0, 0}},
        {"boxes use the offset",
         [](Detection& d) { return P{d.BoxBody({0, 0, 0}), d.BoxBody({5, 0, 0}, {0.5f, 0.5f, 0.5f}, {-4.2f, 0, 0})}; },
         true, 0.2f, {1, 0, 0}},
        {"boxes apart through the offset",
         [](Detection& d) { return P{d.BoxBody({0, 0, 0}), d.BoxBody({0.5f, 0, 0}, {0.5f, 0.5f, 0.5f}, {5, 0, 0})}; },
         false, 0, {}},
        {"sphere first, capsule second",
         [](Detection& d) { return P{d.SphereBody({0.8f, 0.6f, 0}), d.CapsuleBody({0, 0, 0}, 0.5f, 1)}; }, true, 0.2f, {-1, 0, 0}},
        {"capsule first, sphere second",
         [](Detection& d) { return P{d.CapsuleBody({0, 0, 0}, 0.5f, 1), d.SphereBody({0.8f, 0.6f, 0})}; }, true, 0.2f, {1, 0, 0}},
        {"capsules: the first taken as a sphere",
         [](Detection& d) { return P{d.CapsuleBody({0, 0.2f, 0}, 0.5f, 5), d.CapsuleBody({0.8f, 0, 0}, 0.5f, 1)}; },
         true, 0.2f, {1, 0, 0}},
        {"capsule and box never touch",
         [](Detection& d) { return P{d.CapsuleBody({0, 0, 0}, 0.5f, 1), d.BoxBody({0, 0, 0}, {2, 2, 2})}; }, false, 0, {}},
        {"sphere above a box",
         [](Detection& d) { return P{d.SphereBody({0, 0.8f, 0}), d.BoxBody({0, 0, 0})}; }, true, 0.2f, {0, -1, 0}},
        {"box below a sphere",
         [](Detection& d) { return P{d.BoxBody({0, 0, 0}), d.SphereBody({0, 0.8f, 0})}; }, true, 0.2f, {0, 1, 0}},
        {"sphere beside a box with offsets",
         [](Detection& d) { return P{d.BoxBody({0, 0, 0}, {0.5f, 0.5f, 0.5f}, {1, 0, 0}), d.SphereBody({0, 0, 0}, 0.5f, {1.8f, 0, 0})}; },
         true, 0.2f, {1, 0, 0}},
        {"sphere clear of a box", [](Detection& d) { return P{d.BoxBody({0, 0, 0}), d.SphereBody({0, 1.2f, 0})}; }, false, 0, {}},
        {"sphere centre at the box centre: pushed to -z",
         [](Detection& d) { return P{d.BoxBody({0, 0, 0}), d.SphereBody({0, 0, 0})}; }, true, 0.0f, {0, 0, -1}},
        {"sphere centre on the box face it is pushed to",
         [](Detection& d) { return P{d.BoxBody({0, 0, 0}, {0.1f, 0.5f, 0.5f}), d.SphereBody({0.1f, 0.2f, 0.3f})}; },
         true, 0.5f, {1, 0, 0}},
        {"sphere centre at a box corner",
         [](Detection& d) { return P{d.BoxBody({0, 0, 0}), d.SphereBody({-0.5f, -0.5f, -0.5f})}; }, true, 0.5f, {0, 0, -1}},
        {"sphere centre on a flat box's mid-plane",
         [](Detection& d) { return P{d.BoxBody({0, 0, 0}, {0, 0.5f, 0.5f}), d.SphereBody({0, 0.2f, 0.3f})}; }, true, 0.5f, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [a, b] = c.make(*this);
        Manifold manifold(a, b);
        manifold.Detect();
        ASSERT_EQ(manifold.m_ContactCount, c.contact ? 1u : 0u);
        if (c.contact) {
            EXPECT_NEAR(manifold.m_Penetration, c.penetration, 1e-5f);
            ExpectNear(manifold.m_Normal, c.normal);
            // Matters where the centres coincide or the sphere's centre lies on a face:
            // normalising a zero vector there would give NaN.
            EXPECT_TRUE(std::isfinite(manifold.m_Contacts[0].x) && std::isfinite(manifold.m_Contacts[0].y));
        }
        // Destroy() takes effect in EndFrame(), which clears the world for the next case. The
        // local manifold still names both bodies, so nothing may read it after that.
        a->GetOwner()->Destroy();
        b->GetOwner()->Destroy();
        EndFrame();
    }
}

TEST_F(Detection, SphereContactPointLiesOnTheFirstSphere) {
    // The centres are 0.9 apart along y, so the surfaces meet that line at 0.5 and 0.4. The
    // expected point is the first centre plus its radius along the normal, 0 + 0.5, not the middle
    // at 0.45.
    Manifold manifold(SphereBody({1, 0, 0}), SphereBody({1, 0.9f, 0}));
    manifold.Detect();
    ExpectNear(manifold.m_Contacts[0], {1, 0.5f, 0});
}

TEST_F(Detection, DetectorsUseEachBodysFirstColliderAndNoPairOfStaticBodies) {
    // A small first sphere decides for every pair, though the second would reach.
    RigidbodyComponent* a = SphereBody({0, 0, 0}, 0.1f);
    // Radii 0.1 and 0.5 add up to 0.6, short of the distance 0.9, while 2.0 + 0.5 would reach. A
    // count of 0 therefore means the second sphere was not tried.
    Sphere(a, 2.0f);
    RigidbodyComponent* b = SphereBody({0.9f, 0, 0});
    Manifold twoSpheres(a, b);
    twoSpheres.Detect();
    EXPECT_EQ(twoSpheres.m_ContactCount, 0u);

    // Every collider of the body is copied into the manifold, however many there are.
    Box(a, {3, 3, 3});
    Manifold three(a, b);
    // Taken before the move, so the copy must hold lists of its own that stay whole when the
    // source is moved away.
    const Manifold copied = three;
    std::vector<Manifold> moved;
    moved.push_back(std::move(three));
    EXPECT_EQ(copied.m_FirstColliders, a->GetColliders());
    EXPECT_EQ(moved[0].m_FirstColliders, a->GetColliders());
    EXPECT_EQ(copied.m_SecondColliders, b->GetColliders());
    moved[0].Detect();  // sphere-sphere misses; the box then finds the second sphere
    EXPECT_EQ(moved[0].m_ContactCount, 1u);

    // Overlapping STATIC bodies are never tested; one STATIC body is.
    RigidbodyComponent* c = SphereBody({10, 0, 0});
    // Half a unit apart with radii of 0.5, the spheres overlap by 0.5, so only the body types can
    // explain a count of 0.
    RigidbodyComponent* d = SphereBody({10.5f, 0, 0});
    c->m_Bodytype = Bodytype::STATIC;
    d->m_Bodytype = Bodytype::STATIC;
    Manifold statics(c, d);
    statics.Detect();
    EXPECT_EQ(statics.m_ContactCount, 0u);
    d->m_Bodytype = Bodytype::DYNAMIC;
    Manifold mixed(c, d);
    mixed.Detect();
    EXPECT_EQ(mixed.m_ContactCount, 1u);

    // A body without colliders never touches.
    Manifold bare(Body("Bare", {10, 0, 0}), c);
    // The bare body stands exactly at the other's position and is not STATIC, so the missing
    // collider alone accounts for the count of 0.
    bare.Detect();
    EXPECT_EQ(bare.m_ContactCount, 0u);
}

TEST_F(Detection, AColliderRemovedEarlierInTheFrameTouchesNothingInALaterStep) {
    // Parked until the end of the frame, the collider is still in its body's list but no
    // longer found on its owner: a catch-up step in between sees no contact.
    for (bool box : {false, true}) {
        SCOPED_TRACE(box ? "boxes" : "spheres");
        RigidbodyComponent* a = box ? BoxBody({0, 0, 0}) : SphereBody({0, 0, 0});
        RigidbodyComponent* b = box ? BoxBody({0.9f, 0, 0}) : SphereBody({0.9f, 0, 0});
        for (RigidbodyComponent* body : {a, b}) {  // nothing pushes them apart
            // Mass 0 gives an inverse mass of 0, which keeps the overlap of 1.0 - 0.9 = 0.1 in
            // place. Otherwise the first step could separate the pair and the second would find
            // nothing for the wrong reason.
            body->m_Mass = 0.0f;
            body->ComputeInverseMass();
        }
        Step(0.01f);
        ASSERT_EQ(m_World->m_CurrentManifolds.size(), 1u);
        if (box) {
            b->GetOwner()->RemoveComponent<BoxCollider>();
        } else {
            b->GetOwner()->RemoveComponent<SphereCollider>();
        }
        ASSERT_EQ(b->GetColliders().size(), 1u);
        Step(0.01f);
        EXPECT_TRUE(m_World->m_CurrentManifolds.empty());
        a->GetOwner()->Destroy();
        b->GetOwner()->Destroy();
        EndFrame();
    }
}

TEST(CollisionDispatch, PicksTheDetectorOfEachShapePairAndRefusesOtherTypes) {
    using T = CollisionShapeType;
    const ZRCollisionDispatch& dispatch = ZRCollisionDispatch::Get();
    const T types[] = {T::SPHERE, T::CAPSULE, T::CONVEX_POLY};
    // Rows and columns follow types[]. The table is symmetric because one detector serves both
    // orders of a pair, which is why the detector cases check the normal's sign for sphere and
    // capsule either way round.
    const char* names[3][3] = {{"SphereVsSphere", "SphereVsCapsule", "SphereVsConvexPolygon"},
                               {"SphereVsCapsule", "CapsuleVsCapsule", "CapsuleVsConvexPolygon"},
                               {"SphereVsConvexPolygon", "CapsuleVsConvexPolygon", "ConvexPolygonVsConvexPolygon"}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const BaseDetectionAlgorithm* algorithm = dispatch.GetAlgorithm(types[i], types[j]);
            ASSERT_NE(algorithm, nullptr);
            // Dereferencing makes typeid report the dynamic type. The text of name() depends on
            // the compiler and may be mangled, so the class name is searched for, not compared
            // whole.
            const std::string name = typeid(*algorithm).name();
            EXPECT_NE(name.find(names[i][j]), std::string::npos) << name;
            EXPECT_EQ(algorithm, dispatch.GetAlgorithm(types[j], types[i]));
        }
    }
#ifdef NDEBUG
    // Built only with NDEBUG, the macro that turns assert() off; there a refused type shows as a
    // null result and a printed line.
    CaptureStdout capture;
    EXPECT_EQ(dispatch.GetAlgorithm(static_cast<T>(3), T::SPHERE), nullptr);
    EXPECT_EQ(dispatch.GetAlgorithm(T::SPHERE, static_cast<T>(-1)), nullptr);
    EXPECT_EQ(dispatch.GetAlgorithm(static_cast<T>(9), static_cast<T>(9)), nullptr);
    // The first call is refused for shape1 and the second for shape2. The third has two invalid
    // types yet prints only the shape1 line, so the check ends at the first bad one.
    EXPECT_EQ(capture.Stop(),
              "An invalid type is passed in as shape1 parameter!\n"
              "An invalid type is passed in as shape2 parameter!\n"
              "An invalid type is passed in as shape1 parameter!\n");
#endif
}

// ---------------------------------------------------------------------------------------------
// The capsule

using Capsules = PhysicsWorld;

TEST_F(Capsules, NearestAxisPointPointTestRaysAndBox) {
    CapsuleCollider* capsule = Capsule(Body("C", {0, 0, 0}), 0.5f, 1.0f);
    struct Case {
        V3 position;
        V3 offset;
        V3 q;
        V3 nearest;
    };
    // The axis is vertical, so the answer has the position's x and z, with q.y clamped to
    // position.y plus or minus the half height. At position (10, 0, 0) with half height 1, q = (3,
    // 5, 0) gives (10, 1, 0). The last two rows repeat earlier ones with an offset and expect the
    // same point.
    const Case cases[] = {
        {{0, 0, 0}, {}, {3, 5, 0}, {0, 1, 0}},
        {{0, 0, 0}, {}, {3, -5, 2}, {0, -1, 0}},
        {{0, 0, 0}, {}, {3, 0.25f, 0}, {0, 0.25f, 0}},
        {{10, 0, 0}, {}, {3, 5, 0}, {10, 1, 0}},
        {{10, 0, 0}, {0, 7, 3}, {3, 5, 0}, {10, 1, 0}},
        {{0, 0, 0}, {4, 4, 4}, {3, -5, 2}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        capsule->SetPosition(c.position);
        capsule->m_offset = c.offset;
        ExpectNear(capsule->GetClosestPointOnAxis(c.q), c.nearest);
    }
    capsule->m_HalfHeight = 0.0f;  // a sphere around the position
    ExpectNear(capsule->GetClosestPointOnAxis({3, -5, 2}), {0, 0, 0});
    capsule->m_HalfHeight = 1.0f;

    // In the capsule's own frame: the position (0, 0, 0) and the offset play no part.
    capsule->SetPosition({50, 50, 50});
    // The upper sphere's centre is (0, 1, 0): y = 1.4 is 0.4 away, within the radius 0.5, while y
    // = 1.5 is exactly 0.5 away and does not count.
    EXPECT_TRUE(capsule->ContainsPoint({0, 1.4f, 0}));    // upper sphere
    EXPECT_FALSE(capsule->ContainsPoint({0, 1.5f, 0}));   // on the surface
    EXPECT_TRUE(capsule->ContainsPoint({0.4f, 0, 0.2f}));  // cylinder
    EXPECT_TRUE(capsule->ContainsPoint({0, -1.4f, 0}));   // lower sphere

    RayCastData hit;
    // A marker value, which shows whether a call that returns false has written to the hit data.
    hit.m_HitFraction = 42.0f;
    EXPECT_FALSE(capsule->Raycast(Ray{{50, 60, 50}, {0, -1, 0}, 100}, hit));
    EXPECT_EQ(hit.m_HitFraction, 42.0f);

    // The box covers the capsule around the bare position; no base message.
    capsule->m_offset = {9, 9, 9};
    CaptureStdout capture;
    const Aabb box = ComputeRigidbodyAabb(*capsule->GetOwner()->GetComponent<RigidbodyComponent>());
    EXPECT_EQ(capture.Stop(), "");
    // Sideways the box reaches the radius, 50 plus or minus 0.5; upwards it adds the half height,
    // 50 plus or minus 1.5. These values are exact in float, so plain equality works.
    EXPECT_EQ(box, (Aabb{{49.5f, 48.5f, 49.5f}, {50.5f, 51.5f, 50.5f}}));

    InertiaTensor inertia;
    // Filled beforehand so that the expected empty tensor must have been written by
    // GetInertiaTensor() and is not left over.
    inertia.fill(3.0f);
    capsule->GetInertiaTensor(inertia, 2.0f);
    EXPECT_EQ(inertia, InertiaTensor{});
}

TEST(CapsuleRegistry, DescribedByNameWithItsMembers) {
    ComponentReflection* reflection = ComponentRegistry::FindReflection("CapsuleCollider");
    ASSERT_NE(reflection, nullptr);
    EXPECT_TRUE(reflection->IsInstantiable());
    std::vector<std::string> names;
    // Name and type are joined so that one comparison covers both as well as their order. The type
    // text is spelled as in the Type attribute of a level file.
    for (const PropertyInfo& p : reflection->GetProperties()) names.push_back(p.m_MemberName + " " + p.m_TypeName);
    EXPECT_EQ(names, (std::vector<std::string>{"m_offset struct TVector3<float>", "m_HalfHeight float", "m_radius float"}));
    ASSERT_EQ(reflection->GetBases().size(), 1u);
    EXPECT_EQ(reflection->GetBases()[0].m_ClassName, "CollisionMesh_3D");
    // The object has no layer, so the capsule registers with no physics world; this test has no
    // fixture to provide one.
    GameObject object(nullptr, 0);
    auto* capsule = static_cast<CapsuleCollider*>(ComponentRegistry::FindFactory("CapsuleCollider")->Add(&object));
    EXPECT_EQ(capsule->m_Name, "CapsuleCollider");
    EXPECT_EQ(capsule->m_radius, 0.5f);
    EXPECT_EQ(capsule->m_HalfHeight, 0.5f);
    EXPECT_EQ(capsule->m_shape_type, CollisionShapeType::CAPSULE);
    EXPECT_EQ(capsule->m_shape, CollisionShape::CAPSULE);
}

}  // namespace

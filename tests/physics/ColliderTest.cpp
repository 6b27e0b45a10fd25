// The box, sphere and convex colliders' own operations (point, box and ray tests, corners,
// support points, inertia), and the registration of the body and collider classes by name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "physics/CollisionMesh_3D.h"
#include "scene/ComponentRegistry.h"
#include "support/CaptureStdout.h"
#include "PhysicsFixture.h"

namespace {

using namespace physics_test;
using testing_support::CaptureStdout;

// Checks the colliders against fixed answers and the registry's description of their classes
// against a table. Each ray case is one row that ExpectRay casts at a collider, comparing the
// fraction, point, normal and object hit. The box and sphere rows differ on purpose, since the two
// shapes treat offsets, bounds and inner starting points differently. The later tests cover
// defaults, reflected members and base classes, and the factories that find, add and remove
// colliders by class name.
struct RayCase {
    const char* what;
    V3 origin;
    V3 direction;
    bool hits;
    float fraction;
    V3 point;
    V3 normal;
};

// Casts one row's ray and compares the whole record. The fraction counts lengths of the direction
// as given, and hits are expected beyond the 1.0 passed as the ray's third value.
void ExpectRay(const CollisionMesh_3D& collider, const RayCase& c) {
    SCOPED_TRACE(c.what);
    RayCastData hit;
    // No row expects a negative fraction, so this value survives only if Raycast wrote nothing
    // there.
    hit.m_HitFraction = -123.0f;
    const bool hits = collider.Raycast(Ray{c.origin, c.direction, 1.0f}, hit);
    // A failed ASSERT returns from this helper alone, so the caller's loop still runs the
    // remaining rows.
    ASSERT_EQ(hits, c.hits);
    if (!hits) {
        EXPECT_EQ(hit.m_HitFraction, -123.0f);  // a miss leaves the record alone
        EXPECT_EQ(hit.m_Object, nullptr);
        return;
    }
    EXPECT_NEAR(hit.m_HitFraction, c.fraction, 1e-5f);
    ExpectNear(hit.m_Point, c.point);
    ExpectNear(hit.m_Normal, c.normal);
    EXPECT_EQ(hit.m_Object, collider.GetOwner());
}

using Colliders = PhysicsWorld;

TEST_F(Colliders, BoxAnswersPointBoxAndRayTests) {
    // Half extents (1, 1, 1) at the origin, offset (0, 2, 0): the box and the rays use the
    // centre, the point test the bare position.
    auto* box = new BoxCollider(Object("Box", {0, 0, 0}), {1, 1, 1});
    // The constructor takes the extents, so the box is made with new and listed among its object's
    // components by hand; AddComponent would give the default extents of 0.5.
    box->GetOwner()->m_Components.push_back(box);
    box->m_offset = {0, 2, 0};
    V3 lo, hi;
    box->GetAABB(lo, hi);
    EXPECT_EQ(lo, (V3{-1, 1, -1}));
    EXPECT_EQ(hi, (V3{1, 3, 1}));
    // The offset box spans y 1 to 3, so a point test that used the offset would give the opposite
    // answers for y = 0.5 and y = 2.5.
    EXPECT_TRUE(box->ContainsPoint({0, 0.5f, 0}));
    EXPECT_TRUE(box->ContainsPoint({1, 1, -1}));  // bounds included
    EXPECT_FALSE(box->ContainsPoint({0, 2.5f, 0}));

    // The expected normal is not the face's. It is the unit vector from the ray's origin to the
    // owner's bare position: from (1, 10, 0) that is (-1, -10, 0) / sqrt(101) = (-0.0995, -0.995,
    // 0). An origin at that position leaves no such vector, so the normalized direction stands in:
    // (0, 4, 3) / 5 = (0, 0.8, 0.6).
    const RayCase offsetRays[] = {
        {"down onto the offset box", {0, 10, 0}, {0, -1, 0}, true, 7, {0, 3, 0}, {0, -1, 0}},
        {"pointing away", {0, 10, 0}, {0, 1, 0}, false, 0, {}, {}},
        {"parallel outside its slab", {2, 10, 0}, {0, -1, 0}, false, 0, {}, {}},
        {"parallel on the face plane o = hi", {1, 10, 0}, {0, -1, 0}, true, 7, {1, 3, 0}, {-0.0995037f, -0.995037f, 0}},
        {"starting inside hits at its origin", {0, 2, 0}, {0, 0, 5}, true, 0, {0, 2, 0}, {0, -1, 0}},
        {"starting at the owner's position: the direction", {0, 0, 0}, {0, 4, 3}, true, 0.25f, {0, 1, 0.75f}, {0, 0.8f, 0.6f}},
    };
    for (const RayCase& c : offsetRays) ExpectRay(*box, c);

    box->m_offset = {0, 0, 0};
    // From x = 5 to the face at x = 1 is 4 units, which is fraction 2 for a direction of length 2.
    // In the second row both the vector to the owner and the direction are zero, so the normal
    // stays zero.
    const RayCase rays[] = {
        {"direction of length 2", {5, 0, 0}, {-2, 0, 0}, true, 2, {1, 0, 0}, {-1, 0, 0}},
        {"a zero direction at the owner's position", {0, 0, 0}, {0, 0, 0}, true, 0, {0, 0, 0}, {0, 0, 0}},
    };
    for (const RayCase& c : rays) ExpectRay(*box, c);
}

TEST_F(Colliders, BoxCornersSupportPointAndInertia) {
    auto* box = new BoxCollider(Object("Box", {-10, 0, 0}), {1, 2, 3});
    box->GetOwner()->m_Components.push_back(box);
    // Corners are local: the owner's x of -10 is not added.
    EXPECT_EQ(box->GetVertexPosition(1), (V3{1, 2, -3}));
    EXPECT_EQ(box->GetVertexPosition(7), (V3{-1, -2, 3}));
    {
        CaptureStdout capture;
        EXPECT_EQ(box->GetVertexPosition(8), (V3{0, 0, 0}));
        EXPECT_EQ(capture.Stop(), "Index is out of range! BoxCollider::GetVertexPosition!\n");
    }
    // Four corners share x = -9; the first in index order wins. The offset is not used.
    box->m_offset = {100, 100, 100};
    // Local corner 1, (1, 2, -3), plus the owner's position (-10, 0, 0) gives (-9, 2, -3).
    EXPECT_EQ(box->GetSupportPoint({1, 0, 0}), (V3{-9, 2, -3}));
    EXPECT_EQ(box->GetSupportPoint({-1, -1, 1}), (V3{-11, -2, 3}));

    InertiaTensor inertia;
    // Filled with a non-zero value so that entries the call left unwritten would show.
    inertia.fill(7.0f);
    box->GetInertiaTensor(inertia, 5.0f);
    EXPECT_EQ(inertia, InertiaTensor{});
    EXPECT_EQ(box->m_VertexIndices, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(box->m_Edges.empty());
    // Every face's corners lie on one face of the box, and the six faces are all different.
    ASSERT_EQ(box->m_Faces.size(), 6u);
    // Pairs of axis and coordinate. Two faces in the same plane collapse into one entry and a face
    // that is not flat adds none, so only six distinct faces give a size of 6.
    std::set<std::pair<int, float>> planes;
    for (const auto& face : box->m_Faces) {
        // The lambda below reads face[0] to face[3], so the size must be checked first.
        ASSERT_EQ(face.size(), 4u);
        for (int axis = 0; axis < 3; ++axis) {
            const auto coord = [&](int i) { const V3 v = box->GetVertexPosition(face[i]); return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
            if (coord(0) == coord(1) && coord(1) == coord(2) && coord(2) == coord(3)) planes.emplace(axis, coord(0));
        }
    }
    EXPECT_EQ(planes.size(), 6u);
}

TEST_F(Colliders, SphereAnswersPointBoxAndRayTests) {
    GameObject* object = Object("Sphere", {0, 0, 0});
    auto* sphere = object->AddComponent<SphereCollider>();
    EXPECT_EQ(sphere->m_radius, 0.5f);
    sphere->m_radius = 1.0f;
    // Unlike the box, a sphere is missed by a ray that starts inside it. The grazing ray still
    // hits: with radius 1 the discriminant is 5 * 5 - (26 - 1) = 0, and these values are exact in
    // float.
    const RayCase rays[] = {
        {"down onto it", {0, 5, 0}, {0, -1, 0}, true, 4, {0, 1, 0}, {0, -1, 0}},
        {"direction of length 2", {0, 5, 0}, {0, -2, 0}, true, 2, {0, 1, 0}, {0, -1, 0}},
        {"grazing, disc 0", {1, 5, 0}, {0, -1, 0}, true, 5, {1, 0, 0}, {-0.196116f, -0.980581f, 0}},
        {"pointing away", {0, 5, 0}, {0, 1, 0}, false, 0, {}, {}},
        {"from its centre", {0, 0, 0}, {0, 1, 0}, false, 0, {}, {}},
        {"from inside", {0, 0.9f, 0}, {0, -1, 0}, false, 0, {}, {}},
        {"a zero direction", {0, 5, 0}, {0, 0, 0}, false, 0, {}, {}},
    };
    for (const RayCase& c : rays) ExpectRay(*sphere, c);

    sphere->m_offset = {0, 2, 0};
    // The sphere's point test does use the offset: the centre is (0, 2, 0), so this point is 0.5
    // away. The point at y = -2 would pass if the offset were applied with the wrong sign.
    EXPECT_TRUE(sphere->ContainsPoint({0, 2.5f, 0}));
    EXPECT_FALSE(sphere->ContainsPoint({0, -2, 0}));
    EXPECT_FALSE(sphere->ContainsPoint({0, 3, 0}));  // the surface is outside
    V3 lo, hi;
    sphere->GetAABB(lo, hi);
    EXPECT_EQ(lo, (V3{-1, 1, -1}));
    EXPECT_EQ(hi, (V3{1, 3, 1}));
    ExpectRay(*sphere, {"the offset centre", {0, 10, 0}, {0, -1, 0}, true, 7, {0, 3, 0}, {0, -1, 0}});

    sphere->m_radius = 0.5f;
    InertiaTensor inertia;
    inertia.fill(7.0f);
    sphere->GetInertiaTensor(inertia, 2.0f);
    // 2/5 * mass * radius squared = 0.4 * 2 * 0.25 = 0.2 on the diagonal. The offset is still (0,
    // 2, 0) here and adds nothing.
    EXPECT_EQ(inertia, (InertiaTensor{0.2f, 0, 0, 0, 0.2f, 0, 0, 0, 0.2f}));
}

TEST_F(Colliders, ConvexColliderHasNoGeometryOfItsOwn) {
    auto* convex = Object("Convex", {3, 3, 3})->AddComponent<ConvexCollider>();
    // The instance carries its base's name, while the registry knows the class as
    // "ConvexCollider".
    EXPECT_EQ(convex->m_Name, "CollisionMesh_3D");
    EXPECT_EQ(convex->m_shape_type, CollisionShapeType::CONVEX_POLY);
    EXPECT_EQ(convex->m_shape, CollisionShape::CONVEX_MESH);
    EXPECT_EQ(convex->m_radius, 1.0f);
    EXPECT_EQ(convex->GetSupportPoint({1, 0, 0}), (V3{0, 0, 0}));
    EXPECT_FALSE(convex->ContainsPoint({3, 3, 3}));
    CaptureStdout capture;
    ExpectRay(*convex, {"straight at it", {3, 10, 3}, {0, -1, 0}, false, 0, {}, {}});
    // GetAABB leaves both corners as they were, so a caller must initialize them. The two messages
    // captured are one from Raycast and one from GetAABB.
    V3 lo{1, 1, 1}, hi{2, 2, 2};
    convex->GetAABB(lo, hi);
    EXPECT_EQ(capture.Stop(), "Failed to override the base function\nFailed to override the base function\n");
    EXPECT_EQ(lo, (V3{1, 1, 1}));
    EXPECT_EQ(hi, (V3{2, 2, 2}));
}

TEST_F(Colliders, NewCollidersAndBodiesHaveTheirDefaults) {
    GameObject* object = Object("O", {0, 0, 0});
    auto* body = object->AddComponent<RigidbodyComponent>();
    EXPECT_EQ(body->m_Name, "RigidbodyComponent");
    EXPECT_EQ(body->m_Mass, 1.0f);
    // The mass is already 1, but the inverse stays 0 until it is computed, and a step does not
    // move a body whose inverse mass is 0.
    EXPECT_EQ(body->GetInverseMass(), 0.0f);
    EXPECT_EQ(body->m_Bodytype, Bodytype::DYNAMIC);
    EXPECT_FALSE(body->m_AffectedByGravity);
    EXPECT_FALSE(body->m_IsGhost);
    auto* box = object->AddComponent<BoxCollider>();
    EXPECT_EQ(box->m_Name, "BoxCollider");
    EXPECT_EQ(box->GetHalfExtents(), (V3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(box->m_shape_type, CollisionShapeType::CONVEX_POLY);
    EXPECT_EQ(box->m_shape, CollisionShape::BOX);
    EXPECT_EQ(box->m_radius, 1.0f);
    auto* sphere = object->AddComponent<SphereCollider>();
    EXPECT_EQ(sphere->m_Name, "SphereCollider");
    EXPECT_EQ(sphere->m_shape_type, CollisionShapeType::SPHERE);
    EXPECT_EQ(sphere->m_shape, CollisionShape::SPHERE);
    // The body existed first, so each collider joined it when it was added, in that order.
    EXPECT_EQ(body->GetColliders(), (std::vector<CollisionMesh_3D*>{box, sphere}));
}

// ---------------------------------------------------------------------------------------------
// Registration by name

struct Property {
    std::string name;
    std::string type;
    std::uint32_t size;
    // Member-wise equality lets EXPECT_EQ compare whole lists, so order and length count too.
    bool operator==(const Property&) const = default;
};

// Leaves out the offsets, which depend on the class layout; two of them are checked by reading
// through them below.
std::vector<Property> PropertiesOf(const std::vector<PropertyInfo>& list) {
    std::vector<Property> out;
    for (const PropertyInfo& p : list) out.push_back({p.m_MemberName, p.m_TypeName, p.m_Size});
    return out;
}

// Follows the first base at each level, nearest first, without the class's own name. BoxCollider
// gives ConvexCollider, CollisionMesh_3D, IComponent.
std::vector<std::string> BaseChain(const ReflectionInfo& info) {
    std::vector<std::string> chain;
    for (const ReflectionInfo* i = &info; !i->m_Bases.empty(); i = &i->m_Bases[0]) chain.push_back(i->m_Bases[0].m_ClassName);
    return chain;
}

TEST(PhysicsRegistry, ClassesAreDescribedByNameWithTheirMembersAndBases) {
    const std::string v3 = "struct TVector3<float>";
    struct Case {
        const char* name;
        bool creatable;
        bool byName;  // a factory is registered under the name
        std::vector<Property> properties;
        std::vector<std::string> bases;
    };
    // A class lists the members registered at its own level, so SphereCollider's list is empty
    // although it has the m_radius named by CollisionMesh_3D. A factory does not imply that the
    // class can be created: CollisionMesh_3D has one and is not instantiable.
    const Case cases[] = {
        {"RigidbodyComponent", true, true,
         {{"m_LinearVelocity", v3, 12}, {"m_Acceleration", v3, 12}, {"m_IsGhost", "bool", 1}, {"m_Mass", "float", 4},
          {"m_Bodytype", "enum Bodytype", 4}, {"m_Restitution", "float", 4}, {"m_AffectedByGravity", "bool", 1},
          {"m_StaticFriction", "float", 4}, {"m_DynamicFriction", "float", 4}},
         {"IComponent"}},
        {"CollisionMesh_3D", false, true, {{"m_offset", v3, 12}, {"m_radius", "float", 4}}, {"IComponent"}},
        {"ConvexCollider", true, true, {}, {"CollisionMesh_3D", "IComponent"}},
        {"BoxCollider", true, true,
         {{"m_offset", v3, 12}, {"m_HalfWidth", "float", 4}, {"m_HalfHeight", "float", 4}, {"m_HalfDepth", "float", 4}},
         {"ConvexCollider", "CollisionMesh_3D", "IComponent"}},
        {"SphereCollider", true, true, {}, {"CollisionMesh_3D", "IComponent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComponentReflection* reflection = ComponentRegistry::FindReflection(c.name);
        ASSERT_NE(reflection, nullptr);
        EXPECT_EQ(reflection->IsInstantiable(), c.creatable);
        EXPECT_EQ(ComponentRegistry::FindFactory(c.name) != nullptr, c.byName);
        EXPECT_EQ(PropertiesOf(reflection->GetProperties()), c.properties);
        EXPECT_EQ(BaseChain(reflection->GetInfo()), c.bases);
    }
    // The members a level names lie where the reflection says.
    RigidbodyComponent body(nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(static_cast<const void*>(&body));
    // m_Mass and m_Bodytype have known defaults, 1.0 and DYNAMIC, so reading them through their
    // offsets shows whether the offsets are right. Were a name absent, the loop would pass
    // silently; the table above guards against that.
    for (const PropertyInfo& p : ComponentRegistry::FindReflection("RigidbodyComponent")->GetProperties()) {
        if (p.m_MemberName == "m_Mass") {
            EXPECT_EQ(*reinterpret_cast<const float*>(bytes + p.m_Offset), 1.0f);
        }
        if (p.m_MemberName == "m_Bodytype") {
            EXPECT_EQ(*reinterpret_cast<const Bodytype*>(bytes + p.m_Offset), Bodytype::DYNAMIC);
        }
    }
    // The key is the same string that m_Bodytype's property gives as its type, "enum " included.
    const EnumReflection* bodytype = ComponentRegistry::FindEnum("enum Bodytype");
    ASSERT_NE(bodytype, nullptr);
    EXPECT_EQ(bodytype->GetNames().size(), 2u);
}

TEST_F(Colliders, FactoriesFindTheFirstColliderOfTheirClassOrDerivedFromIt) {
    GameObject* object = Object("O", {0, 0, 0});
    const ComponentFactory* convex = ComponentRegistry::FindFactory("ConvexCollider");
    const ComponentFactory* box = ComponentRegistry::FindFactory("BoxCollider");
    const ComponentFactory* sphere = ComponentRegistry::FindFactory("SphereCollider");
    ASSERT_TRUE(convex && box && sphere);
    IComponent* first = box->Add(object);
    EXPECT_EQ(dynamic_cast<BoxCollider*>(first)->GetHalfExtents(), (V3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(convex->GetOrAdd(object), first);  // a box is a convex collider
    // The object holds only a box, which is no sphere, so this call adds one; the next call finds
    // it again.
    IComponent* added = sphere->GetOrAdd(object);
    EXPECT_NE(dynamic_cast<SphereCollider*>(added), nullptr);
    EXPECT_EQ(sphere->GetOrAdd(object), added);
    // Removal matches derived classes as well, so the box goes. It is parked rather than deleted
    // at once: GetComponent no longer finds it, while the pending list still holds the pointer.
    convex->Remove(object);
    EXPECT_EQ(object->GetComponent<BoxCollider>(), nullptr);
    EXPECT_EQ(object->m_PendingDeletion, (std::vector<IComponent*>{first}));
}

}  // namespace

// The two-dimensional colliders: registration, the pair and point tests by kind, and their
// place in the world's 2D list.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "physics/CollisionMesh_2D.h"
#include "scene/ComponentRegistry.h"
#include "scene/PropertyXml.h"
#include "support/CaptureStdout.h"
#include "PhysicsFixture.h"

namespace {

using namespace physics_test;
using testing_support::CaptureStdout;

// Builds 2D colliders on objects in the fixture's world and checks their answers to pair and point
// queries, the messages they print, and how they enter and leave the world's list. Both queries
// depend on m_mesh_type and on the actual class, and the geometry is worked out when the two
// agree. The two helpers return colliders in that state, and the tests of odd kinds then use
// colliders where the two disagree. The last two tests reach the same members by name, through the
// registry and through XML.
class Colliders2D : public PhysicsWorld {
protected:
    // Leaves m_mesh_type alone, because a new collider already has the kind CIRCLE.
    CircleColliderMesh* Circle(const V3& position, float radius, const V3& offset = {}) {
        auto* circle = Object("Circle", position)->AddComponent<CircleColliderMesh>();
        circle->m_radius = radius;
        circle->m_offset = offset;
        return circle;
    }
    // Width and height are full sizes centred on the position, so 2 by 2 at the origin covers -1
    // to 1 on both axes. The kind must be set here: a new AABBColliderMesh still says CIRCLE, and
    // with that kind its tests answer false.
    AABBColliderMesh* Rectangle(const V3& position, float width, float height) {
        auto* rectangle = Object("Rectangle", position)->AddComponent<AABBColliderMesh>();
        rectangle->m_mesh_type = COLLISIONMESHTYPE_2D::AABB;
        rectangle->m_width = width;
        rectangle->m_height = height;
        return rectangle;
    }
    static bool Colliding(CollisionMesh_2D* a, CollisionMesh_2D* b) { return a->IsColliding(b).m_IsColliding; }
};

// Circle and rectangle pairs appear in both orders: the yes or no must not depend on which
// collider is asked, while the centre difference changes sign.
TEST_F(Colliders2D, PairTestsByShape) {
    struct Case {
        const char* what;
        CollisionMesh_2D* a;
        CollisionMesh_2D* b;
        bool colliding;
    };
    CircleColliderMesh* c0 = Circle({0, 0, 0}, 1);
    CircleColliderMesh* c2 = Circle({2, 0, 0}, 1);                  // touching c0
    // The centre is (0, 1.5, 1.5), at distance sqrt(4.5) = 2.12 from c0, beyond the radii's sum of
    // 2. In x and y alone the distance would be 1.5 and the pair would collide.
    CircleColliderMesh* cz = Circle({0, 0, 1.5f}, 1, {0, 1.5f, 0});  // z counts for two circles
    AABBColliderMesh* r0 = Rectangle({0, 0, 0}, 2, 2);
    // Covers 0.5 to 2.5 on both axes, so r0's corner (1, 1) lies inside it and its own corner
    // (0.5, 0.5) lies inside r0.
    AABBColliderMesh* r1 = Rectangle({1.5f, 1.5f, 0}, 2, 2);
    AABBColliderMesh* wide = Rectangle({0, 0, 0}, 10, 1);
    AABBColliderMesh* tall = Rectangle({0, 0, 0}, 1, 10);
    CircleColliderMesh* rim = Circle({3, 1, 0}, 2);    // nearest point of r0 (1, 1) at distance 2
    CircleColliderMesh* apart = Circle({3, 3, 0}, 2);  // nearest point (1, 1) at distance 2.83
    const Case cases[] = {
        {"circles 2 apart with radii 1", c0, c2, true},
        {"circles apart in z", c0, cz, false},
        {"upper right corner inside", r0, r1, true},
        {"lower left corner inside", r1, r0, true},
        {"crossing without a tested corner", wide, tall, false},
        {"circle touching a rectangle's corner", rim, r0, true},
        {"rectangle touching a circle", r0, rim, true},
        {"circle apart from a rectangle", apart, r0, false},
        {"rectangle apart from a circle", r0, apart, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CollisionResult2D result = c.a->IsColliding(c.b);
        EXPECT_EQ(result.m_IsColliding, c.colliding);
        // The vector is a's centre minus b's and is filled in for misses too. For c0 against cz it
        // is (0, 0, 0) - (0, 1.5, 1.5) = (0, -1.5, -1.5). The offsets are added here because
        // GetPosition leaves them out.
        ExpectNear(result.m_CentreDifference, c.a->GetPosition() + c.a->m_offset - c.b->GetPosition() - c.b->m_offset);
        EXPECT_EQ(result.m_Reserved, 0);
        EXPECT_EQ(result.m_ReservedVector, (V3{0, 0, 0}));
        EXPECT_FALSE(result.m_ReservedFlag);
        EXPECT_EQ(result.m_ReservedFirst, 0u);
        EXPECT_EQ(result.m_ReservedSecond, 0u);
    }
}

TEST_F(Colliders2D, PointTestsIncludeTheBoundsAndIgnoreZForCircles) {
    CircleColliderMesh* circle = Circle({1, 1, 0}, 1, {0, 1, 0});  // centre (1, 2)
    AABBColliderMesh* rectangle = Rectangle({0, 0, 0}, 4, 2);
    struct Case {
        CollisionMesh_2D* shape;
        V3 point;
        bool contained;
    };
    // For the circle, (2, 2) and (1, 3) are exactly one radius from (1, 2) and count as inside,
    // while (2.01, 2) is 0.01 too far. The rectangle covers x -2 to 2 and y -1 to 1, so (2, 1) is
    // its corner. The points with z 50 and z 9 show that depth plays no part for either shape.
    const Case cases[] = {
        {circle, {2, 2, 0}, true},     {circle, {1, 3, 50}, true}, {circle, {2.01f, 2, 0}, false},
        {circle, {1, 1, 0}, true},     {rectangle, {2, 1, 0}, true}, {rectangle, {-2, -1, 9}, true},
        {rectangle, {2.01f, 0, 0}, false}, {rectangle, {0, 1.01f, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.shape->GetName() << " (" << c.point.x << ", " << c.point.y << ")");
        EXPECT_EQ(c.shape->ContainsPoint(c.point), c.contained);
    }
}

// All the shapes share the origin and the two partners are large, so a false answer comes from the
// kind and not from a gap between them.
TEST_F(Colliders2D, KindTwoAndKindsThatDoNotNameTheClassNeverTest) {
    CircleColliderMesh* circle = Circle({0, 0, 0}, 5);
    AABBColliderMesh* rectangle = Rectangle({0, 0, 0}, 4, 4);
    auto* fresh = Object("Fresh", {0, 0, 0})->AddComponent<AABBColliderMesh>();  // kind 0: not a circle
    fresh->m_width = fresh->m_height = 4;
    auto* bare = Object("Bare", {0, 0, 0})->AddComponent<CollisionMesh_2D>();  // kind 0 without a radius
    auto* none = Object("None", {0, 0, 0})->AddComponent<CircleColliderMesh>();
    none->m_radius = 5;
    none->m_mesh_type = COLLISIONMESHTYPE_2D::NONE;

    EXPECT_EQ(fresh->m_mesh_type, COLLISIONMESHTYPE_2D::CIRCLE);
    // One capture spans all the queries, so the empty string at the end proves that these kinds
    // fail silently, unlike the unknown kind in the next test.
    CaptureStdout capture;
    for (CollisionMesh_2D* odd : std::vector<CollisionMesh_2D*>{fresh, bare, none}) {
        SCOPED_TRACE(odd->GetName());
        for (CollisionMesh_2D* other : std::vector<CollisionMesh_2D*>{circle, rectangle}) {
            EXPECT_FALSE(Colliding(odd, other));
            EXPECT_FALSE(Colliding(other, odd));
            EXPECT_EQ(odd->IsColliding(other).m_CentreDifference, (V3{0, 0, 0}));
        }
        EXPECT_FALSE(odd->ContainsPoint({0, 0, 0}));
    }
    EXPECT_EQ(capture.Stop(), "");
}

// The value 7 stands for a kind that the tests do not know. It gives a false result plus one
// printed line, and the line tells which of the two colliders was at fault.
TEST_F(Colliders2D, UnknownKindsAreReportedOtherFirst) {
    CircleColliderMesh* a = Circle({0, 0, 0}, 1);
    CircleColliderMesh* b = Circle({0, 0, 0}, 1);
    a->m_mesh_type = static_cast<COLLISIONMESHTYPE_2D>(7);
    const std::string other = "The othermesh parameter in CollisionMesh2D_IsColliding is invalid.\n";
    const std::string own = "The CollisionMesh's m_mesh_type is invalid.\n";
    struct Case {
        CollisionMesh_2D* self;
        CollisionMesh_2D* other;
        std::string printed;
    };
    // The pair (a, a) is bad on both sides but prints just the message about the other collider,
    // which shows that the other is checked first and ends the test. A null other takes the same
    // path and is not dereferenced.
    const Case cases[] = {{a, b, own}, {b, a, other}, {a, a, other}, {b, nullptr, other}};
    for (const Case& c : cases) {
        CaptureStdout capture;
        const CollisionResult2D result = c.self->IsColliding(c.other);
        EXPECT_EQ(capture.Stop(), c.printed);
        EXPECT_FALSE(result.m_IsColliding);
    }
    CaptureStdout capture;
    EXPECT_FALSE(a->ContainsPoint({0, 0, 0}));
    EXPECT_EQ(capture.Stop(), own);
}

// Registration depends on having an owner, not on the owner being in a layer: the object outside
// any layer still gets its collider listed.
TEST_F(Colliders2D, ConstructionJoinsTheWorldAndDestructionLeavesIt) {
    GameObject outside(nullptr, 0);
    auto* loose = outside.AddComponent<CircleColliderMesh>();  // outside any layer
    ASSERT_NE(outside.GetComponent<Transform>(), nullptr);
    auto* placed = Object("Placed", {0, 0, 0})->AddComponent<AABBColliderMesh>();
    // The list keeps the order of construction.
    EXPECT_EQ(m_World->m_Colliders2D, (std::vector<CollisionMesh_2D*>{loose, placed}));
    EXPECT_EQ(loose->GetName(), "CircleColliderMesh");
    EXPECT_EQ(loose->m_offset, (V3{0, 0, 0}));
    EXPECT_EQ(loose->m_radius, 0.0f);

    // Destroying the components takes the collider out of the list at once, so loose must not be
    // used after this line.
    outside.DestroyComponents();
    EXPECT_EQ(m_World->m_Colliders2D, (std::vector<CollisionMesh_2D*>{placed}));
    // A collider built without an owner does not join the list, so the size stays at 1.
    CircleColliderMesh ownerless(nullptr);
    EXPECT_EQ(m_World->m_Colliders2D.size(), 1u);
}

TEST_F(Colliders2D, RegisteredByNameAndFoundThroughTheBaseFactory) {
    struct Case {
        const char* name;
        const char* base;
        std::vector<std::pair<std::string, std::string>> properties;
    };
    // Each class lists just the members it adds itself, so m_offset and m_mesh_type appear under
    // the base alone. The order matters, as the lists are compared element by element.
    const Case cases[] = {
        {"CollisionMesh_2D", "IComponent",
         {{"m_mesh_type", "enum COLLISIONMESHTYPE_2D"}, {"m_offset", "struct TVector3<float>"}}},
        {"CircleColliderMesh", "CollisionMesh_2D", {{"m_radius", "float"}}},
        {"AABBColliderMesh", "CollisionMesh_2D", {{"m_height", "float"}, {"m_width", "float"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComponentReflection* reflection = ComponentRegistry::FindReflection(c.name);
        ASSERT_NE(reflection, nullptr);
        ASSERT_NE(ComponentRegistry::FindFactory(c.name), nullptr);
        EXPECT_TRUE(reflection->IsInstantiable());
        ASSERT_EQ(reflection->GetInfo().m_Bases.size(), 1u);
        EXPECT_EQ(reflection->GetInfo().m_Bases[0].m_ClassName, c.base);
        std::vector<std::pair<std::string, std::string>> properties;
        for (const PropertyInfo& p : reflection->GetProperties()) {
            properties.emplace_back(p.m_MemberName, p.m_TypeName);
            // The enum and the floats take 4 bytes; m_offset holds three floats, so 4 + 8 = 12.
            EXPECT_EQ(p.m_Size, 4u + (p.m_MemberName == "m_offset" ? 8u : 0u));
        }
        EXPECT_EQ(properties, c.properties);
    }
    // The kind is stored under its type name, but no value names are registered for it.
    EXPECT_EQ(ComponentRegistry::FindEnum("enum COLLISIONMESHTYPE_2D"), nullptr);

    GameObject* object = Object("O", {0, 0, 0});
    const ComponentFactory* base = ComponentRegistry::FindFactory("CollisionMesh_2D");
    IComponent* rectangle = ComponentRegistry::FindFactory("AABBColliderMesh")->Add(object);
    // The rectangle derives from the base class, so the base factory returns it and adds nothing.
    EXPECT_EQ(base->GetOrAdd(object), rectangle);
    // Removal hides the component from lookups immediately but only parks it in m_PendingDeletion,
    // so the rectangle pointer can still be compared below.
    base->Remove(object);
    EXPECT_EQ(object->GetComponent<CollisionMesh_2D>(), nullptr);
    EXPECT_EQ(object->m_PendingDeletion, (std::vector<IComponent*>{rectangle}));
}

// A new rectangle has the kind CIRCLE, so the AABB found after loading can only have come from the
// element.
TEST_F(Colliders2D, SavedRectangleLoadsBackWithItsKind) {
    AABBColliderMesh* saved = Rectangle({0, 0, 0}, 3, 5);
    saved->m_offset = {1, 2, 3};
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* element = document.NewElement("AABBColliderMesh");
    document.InsertEndChild(element);
    WriteReflectedProperties(*element, saved, "AABBColliderMesh");

    auto* loaded = Object("Loaded", {0, 0, 0})->AddComponent<AABBColliderMesh>();
    ReadReflectedProperties(*element, loaded, "AABBColliderMesh");
    EXPECT_EQ(loaded->m_mesh_type, COLLISIONMESHTYPE_2D::AABB);
    EXPECT_EQ(loaded->m_offset, (V3{1, 2, 3}));
    EXPECT_EQ(loaded->m_width, 3.0f);
    EXPECT_EQ(loaded->m_height, 5.0f);
    // With offset (1, 2) and half sizes 1.5 and 2.5 the rectangle reaches to x = 2.5 and y = 4.5,
    // so this point is its upper right corner. It is inside only if kind, offset, width and height
    // were all restored.
    EXPECT_TRUE(loaded->ContainsPoint({2.5f, 4.5f, 0}));
}

}  // namespace

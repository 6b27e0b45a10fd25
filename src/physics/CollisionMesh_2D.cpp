// The two-dimensional colliders: construction and registration, the pair tests and the point
// tests.
#include "physics/ComponentLookup.h"
#include "physics/CollisionMesh_2D.h"

#include <algorithm>
#include <cstdio>

#include "physics/PhysicsSystem.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

// Provides circle and rectangle shapes in the plane, with tests for a pair of shapes and for a
// single point. Construction gives the owner a Transform and enters the collider in the physics
// world's 2D list; destruction takes it out again. IsColliding and ContainsPoint choose a test by
// the m_mesh_type field, and the chosen test then checks that the object really has the matching
// class before reading its size. Centres are computed from the owner's Transform on each call, so
// a moved owner needs no update here.
ZARNITH_REFLECT_COMPONENT(CollisionMesh_2D, IComponent, ZARNITH_PROPERTY(m_mesh_type), ZARNITH_PROPERTY(m_offset));
ZARNITH_REFLECT_COMPONENT(CircleColliderMesh, CollisionMesh_2D, ZARNITH_PROPERTY(m_radius));
ZARNITH_REFLECT_COMPONENT(AABBColliderMesh, CollisionMesh_2D, ZARNITH_PROPERTY(m_height), ZARNITH_PROPERTY(m_width));

namespace {

// Flushes at once, so the line is not lost in the buffer if the program stops soon after.
void PrintLine(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The kind is a public, reflected field, so it can hold a number outside the enumeration.
bool IsKnownKind(COLLISIONMESHTYPE_2D kind) {
    return kind == COLLISIONMESHTYPE_2D::CIRCLE || kind == COLLISIONMESHTYPE_2D::AABB ||
           kind == COLLISIONMESHTYPE_2D::NONE;
}

// A negative half makes the lower bound exceed the upper one, so nothing is within.
bool Within(float value, float centre, float half) { return centre - half <= value && value <= centre + half; }

}  // namespace

CollisionMesh_2D::CollisionMesh_2D(GameObject* owner) : CollisionMesh_2D(owner, "CollisionMesh_2D") {}

CollisionMesh_2D::CollisionMesh_2D(GameObject* owner, std::string name) : IComponent(std::move(name), owner) {
    // Without an owner there is nothing to place the collider by, so it gets no Transform and
    // joins no list.
    if (owner == nullptr) return;
    owner->GetOrAddComponent<Transform>();
    if (PhysicsSystem* world = PhysicsSystem::Instance()) world->m_Colliders2D.push_back(this);
}

CollisionMesh_2D::~CollisionMesh_2D() {
    // The world may already be gone, or may never have listed this collider; in the second case
    // the erase removes nothing.
    if (PhysicsSystem* world = PhysicsSystem::Instance()) {
        auto& list = world->m_Colliders2D;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

// Leaves m_mesh_type at its default, CIRCLE, which matches this class.
CircleColliderMesh::CircleColliderMesh(GameObject* owner) : CollisionMesh_2D(owner, "CircleColliderMesh") {}

AABBColliderMesh::AABBColliderMesh(GameObject* owner) : CollisionMesh_2D(owner, "AABBColliderMesh") {}

TVector3<float> CollisionMesh_2D::GetPosition() const {
    const Transform* transform = physics_detail::FirstComponent<Transform>(m_OwnerObject);
    return transform != nullptr ? transform->m_WorldPosition : TVector3<float>{};
}

// The kind can be changed independently of the class, so the cast is checked at run time. An
// unchecked one would read a radius from an object that has none.
const CircleColliderMesh* CollisionMesh_2D::AsCircle() const { return dynamic_cast<const CircleColliderMesh*>(this); }

const AABBColliderMesh* CollisionMesh_2D::AsRectangle() const { return dynamic_cast<const AABBColliderMesh*>(this); }

// Records the centre difference for a miss as well as for a hit. Centres (3, 1, 0) and (1, 1, 0)
// give (2, 0, 0).
CollisionResult2D CollisionMesh_2D::Result(bool colliding, const CollisionMesh_2D& self, const CollisionMesh_2D& other) {
    CollisionResult2D result;
    result.m_IsColliding = colliding;
    result.m_CentreDifference = self.Centre() - other.Centre();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Pair tests

CollisionResult2D CollisionMesh_2D::IsColliding(CollisionMesh_2D* const& other) const {
    // Checks the other collider first, so the switch below can treat a kind that is neither CIRCLE
    // nor AABB as NONE.
    if (other == nullptr || !IsKnownKind(other->m_mesh_type)) {
        PrintLine("The othermesh parameter in CollisionMesh2D_IsColliding is invalid.");
        return {};
    }
    const COLLISIONMESHTYPE_2D theirs = other->m_mesh_type;
    // The test names put this collider's shape first and the other's second. A kind without a case
    // leaves the switch and reaches the printed line below it.
    switch (m_mesh_type) {
        case COLLISIONMESHTYPE_2D::CIRCLE:
            if (theirs == COLLISIONMESHTYPE_2D::CIRCLE) return CirclevsCircle(other);
            if (theirs == COLLISIONMESHTYPE_2D::AABB) return CirclevsAABB(other);
            return CirclevsNone(other);
        case COLLISIONMESHTYPE_2D::AABB:
            if (theirs == COLLISIONMESHTYPE_2D::CIRCLE) return AABBvsCircle(other);
            if (theirs == COLLISIONMESHTYPE_2D::AABB) return AABBvsAABB(other);
            return AABBvsNone(other);
        case COLLISIONMESHTYPE_2D::NONE:
            if (theirs == COLLISIONMESHTYPE_2D::CIRCLE) return NonevsCircle(other);
            if (theirs == COLLISIONMESHTYPE_2D::AABB) return NonevsAABB(other);
            return NonevsNone(other);
    }
    PrintLine("The CollisionMesh's m_mesh_type is invalid.");
    return {};
}

CollisionResult2D CollisionMesh_2D::AABBvsAABB(const CollisionMesh_2D* other) const {
    const AABBColliderMesh* self = AsRectangle();
    const AABBColliderMesh* them = other != nullptr ? other->AsRectangle() : nullptr;
    // A kind that disagrees with the class ends here with the empty result, in which the centre
    // difference is zero too, unlike in an ordinary miss.
    if (self == nullptr || them == nullptr) return {};
    const TVector3<float> c1 = Centre();
    const TVector3<float> c2 = other->Centre();
    const float w1 = self->m_width * 0.5f, h1 = self->m_height * 0.5f;
    const float w2 = them->m_width * 0.5f, h2 = them->m_height * 0.5f;
    const bool upperRight = Within(c1.x + w1, c2.x, w2) && Within(c1.y + h1, c2.y, h2);
    const bool lowerLeft = Within(c1.x - w1, c2.x, w2) && Within(c1.y - h1, c2.y, h2);
    return Result(upperRight || lowerLeft, *this, *other);
}

// Measures from the circle's centre to the nearest point of the rectangle, ignoring z. Width and
// height must not be negative, because std::clamp requires its lower bound not to exceed its upper
// one.
bool CollisionMesh_2D::CircleTouchesRectangle(const CircleColliderMesh& circle, const AABBColliderMesh& rectangle) {
    const TVector3<float> c = circle.Centre();
    const TVector3<float> r = rectangle.Centre();
    const float halfWidth = rectangle.m_width * 0.5f;
    const float halfHeight = rectangle.m_height * 0.5f;
    // For a 2 by 2 rectangle at the origin and a circle of radius 1 at (2, 0), the clamp gives 1,
    // so dx = 1, dy = 0 and 1 <= 1 is a touch. A centre inside the rectangle gives 0 for both and
    // collides even with radius 0.
    const float dx = c.x - std::clamp(c.x, r.x - halfWidth, r.x + halfWidth);
    const float dy = c.y - std::clamp(c.y, r.y - halfHeight, r.y + halfHeight);
    return dx * dx + dy * dy <= circle.m_radius * circle.m_radius;
}

CollisionResult2D CollisionMesh_2D::AABBvsCircle(const CollisionMesh_2D* other) const {
    const AABBColliderMesh* self = AsRectangle();
    const CircleColliderMesh* them = other != nullptr ? other->AsCircle() : nullptr;
    if (self == nullptr || them == nullptr) return {};
    // The helper wants the circle first, but Result still gets this collider first, so the
    // difference stays this centre minus the other's.
    return Result(CircleTouchesRectangle(*them, *self), *this, *other);
}

CollisionResult2D CollisionMesh_2D::CirclevsAABB(const CollisionMesh_2D* other) const {
    const CircleColliderMesh* self = AsCircle();
    const AABBColliderMesh* them = other != nullptr ? other->AsRectangle() : nullptr;
    if (self == nullptr || them == nullptr) return {};
    return Result(CircleTouchesRectangle(*self, *them), *this, *other);
}

CollisionResult2D CollisionMesh_2D::CirclevsCircle(const CollisionMesh_2D* other) const {
    const CircleColliderMesh* self = AsCircle();
    const CircleColliderMesh* them = other != nullptr ? other->AsCircle() : nullptr;
    if (self == nullptr || them == nullptr) return {};
    const TVector3<float> d = Centre() - other->Centre();
    const float reach = self->m_radius + them->m_radius;
    // Works on squares to avoid a root. Radii 1 and 2 with centres 3 apart give 9 >= 9, a
    // collision.
    return Result(reach * reach >= d.Dot(d), *this, *other);
}

CollisionResult2D CollisionMesh_2D::AABBvsNone(const CollisionMesh_2D* other) const {
    (void)other;
    // A shape of kind NONE has no extent to test, so the result is empty, centre difference
    // included.
    return {};
}

CollisionResult2D CollisionMesh_2D::CirclevsNone(const CollisionMesh_2D* other) const {
    (void)other;
    return {};
}

CollisionResult2D CollisionMesh_2D::NonevsAABB(const CollisionMesh_2D* other) const {
    (void)other;
    return {};
}

CollisionResult2D CollisionMesh_2D::NonevsCircle(const CollisionMesh_2D* other) const {
    (void)other;
    return {};
}

CollisionResult2D CollisionMesh_2D::NonevsNone(const CollisionMesh_2D* other) const {
    (void)other;
    return {};
}

// ---------------------------------------------------------------------------------------------
// Point tests

bool CollisionMesh_2D::ContainsPoint(const TVector3<float>& point) const {
    // Chooses by kind alone; the class check follows in the chosen test, which answers false on a
    // mismatch.
    switch (m_mesh_type) {
        case COLLISIONMESHTYPE_2D::CIRCLE: return CircleContainsPoint(point);
        case COLLISIONMESHTYPE_2D::AABB: return AABBContainsPoint(point);
        case COLLISIONMESHTYPE_2D::NONE: return NoneContainsPoint(point);
    }
    PrintLine("The CollisionMesh's m_mesh_type is invalid.");
    return false;
}

bool CollisionMesh_2D::AABBContainsPoint(const TVector3<float>& q) const {
    const AABBColliderMesh* self = AsRectangle();
    if (self == nullptr) return false;
    const TVector3<float> c = Centre();
    // Tests x and y only, so the point's z has no effect.
    return Within(q.x, c.x, self->m_width * 0.5f) && Within(q.y, c.y, self->m_height * 0.5f);
}

bool CollisionMesh_2D::CircleContainsPoint(const TVector3<float>& q) const {
    const CircleColliderMesh* self = AsCircle();
    if (self == nullptr) return false;
    const TVector3<float> c = Centre();
    const float dx = c.x - q.x;
    const float dy = c.y - q.y;
    // A radius of 0 still contains the centre itself, because the bound is included.
    return self->m_radius * self->m_radius >= dx * dx + dy * dy;
}

bool CollisionMesh_2D::NoneContainsPoint(const TVector3<float>& point) const {
    (void)point;
    return false;
}

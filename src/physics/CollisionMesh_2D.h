// Flat collision shapes in the x-y plane around the owner's position: a circle, or a rectangle
// with sides parallel to the axes. They join the physics world's 2D list, which the step does
// not read; they offer a pair test and a point test and take no part in rigid-body collisions.
//
// The tests live in the base class and treat a component as the shape its m_mesh_type names. A
// component is only ever read as the class it really is: one whose kind does not name its class
// (a new AABBColliderMesh carries 0, the circle's kind, until its level data sets 1) gives the
// empty result in every pair test and contains no point.
#pragma once

#include <cstdint>
#include <string>

#include "core/Vector.h"
#include "scene/IComponent.h"
#include "scene/Reflection.h"

// Kind 2 has no tests.
enum class COLLISIONMESHTYPE_2D : std::int32_t { CIRCLE = 0, AABB = 1, NONE = 2 };

ZARNITH_REFLECTED_TYPE(COLLISIONMESHTYPE_2D, type_names::kCollisionMeshType2D, 4);

// The result of a pair test. Every field after the first three is always 0; the empty result is
// all zero.
struct CollisionResult2D {
    bool m_IsColliding = false;
    std::int32_t m_Reserved = 0;
    // This collider's centre minus the other's.
    TVector3<float> m_CentreDifference{0.0f, 0.0f, 0.0f};
    TVector3<float> m_ReservedVector{0.0f, 0.0f, 0.0f};
    bool m_ReservedFlag = false;
    std::uint64_t m_ReservedFirst = 0;
    std::uint64_t m_ReservedSecond = 0;
};

class CircleColliderMesh;
class AABBColliderMesh;

class CollisionMesh_2D : public IComponent {
public:
    // Kind 0, offset (0, 0, 0). A non-null owner gets a Transform if it has none, and the
    // collider joins the running world's 2D list whether or not the owner lies in a layer.
    explicit CollisionMesh_2D(GameObject* owner);
    // Leaves the world's 2D list, so that no pointer to it outlives it.
    ~CollisionMesh_2D() override;

    CollisionMesh_2D(const CollisionMesh_2D&) = delete;
    CollisionMesh_2D& operator=(const CollisionMesh_2D&) = delete;

    // Dispatches on the other's kind, then on this one's. A null other, or an other whose kind
    // is not 0, 1 or 2, prints its line and gives the empty result; so does a kind of this one
    // outside 0 to 2.
    virtual CollisionResult2D IsColliding(CollisionMesh_2D* const& other) const;
    // Colliding when one of two corners of this rectangle, the upper right or the lower left,
    // lies in the other, bounds included; the other two corners are not tested.
    virtual CollisionResult2D AABBvsAABB(const CollisionMesh_2D* other) const;
    // Colliding when the point of the rectangle nearest to the circle's centre lies within the
    // radius in x-y, bounds included.
    virtual CollisionResult2D AABBvsCircle(const CollisionMesh_2D* other) const;
    virtual CollisionResult2D AABBvsNone(const CollisionMesh_2D* other) const;
    virtual CollisionResult2D CirclevsAABB(const CollisionMesh_2D* other) const;
    // (r1 + r2)^2 >= |c1 - c2|^2 over all three components, bound included.
    virtual CollisionResult2D CirclevsCircle(const CollisionMesh_2D* other) const;
    virtual CollisionResult2D CirclevsNone(const CollisionMesh_2D* other) const;
    virtual CollisionResult2D NonevsAABB(const CollisionMesh_2D* other) const;
    virtual CollisionResult2D NonevsCircle(const CollisionMesh_2D* other) const;
    virtual CollisionResult2D NonevsNone(const CollisionMesh_2D* other) const;

    // By this collider's kind; bounds included.
    virtual bool ContainsPoint(const TVector3<float>& point) const;
    virtual bool AABBContainsPoint(const TVector3<float>& point) const;
    // In x-y only: the point's z plays no part.
    virtual bool CircleContainsPoint(const TVector3<float>& point) const;
    virtual bool NoneContainsPoint(const TVector3<float>& point) const;

    virtual TVector3<float> GetOffset() const { return m_offset; }
    // The owner's Transform world position; (0, 0, 0) without an owner or Transform.
    virtual TVector3<float> GetPosition() const;
    virtual void SetOffset(const TVector3<float>& offset) { m_offset = offset; }

    COLLISIONMESHTYPE_2D m_mesh_type = COLLISIONMESHTYPE_2D::CIRCLE;
    TVector3<float> m_offset{0.0f, 0.0f, 0.0f};

protected:
    CollisionMesh_2D(GameObject* owner, std::string name);

private:
    TVector3<float> Centre() const { return GetPosition() + GetOffset(); }
    // This collider as the shape its kind names, or null when it is not of that class.
    const CircleColliderMesh* AsCircle() const;
    const AABBColliderMesh* AsRectangle() const;
    static CollisionResult2D Result(bool colliding, const CollisionMesh_2D& self, const CollisionMesh_2D& other);
    static bool CircleTouchesRectangle(const CircleColliderMesh& circle, const AABBColliderMesh& rectangle);
};

class CircleColliderMesh : public CollisionMesh_2D {
public:
    explicit CircleColliderMesh(GameObject* owner);

    float m_radius = 0.0f;
};

class AABBColliderMesh : public CollisionMesh_2D {
public:
    explicit AABBColliderMesh(GameObject* owner);

    // Full extents along y and x.
    float m_height = 0.0f;
    float m_width = 0.0f;
};

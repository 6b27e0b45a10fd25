// The base of every 3D collider component, the convex collider class, and the box of a body's
// colliders that the broad phase keeps.
//
// A collider whose owner lies in a layer of a scene joins the world's collider list (ray casts
// walk it) and, when the owner has a rigid body, that body's collider list, refreshing the body's
// leaf in the broad phase so that it includes the new shape. A collider's position is its owner's
// Transform world position; its shape's centre is that position plus m_offset. Every shape is
// axis-aligned and ignores the owner's rotation and scale.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/Aabb.h"
#include "core/Vector.h"
#include "physics/CollisionTypes.h"
#include "scene/IComponent.h"

class RigidbodyComponent;

// Nothing in the engine creates one; the lists that hold them are kept for the file layout.
struct ContactRecord {
    TVector3<float> m_Point{};
    TVector3<float> m_Normal{};
    float m_Penetration = 0.0f;
};

// Row-major 3 x 3 matrix.
using InertiaTensor = std::array<float, 9>;

class CollisionMesh_3D : public IComponent {
public:
    // Removes every occurrence from the world's collider list, and the collider from each body
    // that lists it (whose leaf is then refreshed, or removed when no collider remains).
    ~CollisionMesh_3D() override;

    CollisionMesh_3D(const CollisionMesh_3D&) = delete;
    CollisionMesh_3D& operator=(const CollisionMesh_3D&) = delete;

    virtual TVector3<float> GetOffset() const { return m_offset; }
    // The owner's world position, without the offset.
    virtual TVector3<float> GetPosition() const;
    virtual float GetRadius() const { return m_radius; }
    virtual void SetOffset(const TVector3<float>& offset) { m_offset = offset; }
    virtual void SetPosition(const TVector3<float>& position);
    virtual bool ContainsPoint(const TVector3<float>& point) const;
    // On a hit: true, with every field of hit written. On a miss: false, hit untouched.
    virtual bool Raycast(const Ray& ray, RayCastData& hit) const;
    // Writes the shape's box; the base prints its message and leaves both corners alone.
    virtual void GetAABB(TVector3<float>& min, TVector3<float>& max) const;
    virtual void DrawDebug() {}
    virtual void AddContact(const ContactRecord& contact) { m_contacts.push_back(contact); }
    virtual void GetInertiaTensor(InertiaTensor& out, const float& mass) const;

    TVector3<float> m_offset{0.0f, 0.0f, 0.0f};
    std::vector<ContactRecord> m_contacts;
    std::vector<ContactRecord> m_previousContacts;
    std::vector<ContactRecord> m_newContacts;
    float m_radius = 0.0f;
    CollisionShapeType m_shape_type;
    CollisionShape m_shape;

protected:
    // The part of the construction that needs nothing of the subclass: the members and the
    // owner's Transform. The most derived class calls Register once its own members are set.
    CollisionMesh_3D(GameObject* owner, std::string name, CollisionShapeType shapeType, CollisionShape shape,
                     float radius);
    // Joins the world and the owner's first body, whose box then includes this collider.
    void Register();

    // Prints the message of an operation that a collider class must provide.
    static void ReportMissingOverride();

private:
    friend class RigidbodyComponent;
    // The bodies whose collider lists hold this collider (normally the owner's one body).
    std::vector<RigidbodyComponent*> m_Bodies;
};

// A convex shape; by itself it has no geometry (no box, never hit by rays).
class ConvexCollider : public CollisionMesh_3D {
public:
    explicit ConvexCollider(GameObject* owner);

    // The point of the shape farthest along the direction; (0, 0, 0) for the bare class.
    virtual TVector3<float> GetSupportPoint(const TVector3<float>& direction) const;

protected:
    ConvexCollider(GameObject* owner, std::string name, CollisionShapeType shapeType, CollisionShape shape,
                   float radius);
};

// The union of the boxes of the body's colliders, in list order, each collider's corners preset
// to (0, 0, 0). Without colliders: min at the largest float and max at the lowest, in every
// component. When a collider's box is not finite, every corner is NaN.
Aabb ComputeRigidbodyAabb(const RigidbodyComponent& body);
// The same with the owner's world position already known (the body's colliders share its owner).
Aabb ComputeRigidbodyAabbAt(const RigidbodyComponent& body, const TVector3<float>& position);

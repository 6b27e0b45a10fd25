// The collider base: construction and registration, the base operations, the convex collider and
// the union box of a body's colliders.
#include "physics/ComponentLookup.h"
#include "physics/CollisionMesh_3D.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>
#include <typeinfo>

#include "physics/BoxCollider.h"
#include "physics/CapsuleCollider.h"
#include "physics/PhysicsSystem.h"
#include "physics/SphereCollider.h"
#include "physics/RigidbodyComponent.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

// Supplies what the 3D colliders share: construction, entry into the physics world, the owner's
// position and fallback versions of the shape operations. A concrete constructor calls Register
// once its own part is ready, which lists the collider in the world and attaches it to the owner's
// rigid body; the destructor undoes both. The box functions at the end go through a body's
// attached colliders and merge their boxes into one.
ZARNITH_REFLECT_ABSTRACT(CollisionMesh_3D, IComponent, ZARNITH_PROPERTY(m_offset), ZARNITH_PROPERTY(m_radius));
ZARNITH_REFLECT_COMPONENT(ConvexCollider, CollisionMesh_3D);

namespace {
// A new ConvexCollider is named "CollisionMesh_3D", and under that name the archetype file stores
// it and the component copy looks it up; the base class itself cannot be made, so that name makes
// the one creatable class that carries it.
class ConvexColliderByComponentNameFactory final : public TypedComponentFactory<ConvexCollider> {
public:
    ConvexColliderByComponentNameFactory() { ComponentRegistry::RegisterFactory("CollisionMesh_3D", this); }
};
ConvexColliderByComponentNameFactory s_ConvexColliderByComponentNameFactory;
}  // namespace

// Does not register the collider: while this constructor runs, virtual calls still reach the base
// versions, not those of the final shape.
CollisionMesh_3D::CollisionMesh_3D(GameObject* owner, std::string name, CollisionShapeType shapeType,
                                   CollisionShape shape, float radius)
    : IComponent(std::move(name), owner), m_radius(radius), m_shape_type(shapeType), m_shape(shape) {
    if (owner != nullptr) owner->GetOrAddComponent<Transform>();
}

void CollisionMesh_3D::Register() {
    PhysicsSystem* world = PhysicsSystem::WorldOf(m_OwnerObject);
    // Without a world the collider is neither listed nor attached to a body.
    if (world == nullptr) return;
    world->m_Colliders.push_back(this);
    if (auto* body = m_OwnerObject->GetComponent<RigidbodyComponent>()) body->AttachCollider(this);
}

CollisionMesh_3D::~CollisionMesh_3D() {
    if (m_OwnerObject == nullptr) return;
    if (PhysicsSystem* world = PhysicsSystem::Instance()) {
        // Leaves the world's list first, then the bodies, so neither keeps a pointer to freed
        // memory.
        auto& list = world->m_Colliders;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // The body lists the collider until now; it must not use it afterwards.
    const std::vector<RigidbodyComponent*> bodies = m_Bodies;
    // Walks a copy, so the loop stays valid if detaching changes m_Bodies. The derived part is
    // already destroyed here, so virtual calls on this collider reach only the base versions.
    for (RigidbodyComponent* body : bodies) body->DetachCollider(this);
}

TVector3<float> CollisionMesh_3D::GetPosition() const {
    const Transform* transform = physics_detail::FirstComponent<Transform>(m_OwnerObject);
    assert(transform && "a registered collider's owner keeps its Transform");
    return transform != nullptr ? transform->m_WorldPosition : TVector3<float>{};
}

void CollisionMesh_3D::SetPosition(const TVector3<float>& position) {
    assert(m_OwnerObject);
    if (m_OwnerObject == nullptr) return;
    // Moves the owner itself, and with it whatever else reads that Transform, including other
    // colliders on the same owner.
    m_OwnerObject->GetOrAddComponent<Transform>()->m_WorldPosition = position;
}

void CollisionMesh_3D::ReportMissingOverride() {
    std::fputs("Failed to override the base function\n", stdout);
    std::fflush(stdout);
}

bool CollisionMesh_3D::ContainsPoint(const TVector3<float>& point) const {
    (void)point;
    return false;
}

bool CollisionMesh_3D::Raycast(const Ray& ray, RayCastData& hit) const {
    (void)ray;
    (void)hit;
    // Reports a shape that lacks its own version, then answers with a miss.
    ReportMissingOverride();
    return false;
}

void CollisionMesh_3D::GetAABB(TVector3<float>& min, TVector3<float>& max) const {
    (void)min;
    (void)max;
    ReportMissingOverride();
}

void CollisionMesh_3D::GetInertiaTensor(InertiaTensor& out, const float& mass) const {
    (void)out;
    (void)mass;
}

// ---------------------------------------------------------------------------------------------

ConvexCollider::ConvexCollider(GameObject* owner)
    : CollisionMesh_3D(owner, "CollisionMesh_3D", CollisionShapeType::CONVEX_POLY, CollisionShape::CONVEX_MESH, 1.0f) {
    Register();
}

// Unlike the constructor above, this one does not call Register, so a class built on it has to do
// so itself.
ConvexCollider::ConvexCollider(GameObject* owner, std::string name, CollisionShapeType shapeType,
                               CollisionShape shape, float radius)
    : CollisionMesh_3D(owner, std::move(name), shapeType, shape, radius) {}

TVector3<float> ConvexCollider::GetSupportPoint(const TVector3<float>& direction) const {
    (void)direction;
    return {0.0f, 0.0f, 0.0f};
}

// ---------------------------------------------------------------------------------------------

namespace {

// The union of the colliders' boxes (not a number when one of them is not finite); each collider's box from the position when given, else from
// its own look-up of the owner's position.
Aabb UnionOfColliderBoxes(const RigidbodyComponent& body, const TVector3<float>* position) {
    constexpr float kMax = std::numeric_limits<float>::max();
    Aabb box{{kMax, kMax, kMax}, {-kMax, -kMax, -kMax}};
    for (const CollisionMesh_3D* collider : body.GetColliders()) {
        TVector3<float> lo{0.0f, 0.0f, 0.0f};
        TVector3<float> hi{0.0f, 0.0f, 0.0f};
        // The built-in shapes by their exact class only: a class derived from one may place
        // its box otherwise.
        const std::type_info& type = typeid(*collider);
        if (position != nullptr && &type == &typeid(SphereCollider)) {
            static_cast<const SphereCollider*>(collider)->GetAABBAt(*position, lo, hi);
        } else if (position != nullptr && &type == &typeid(BoxCollider)) {
            static_cast<const BoxCollider*>(collider)->GetAABBAt(*position, lo, hi);
        } else if (position != nullptr && &type == &typeid(CapsuleCollider)) {
            static_cast<const CapsuleCollider*>(collider)->GetAABBAt(*position, lo, hi);
        } else {
            collider->GetAABB(lo, hi);
        }
        // std::min and std::max would drop a NaN corner and give a box that looks sound.
        if (!IsFinite(lo) || !IsFinite(hi)) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            return Aabb{{nan, nan, nan}, {nan, nan, nan}};
        }
        box.m_Min = {std::min(box.m_Min.x, lo.x), std::min(box.m_Min.y, lo.y), std::min(box.m_Min.z, lo.z)};
        box.m_Max = {std::max(box.m_Max.x, hi.x), std::max(box.m_Max.y, hi.y), std::max(box.m_Max.z, hi.z)};
    }
    return box;
}

}  // namespace

Aabb ComputeRigidbodyAabb(const RigidbodyComponent& body) { return UnionOfColliderBoxes(body, nullptr); }

// Gives the box for a position the body need not have yet; the owner's Transform is not changed.
Aabb ComputeRigidbodyAabbAt(const RigidbodyComponent& body, const TVector3<float>& position) {
    return UnionOfColliderBoxes(body, &position);
}

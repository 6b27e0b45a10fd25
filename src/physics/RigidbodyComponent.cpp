// The rigid body: registration with the world, its colliders and its broad-phase box, the
// position through the owner's Transform, and the half step of the velocity integration.
#include "physics/ComponentLookup.h"
#include "physics/RigidbodyComponent.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "physics/CollisionMesh_3D.h"
#include "physics/PhysicsSystem.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

namespace {

// True when both corners are finite: a single NaN or infinite coordinate in either one fails the
// whole box.
bool Finite(const Aabb& box) { return IsFinite(box.m_Min) && IsFinite(box.m_Max); }

}  // namespace

// m_InverseMass and m_Force are not listed: the first is derived again from m_Mass by
// ComputeInverseMass, the second is cleared at the end of each completed step.
ZARNITH_REFLECT_COMPONENT(RigidbodyComponent, IComponent, ZARNITH_PROPERTY(m_LinearVelocity),
                          ZARNITH_PROPERTY(m_Acceleration), ZARNITH_PROPERTY(m_IsGhost), ZARNITH_PROPERTY(m_Mass),
                          ZARNITH_PROPERTY(m_Bodytype), ZARNITH_PROPERTY(m_Restitution),
                          ZARNITH_PROPERTY(m_AffectedByGravity), ZARNITH_PROPERTY(m_StaticFriction),
                          ZARNITH_PROPERTY(m_DynamicFriction));

RigidbodyComponent::RigidbodyComponent(GameObject* owner) : IComponent("RigidbodyComponent", owner) {
    // Without an owner the body keeps its defaults and joins nothing.
    if (owner == nullptr) return;
    // The Transform has to exist before Register, which reads the owner's position through it;
    // without one GetPosition gives the origin and the first box would lie there.
    owner->GetOrAddComponent<Transform>();
    Register();
}

RigidbodyComponent::~RigidbodyComponent() {
    if (PhysicsSystem* world = PhysicsSystem::Instance()) {
        for (Manifold& manifold : world->m_CurrentManifolds) {
            if (manifold.m_First == this) manifold.m_First = nullptr;
            if (manifold.m_Second == this) manifold.m_Second = nullptr;
        }
        auto& bodies = world->m_Bodies;
        if (auto it = std::find(bodies.begin(), bodies.end(), this); it != bodies.end()) bodies.erase(it);
        world->m_BroadPhase.Remove(this);
    }
    // Outside the world check because the links between body and colliders exist without a world
    // too: AttachCollider makes them before it looks for one.
    UnlinkColliders();
}

void RigidbodyComponent::Initialize() { Register(); }

void RigidbodyComponent::Register() {
    PhysicsSystem* world = PhysicsSystem::WorldOf(m_OwnerObject);
    if (world == nullptr) return;
    auto& bodies = world->m_Bodies;
    // Listed once: the destructor erases only the first entry.
    if (std::find(bodies.begin(), bodies.end(), this) == bodies.end()) bodies.push_back(this);
    // Gathered before the test below, since a body without colliders gets no leaf. A body that
    // already has a leaf keeps it as it is: the box is not recomputed here.
    GatherColliders();
    if (!m_Colliders.empty() && !world->m_BroadPhase.Contains(this)) {
        m_BoxPosition = GetPosition();
        InsertIntoBroadPhase(*world, ComputeRigidbodyAabb(*this));
    }
}

// The owner must not be null; Register has made sure of that, as WorldOf gives no world for a null
// owner.
void RigidbodyComponent::GatherColliders() {
    // The old links go first, so that a collider missing from the new list does not keep pointing
    // at this body.
    UnlinkColliders();
    m_Colliders = m_OwnerObject->GetComponents<CollisionMesh_3D>();
    for (CollisionMesh_3D* collider : m_Colliders) {
        auto& links = collider->m_Bodies;
        if (std::find(links.begin(), links.end(), this) == links.end()) links.push_back(this);
    }
}

void RigidbodyComponent::UnlinkColliders() {
    for (CollisionMesh_3D* collider : m_Colliders) {
        auto& links = collider->m_Bodies;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    m_Colliders.clear();
}

void RigidbodyComponent::AttachCollider(CollisionMesh_3D* collider) {
    m_Colliders.push_back(collider);
    auto& links = collider->m_Bodies;
    if (std::find(links.begin(), links.end(), this) == links.end()) links.push_back(this);
    PhysicsSystem* world = PhysicsSystem::Instance();
    if (world == nullptr) return;
    // A fresh leaf with the box that includes the new collider.
    world->m_BroadPhase.Remove(this);
    m_BoxPosition = GetPosition();
    InsertIntoBroadPhase(*world, ComputeRigidbodyAabb(*this));
}

void RigidbodyComponent::DetachCollider(CollisionMesh_3D* collider) {
    // Taken out of the list before the box is computed again, so that a collider in its destructor
    // no longer counts towards it. The collider's own list of bodies is left untouched.
    m_Colliders.erase(std::remove(m_Colliders.begin(), m_Colliders.end(), collider), m_Colliders.end());
    PhysicsSystem* world = PhysicsSystem::Instance();
    if (world == nullptr) return;
    world->m_BroadPhase.Remove(this);
    // When the object is being taken apart its Transform may be gone already; the body then
    // stays out of the broad phase until its own destruction.
    const bool placed = m_OwnerObject != nullptr && m_OwnerObject->GetComponent<Transform>() != nullptr;
    // Without a remaining collider there is no box to insert, and a body missing from the world's
    // list gets no leaf, since the step would never check or move it.
    if (!m_Colliders.empty() && placed && std::find(world->m_Bodies.begin(), world->m_Bodies.end(), this) != world->m_Bodies.end()) {
        m_BoxPosition = GetPosition();
        InsertIntoBroadPhase(*world, ComputeRigidbodyAabb(*this));
    }
}

void RigidbodyComponent::InsertIntoBroadPhase(PhysicsSystem& world, const Aabb& box) {
    if (Finite(box)) {
        world.m_BroadPhase.Insert(this, box);
    } else {
        LeaveWorld();
    }
}

void RigidbodyComponent::LeaveWorld() {
    // Removed before the flag is tested, so a body already marked as out loses its leaf as well.
    // The flag limits only the message, to one line per departure.
    if (PhysicsSystem* world = PhysicsSystem::Instance()) world->m_BroadPhase.Remove(this);
    if (m_OutOfWorld) return;
    m_OutOfWorld = true;
    std::printf("rigidbodycomponent: \"%s\" has a position, velocity, force or box that is not finite; it takes "
                "no part in the physics until its values are finite\n",
                m_OwnerObject != nullptr ? m_OwnerObject->m_Name.c_str() : "");
    std::fflush(stdout);
}

// Leaving looks at position, velocity and force only; a box that is not finite is caught where it
// is computed. Coming back requires a finite box as well.
void RigidbodyComponent::CheckFinite(Transform* transform) {
    const bool finite = (transform == nullptr || IsFinite(transform->m_WorldPosition)) &&
                        IsFinite(m_LinearVelocity) && IsFinite(m_Force);
    if (!m_OutOfWorld) {
        if (!finite) LeaveWorld();
        return;
    }
    if (!finite) return;
    PhysicsSystem* world = PhysicsSystem::Instance();
    // With no colliders or no world there is no leaf to restore, so clearing the flag is enough.
    if (m_Colliders.empty() || world == nullptr) {
        m_OutOfWorld = false;
        return;
    }
    const TVector3<float> position = transform != nullptr ? transform->m_WorldPosition : TVector3<float>{};
    const Aabb box = ComputeRigidbodyAabbAt(*this, position);
    // Still out, with no second message; the next step tries again.
    if (!Finite(box)) return;
    m_OutOfWorld = false;
    m_BoxPosition = position;
    world->m_BroadPhase.Insert(this, box);
}

void RigidbodyComponent::PostLoadStep() {
    ComputeInverseMass();
    RefreshBroadPhase();
}

void RigidbodyComponent::ComputeInverseMass() {
    // A negative mass would accelerate against every impulse, a NaN one make every value NaN.
    if (!(m_Mass >= 0.0f)) {
        std::printf("rigidbodycomponent: \"%s\" has the mass %g, which is not valid; it takes the mass 1\n",
                    m_OwnerObject != nullptr ? m_OwnerObject->m_Name.c_str() : "", static_cast<double>(m_Mass));
        std::fflush(stdout);
        m_Mass = 1.0f;
    }
    // A mass of 4 gives 0.25. An infinite mass passes the test above and gives 1 / infinity = 0,
    // so that body is immovable too.
    m_InverseMass = m_Mass == 0.0f ? 0.0f : 1.0f / m_Mass;
}

TVector3<float> RigidbodyComponent::GetPosition() const {
    assert(m_OwnerObject);
    const Transform* transform = physics_detail::FirstComponent<Transform>(m_OwnerObject);
    return transform != nullptr ? transform->m_WorldPosition : TVector3<float>{};
}

void RigidbodyComponent::SetPosition(const TVector3<float>& position) {
    assert(m_OwnerObject);
    if (m_OwnerObject == nullptr) return;
    Transform* transform = physics_detail::FirstComponent<Transform>(m_OwnerObject);
    // A missing Transform is created here, whereas GetPosition only reports the origin.
    if (transform == nullptr) transform = m_OwnerObject->AddComponent<Transform>();
    transform->m_WorldPosition = position;
    RefreshBroadPhaseAt(transform->m_WorldPosition);
}

void RigidbodyComponent::MoveBy(const TVector3<float>& delta) {
    assert(m_OwnerObject);
    if (m_OwnerObject == nullptr) return;
    Transform* transform =
        m_StepTransform != nullptr ? m_StepTransform : physics_detail::FirstComponent<Transform>(m_OwnerObject);
    // Worked out before a missing Transform is added, so such a body starts from the origin
    // whatever position the new component holds.
    const TVector3<float> position = (transform != nullptr ? transform->m_WorldPosition : TVector3<float>{}) + delta;
    if (transform == nullptr) transform = m_OwnerObject->AddComponent<Transform>();
    transform->m_WorldPosition = position;
    // Step zeroes this sum at its start and adds its own integration move to it, so after the
    // position rounds it holds both.
    m_StepMove += delta;
    // Within a step nothing asks the tree until the position rounds are over.
    if (m_StepTransform != nullptr) {
        m_BoxStale = true;
        return;
    }
    RefreshBroadPhaseAt(transform->m_WorldPosition);
}

void RigidbodyComponent::RefreshBroadPhase() {
    if (m_Colliders.empty()) return;
    RefreshBroadPhaseAt(GetPosition());
}

void RigidbodyComponent::RefreshBroadPhaseAt(const TVector3<float>& position) {
    if (m_Colliders.empty()) return;
    PhysicsSystem* world = PhysicsSystem::Instance();
    if (world == nullptr) return;
    // Recorded with each box computed, because MovedSinceBoxComputed compares against it.
    m_BoxPosition = position;
    const Aabb box = ComputeRigidbodyAabbAt(*this, position);
    // A box that is not finite would keep the old leaf, which goes on pairing with neighbours.
    if (!Finite(box)) {
        LeaveWorld();
        return;
    }
    world->m_BroadPhase.Update(this, box);
}

// Compares positions only: a collider whose extents change while the owner stays put is not
// noticed, and needs a RefreshBroadPhase call.
bool RigidbodyComponent::MovedSinceBoxComputed() const { return !(GetPosition() == m_BoxPosition); }

void RigidbodyComponent::IntegrateHalfStep(float h) {
    if (m_InverseMass == 0.0f || m_OutOfWorld) return;
    TVector3<float> a = m_Force * m_InverseMass;
    if (m_AffectedByGravity) a += g_PhysicsWorldSettings.m_Gravity;
    // Step calls this twice with the same force, before the contacts are solved and after the
    // position update. With gravity -30 and h = 1/30, each call adds 0.5 * (1/30) * -30 = -0.5 to
    // the vertical velocity, -1 for the whole step.
    m_LinearVelocity += a * (0.5f * h);
}

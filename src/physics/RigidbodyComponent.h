// A point-mass rigid body: linear velocity, mass, body type, material coefficients and the force
// that scripts accumulate during a step. The body gathers its object's 3D colliders so that the
// world can keep its box in the broad phase; its position is its owner's Transform world
// position. It has no angular state. The physics step moves it; the engine calls none of its
// update hooks.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Vector.h"
#include "physics/CollisionTypes.h"
#include "physics/ComponentLookup.h"
#include "scene/IComponent.h"

class CollisionMesh_3D;
class PhysicsSystem;
class Transform;
struct Aabb;

class RigidbodyComponent : public IComponent {
public:
    // Defaults, then (with an owner) the owner's Transform; when the owner lies in a layer of a
    // scene it joins the world's body list, gathers the owner's colliders and enters the broad
    // phase when it has any.
    explicit RigidbodyComponent(GameObject* owner);
    // Leaves null in its place in the world's current manifolds, leaves the body list (first
    // occurrence) and the broad phase, and unlinks its colliders.
    ~RigidbodyComponent() override;
    // After a load: the mass read from the file gives the inverse mass, and the box in the broad
    // phase is made again from the colliders' extents and offsets, read after the body joined it.
    void PostLoadStep() override;

    RigidbodyComponent(const RigidbodyComponent&) = delete;
    RigidbodyComponent& operator=(const RigidbodyComponent&) = delete;

    // The registration again: re-gathers the colliders; the body is listed and inserted at most
    // once.
    void Initialize() override;

    // 1 / m_Mass, or 0 when m_Mass is exactly 0. A negative or NaN mass (a level file's bytes)
    // is refused with one line naming the object: the body takes the default mass 1.
    void ComputeInverseMass();
    float GetInverseMass() const { return m_InverseMass; }
    void SetInverseMass(float inverseMass) { m_InverseMass = inverseMass; }

    TVector3<float> GetPosition() const;
    // Writes the owner's world position and refreshes the body's broad-phase box.
    void SetPosition(const TVector3<float>& position);
    // GetPosition then SetPosition of that position plus delta, with one look-up of the owner's
    // Transform.
    void MoveBy(const TVector3<float>& delta);
    // Recomputes the box from the colliders and passes it to the tree's update (which re-inserts
    // the leaf only when the box has left it).
    void RefreshBroadPhase();
    // The same, with the owner's world position already known.
    void RefreshBroadPhaseAt(const TVector3<float>& position);
    // Whether the owner moved since the box was last computed.
    bool MovedSinceBoxComputed() const;

    // Half of a step's velocity change: nothing at inverse mass 0 or out of the world; otherwise
    // v += 0.5 h (force x inverse mass, plus gravity when enabled).
    void IntegrateHalfStep(float h);

    // A body whose position, velocity, force or box is not finite is out of the world: out of
    // the broad phase, never resolved nor integrated, so that it cannot spread its values to the
    // bodies it touches. It comes back at the first step that finds its values finite again.
    bool IsOutOfWorld() const { return m_OutOfWorld; }
    // How far the step has moved the body since detection (integration and corrections).
    const TVector3<float>& GetStepMove() const { return m_StepMove; }
    // The velocity the body moved with in the last step: without the second half of that
    // step's forces, which only the next position update will use.
    TVector3<float> GetArrivalVelocity() const { return m_LinearVelocity - m_LastHalfStep; }

    void AddForce(const TVector3<float>& force) { m_Force += force; }
    const TVector3<float>& GetForce() const { return m_Force; }
    void ClearForce() { m_Force = {0.0f, 0.0f, 0.0f}; }

    const std::vector<CollisionMesh_3D*>& GetColliders() const { return m_Colliders; }

    // The owner's first component of class T (or of a class derived from it), as
    // GameObject::GetComponent gives it. From the start of a step to the end of its position
    // rounds no script runs, so no component comes or goes: each kind (kSlot 0 to 2) is then
    // looked up once a step.
    template <typename T, int kSlot>
    T* FirstOfOwner() const {
        static_assert(kSlot >= 0 && kSlot < 3);
        if (m_StepTransform == nullptr) return physics_detail::FirstComponent<T>(m_OwnerObject);
        if ((m_StepFound & (1u << kSlot)) == 0) {
            m_StepFirst[kSlot] = physics_detail::FirstComponent<T>(m_OwnerObject);
            m_StepFound |= static_cast<std::uint8_t>(1u << kSlot);
        }
        return static_cast<T*>(m_StepFirst[kSlot]);
    }
    // The owner's Transform during a step (null outside one, or when the owner has none).
    const Transform* GetStepTransform() const { return m_StepTransform; }

    TVector3<float> m_LinearVelocity{0.0f, 0.0f, 0.0f};
    // Kept for scripts; the step does not use it.
    TVector3<float> m_Acceleration{0.0f, 0.0f, 0.0f};
    // Collisions are detected and reported but never resolved.
    bool m_IsGhost = false;
    // 0 means immovable.
    float m_Mass = 1.0f;
    float m_InverseMass = 0.0f;
    Bodytype m_Bodytype = Bodytype::DYNAMIC;
    float m_Restitution = 0.0f;
    bool m_AffectedByGravity = false;
    TVector3<float> m_Force{0.0f, 0.0f, 0.0f};
    float m_StaticFriction = 0.0f;
    float m_DynamicFriction = 0.0f;

private:
    friend class CollisionMesh_3D;
    friend class PhysicsSystem;

    void Register();
    // The owner's colliders, in component order, linked back to this body.
    void GatherColliders();
    void UnlinkColliders();
    // Called by a collider's constructor and destructor.
    void AttachCollider(CollisionMesh_3D* collider);
    void DetachCollider(CollisionMesh_3D* collider);
    // A fresh leaf with the box, unless the box is not finite.
    void InsertIntoBroadPhase(PhysicsSystem& world, const Aabb& box);
    // Out of the broad phase, with one line for the object as it leaves.
    void LeaveWorld();
    // At the start of a step: out of the world when a value is not finite, back in (with its
    // leaf) once all are. The owner's Transform may be null.
    void CheckFinite(Transform* transform);

    std::vector<CollisionMesh_3D*> m_Colliders;
    // The owner's position when the box was last computed.
    TVector3<float> m_BoxPosition{0.0f, 0.0f, 0.0f};
    // The owner's first Transform, set by the step where it moves the body and cleared after the
    // position iterations: no script runs in between, so no component comes or goes.
    Transform* m_StepTransform = nullptr;
    TVector3<float> m_StepMove{0.0f, 0.0f, 0.0f};
    mutable IComponent* m_StepFirst[3]{};
    mutable std::uint8_t m_StepFound = 0;
    // Moved during the step: its box goes to the tree once, after the position rounds.
    bool m_BoxStale = false;
    // The velocity change of the last step's second half step.
    TVector3<float> m_LastHalfStep{0.0f, 0.0f, 0.0f};
    bool m_OutOfWorld = false;
};

// One candidate or touching pair of rigid bodies: the two bodies, copies of their collider lists
// taken at construction, and what detection and the step write into it (penetration, the normal
// from the first body to the second, the contact point, the count, the pair's coefficients).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Vector.h"

class CollisionMesh_3D;
class RigidbodyComponent;

// A copy of a body's collider list. Most bodies have one or two colliders, which are held in
// place, so that making the many candidate manifolds of a step allocates nothing for them.
class ColliderList {
public:
    ColliderList() = default;
    explicit ColliderList(const std::vector<CollisionMesh_3D*>& colliders);
    ColliderList(const ColliderList& other);
    ColliderList& operator=(const ColliderList& other);
    ColliderList(ColliderList&& other) noexcept;
    ColliderList& operator=(ColliderList&& other) noexcept;
    ~ColliderList() = default;

    CollisionMesh_3D* const* begin() const { return Data(); }
    CollisionMesh_3D* const* end() const { return Data() + m_Size; }
    std::size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    CollisionMesh_3D* operator[](std::size_t i) const { return Data()[i]; }
    bool operator==(const std::vector<CollisionMesh_3D*>& colliders) const;

private:
    static constexpr std::size_t kInPlace = 2;
    CollisionMesh_3D* const* Data() const { return m_Size > kInPlace ? m_Heap.get() : m_InPlace; }
    void Assign(CollisionMesh_3D* const* colliders, std::size_t count);

    CollisionMesh_3D* m_InPlace[kInPlace]{};
    std::unique_ptr<CollisionMesh_3D*[]> m_Heap;
    std::size_t m_Size = 0;
};

struct Manifold {
    // Both bodies are required.
    Manifold(RigidbodyComponent* first, RigidbodyComponent* second);

    // Runs the detector of each collider pair in list order until one finds contact; a pair of
    // STATIC bodies is never tested. On contact it keeps the bodies' approach speed: the step
    // detects before it adds any force.
    void Detect();
    // The velocity response: a normal impulse with restitution, then Coulomb friction. Only
    // DYNAMIC bodies change; a ghost or a body out of the world is never resolved. The bodies
    // leave with the restitution times the speed they approached with before the step's forces
    // (m_ApproachSpeed), so that a bounce gains nothing from the step's gravity.
    void ApplyImpulse();
    // The start of the velocity rounds for a pair that touched in the last step too: the normal
    // impulse it took then, with its friction, so that a resting pile carries its weight from
    // the first round on.
    void WarmStart(float impulse);
    // Pushes DYNAMIC bodies apart along the normal by 40 % of the penetration beyond the slop,
    // the penetration as the step's moves so far have left it: the rounds together never push
    // the bodies further apart than they overlapped.
    void PositionalCorrection();
    // The penetration found at detection less what the bodies have moved apart along the
    // normal since.
    float CurrentPenetration() const;

    static constexpr float kSlop = 0.01f;
    static constexpr float kCorrectionPercentage = 0.4f;
    static constexpr float kFrictionCutOff = 1e-5f;

    // Null once that body is destroyed while the manifold is among the current ones.
    RigidbodyComponent* m_First = nullptr;
    RigidbodyComponent* m_Second = nullptr;
    ColliderList m_FirstColliders;
    ColliderList m_SecondColliders;
    float m_Penetration = 0.0f;
    TVector3<float> m_Normal{};
    TVector3<float> m_Contacts[2]{};
    std::uint32_t m_ContactCount = 0;
    float m_Restitution = 0.0f;
    float m_StaticFriction = 0.0f;
    float m_DynamicFriction = 0.0f;
    // Set at detection: (vB - vA) . n of the velocities the bodies moved with in the last step
    // (before its second half of forces and this step's first).
    float m_ApproachSpeed = 0.0f;
    // The normal impulse taken in this step so far, the warm start included.
    float m_NormalImpulse = 0.0f;

private:
    // A normal impulse j along the normal, then the friction that goes with it; false when the
    // friction rule stops the manifold's processing.
    bool Push(float j);
};

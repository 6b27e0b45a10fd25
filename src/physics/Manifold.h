// One candidate or touching pair of rigid bodies: the two bodies, copies of their collider lists
// taken at construction, and what detection and the step write into it (penetration, the normal
// from the first body to the second, the contact point, the count, the pair's coefficients).
#pragma once

#include <cstdint>
#include <vector>

#include "core/Vector.h"

class CollisionMesh_3D;
class RigidbodyComponent;

struct Manifold {
    // Both bodies are required.
    Manifold(RigidbodyComponent* first, RigidbodyComponent* second);

    // Runs the detector of each collider pair in list order until one finds contact; a pair of
    // STATIC bodies is never tested.
    void Detect();
    // The velocity response: a normal impulse with restitution, then Coulomb friction. Only
    // DYNAMIC bodies change; a ghost is never resolved.
    void ApplyImpulse();
    // Pushes DYNAMIC bodies apart along the normal by 40 % of the penetration beyond the slop.
    void PositionalCorrection();

    static constexpr float kSlop = 0.01f;
    static constexpr float kCorrectionPercentage = 0.4f;
    static constexpr float kFrictionCutOff = 1e-5f;

    // Null once that body is destroyed while the manifold is among the current ones.
    RigidbodyComponent* m_First = nullptr;
    RigidbodyComponent* m_Second = nullptr;
    std::vector<CollisionMesh_3D*> m_FirstColliders;
    std::vector<CollisionMesh_3D*> m_SecondColliders;
    float m_Penetration = 0.0f;
    TVector3<float> m_Normal{};
    TVector3<float> m_Contacts[2]{};
    std::uint32_t m_ContactCount = 0;
    float m_Restitution = 0.0f;
    float m_StaticFriction = 0.0f;
    float m_DynamicFriction = 0.0f;
};

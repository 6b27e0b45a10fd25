// The manifold of a body pair: detection through the dispatch table, and contact resolution.
#include "physics/Manifold.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>
#include <utility>

#include "physics/CollisionDetection.h"
#include "physics/CollisionMesh_3D.h"
#include "physics/RigidbodyComponent.h"

// Keeps copies of two bodies' collider lists, looks for one contact between them, and turns that
// contact into velocity and position changes. Detection has to come first, because the impulse and
// the correction read the normal, contact count and penetration left in the manifold; the pair's
// coefficients must also be set before the impulse. The response uses inverse masses, so a lighter
// body takes the larger share. Nothing is measured again between calls, so a repeated positional
// correction pushes by the same amount.
ColliderList::ColliderList(const std::vector<CollisionMesh_3D*>& colliders) { Assign(colliders.data(), colliders.size()); }

ColliderList::ColliderList(const ColliderList& other) { Assign(other.Data(), other.m_Size); }

ColliderList& ColliderList::operator=(const ColliderList& other) {
    if (this != &other) Assign(other.Data(), other.m_Size);
    return *this;
}

ColliderList::ColliderList(ColliderList&& other) noexcept
    : m_Heap(std::move(other.m_Heap)), m_Size(other.m_Size) {
    std::copy(std::begin(other.m_InPlace), std::end(other.m_InPlace), m_InPlace);
    // A zero size makes Data() choose the in-place array, so the emptied source never reads its
    // moved-out heap pointer.
    other.m_Size = 0;
}

ColliderList& ColliderList::operator=(ColliderList&& other) noexcept {
    if (this != &other) {
        m_Heap = std::move(other.m_Heap);
        m_Size = other.m_Size;
        std::copy(std::begin(other.m_InPlace), std::end(other.m_InPlace), m_InPlace);
        other.m_Size = 0;
    }
    return *this;
}

void ColliderList::Assign(CollisionMesh_3D* const* colliders, std::size_t count) {
    if (count > kInPlace) {
        auto heap = std::make_unique<CollisionMesh_3D*[]>(count);
        std::copy(colliders, colliders + count, heap.get());
        // The new array is filled before the old one is released, so a failed allocation leaves
        // the list as it was.
        m_Heap = std::move(heap);
    } else {
        std::copy(colliders, colliders + count, m_InPlace);
        m_Heap.reset();
    }
    m_Size = count;
}

bool ColliderList::operator==(const std::vector<CollisionMesh_3D*>& colliders) const {
    // Order counts: the same colliders listed differently compare unequal, as do lists of
    // different lengths.
    return std::equal(begin(), end(), colliders.begin(), colliders.end());
}

Manifold::Manifold(RigidbodyComponent* first, RigidbodyComponent* second) : m_First(first), m_Second(second) {
    assert(first && second);
    // With asserts compiled out, a null body leaves its list empty, and Detect's loops then end
    // before touching either body.
    if (first != nullptr) m_FirstColliders = ColliderList(first->GetColliders());
    if (second != nullptr) m_SecondColliders = ColliderList(second->GetColliders());
}

void Manifold::Detect() {
    const ZRCollisionDispatch& dispatch = ZRCollisionDispatch::Get();
    for (const CollisionMesh_3D* a : m_FirstColliders) {
        for (const CollisionMesh_3D* b : m_SecondColliders) {
            if (m_ContactCount > 0) return;
            if (m_First->m_Bodytype == Bodytype::STATIC && m_Second->m_Bodytype == Bodytype::STATIC) return;
            if (const BaseDetectionAlgorithm* algorithm = dispatch.GetAlgorithm(a->m_shape_type, b->m_shape_type)) {
                algorithm->Detect(this, m_First, m_Second);
                if (m_ContactCount > 0) {
                    m_ApproachSpeed = (m_Second->GetArrivalVelocity() - m_First->GetArrivalVelocity()).Dot(m_Normal);
                }
            }
        }
    }
}

void Manifold::ApplyImpulse() {
    RigidbodyComponent& a = *m_First;
    RigidbodyComponent& b = *m_Second;
    const float wa = a.GetInverseMass();
    const float wb = b.GetInverseMass();
    const float s = wa + wb;
    if (s == 0.0f) {
        a.m_LinearVelocity = {0.0f, 0.0f, 0.0f};
        b.m_LinearVelocity = {0.0f, 0.0f, 0.0f};
        return;
    }
    if (a.m_IsGhost || b.m_IsGhost || a.IsOutOfWorld() || b.IsOutOfWorld()) return;

    // The normal speed the bodies leave with: the restitution of the speed they came with.
    const float rebound = -m_Restitution * std::min(m_ApproachSpeed, 0.0f);
    const bool aMoves = a.m_Bodytype == Bodytype::DYNAMIC;
    const bool bMoves = b.m_Bodytype == Bodytype::DYNAMIC;
    const float count = static_cast<float>(m_ContactCount);
    for (std::uint32_t i = 0; i < m_ContactCount; ++i) {
        const float vn = (b.m_LinearVelocity - a.m_LinearVelocity).Dot(m_Normal);
        // Separating with nothing pushed yet: no impulse, no friction.
        if (vn > 0.0f && m_NormalImpulse == 0.0f) return;

        float j = rebound - vn;
        if (aMoves && bMoves) {
            j /= s;
        } else if (aMoves != bMoves) {
            // Against a body that does not move, the impulse is divided by the moving body's
            // inverse mass, at least 1: a body lighter than 1 would otherwise leave faster than
            // it came (energy from nothing); bodies of mass 1 or more are unchanged.
            j /= std::max(aMoves ? wa : wb, 1.0f);
        }
        j /= count;
        // Velocities near the float limit give an impulse that is not finite: it would make the
        // other body's velocity so too.
        if (!std::isfinite(j)) return;
        // What the pair has taken in this step (the warm start included) never pulls the bodies
        // together: a round may take back only what earlier ones pushed too much.
        const float total = std::max(m_NormalImpulse + j, 0.0f);
        j = total - m_NormalImpulse;
        m_NormalImpulse = total;
        if (!Push(j)) return;
    }
}

void Manifold::WarmStart(float impulse) {
    RigidbodyComponent& a = *m_First;
    RigidbodyComponent& b = *m_Second;
    if (a.GetInverseMass() + b.GetInverseMass() == 0.0f) return;
    if (a.m_IsGhost || b.m_IsGhost || a.IsOutOfWorld() || b.IsOutOfWorld()) return;
    if (!(impulse > 0.0f) || !std::isfinite(impulse)) return;
    m_NormalImpulse = impulse;
    Push(impulse);
}

bool Manifold::Push(float j) {
    RigidbodyComponent& a = *m_First;
    RigidbodyComponent& b = *m_Second;
    const float wa = a.GetInverseMass();
    const float wb = b.GetInverseMass();
    const float s = wa + wb;
    const bool aMoves = a.m_Bodytype == Bodytype::DYNAMIC;
    const bool bMoves = b.m_Bodytype == Bodytype::DYNAMIC;
    const TVector3<float>& n = m_Normal;
    const float count = static_cast<float>(m_ContactCount);
    if (aMoves) a.m_LinearVelocity -= n * (wa * j);
    if (bMoves) b.m_LinearVelocity += n * (wb * j);

    // Friction, with the updated velocities. Without friction coefficients its impulse is 0
    // either way (j x 0 > |jt| never holds, and -j x 0 x t is 0), and there is nothing after it.
    if (m_StaticFriction == 0.0f && m_DynamicFriction == 0.0f) return true;
    const TVector3<float> r = b.m_LinearVelocity - a.m_LinearVelocity;
    const TVector3<float> t = (r - n * r.Dot(n)).Normalized();
    const float jt = -r.Dot(t) / s / count;
    if (-kFrictionCutOff <= jt && jt <= kFrictionCutOff) return false;
    const TVector3<float> f = j * m_StaticFriction > std::fabs(jt) ? t * jt : t * (-j * m_DynamicFriction);
    if (!IsFinite(f)) return false;
    if (aMoves) a.m_LinearVelocity -= f * wa;
    if (bMoves) b.m_LinearVelocity += f * wb;
    return true;
}

void Manifold::PositionalCorrection() {
    RigidbodyComponent& a = *m_First;
    RigidbodyComponent& b = *m_Second;
    if (a.m_IsGhost || b.m_IsGhost || a.IsOutOfWorld() || b.IsOutOfWorld()) return;
    const float wa = a.GetInverseMass();
    const float wb = b.GetInverseMass();
    const float s = wa + wb;
    if (s == 0.0f) return;
    const float depth = CurrentPenetration() - kSlop;
    if (!(depth > 0.0f)) return;  // nothing to move
    const TVector3<float> c = m_Normal * (depth / s * kCorrectionPercentage);
    // p - x is p + (-x) exactly.
    if (a.m_Bodytype == Bodytype::DYNAMIC) a.MoveBy(-(c * wa));
    if (b.m_Bodytype == Bodytype::DYNAMIC) b.MoveBy(c * wb);
}

float Manifold::CurrentPenetration() const {
    return m_Penetration - (m_Second->GetStepMove() - m_First->GetStepMove()).Dot(m_Normal);
}

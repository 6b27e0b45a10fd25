// The physics world and its step.
#include "physics/PhysicsSystem.h"

#include <algorithm>
#include <cmath>

#include "physics/CollisionEvents.h"
#include "physics/CollisionMesh_3D.h"
#include "physics/ComponentLookup.h"
#include "physics/RigidbodyComponent.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

PhysicsWorldSettings g_PhysicsWorldSettings;

bool PhysicsSystem::s_Started = false;

PhysicsSystem* PhysicsSystem::WorldOf(const GameObject* object) {
    if (object == nullptr || object->m_Layer == nullptr || object->m_Layer->GetScene() == nullptr) return nullptr;
    return Instance();
}

void PhysicsSystem::Initialize() {
    for (RigidbodyComponent* body : m_Bodies) body->ComputeInverseMass();
    s_Started = true;
}

void PhysicsSystem::Step(float& dt) {
    // 1. The step length. A negative or non-finite dt would integrate backwards or spread NaN to
    //    every position: it does nothing, as a dt of 0 does.
    if (!s_Started || !std::isfinite(dt) || !(dt > 0.0f)) return;
    const float h = dt < kMaxStep ? dt : kMaxStep;

    // 2. This step's contacts start afresh; the last step's become the previous ones. The lists
    //    keep their capacity and grow with the pairs actually found.
    m_PreviousManifolds.swap(m_CurrentManifolds);
    m_CurrentManifolds.clear();
    m_CandidateManifolds.clear();

    // 3. Broad phase: a candidate per overlapping pair of body leaves.
    FindCandidates();

    // 4. Narrow phase: the candidates in contact become this step's contacts.
    for (Manifold& candidate : m_CandidateManifolds) {
        candidate.Detect();
        if (candidate.m_ContactCount > 0) m_CurrentManifolds.push_back(candidate);
    }

    // 5. First half of the velocity integration.
    for (RigidbodyComponent* body : m_Bodies) body->IntegrateHalfStep(h);

    // 6. Pair materials.
    for (Manifold& contact : m_CurrentManifolds) {
        const RigidbodyComponent& a = *contact.m_First;
        const RigidbodyComponent& b = *contact.m_Second;
        contact.m_Restitution = std::min(a.m_Restitution, b.m_Restitution);
        contact.m_StaticFriction = std::sqrt(a.m_StaticFriction * b.m_StaticFriction);
        contact.m_DynamicFriction = std::sqrt(a.m_DynamicFriction * b.m_DynamicFriction);
    }

    // 7. Velocity iterations.
    for (std::int32_t i = 0; i < g_PhysicsWorldSettings.m_VelocityIterations; ++i) {
        for (Manifold& contact : m_CurrentManifolds) contact.ApplyImpulse();
    }

    // 8. Positions, boxes and the second half of the velocity integration for every body that
    //    can move, whatever its type. An immovable body's box is recomputed only when something
    //    moved it.
    for (RigidbodyComponent* body : m_Bodies) {
        body->m_StepTransform = nullptr;
        if (body->GetInverseMass() != 0.0f) {
            if (Transform* transform = physics_detail::FirstComponent<Transform>(body->GetOwner())) {
                transform->m_WorldPosition = transform->m_WorldPosition + body->m_LinearVelocity * h;
                body->RefreshBroadPhaseAt(transform->m_WorldPosition);
                body->m_StepTransform = transform;
            } else {
                body->RefreshBroadPhase();
            }
            body->IntegrateHalfStep(h);
        } else if (!body->GetColliders().empty() && body->MovedSinceBoxComputed()) {
            body->RefreshBroadPhase();
        }
    }

    // 9. Position iterations, on the penetration found at detection.
    for (std::int32_t i = 0; i < g_PhysicsWorldSettings.m_PositionIterations; ++i) {
        for (Manifold& contact : m_CurrentManifolds) contact.PositionalCorrection();
    }
    for (RigidbodyComponent* body : m_Bodies) body->m_StepTransform = nullptr;

    // 10. Forces act for one step.
    for (RigidbodyComponent* body : m_Bodies) body->ClearForce();

    // 11. Collision events.
    DispatchCollisionCallbacks();
}

std::vector<RayCastData> PhysicsSystem::RayCastAll(const Ray& ray) const {
    std::vector<RayCastData> hits;
    for (const CollisionMesh_3D* collider : m_Colliders) {
        RayCastData hit{};
        if (collider->Raycast(ray, hit)) hits.push_back(hit);
    }
    return hits;
}

void PhysicsSystem::FindCandidates() {
    const AabbTreeNode* root = m_BroadPhase.GetRoot();
    if (root == nullptr || root->m_Height == 0) return;
    auto sink = [this](IComponent* first, IComponent* second) {
        m_CandidateManifolds.emplace_back(static_cast<RigidbodyComponent*>(first),
                                          static_cast<RigidbodyComponent*>(second));
    };
    AabbTree::QueryAllPairs(root->m_FirstChild, sink);
    AabbTree::QueryAllPairs(root->m_SecondChild, sink);
    AabbTree::QueryPairsBetween(root->m_FirstChild, root->m_SecondChild, sink);
}

// ---------------------------------------------------------------------------------------------
// Collision events

PhysicsSystem::PairKey PhysicsSystem::KeyOf(const Manifold& manifold) {
    return {reinterpret_cast<std::uintptr_t>(manifold.m_First), reinterpret_cast<std::uintptr_t>(manifold.m_Second)};
}

void PhysicsSystem::CollectKeys(const std::vector<Manifold>& manifolds, std::vector<PairKey>& keys) {
    keys.clear();
    for (const Manifold& manifold : manifolds) {
        if (manifold.m_First != nullptr && manifold.m_Second != nullptr) keys.push_back(KeyOf(manifold));
    }
    std::sort(keys.begin(), keys.end());
}

namespace {

void Raise(CollisionEvent event, RigidbodyComponent* a, RigidbodyComponent* b) {
    CollisionEventSink::Get().raise(event, a->GetOwner(), b->GetOwner());
}

}  // namespace

void PhysicsSystem::DispatchCollisionCallbacks() {
    // Every event goes to the receiver that joined (the scripts): without one there is no one to
    // call, and no call could make one.
    const CollisionEventSink& sink = CollisionEventSink::Get();
    if (sink.raise == nullptr || sink.anyReceiver == nullptr || !sink.anyReceiver()) return;
    CollectKeys(m_CurrentManifolds, m_CurrentKeys);
    CollectKeys(m_PreviousManifolds, m_PreviousKeys);

    // Walked by index, each entry read again after every script call, so that nothing held here
    // depends on what the scripts do.
    for (std::size_t i = 0; i < m_PreviousManifolds.size(); ++i) {
        RigidbodyComponent* a = m_PreviousManifolds[i].m_First;
        RigidbodyComponent* b = m_PreviousManifolds[i].m_Second;
        if (a == nullptr || b == nullptr) continue;  // destroyed since that step
        const bool touching = std::binary_search(m_CurrentKeys.begin(), m_CurrentKeys.end(), KeyOf(m_PreviousManifolds[i]));
        Raise(touching ? CollisionEvent::Persist : CollisionEvent::Exit, a, b);
    }
    for (std::size_t i = 0; i < m_CurrentManifolds.size(); ++i) {
        RigidbodyComponent* a = m_CurrentManifolds[i].m_First;
        RigidbodyComponent* b = m_CurrentManifolds[i].m_Second;
        if (a == nullptr || b == nullptr) continue;
        if (std::binary_search(m_PreviousKeys.begin(), m_PreviousKeys.end(), KeyOf(m_CurrentManifolds[i]))) continue;
        Raise(CollisionEvent::Enter, a, b);
    }
}

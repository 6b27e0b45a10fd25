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
    //    keep their capacity and grow with the pairs actually found. Each body's Transform is
    //    found once for the step (no script runs until the events, so no component comes or
    //    goes); a body whose values are not finite leaves the world before it can touch another,
    //    and one whose values are finite again comes back.
    m_PreviousManifolds.swap(m_CurrentManifolds);
    m_CurrentManifolds.clear();
    m_CandidateManifolds.clear();
    for (RigidbodyComponent* body : m_Bodies) {
        Transform* transform = physics_detail::FirstComponent<Transform>(body->GetOwner());
        body->m_StepTransform = transform;
        body->m_StepFound = 0;
        body->m_StepMove = {0.0f, 0.0f, 0.0f};
        body->CheckFinite(transform);
    }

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

    // 7. Velocity iterations, each pair that touched in the last step along the same normal
    //    starting from the impulse it took then: five rounds alone cannot carry the weight of a
    //    pile of more than two bodies.
    WarmStart();
    for (std::int32_t i = 0; i < g_PhysicsWorldSettings.m_VelocityIterations; ++i) {
        for (Manifold& contact : m_CurrentManifolds) contact.ApplyImpulse();
    }

    // 8. Positions, boxes and the second half of the velocity integration for every body that
    //    can move, whatever its type. An immovable body's box is recomputed only when something
    //    moved it.
    for (RigidbodyComponent* body : m_Bodies) {
        body->m_LastHalfStep = {0.0f, 0.0f, 0.0f};
        if (body->IsOutOfWorld()) continue;
        if (body->GetInverseMass() != 0.0f) {
            if (Transform* transform = body->m_StepTransform) {
                const TVector3<float> move = body->m_LinearVelocity * h;
                transform->m_WorldPosition = transform->m_WorldPosition + move;
                body->m_StepMove += move;
                body->m_BoxStale = true;
            } else {
                body->RefreshBroadPhase();
            }
            const TVector3<float> before = body->m_LinearVelocity;
            body->IntegrateHalfStep(h);
            body->m_LastHalfStep = body->m_LinearVelocity - before;
        } else if (!body->GetColliders().empty() && body->MovedSinceBoxComputed()) {
            body->RefreshBroadPhase();
        }
    }

    // 9. Position iterations, each on the penetration left by the moves so far.
    for (std::int32_t i = 0; i < g_PhysicsWorldSettings.m_PositionIterations; ++i) {
        for (Manifold& contact : m_CurrentManifolds) contact.PositionalCorrection();
    }
    // The boxes of the bodies moved in phases 8 and 9, each passed to the tree once.
    for (RigidbodyComponent* body : m_Bodies) {
        if (body->m_BoxStale) {
            body->m_BoxStale = false;
            body->RefreshBroadPhaseAt(body->m_StepTransform->m_WorldPosition);
        }
        body->m_StepTransform = nullptr;
    }

    // 10. Forces act for one step.
    for (RigidbodyComponent* body : m_Bodies) body->ClearForce();

    // 11. Collision events.
    DispatchCollisionCallbacks();
}

std::vector<RayCastData> PhysicsSystem::RayCastAll(const Ray& ray) const {
    std::vector<RayCastData> hits;
    // A ray with a coordinate that is not finite goes nowhere; colliders would report NaN hits.
    if (!IsFinite(ray.m_Origin) || !IsFinite(ray.m_Direction)) return hits;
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

void PhysicsSystem::WarmStart() {
    // The last step's impulses by pair, each with its normal turned to run from the pair key's
    // first body to its second, in the order of the last step's contacts.
    const auto oriented = [](const Manifold& m, const PairKey& key) {
        return reinterpret_cast<std::uintptr_t>(m.m_First) == key.first ? m.m_Normal : -m.m_Normal;
    };
    m_LastImpulses.clear();
    for (const Manifold& m : m_PreviousManifolds) {
        if (m.m_First == nullptr || m.m_Second == nullptr) continue;
        const PairKey key = KeyOf(m);
        m_LastImpulses.push_back({key, oriented(m, key), m.m_NormalImpulse, m_LastImpulses.size()});
    }
    if (m_LastImpulses.empty()) return;
    // The tree reports most pairs in the same order step after step: each contact is first
    // looked for just after the last one found, and only then in a table by pair, made at the
    // first miss (open addressing, at most half full).
    const auto hash = [](const PairKey& key) {
        const std::uint64_t h = (key.first * 0x9E3779B97F4A7C15ull) ^ (key.second * 0xC2B2AE3D27D4EB4Full);
        return static_cast<std::size_t>(h ^ (h >> 29));
    };
    std::size_t mask = 0;
    std::size_t next = 0;
    for (Manifold& contact : m_CurrentManifolds) {
        const PairKey key = KeyOf(contact);
        const LastImpulse* found = nullptr;
        if (next < m_LastImpulses.size() && m_LastImpulses[next].key == key) {
            found = &m_LastImpulses[next];
        } else {
            if (mask == 0) {
                std::size_t capacity = 16;
                while (capacity < 2 * m_LastImpulses.size()) capacity *= 2;
                mask = capacity - 1;
                m_ImpulseSlots.assign(capacity, kNoSlot);
                for (std::size_t i = 0; i < m_LastImpulses.size(); ++i) {
                    std::size_t slot = hash(m_LastImpulses[i].key) & mask;
                    while (m_ImpulseSlots[slot] != kNoSlot) slot = (slot + 1) & mask;
                    m_ImpulseSlots[slot] = static_cast<std::uint32_t>(i);
                }
            }
            for (std::size_t slot = hash(key) & mask; m_ImpulseSlots[slot] != kNoSlot; slot = (slot + 1) & mask) {
                if (m_LastImpulses[m_ImpulseSlots[slot]].key == key) {
                    found = &m_LastImpulses[m_ImpulseSlots[slot]];
                    break;
                }
            }
        }
        if (found == nullptr) continue;
        next = found->order + 1;
        if (found->impulse > 0.0f && found->normal.Dot(oriented(contact, key)) >= kSameNormal) {
            contact.WarmStart(found->impulse);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Collision events

// The same key for both orders: the tree may report a pair the other way round when another
// body's leaf moves, and a pair that stays in contact must not raise exit and enter for it.
PhysicsSystem::PairKey PhysicsSystem::KeyOf(const Manifold& manifold) {
    const auto first = reinterpret_cast<std::uintptr_t>(manifold.m_First);
    const auto second = reinterpret_cast<std::uintptr_t>(manifold.m_Second);
    return first < second ? PairKey{first, second} : PairKey{second, first};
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

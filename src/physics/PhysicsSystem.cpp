// The physics world and its step.
#include "physics/PhysicsSystem.h"

#include <cmath>

#include "physics/CollisionMesh_3D.h"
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

    // 4. Narrow phase.
    {
    }

    // 5. First half of the velocity integration.
    for (RigidbodyComponent* body : m_Bodies) body->IntegrateHalfStep(h);

    // 6. Pair materials.
    {
    }

    // 7. Velocity iterations.
    {
    }

    // 8. Positions, boxes and the second half of the velocity integration for every body that
    //    can move, whatever its type. An immovable body's box is recomputed only when something
    //    moved it.
    for (RigidbodyComponent* body : m_Bodies) {
        if (body->GetInverseMass() != 0.0f) {
            if (Transform* transform = body->GetOwner()->GetComponent<Transform>()) {
                transform->m_WorldPosition = transform->m_WorldPosition + body->m_LinearVelocity * h;
            }
            body->RefreshBroadPhase();
            body->IntegrateHalfStep(h);
        } else if (!body->GetColliders().empty() && body->MovedSinceBoxComputed()) {
            body->RefreshBroadPhase();
        }
    }

    // 9. Position iterations.
    {
    }

    // 10. Forces act for one step.
    for (RigidbodyComponent* body : m_Bodies) body->ClearForce();

    // 11. Collision events.
    {
    }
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

// The physics world: every 3D collider and rigid body of the running scene, the broad-phase tree
// of the bodies, and the step that advances them. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ISystem.h"
#include "core/Vector.h"
#include "physics/AabbTree.h"
#include "physics/CollisionTypes.h"
#include "physics/Manifold.h"

class CollisionMesh_2D;
class CollisionMesh_3D;
class GameObject;
class RigidbodyComponent;

// Built-in world settings, in their fixed order. The step reads only the gravity and the two
// iteration counts; nothing reads a settings file.
struct PhysicsWorldSettings {
    std::string m_Name;
    float m_LinearSlop = 0.03f;
    float m_AngularSlop = 0.003f;
    float m_Baumgarte = 0.5f;
    float m_TimeToSleep = 1.0f;
    float m_LinearDamping = 0.0f;
    bool m_AllowSleep = true;
    float m_MaxTranslation = 1.0f;
    float m_Tolerance = 0.025f;
    float m_MaxAngle = 0.0523599f;  // 3 degrees
    TVector3<float> m_Gravity{0.0f, -30.0f, 0.0f};
    std::int32_t m_VelocityIterations = 5;
    std::int32_t m_PositionIterations = 5;
    std::int32_t m_SubSteps = 1;
    std::int32_t m_ContactPoints = 3;
    float m_Restitution = 0.95f;
};

extern PhysicsWorldSettings g_PhysicsWorldSettings;

class PhysicsSystem : public ISystem<PhysicsSystem> {
public:
    // The longest step; a longer dt is cut to it.
    static constexpr float kMaxStep = 1.0f / 30.0f;

    PhysicsSystem() = default;
    // Frees the lists and the tree; touches no component.
    ~PhysicsSystem() override = default;

    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    // Once, right after construction: every registered body's inverse mass, then the started
    // flag that Step requires.
    void Initialize();
    // One step of the smaller of dt and 1/30 s. Nothing at all when dt is 0, negative or not a
    // number, or before Initialize.
    void Step(float& dt);

    // Every hit of the ray with the 3D colliders, in the order of the collider list (not by
    // distance); empty when nothing is hit. Each collider is asked once with a cleared record.
    // No collider reads the ray's length, so a ray reaches without bound along its direction;
    // colliders of inactive objects, ghosts and colliders without a body are hit too.
    std::vector<RayCastData> RayCastAll(const Ray& ray) const;

    // The process-wide started flag.
    static bool IsStarted() { return s_Started; }

    // The world that components of this object join: the running system when the object lies in
    // a layer that belongs to a scene, else null.
    static PhysicsSystem* WorldOf(const GameObject* object);

    std::vector<CollisionMesh_2D*> m_Colliders2D;
    std::vector<CollisionMesh_3D*> m_Colliders;
    std::vector<RigidbodyComponent*> m_Bodies;
    std::vector<Manifold> m_CurrentManifolds;
    std::vector<Manifold> m_PreviousManifolds;
    std::vector<Manifold> m_CandidateManifolds;
    std::shared_ptr<void> m_Unused;
    AabbTree m_BroadPhase;

    // The collision events of the step: exit or persist for each previous pair (skipping one
    // whose body was destroyed), then enter for each current pair that was not previous. A pair
    // is the same in either order: (A, B) then (B, A) persists. Each event goes to every script
    // of A's owner with B's owner, then to every script of B's owner with A's owner, A and B in
    // the order of the manifold at hand.
    void DispatchCollisionCallbacks();

protected:
    // The broad phase: every overlapping pair of body leaves becomes a candidate (first leaf's
    // body, second leaf's body). Virtual so that a measurement can put brute force in its place.
    virtual void FindCandidates();

private:
    using PairKey = std::pair<std::uintptr_t, std::uintptr_t>;
    static PairKey KeyOf(const Manifold& manifold);
    // The sorted keys of the manifolds whose bodies both still exist.
    static void CollectKeys(const std::vector<Manifold>& manifolds, std::vector<PairKey>& keys);

    // Each current pair that touched in the last step along (nearly) the same normal starts its
    // velocity rounds from the impulse it took then.
    void WarmStart();
    static constexpr float kSameNormal = 0.99f;
    struct LastImpulse {
        PairKey key;
        TVector3<float> normal;
        float impulse;
        std::size_t order;  // in the last step's contacts
    };

    // Reused from step to step.
    std::vector<LastImpulse> m_LastImpulses;
    static constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
    std::vector<std::uint32_t> m_ImpulseSlots;
    std::vector<PairKey> m_CurrentKeys;
    std::vector<PairKey> m_PreviousKeys;

    static bool s_Started;
};

// A running physics world with one scene layer to put bodies and colliders in.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "physics/BoxCollider.h"
#include "physics/CapsuleCollider.h"
#include "physics/PhysicsSystem.h"
#include "physics/RigidbodyComponent.h"
#include "physics/SphereCollider.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

namespace physics_test {

using V3 = TVector3<float>;

// The checks are not fatal and report the lines in here, so a caller in a loop needs SCOPED_TRACE
// to tell its cases apart.
inline void ExpectNear(const V3& actual, const V3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class PhysicsWorld : public ::testing::Test {
protected:
    // The instance is set before anything enters the scene, because bodies and colliders register
    // with the world as they are added to an object in a layer.
    PhysicsWorld() {
        PhysicsSystem::SetInstance(m_World.get());
        m_World->Initialize();
        m_Layer = m_Scene->CreateLayer("Main", false);
    }
    ~PhysicsWorld() override {
        // The scene goes first, while the world can still be reached: its bodies and colliders
        // leave the world's lists as they are destroyed.
        m_Scene.reset();
        PhysicsSystem::SetInstance(nullptr);
    }

    GameObject* Object(const char* name, const V3& position, Layer* layer = nullptr) {
        GameObject* object = (layer != nullptr ? layer : m_Layer)->Create(name);
        object->AddComponent<Transform>()->m_WorldPosition = position;
        return object;
    }

    // A body of that mass with its inverse mass computed (as a level load does).
    RigidbodyComponent* Body(const char* name, const V3& position, float mass = 1.0f, Layer* layer = nullptr) {
        auto* body = Object(name, position, layer)->AddComponent<RigidbodyComponent>();
        // Written after the component was added, so the inverse has to be computed here. Mass 0
        // gives an inverse of 0 and an immovable body.
        body->m_Mass = mass;
        body->ComputeInverseMass();
        return body;
    }

    SphereCollider* Sphere(RigidbodyComponent* body, float radius = 0.5f) {
        auto* sphere = body->GetOwner()->AddComponent<SphereCollider>();
        sphere->m_radius = radius;
        // The collider joined the body with its default radius, so the leaf in the tree has to be
        // made again for the new one. Box() and Capsule() refresh for the same reason.
        body->RefreshBroadPhase();
        return sphere;
    }

    BoxCollider* Box(RigidbodyComponent* body, const V3& half, const V3& offset = {}) {
        auto* box = body->GetOwner()->AddComponent<BoxCollider>();
        box->m_HalfWidth = half.x;
        box->m_HalfHeight = half.y;
        box->m_HalfDepth = half.z;
        box->m_offset = offset;
        body->RefreshBroadPhase();
        return box;
    }

    CapsuleCollider* Capsule(RigidbodyComponent* body, float radius, float halfHeight) {
        auto* capsule = body->GetOwner()->AddComponent<CapsuleCollider>();
        capsule->m_radius = radius;
        // Half the length of the axis without the round ends: the capsule reaches halfHeight +
        // radius above and below its position.
        capsule->m_HalfHeight = halfHeight;
        body->RefreshBroadPhase();
        return capsule;
    }

    static V3 PositionOf(const RigidbodyComponent* body) { return body->GetPosition(); }

    void Step(float dt) { m_World->Step(dt); }
    // Carries out what was put off during the frame, such as Destroy() and RemoveComponent(), in
    // each layer of the scene.
    void EndFrame() {
        for (Layer* layer : m_Scene->GetLayers()) layer->EndFrame();
    }

    std::unique_ptr<PhysicsSystem> m_World = std::make_unique<PhysicsSystem>();
    std::unique_ptr<Scene> m_Scene = std::make_unique<Scene>("Test");
    Layer* m_Layer = nullptr;
};

}  // namespace physics_test

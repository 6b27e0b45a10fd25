// An object keeps its only Transform: bodies, colliders and every system that places the object
// read it.
#include <gtest/gtest.h>

#include <memory>

#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"

TEST(TransformRemoval, TheOnlyTransformStaysAndASecondOneMayGo) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* object = layer->Create("Crate");
    Transform* only = object->AddComponent<Transform>();
    {
        testing_support::CaptureStdout capture;
        object->RemoveComponent<Transform>();
        EXPECT_EQ(capture.Stop(), "ERROR: The Transform of 'Crate' cannot be removed: every game object keeps one!\n");
    }
    EXPECT_EQ(object->GetComponent<Transform>(), only);
    EXPECT_TRUE(object->m_PendingDeletion.empty());

    Transform* second = object->AddComponent<Transform>();
    object->RemoveComponent<IComponent>();  // the first component, the first Transform
    EXPECT_EQ(object->GetComponent<Transform>(), second);
    EXPECT_EQ(object->m_PendingDeletion.size(), 1u);
}

// Transform: the model matrix, the direction vectors and the polling parent rule.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"

namespace {

using V3 = TVector3<float>;

void ExpectNear(const V3& actual, const V3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

V3 Apply(const TMatrix4& m, const V3& p) {
    const TVector4<float> r = m.MultiplyVector({p.x, p.y, p.z, 1.0f});
    return {r.x, r.y, r.z};
}

TEST(TransformTest, ModelMatrixIsTranslationTimesRzRyRxTimesScale) {
    GameObject o(nullptr, 0);
    Transform* t = o.AddComponent<Transform>();
    EXPECT_EQ(t->m_Name, "Transform");
    EXPECT_EQ(t->GetModelMatrix(), TMatrix4::Identity());

    t->m_WorldPosition = {10, 0, 0};
    t->m_WorldRotation = {90, 90, 0};  // about x first, then y: the order shows
    t->m_WorldScale = {2, 1, 1};
    const TMatrix4 m = t->GetModelMatrix();
    ExpectNear(Apply(m, {1, 0, 0}), {10, 0, -2});
    ExpectNear(Apply(m, {0, 1, 0}), {11, 0, 0});
    ExpectNear(Apply(m, {0, 0, 0}), {10, 0, 0});
}

TEST(TransformTest, DirectionVectors) {
    struct Case {
        V3 rotation, forward, right, up;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{90, 90, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
        {{0, 0, 90}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    };
    GameObject o(nullptr, 0);
    Transform* t = o.AddComponent<Transform>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation.x << "," << c.rotation.y << "," << c.rotation.z);
        t->m_WorldRotation = c.rotation;
        t->m_WorldPosition = {5, 6, 7};  // ignored
        t->m_WorldScale = {3, 3, 3};     // ignored
        ExpectNear(t->GetForwardVector(), c.forward);
        ExpectNear(t->GetRightVector(), c.right);
        ExpectNear(t->GetUpwardVector(), c.up);
    }
}

// A parent at (1, 0, 0) and a child at (5, 0, 0), linked by the child's first update.
class ParentRuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Parent = m_Layer->Create("Parent")->AddComponent<Transform>();
        m_ChildObject = m_Layer->Create("Child");
        m_Child = m_ChildObject->AddComponent<Transform>();
        m_Parent->m_WorldPosition = {1, 0, 0};
        m_Child->m_WorldPosition = {5, 0, 0};
        m_ChildObject->m_ParentId = m_Parent->m_OwnerObject->m_Id;  // the is-child flag stays clear
    }
    void Frame() { m_Layer->UpdateComponents(0.016f); }

    std::unique_ptr<Layer> m_Layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    Transform* m_Parent = nullptr;
    GameObject* m_ChildObject = nullptr;
    Transform* m_Child = nullptr;
};

TEST_F(ParentRuleTest, ChildFollowsTheParentsModelMatrix) {
    struct Case {
        const char* what;
        std::function<void(Transform& parent, Transform& child)> change;  // between frames 1 and 2
        V3 expected;
    };
    const Case cases[] = {
        {"parent moves", [](Transform& p, Transform&) { p.m_WorldPosition = {2, 0, 0}; }, {6, 0, 0}},
        {"parent turns 90 degrees about y", [](Transform& p, Transform&) { p.m_WorldRotation = {0, 90, 0}; },
         {1, 0, -4}},
        {"parent scales by 2", [](Transform& p, Transform&) { p.m_WorldScale = {2, 2, 2}; }, {9, 0, 0}},
        {"both move: the parent wins",
         [](Transform& p, Transform& c) {
             p.m_WorldPosition = {2, 0, 0};
             c.m_WorldPosition = {10, 0, 0};
         },
         {6, 0, 0}},
        {"child moves alone", [](Transform&, Transform& c) { c.m_WorldPosition = {7, 3, 0}; }, {7, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Frame();
        ExpectNear(m_Child->GetLocalPosition(), {4, 0, 0});
        ExpectNear(m_Child->m_WorldPosition, {5, 0, 0});
        c.change(*m_Parent, *m_Child);
        Frame();
        ExpectNear(m_Child->m_WorldPosition, c.expected);
        // Rotation and scale are never inherited.
        EXPECT_EQ(m_Child->m_WorldRotation, (V3{0, 0, 0}));
        EXPECT_EQ(m_Child->m_WorldScale, (V3{1, 1, 1}));
    }
}

TEST_F(ParentRuleTest, ChildThatMovedAloneKeepsItsNewPlaceRelativeToTheParent) {
    Frame();
    m_Child->m_WorldPosition = {7, 0, 0};
    Frame();
    ExpectNear(m_Child->GetLocalPosition(), {6, 0, 0});
    m_Parent->m_WorldPosition = {2, 0, 0};
    Frame();
    ExpectNear(m_Child->m_WorldPosition, {8, 0, 0});
}

TEST_F(ParentRuleTest, LinkToATurnedParentTakesThePlainDifference) {
    m_Parent->m_WorldRotation = {0, 90, 0};
    Frame();
    ExpectNear(m_Child->m_WorldPosition, {5, 0, 0});
    ExpectNear(m_Child->GetLocalPosition(), {4, 0, 0});
    m_Parent->m_WorldPosition = {2, 0, 0};
    Frame();
    ExpectNear(m_Child->m_WorldPosition, {2, 0, -4});
}

TEST_F(ParentRuleTest, ChildUpdatedBeforeItsParentFollowsOneFrameLater) {
    // A second child, taken before a second parent, so it comes first in the live list.
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* childObject = layer->Create("Child");
    GameObject* parentObject = layer->Create("Parent");
    Transform* child = childObject->AddComponent<Transform>();
    Transform* parent = parentObject->AddComponent<Transform>();
    struct Mover : IComponent {
        explicit Mover(GameObject* o) : IComponent("Mover", o) {}
        void Update(float) override {
            if (armed) m_OwnerObject->GetComponent<Transform>()->m_WorldPosition = {2, 0, 0};
        }
        bool armed = false;
    };
    Mover* mover = parentObject->AddComponent<Mover>();
    parent->m_WorldPosition = {1, 0, 0};
    child->m_WorldPosition = {5, 0, 0};
    childObject->m_ParentId = parentObject->m_Id;

    layer->UpdateComponents(0.016f);
    mover->armed = true;
    layer->UpdateComponents(0.016f);
    ExpectNear(child->m_WorldPosition, {5, 0, 0});
    layer->UpdateComponents(0.016f);
    ExpectNear(child->m_WorldPosition, {6, 0, 0});
}

TEST_F(ParentRuleTest, ParentWithoutATransformLeavesTheChildWhereItIs) {
    Frame();
    // A removal of an object's only Transform is refused; taking the object's components apart
    // leaves it without one.
    GameObject* parentObject = m_Parent->m_OwnerObject;
    parentObject->DestroyComponents();
    m_Child->m_WorldPosition = {8, 0, 0};
    Frame();
    ExpectNear(m_Child->m_WorldPosition, {8, 0, 0});

    // A new Transform of the parent has values other than the ones seen: the child goes back to
    // the parent's matrix times its kept offset.
    Transform* again = parentObject->AddComponent<Transform>();
    again->m_WorldPosition = {2, 0, 0};
    Frame();
    ExpectNear(m_Child->m_WorldPosition, {6, 0, 0});

    // Ids beyond the pool count as a parent without a Transform.
    m_ChildObject->m_ParentId = 5000;
    m_Child->m_WorldPosition = {-3, 0, 0};
    Frame();
    ExpectNear(m_Child->m_WorldPosition, {-3, 0, 0});
}

TEST_F(ParentRuleTest, ChangingParents) {
    Transform* other = m_Layer->Create("Other")->AddComponent<Transform>();
    other->m_WorldPosition = {0, 10, 0};
    Frame();

    // Straight from one parent to another: the old offset is kept against the new parent.
    m_ChildObject->m_ParentId = other->m_OwnerObject->m_Id;
    Frame();
    ExpectNear(m_Child->m_WorldPosition, {4, 10, 0});

    // Through no parent, with an update in between: the link is taken up afresh.
    m_ChildObject->m_ParentId = 0;
    Frame();
    m_Child->m_WorldPosition = {0, 0, 0};
    Frame();
    m_ChildObject->m_ParentId = other->m_OwnerObject->m_Id;
    Frame();
    ExpectNear(m_Child->GetLocalPosition(), {0, -10, 0});
    ExpectNear(m_Child->m_WorldPosition, {0, 0, 0});
}

TEST_F(ParentRuleTest, NotANumberCountsAsAChange) {
    m_Parent->m_WorldPosition.x = std::numeric_limits<float>::quiet_NaN();
    Frame();  // the link sees the NaN
    Frame();  // and it still differs from itself
    EXPECT_TRUE(std::isnan(m_Child->m_WorldPosition.x));
}

}  // namespace

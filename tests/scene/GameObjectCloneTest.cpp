// GameObject::Clone and CopyProperties: components recreated by name, values copied by the
// property rule after the new components were activated, hierarchy fields, emitter attractors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/ReactiveComponent.h"
#include "scene/Transform.h"
#include "particles/ParticleEmitter.h"
#include "support/CaptureStdout.h"

namespace {

// What each probe saw when its OnActive ran, and who was told OnInactive.
std::vector<float> g_SeenOnActive;
// File-level storage, because Clone creates the new probe itself and takes the old one off the
// target: the test has no chance to hook into either of them beforehand.
std::vector<std::string> g_Inactivated;

// Holds the inherited properties, so that a clone of CloneProbe has to take values from the base
// class as well. The name parameter lets the derived class pass its own, which Clone needs to
// recreate the component.
struct CloneProbeParent : IComponent {
    explicit CloneProbeParent(GameObject* owner, std::string name = "CloneProbeParent") : IComponent(std::move(name), owner) {}
    std::string m_Label = "default";
    // Listed as a property below, and still null in the clone: being registered is not enough for
    // a pointer to be copied.
    GameObject* m_Other = nullptr;
};

struct CloneProbe : CloneProbeParent {
    explicit CloneProbe(GameObject* owner) : CloneProbeParent(owner, "CloneProbe") {}
    void OnActive() override { g_SeenOnActive.push_back(m_Level); }
    void OnInactive() override { g_Inactivated.push_back(m_Label); }
    // The default differs from the 7.5 used in the test, so the value seen in OnActive tells
    // whether it ran before or after the copying.
    float m_Level = -1.0f;
    TVector3<float> m_Where;
    std::vector<int>* m_NotCopied = nullptr;
};

}  // namespace

// The registrations stand outside the unnamed namespace, which is closed and reopened around them;
// the probe types remain visible in the rest of this source file. m_NotCopied is in neither
// property list.
ZARNITH_REFLECT_ABSTRACT(CloneProbeParent, IComponent, ZARNITH_PROPERTY(m_Label), ZARNITH_PROPERTY(m_Other));
ZARNITH_REFLECT_COMPONENT(CloneProbe, CloneProbeParent, ZARNITH_PROPERTY(m_Level), ZARNITH_PROPERTY(m_Where));

namespace {

using testing_support::CaptureStdout;

class CloneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // AddComponent on an active object runs OnActive too, so entries pile up here from any
        // test that adds a probe.
        g_SeenOnActive.clear();
        g_Inactivated.clear();
    }
    std::unique_ptr<Layer> m_Layer = std::make_unique<Layer>(nullptr, 1, "Layer", false);
};

TEST_F(CloneTest, CopiesReflectedValuesAfterActivatingTheDefaults) {
    GameObject* source = m_Layer->Create("Source");
    Transform* t = source->AddComponent<Transform>();
    t->m_WorldPosition = {1, 2, 3};
    t->m_WorldRotation = {0, 90, 0};
    t->m_WorldScale = {2, 2, 2};
    CloneProbe* p = source->AddComponent<CloneProbe>();
    p->m_Label = "copied";
    p->m_Level = 7.5f;
    p->m_Where = {4, 5, 6};
    // Set to a real object so that the null found in the clone later means "not copied" and not
    // "was null anyway".
    p->m_Other = source;
    source->AddComponent<ReactiveComponent>();
    source->m_Tag = "Enemy";

    GameObject* target = m_Layer->Create("Target");
    target->m_ArchetypeName = "Kept";
    // Gives the target a component of its own that Clone has to clear away. The label "old"
    // identifies it in g_Inactivated.
    target->AddComponent<CloneProbe>()->m_Label = "old";
    // The two AddComponent calls above each recorded -1. Without this the list would hold three
    // entries and would not single out the activation done by Clone.
    g_SeenOnActive.clear();

    // The order inside Clone matters to component authors: the target's own components are
    // inactivated, new ones are created and activated with default values, and the properties are
    // copied last. An OnActive therefore can't rely on the cloned values; here it sees -1 and not
    // 7.5.
    source->Clone(target);

    EXPECT_EQ(g_Inactivated, (std::vector<std::string>{"old"}));  // the target's own went first
    EXPECT_EQ(g_SeenOnActive, (std::vector<float>{-1.0f}));       // activated with its defaults
    // One component for each of the source's three, in the same order, which the index-based casts
    // below depend on. The target's former probe is no longer listed.
    ASSERT_EQ(target->m_Components.size(), 3u);
    auto* t2 = dynamic_cast<Transform*>(target->m_Components[0]);
    auto* p2 = dynamic_cast<CloneProbe*>(target->m_Components[1]);
    ASSERT_TRUE(t2 && p2);
    EXPECT_NE(dynamic_cast<ReactiveComponent*>(target->m_Components[2]), nullptr);
    EXPECT_EQ(t2->m_WorldPosition, t->m_WorldPosition);
    EXPECT_EQ(t2->m_WorldRotation, t->m_WorldRotation);
    EXPECT_EQ(t2->m_WorldScale, t->m_WorldScale);
    EXPECT_EQ(p2->m_Label, "copied");  // inherited string, as text
    EXPECT_EQ(p2->m_Level, 7.5f);
    EXPECT_EQ(p2->m_Where, p->m_Where);
    EXPECT_EQ(p2->m_Other, nullptr);          // pointers are not copied
    EXPECT_EQ(p2->m_OwnerObject, target);
    EXPECT_EQ(t2->m_OwnerObject, target);
    EXPECT_EQ(p2->m_Name, "CloneProbe");

    // The tag comes from the source, whereas the name and the archetype name stay those of the
    // target.
    EXPECT_EQ(target->m_Tag, "Enemy");
    EXPECT_EQ(target->m_Name, "Target");
    EXPECT_EQ(target->m_ArchetypeName, "Kept");
    EXPECT_TRUE(target->m_IsActive);
}

TEST_F(CloneTest, ChildOfAParentIsEnteredOnceInItsChildList) {
    GameObject* parent = m_Layer->Create("Parent");
    // The id is written as a literal 1 further down, so the test stops here if the slot numbering
    // should differ.
    ASSERT_EQ(parent->m_Id, 1u);
    GameObject* source = m_Layer->Create("Source");
    source->m_IsChild = true;
    // Only the source's own fields are set. The parent's child list is left empty, so an entry
    // found there later comes from Clone.
    source->m_ParentId = 1;
    GameObject* target = m_Layer->Create("Target");
    target->m_ChildIds = {9};

    source->Clone(target);
    // A repeated clone into the same target must not add its id to the parent a second time.
    source->Clone(target);

    EXPECT_TRUE(target->m_IsChild);
    EXPECT_EQ(target->m_ParentId, 1u);
    EXPECT_EQ(parent->m_ChildIds, (std::vector<std::uint32_t>{target->m_Id}));
    EXPECT_EQ(target->m_ChildIds, (std::vector<std::uint32_t>{9}));  // its own children stay

    // A parent id beyond the pool and a target outside any layer are harmless.
    source->m_ParentId = 5000;
    // The pool has 4096 slots, so id 5000 names no object and there is no child list to enter the
    // target in.
    source->Clone(target);
    GameObject prototype(nullptr, 0);
    source->m_ParentId = 1;
    // Here the parent id is valid again, but the prototype has no layer in which to look it up.
    // The parent's list keeps its single entry.
    source->Clone(&prototype);
    EXPECT_EQ(parent->m_ChildIds, (std::vector<std::uint32_t>{target->m_Id}));
}

TEST_F(CloneTest, EmitterAttractorsAreCopied) {
    GameObject* source = m_Layer->Create("Source");
    source->AddComponent<BoxParticleEmitter>()->m_attractors = {2, 9};
    // The second emitter class gets a different list, so a mix-up between the two would be
    // noticed.
    source->AddComponent<CircleParticleEmitter>()->m_attractors = {4};
    GameObject* target = m_Layer->Create("Target");
    source->Clone(target);
    ASSERT_NE(target->GetComponent<BoxParticleEmitter>(), nullptr);
    EXPECT_EQ(target->GetComponent<BoxParticleEmitter>()->m_attractors, (std::vector<std::int32_t>{2, 9}));
    EXPECT_EQ(target->GetComponent<CircleParticleEmitter>()->m_attractors, (std::vector<std::int32_t>{4}));
}

TEST_F(CloneTest, ComponentsWithoutAFactoryAreLeftOutWithOneLine) {
    // A component whose name has no factory registered. It can be added directly, as AddComponent
    // needs just the type, but it can't be recreated from its name.
    struct Unnamed : IComponent {
        explicit Unnamed(GameObject* owner) : IComponent("NoFactoryHere", owner) {}
    };
    GameObject* source = m_Layer->Create("Source");
    source->AddComponent<Unnamed>();
    source->AddComponent<Transform>();
    GameObject* target = m_Layer->Create("Target");
    // Capturing starts after the set-up. The comparison below takes in the whole text, so any
    // additional output from Clone would fail it.
    CaptureStdout capture;
    source->Clone(target);
    EXPECT_EQ(capture.Stop(),
              "Component 'NoFactoryHere' of object 'Source' cannot be created by name; the clone goes without it.\n");
    // The unknown component is skipped and the copying goes on: one of two components arrives, and
    // it is the one that came second in the source.
    ASSERT_EQ(target->m_Components.size(), 1u);
    EXPECT_NE(target->GetComponent<Transform>(), nullptr);
}

TEST_F(CloneTest, CloningOntoItselfChangesNothing) {
    GameObject* source = m_Layer->Create("Source");
    source->AddComponent<Transform>()->m_WorldPosition = {1, 1, 1};
    // Clone begins by clearing the target's components. With source and target being the same
    // object, that would remove the very components to be copied, so this case has to leave the
    // object alone.
    source->Clone(source);
    ASSERT_EQ(source->m_Components.size(), 1u);
    EXPECT_EQ(source->GetComponent<Transform>()->m_WorldPosition, (TVector3<float>{1, 1, 1}));
}

}  // namespace

// The component templates of GameObject and the order in which the hooks are called.
#include <gtest/gtest.h>

#include <memory>

#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/ReactiveComponent.h"
#include "scene/Transform.h"
#include "editor/EditorCamera.h"
#include "rendering/Camera.h"
#include "scripting/LuaScript.h"
#include "scene/RecordingComponent.h"

using namespace test_objects;
using Log_t = std::vector<std::string>;

namespace {

// Every test gets its own layer built without a main camera, so slot 0 holds the editor camera's
// object and the first Create takes slot 1. The log that the recorders write to is shared between
// tests, and TakeLog both returns and empties it; an expectation on TakeLog therefore covers what
// was logged since the previous call.
class ComponentTest : public ::testing::Test {
protected:
    // Needed as well as the call in TearDown: m_Layer is destroyed with the fixture, after
    // TearDown has run, so the clean-up lines of its recorders would otherwise show up in the next
    // test's first TakeLog.
    void SetUp() override { TakeLog(); }
    void TearDown() override { TakeLog(); }
    std::unique_ptr<Layer> m_Layer = std::make_unique<Layer>(nullptr, 1, "Main", false);
};

// Looks at its owner's component list from its own OnActive.
struct ListProbe : Recorder {
    explicit ListProbe(GameObject* o) : Recorder(o) {}
    void OnActive() override {
        // The size is read inside the hook because it has already grown by the time AddComponent
        // returns to the test.
        listedAtOnActive = m_OwnerObject->m_Components.size();
        Recorder::OnActive();
    }
    std::size_t listedAtOnActive = 0;
};

TEST_F(ComponentTest, AddCallsOnActiveBeforeListingOnlyOnActiveObjectsInALayer) {
    GameObject* active = m_Layer->Create("Active");
    active->AddComponent<ReactiveComponent>();
    // The ReactiveComponent is in the list by now, so the probe reads 1 during OnActive and the
    // list holds 2 afterwards. If a component were listed before its hook ran, the probe would
    // read 2.
    auto* probe = AddRecorder<ListProbe>(active, "A");
    EXPECT_EQ(TakeLog(), (Log_t{"A:OnActive"}));
    EXPECT_EQ(probe->listedAtOnActive, 1u);  // not yet listed itself
    EXPECT_EQ(active->m_Components.size(), 2u);
    EXPECT_EQ(active->m_Components.back(), probe);

    // Inactive object: nothing now, OnActive for every component in list order on activation.
    GameObject* inactive = m_Layer->Create("Inactive");
    // Writing the flag directly runs no hook. Changes that should call OnActive or OnInactive go
    // through m_ToggleActive and the end-of-frame pass, as below.
    inactive->m_IsActive = false;
    AddRecorder(inactive, "X");
    AddRecorder(inactive, "Y");
    EXPECT_TRUE(TakeLog().empty());
    // A request to flip the active state, not a new value: EndFrame turns false into true here and
    // then calls the hooks that AddRecorder held back.
    inactive->m_ToggleActive = true;
    m_Layer->EndFrame();
    EXPECT_EQ(TakeLog(), (Log_t{"X:OnActive", "Y:OnActive"}));

    // Outside any layer: no OnActive at all, even on an active object.
    GameObject prototype(nullptr, 0);
    // A new GameObject starts inactive, so the flag is set here to leave the null layer as the one
    // reason why no OnActive comes.
    prototype.m_IsActive = true;
    AddRecorder(&prototype, "P");
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ComponentTest, AddAlwaysAddsAndLookupsFollowListOrderAndTypes) {
    GameObject* o = m_Layer->Create("O");
    auto* first = o->AddComponent<LuaScript>();
    auto* second = o->AddComponent<LuaScript>();
    // AddComponent does not look for an existing component of the type; callers that want at most
    // one use GetOrAddComponent.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->m_Name, "LuaScript");
    EXPECT_TRUE(first->filename.empty());
    EXPECT_TRUE(first->m_Enabled);
    EXPECT_EQ(o->GetComponent<LuaScript>(), first);
    EXPECT_EQ(o->GetComponents<LuaScript>(), (std::vector<LuaScript*>{first, second}));

    // A type test, not a name comparison: a derived class is found by its base.
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    // The list is now script, script, D, P. Asking for Recorder gives D although P is an exact
    // match, because the first component that passes the type test wins.
    auto* derived = AddRecorder<DerivedRecorder>(o, "D");
    auto* plain = AddRecorder(o, "P");
    EXPECT_EQ(o->GetComponent<Recorder>(), derived);
    EXPECT_EQ(o->GetComponents<Recorder>(), (std::vector<Recorder*>{derived, plain}));
    EXPECT_EQ(o->GetComponent<DerivedRecorder>(), derived);

    // The layer's editor camera is found as a Camera.
    GameObject* editor = m_Layer->GetObject(0);
    EXPECT_EQ(editor->GetComponent<Camera>(), m_Layer->GetEditorCamera());

    auto* reactive = o->AddComponent<ReactiveComponent>();
    EXPECT_EQ(reactive->m_Name, "ReactiveComponent");
    EXPECT_EQ(reactive->m_OwnerObject, o);
}

TEST_F(ComponentTest, GetOrAddTransformAddsOnlyWhenMissing) {
    GameObject* o = m_Layer->Create("O");
    Transform* t = o->GetOrAddComponent<Transform>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_WorldPosition, (TVector3<float>{0, 0, 0}));
    EXPECT_EQ(t->m_WorldScale, (TVector3<float>{1, 1, 1}));
    // The second call finds the Transform made by the first and returns the same pointer, so the
    // list still has one entry.
    EXPECT_EQ(o->GetOrAddComponent<Transform>(), t);
    EXPECT_EQ(o->m_Components.size(), 1u);
}

TEST_F(ComponentTest, RemoveParksTheComponentUntilTheEndOfTheFrame) {
    GameObject* o = m_Layer->Create("O");
    o->m_IsActive = false;  // OnInactive comes whatever the active flag
    Recorder* a = AddRecorder(o, "A");
    Recorder* b = AddRecorder(o, "B");
    TakeLog();

    // Removes the first match only. A leaves the list and gets its OnInactive at once, while B, of
    // the same type, stays.
    o->RemoveComponent<Recorder>();
    EXPECT_EQ(TakeLog(), (Log_t{"A:OnInactive"}));
    EXPECT_EQ(o->m_Components, (std::vector<IComponent*>{b}));
    EXPECT_EQ(o->m_PendingDeletion, (std::vector<IComponent*>{a}));
    EXPECT_EQ(a->m_Label, "A");  // still a valid pointer

    // The object walks m_Components, so the parked A gets no Update. B does get one although the
    // object is inactive: the active flag does not hold updates back.
    o->UpdateComponents(0.1f);
    EXPECT_EQ(TakeLog(), (Log_t{"B:Update"}));

    m_Layer->EndFrame();
    EXPECT_EQ(TakeLog(), (Log_t{"A:delete"}));  // no second OnInactive
    EXPECT_TRUE(o->m_PendingDeletion.empty());

    // Nothing to remove: nothing happens.
    o->RemoveComponent<LuaScript>();
    // B is still listed, but it is no LuaScript, so the call leaves both the list and the log as
    // they were.
    EXPECT_EQ(o->m_Components.size(), 1u);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ComponentTest, DestroyComponentsCallsOnInactiveThenDeletesListedThenParked) {
    GameObject* o = m_Layer->Create("O");
    AddRecorder(o, "A");
    AddRecorder(o, "B");
    AddRecorder<DerivedRecorder>(o, "C");
    // C goes to m_PendingDeletion and gets its first OnInactive here, which the next TakeLog
    // drops.
    o->RemoveComponent<DerivedRecorder>();
    TakeLog();

    // Clean-up goes component by component, OnInactive and then delete, rather than in two rounds
    // over the list. The parked C gets a second OnInactive on this path, unlike in EndFrame, which
    // deletes a parked component without calling the hook again; an OnInactive must therefore cope
    // with being called twice.
    o->DestroyComponents();
    EXPECT_EQ(TakeLog(), (Log_t{"A:OnInactive", "A:delete", "B:OnInactive", "B:delete", "C:OnInactive",
                                "C:delete"}));
    EXPECT_TRUE(o->m_Components.empty());
    EXPECT_TRUE(o->m_PendingDeletion.empty());
}

// The component list changes while it is being updated.
TEST_F(ComponentTest, UpdateWalkFollowsChangesMadeByComponents) {
    struct Case {
        const char* what;
        std::function<void(GameObject*, Recorder*)> actionOfA;  // run in A's first update
        Log_t expected;
    };
    const Case cases[] = {
        {"A removes B, not yet reached: B is skipped",
         [](GameObject* o, Recorder*) { o->RemoveComponent<DerivedRecorder>(); },
         {"A:Update", "B:OnInactive", "C:Update"}},
        {"A removes itself: the rest still runs",
         [](GameObject* o, Recorder*) { o->RemoveComponent<Recorder>(); },
         {"A:Update", "A:OnInactive", "B:Update", "C:Update"}},
        {"A adds a component to its own object: it waits for the next pass",
         [](GameObject* o, Recorder*) { AddRecorder(o, "N"); },
         {"A:Update", "N:OnActive", "B:Update", "C:Update"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
        GameObject* o = layer->Create("O");
        Recorder* a = AddRecorder(o, "A");
        // B has the derived type so that RemoveComponent<DerivedRecorder> picks it out, while
        // RemoveComponent<Recorder> meets A first in list order.
        AddRecorder<DerivedRecorder>(o, "B");
        // C is no Recorder, so neither removal can hit it. It logs nothing but its update, which
        // shows whether the walk got to the end of the list.
        struct Plain : IComponent {
            explicit Plain(GameObject* ow) : IComponent("Plain", ow) {}
            void Update(float) override { Log().push_back("C:Update"); }
        };
        o->AddComponent<Plain>();
        bool done = false;
        // The flag limits the action to A's first update. The hook runs after A has logged its own
        // line, which is why "A:Update" comes first in all three expectations.
        a->m_OnUpdate = [&](Recorder& self) {
            if (done) return;
            done = true;
            c.actionOfA(o, &self);
        };
        TakeLog();
        layer->UpdateComponents(0.1f);
        // In the third case N is active at once but has no "N:Update" line: a component added to
        // the object being updated is not visited in the same pass.
        EXPECT_EQ(TakeLog(), c.expected);
        // The layer is torn down inside the loop body so that the clean-up lines can be dropped
        // before the next case starts to log.
        layer.reset();
        TakeLog();
    }
}

TEST_F(ComponentTest, ObjectsAndComponentsAddedDuringThePassAreUpdatedInIt) {
    GameObject* first = m_Layer->Create("First");
    GameObject* later = m_Layer->Create("Later");
    Recorder* a = AddRecorder(first, "A");
    AddRecorder(later, "L");
    a->m_OnUpdate = [this, later](Recorder&) {
        // A component for an object not reached yet, and a new object with a component.
        if (later->m_Components.size() == 1) AddRecorder(later, "M");
        // The two conditions make the hook act once: it adds M while Later has a single component,
        // and N while no object is called "New".
        if (m_Layer->GetObjectsListByName("New").empty()) AddRecorder(m_Layer->Create("New"), "N");
    };
    TakeLog();
    m_Layer->UpdateComponents(0.1f);
    // Both additions happen inside A's update, so the OnActive lines of M and N come before
    // "L:Update". Later is reached afterwards with two components, and New, which joined the layer
    // during the pass, is still visited at its end. This differs from a component added to the
    // object that is itself being updated, which has to wait.
    EXPECT_EQ(TakeLog(), (Log_t{"A:Update", "M:OnActive", "N:OnActive", "L:Update", "M:Update", "N:Update"}));
}

}  // namespace

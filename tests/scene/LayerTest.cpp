// Layer: the camera objects, the pool and its slots, the find operations, the end-of-frame pass
// and the order of destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "scene/GameObject.h"
#include "rendering/RenderLayer.h"
#include "scene/Layer.h"
#include "scene/Transform.h"
#include "editor/EditorCamera.h"
#include "rendering/Camera.h"
#include "scene/RecordingComponent.h"

using namespace test_objects;
using Log_t = std::vector<std::string>;

namespace {

// Works on Layer and GameObject directly, without a scene: the tests set flags, ids and child
// lists by hand and compare the slots, the live list and the log that recorder components write.
// An object's id is its slot number. Destroying and toggling are requests that set flags, and
// EndFrame carries them out slot by slot, so many tests look at the objects both before and after
// that call. The log outlives a single step, so TakeLog is called to empty it just before the step
// under test.
std::vector<std::string> Names(const std::vector<GameObject*>& objects) {
    std::vector<std::string> names;
    for (const GameObject* o : objects) names.push_back(o->m_Name);
    return names;
}

// The log is emptied on both sides of a test. The layers are local to the test bodies, so what
// their destruction logs is already there when TearDown runs and is dropped with the rest.
class LayerTest : public ::testing::Test {
protected:
    void SetUp() override { TakeLog(); }
    void TearDown() override { TakeLog(); }
};

TEST_F(LayerTest, CameraObjectsTakeTheFirstSlotsAndCreateCountsOnFromThere) {
    struct Case {
        bool withMainCamera;
        Log_t live;
        std::uint32_t firstCreated;
        // The pool has 4096 slots and the camera objects count: 4096 - 2 = 4094 with a main
        // camera, 4096 - 1 = 4095 without.
        int creationsUntilFull;
    };
    const Case cases[] = {
        {true, {"EditorCamera", "MainCamera"}, 2, 4094},
        {false, {"EditorCamera"}, 1, 4095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withMainCamera ? "with main camera" : "without main camera");
        auto layer = std::make_unique<Layer>(nullptr, 1, "L", c.withMainCamera);
        EXPECT_EQ(Names(layer->GetLiveObjects()), c.live);
        for (std::size_t i = 0; i < c.live.size(); ++i) {
            const GameObject* o = layer->GetLiveObjects()[i];
            EXPECT_EQ(o->m_Id, i);
            EXPECT_TRUE(o->m_IsActive && o->m_InUse);
            ASSERT_FALSE(o->m_Components.empty());
            EXPECT_EQ(o->m_Components[0]->m_Name, "Transform");
        }

        GameObject* created = layer->Create("First");
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->m_Id, c.firstCreated);
        // Starts at 1 because "First" was already one of the creations.
        for (int i = 1; i < c.creationsUntilFull; ++i) ASSERT_NE(layer->Create("More"), nullptr);
        EXPECT_EQ(layer->GetLiveObjects().size(), 4096u);
        // A full pool gives null and does not grow, so callers of Create have to expect null.
        EXPECT_EQ(layer->Create("One too many"), nullptr);
        EXPECT_EQ(layer->GetLiveObjects().size(), 4096u);
    }
}

TEST_F(LayerTest, CamerasOfTheLayer) {
    auto layer = std::make_unique<Layer>(nullptr, 3, "L", true);
    GameObject* editor = layer->GetObject(0);
    GameObject* main = layer->GetObject(1);

    EditorCamera* editorCamera = layer->GetEditorCamera();
    ASSERT_NE(editorCamera, nullptr);
    EXPECT_EQ(editorCamera->m_Name, "EditorCamera");
    EXPECT_EQ(editorCamera->m_OwnerObject, editor);
    EXPECT_EQ(editorCamera->GetTransform(), editor->GetComponent<Transform>());
    EXPECT_FALSE(editorCamera->m_Enabled);

    auto* camera = main->GetComponent<Camera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->m_Name, "Camera");
    EXPECT_EQ(camera->m_LookAtDirection, (TVector3<float>{0, -1, -1}));
    EXPECT_EQ(camera->GetTransform(), main->GetComponent<Transform>());

    // Only the main camera is listed, and a repeated OnActive does not list it twice; the
    // editor camera never joins.
    std::vector<Camera*>& cameras = layer->GetRenderLayer().m_Cameras;
    // The constructor's own activation has already listed the main camera, before any hook is
    // called here.
    EXPECT_EQ(cameras, (std::vector<Camera*>{camera}));
    camera->OnActive();
    editorCamera->OnActive();
    EXPECT_EQ(cameras, (std::vector<Camera*>{camera}));
    camera->OnInactive();
    camera->OnInactive();
    EXPECT_TRUE(cameras.empty());

    // Deactivating and reactivating the object goes through the same hooks.
    main->m_ToggleActive = true;
    layer->EndFrame();
    EXPECT_FALSE(main->m_IsActive);
    EXPECT_TRUE(cameras.empty());
    // The flag asks for a flip and not for a state: the same value switched the object off above
    // and switches it on here.
    main->m_ToggleActive = true;
    layer->EndFrame();
    EXPECT_EQ(cameras, (std::vector<Camera*>{camera}));
}

TEST_F(LayerTest, DestroyedSlotIsReusedOnlyAfterTheEndOfTheFrameAndComesBackClean) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* victim = layer->Create("Victim");
    GameObject* parent = layer->Create("Parent");
    // With only the editor camera in slot 0, the first object created gets slot 1.
    ASSERT_EQ(victim->m_Id, 1u);
    victim->m_ArchetypeName = "Hero";
    victim->m_Tag = "Player";
    victim->m_ParentId = parent->m_Id;
    victim->m_IsChild = true;
    victim->m_ChildIds = {7};
    AddRecorder(victim, "V");
    victim->Destroy();

    // Until the pass: still live, still found, still the slot's owner.
    GameObject* sameFrame = layer->Create("SameFrame");
    // A slot marked for destruction still counts as in use, so Create goes on to slot 3.
    EXPECT_NE(sameFrame->m_Id, victim->m_Id);
    EXPECT_EQ(Names(layer->GetObjectsListByName("Victim")), (Log_t{"Victim"}));
    EXPECT_EQ(victim->m_Components.size(), 1u);

    // Drops what adding the recorder may have logged, so that only the pass itself is compared.
    TakeLog();
    layer->EndFrame();
    EXPECT_EQ(TakeLog(), (Log_t{"V:OnInactive", "V:delete"}));
    EXPECT_TRUE(layer->GetObjectsListByName("Victim").empty());
    // The fields can still be read after recycling because the slot's object stays where it is;
    // only its contents are reset.
    EXPECT_FALSE(victim->m_InUse || victim->m_IsActive || victim->m_Destroy || victim->m_IsChild);
    EXPECT_TRUE(victim->m_Name.empty());
    EXPECT_EQ(victim->m_ParentId, 0u);
    EXPECT_TRUE(victim->m_ChildIds.empty());
    // Kept until the slot is taken again.
    EXPECT_EQ(victim->m_ArchetypeName, "Hero");
    EXPECT_EQ(victim->m_Tag, "Player");

    GameObject* reused = layer->Create("Reused");
    // The lowest free slot is taken, so the pointer held from before now refers to the new object.
    // Code that keeps a GameObject pointer past the end of a frame can meet a different object in
    // it.
    EXPECT_EQ(reused, victim);
    EXPECT_EQ(reused->m_Id, 1u);
    EXPECT_EQ(reused->m_Name, "Reused");
    EXPECT_TRUE(reused->m_ArchetypeName.empty() && reused->m_Tag.empty());
    EXPECT_TRUE(reused->m_Components.empty());
    EXPECT_TRUE(reused->m_IsActive);
    // The list follows the order of joining and not the slot numbers: "Reused" has slot 1 and
    // comes last.
    EXPECT_EQ(Names(layer->GetLiveObjects()), (Log_t{"EditorCamera", "Parent", "SameFrame", "Reused"}));
}

TEST_F(LayerTest, CreateLeavesTheRequestFlagsAsTheyAre) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    // GetObject also returns slots that are not in use, which lets the test set fields before the
    // slot is taken.
    GameObject* slot = layer->GetObject(1);
    slot->m_ToggleActive = true;
    slot->m_IsChild = true;
    slot->m_ParentId = 9;
    slot->m_ChildIds = {3};
    GameObject* o = layer->Create("O");
    ASSERT_EQ(o, slot);
    // The toggle request and the child flag survive Create, while the parent id, the child list
    // and the components are reset. A request left on a free slot therefore still applies to the
    // next object there.
    EXPECT_TRUE(o->m_ToggleActive);
    EXPECT_TRUE(o->m_IsChild);
    EXPECT_EQ(o->m_ParentId, 0u);
    EXPECT_TRUE(o->m_ChildIds.empty());
    EXPECT_TRUE(o->m_Components.empty());
}

TEST_F(LayerTest, FindOperations) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    for (const char* name : {"Enemy", "BigEnemy", "Enemy_2", "Enemy"}) layer->Create(name);
    layer->GetObjectsListByName("BigEnemy")[0]->m_Tag = "Boss";
    layer->GetObjectsListByName("Enemy_2")[0]->m_Tag = "Boss";

    struct Case {
        std::vector<GameObject*> found;
        Log_t expected;
    };
    // The sub-name search matches the beginning of a name: "Enemy" finds "Enemy_2" but not
    // "BigEnemy". An empty text matches every live object, the editor camera included. Full names
    // and tags must match completely, in the same case. Results come in the order of the live
    // list.
    const Case cases[] = {
        {layer->GetObjectsListByName("Enemy"), {"Enemy", "Enemy"}},
        {layer->GetObjectsListByName("enemy"), {}},
        {layer->GetObjectsListBySubName("Enemy"), {"Enemy", "Enemy_2", "Enemy"}},
        {layer->GetObjectsListBySubName(""), {"EditorCamera", "Enemy", "BigEnemy", "Enemy_2", "Enemy"}},
        {layer->GetObjectsListBySubName("Enemy_2x"), {}},
        {layer->GetObjectsListByTag("Boss"), {"BigEnemy", "Enemy_2"}},
        {layer->GetObjectsListByTag("Bos"), {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Names(cases[i].found), cases[i].expected);
    }
}

TEST_F(LayerTest, EndFrameDoesAllThreeStepsForOneObjectBeforeTheNext) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* a = layer->Create("A");  // slot 1
    GameObject* b = layer->Create("B");  // slot 2
    AddRecorder(a, "a1");
    AddRecorder(a, "a2");
    AddRecorder(b, "b1");
    AddRecorder<DerivedRecorder>(b, "b2");

    // Slot 2 joins the live list first when slot 1 is taken later; the pass goes by slot.
    a->m_ToggleActive = true;  // to inactive
    a->m_Destroy = true;
    // The component is only set aside here; its deletion is logged by the pass below, ahead of the
    // object's toggle.
    a->RemoveComponent<Recorder>();  // a1
    b->RemoveComponent<DerivedRecorder>();  // b2
    b->m_ToggleActive = true;
    TakeLog();

    layer->EndFrame();
    // a2 gets OnInactive twice, since recycling calls it without asking whether the toggle has
    // already done so. A component's OnInactive must therefore bear being repeated.
    EXPECT_EQ(TakeLog(), (Log_t{
                             "a1:delete",                     // slot 1: pending deletions,
                             "a2:OnInactive",                 // the toggle,
                             "a2:OnInactive", "a2:delete",    // and recycling
                             "b2:delete", "b1:OnInactive",    // then slot 2
                         }));
    EXPECT_FALSE(a->m_InUse);
    EXPECT_FALSE(b->m_IsActive);
    EXPECT_TRUE(b->m_InUse);
}

TEST_F(LayerTest, ToggleAndDestroyInOneFrameOnAnInactiveObject) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* o = layer->Create("O");
    // Set directly and not through the toggle, so no hook runs and the toggle below turns the
    // object on.
    o->m_IsActive = false;
    AddRecorder(o, "R");
    o->m_ToggleActive = true;  // to active
    o->Destroy();
    TakeLog();
    layer->EndFrame();
    // The toggle comes before recycling, so the object is switched on within the pass only to be
    // taken down again.
    EXPECT_EQ(TakeLog(), (Log_t{"R:OnActive", "R:OnInactive", "R:delete"}));
}

TEST_F(LayerTest, ThreeGenerationsAreRecycledAndLeaveTheirParentsLists) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* bystander = layer->Create("Bystander");
    GameObject* root = layer->Create("Root");
    GameObject* child = layer->Create("Child");
    GameObject* grandchild = layer->Create("Grandchild");
    // Parent and child are linked by ids in both directions, and nothing here keeps the two sides
    // in step, so the test writes both. The slots are 1 for the bystander, 2 for the root, 3 for
    // the child and 4 for the grandchild.
    root->m_ChildIds = {child->m_Id};
    child->m_ParentId = root->m_Id;
    child->m_IsChild = true;
    child->m_ChildIds = {grandchild->m_Id};
    grandchild->m_ParentId = child->m_Id;
    grandchild->m_IsChild = true;
    // A bystander lists the root twice and the root names it as parent.
    bystander->m_ChildIds = {root->m_Id, 5, root->m_Id};
    root->m_ParentId = bystander->m_Id;
    root->m_IsChild = true;

    root->Destroy();
    // Destroy marks the whole family at once, before any pass. It goes downwards only, so the
    // parent is not marked.
    EXPECT_TRUE(root->m_Destroy && child->m_Destroy && grandchild->m_Destroy);
    EXPECT_FALSE(bystander->m_Destroy);

    layer->EndFrame();
    EXPECT_EQ(Names(layer->GetLiveObjects()), (Log_t{"EditorCamera", "Bystander"}));
    // Both entries of the root's id 2 are taken out; the 5 stays, although no live object has that
    // slot.
    EXPECT_EQ(bystander->m_ChildIds, (std::vector<std::uint32_t>{5}));
    for (GameObject* o : {root, child, grandchild}) {
        EXPECT_FALSE(o->m_InUse);
        EXPECT_TRUE(o->m_ChildIds.empty());
    }
}

TEST_F(LayerTest, RecyclingLeavesTheParentListAloneUnlessTheChildFlagIsSet) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* parent = layer->Create("Parent");
    GameObject* child = layer->Create("Child");
    parent->m_ChildIds = {child->m_Id};
    child->m_ParentId = parent->m_Id;  // parent id without the is-child flag
    child->Destroy();
    layer->EndFrame();
    // Without the flag the parent id is not followed, so the parent keeps the id of a slot that is
    // now free.
    EXPECT_EQ(parent->m_ChildIds, (std::vector<std::uint32_t>{child->m_Id}));

    // A parent id beyond the pool is skipped.
    GameObject* stray = layer->Create("Stray");
    // The pool ends at id 4095, so 5000 has no slot behind it.
    stray->m_ParentId = 5000;
    stray->m_IsChild = true;
    stray->Destroy();
    layer->EndFrame();
    EXPECT_FALSE(stray->m_InUse);
}

TEST_F(LayerTest, DestroyEndsOnChildIdCycles) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* a = layer->Create("A");
    GameObject* b = layer->Create("B");
    GameObject* c = layer->Create("C");
    // The walk has to end although a lists itself and b lists a, and it has to pass over 4096 and
    // 0xFFFFFFFF, which have no object.
    a->m_ChildIds = {a->m_Id, b->m_Id, 4096, 0xFFFFFFFFu};  // itself and ids beyond the pool
    b->m_ChildIds = {a->m_Id, b->m_Id};
    a->Destroy();
    EXPECT_TRUE(a->m_Destroy && b->m_Destroy);
    EXPECT_FALSE(c->m_Destroy);

    // Marked objects are walked again: a child attached after the first mark is still reached.
    b->m_ChildIds.push_back(c->m_Id);
    // A walk that stopped at objects already marked would end at a or b and miss c.
    a->Destroy();
    EXPECT_TRUE(c->m_Destroy);

    layer->EndFrame();
    EXPECT_EQ(Names(layer->GetLiveObjects()), (Log_t{"EditorCamera"}));
}

TEST_F(LayerTest, DestroyChildrenMarksEveryDescendantOfTheNodeWhateverTheRoot) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* node = layer->Create("Node");
    GameObject* child = layer->Create("Child");
    GameObject* grandchild = layer->Create("Grandchild");
    node->m_ChildIds = {child->m_Id};
    // The child lists its own parent as a child, which closes a cycle that the walk has to leave.
    child->m_ChildIds = {grandchild->m_Id, node->m_Id};

    // The walk starts at node; the root it is given is one of node's descendants.
    GameObject::DestroyChildren(child, node);
    // Being passed as the root does not exempt an object: it is marked because node lists it.
    EXPECT_TRUE(child->m_Destroy);
    EXPECT_TRUE(grandchild->m_Destroy);
    EXPECT_TRUE(node->m_Destroy);  // listed as a child of its own child
}

TEST_F(LayerTest, DestructionLeavesTheLayerUsableForComponentsBeingDestroyed) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", true);
    Camera* camera = layer->GetObject(1)->GetComponent<Camera>();
    GameObject* high = layer->Create("High");
    // The object named "Low" has the higher slot, 4000. Slots are taken down in ascending order,
    // so it is still intact when the recorder in slot 2 is deleted.
    GameObject* low = layer->GetObject(4000);
    ASSERT_NE(layer->TakeSlot(4000, "Low"), nullptr);
    Recorder* r = AddRecorder(high, "H");
    // A plain pointer is needed in the callback: reset empties the unique_ptr before it deletes
    // the layer, so layer itself is already null by then.
    Layer* raw = layer.get();
    std::vector<std::string> seen;
    r->m_OnDelete = [&](Recorder&) {
        // Another object, the live list and the render layer are all still there.
        seen.push_back(low->m_Name);
        seen.push_back(std::to_string(raw->GetLiveObjects().size()));
        seen.push_back(std::to_string(raw->GetRenderLayer().m_Cameras.size()));
    };
    (void)camera;
    layer.reset();
    // The live list still counts all four objects: the two cameras, "High" and "Low". The camera
    // list is empty because slot 1 was cleaned up before slot 2.
    EXPECT_EQ(seen, (Log_t{"Low", "4", "0"}));  // the main camera left before, in slot order
}

TEST_F(LayerTest, TakeSlotRefusesSlotsInUseAndIdsBeyondThePool) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    // Slot 0 is held by the editor camera. The id 4096 below is the first one beyond the pool.
    EXPECT_EQ(layer->TakeSlot(0, "Again"), nullptr);
    EXPECT_EQ(layer->TakeSlot(4096, "Beyond"), nullptr);
    EXPECT_EQ(layer->GetObject(4096), nullptr);
    GameObject* o = layer->TakeSlot(7, "Seven");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_Id, 7u);
    // Taking slot 7 does not move the point from which Create searches: it still finds slot 1.
    EXPECT_EQ(layer->Create("Next")->m_Id, 1u);
    EXPECT_EQ(Names(layer->GetLiveObjects()), (Log_t{"EditorCamera", "Seven", "Next"}));
    EXPECT_EQ(layer->GetScene(), nullptr);
    EXPECT_EQ(layer->GetName(), "L");
    EXPECT_EQ(layer->GetId(), 1);
}

}  // namespace

namespace {

// Components whose clean-up changes the object model while the end-of-frame pass or a
// destruction is under way.
TEST_F(LayerTest, CleanUpThatTakesAnObjectIsNotHandedTheSlotBeingRecycled) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* doomed = layer->Create("Doomed");  // slot 1, the lowest that will be free
    Recorder* r = AddRecorder(doomed, "D");
    GameObject* spawned = nullptr;
    // Runs inside EndFrame, while the recorder's own object is being recycled. Create is thus
    // called in the middle of the pass.
    r->m_OnDelete = [&](Recorder&) { spawned = layer->Create("Spawned"); };
    doomed->Destroy();
    layer->EndFrame();

    ASSERT_NE(spawned, nullptr);
    // The slot must not count as free until its clean-up is over. Otherwise the new object would
    // get slot 1 and be wiped by the rest of the recycling.
    EXPECT_NE(spawned, doomed);
    EXPECT_TRUE(spawned->m_InUse);
    EXPECT_EQ(Names(layer->GetLiveObjects()), (Log_t{"EditorCamera", "Spawned"}));
    EXPECT_FALSE(doomed->m_InUse);
}

// Removes the first Recorder of its owner from its own OnInactive.
struct RemovingRecorder : Recorder {
    explicit RemovingRecorder(GameObject* o) : Recorder(o) {}
    void OnInactive() override {
        // The base call comes first so that the event is logged before the component list changes.
        Recorder::OnInactive();
        m_OwnerObject->RemoveComponent<Recorder>();
    }
};

TEST_F(LayerTest, ComponentsChangedByAnotherComponentsOnInactiveAreDeletedOnce) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* o = layer->Create("O");
    AddRecorder<RemovingRecorder>(o, "A");
    AddRecorder(o, "B");
    AddRecorder(o, "C");
    TakeLog();
    // Called directly, so the list changes under the very loop that is taking the components down,
    // with no pass involved.
    o->DestroyComponents();
    const Log_t log = TakeLog();
    for (const char* label : {"A", "B", "C"}) {
        // A count of 0 would mean a component that was never deleted, 2 one that was deleted
        // twice.
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string(label) + ":delete"), 1) << label;
    }
    EXPECT_TRUE(o->m_Components.empty());
    EXPECT_TRUE(o->m_PendingDeletion.empty());
}

}  // namespace

namespace {

TEST_F(LayerTest, ComponentAddedDuringActivationIsActivatedOnce) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* o = layer->Create("O");
    o->m_IsActive = false;
    Recorder* a = AddRecorder(o, "A");
    AddRecorder(o, "B");
    // The list grows while the pass is activating its components. N joins an object that is
    // already active and gets its OnActive on being added.
    a->m_OnActive = [o](Recorder&) { AddRecorder(o, "N"); };  // N is active at once
    o->m_ToggleActive = true;
    TakeLog();
    layer->EndFrame();
    // N stands between A and B because it is activated inside A's hook. The loop must not activate
    // it again on reaching the end of the list.
    EXPECT_EQ(TakeLog(), (Log_t{"A:OnActive", "N:OnActive", "B:OnActive"}));
}

}  // namespace

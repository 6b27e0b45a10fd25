// GameObject: construction, the hierarchy operations, the post-load step and updates of
// destroyed and inactive objects.
#include <gtest/gtest.h>

#include <memory>

#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "editor/EditorCamera.h"
#include "rendering/Camera.h"
#include "scripting/LuaScript.h"
#include "scene/RecordingComponent.h"

using namespace test_objects;
using Log_t = std::vector<std::string>;
using Ids = std::vector<std::uint32_t>;

namespace {

TEST(GameObjectTest, ObjectOutsideALayer) {
    // No layer and id 0: the members have to work without a pool to look other objects up in.
    GameObject o(nullptr, 0);
    EXPECT_TRUE(o.m_Name.empty() && o.m_ArchetypeName.empty() && o.m_Tag.empty());
    EXPECT_FALSE(o.m_IsActive || o.m_ToggleActive || o.m_InUse || o.m_Destroy || o.m_IsChild);
    EXPECT_EQ(o.m_ParentId, 0u);
    o.m_ChildIds = {1, 2};
    EXPECT_EQ(o.GetLayerObject(1), nullptr);
    // Ids 1 and 2 can't be resolved without a layer, so not even an empty name matches. 0 is the
    // "no such child" answer, which is possible because slot 0 is never a child.
    EXPECT_EQ(o.GetChild(""), 0u);
    // Marks the object itself although its child ids lead nowhere.
    o.Destroy();
    EXPECT_TRUE(o.m_Destroy);
}

TEST(GameObjectTest, ChildListOperations) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* parent = layer->Create("Parent");
    GameObject* arm = layer->Create("Arm");
    GameObject* leg = layer->Create("Leg");
    GameObject* arm2 = layer->Create("Arm");

    // With the parent in slot 1 the list is 5000, 2, 3, 4, 3. It starts with an id beyond the
    // pool, has two children of the same name and lists one child twice.
    const Ids children{5000, arm->m_Id, leg->m_Id, arm2->m_Id, leg->m_Id};
    parent->SetChildren(children);
    EXPECT_EQ(parent->m_ChildIds, children);
    // The search passes over 5000, which has no object, and stops at id 2 before it gets to the
    // other "Arm" in slot 4.
    EXPECT_EQ(parent->GetChild("Arm"), arm->m_Id);  // the first in attachment order
    EXPECT_EQ(parent->GetChild("Leg"), leg->m_Id);
    EXPECT_EQ(parent->GetChild("Tail"), 0u);

    // Takes out every occurrence of the id, so five entries become three, and the rest keep their
    // order.
    parent->RemoveChild(leg->m_Id);
    EXPECT_EQ(parent->m_ChildIds, (Ids{5000, arm->m_Id, arm2->m_Id}));
    parent->RemoveChild(99);
    EXPECT_EQ(parent->m_ChildIds.size(), 3u);
}

TEST(GameObjectTest, SlotZeroIsNoChildAndTheEditorCameraObjectIsNeverDestroyed) {
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* editorObject = layer->GetObject(0);
    ASSERT_EQ(editorObject->m_Name, "EditorCamera");
    GameObject* parent = layer->Create("Parent");
    GameObject* child = layer->Create("Child");
    // SetChildren filters out both zeros. Ids beyond the pool are kept, as the previous test
    // shows, so 0 is the special case and not a matter of validity.
    parent->SetChildren({0, child->m_Id, 0});
    EXPECT_EQ(parent->m_ChildIds, (Ids{child->m_Id}));

    // A list that names slot 0 all the same (written directly, as a script's SetParent may).
    parent->m_ChildIds = {0, child->m_Id};
    // The walk over the child ids meets slot 0 first. It must pass over the editor camera's object
    // and still go on to mark the child behind it.
    parent->Destroy();
    editorObject->Destroy();
    EXPECT_FALSE(editorObject->m_Destroy);
    EXPECT_TRUE(child->m_Destroy);
    layer->EndFrame();
    EXPECT_TRUE(editorObject->m_InUse);
    EXPECT_EQ(editorObject->m_Name, "EditorCamera");
    // A recycled object would have lost its components, so finding the camera shows that the
    // object was left alone and not just renamed back.
    ASSERT_NE(layer->GetEditorCamera(), nullptr);
    EXPECT_EQ(layer->GetEditorCamera()->GetOwner(), editorObject);
    EXPECT_FALSE(parent->m_InUse);
    EXPECT_FALSE(child->m_InUse);
}

// A camera class of the test's own: PostLoadInit reaches every class derived from Camera.
struct RecordingCamera : Camera {
    explicit RecordingCamera(GameObject* o) : Camera(o) {}
    // Does not call the base version, so the one thing this test observes is that the call
    // arrived.
    void PostLoadInit() override { Log().push_back("camera:PostLoadInit"); }
};

TEST(GameObjectTest, PostLoadInitReachesCamerasAndScriptsOnly) {
    TakeLog();
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* o = layer->Create("O");
    AddRecorder(o, "other");
    // Its file name is empty. The script writes nothing to the log when PostLoadInit is called, so
    // the camera's line is the only one expected.
    o->AddComponent<LuaScript>();
    o->AddComponent<RecordingCamera>();
    TakeLog();
    o->PostLoadInit();
    EXPECT_EQ(TakeLog(), (Log_t{"camera:PostLoadInit"}));
}

TEST(GameObjectTest, DestroyedAndInactiveObjectsAreStillUpdatedUntilTheEndOfTheFrame) {
    TakeLog();
    auto layer = std::make_unique<Layer>(nullptr, 1, "L", false);
    GameObject* doomed = layer->Create("Doomed");
    GameObject* sleeping = layer->Create("Sleeping");
    AddRecorder(doomed, "D");
    sleeping->m_IsActive = false;
    AddRecorder(sleeping, "S");
    // Only marks the object. Its components stay listed and keep being updated until EndFrame
    // recycles it.
    doomed->Destroy();
    TakeLog();

    layer->UpdateComponents(0.1f);
    EXPECT_EQ(TakeLog(), (Log_t{"D:Update", "S:Update"}));
    EXPECT_EQ(doomed->m_Name, "Doomed");
    layer->EndFrame();
    layer->UpdateComponents(0.1f);
    // The log covers both the end-of-frame pass and the second update. Doomed's recorder is gone
    // by then, while Sleeping is updated once more, as inactive objects are not skipped.
    EXPECT_EQ(TakeLog(), (Log_t{"D:OnInactive", "D:delete", "S:Update"}));
}

}  // namespace

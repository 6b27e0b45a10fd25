// Scene: layer ids, unique names and the order in which layers are destroyed.
#include <gtest/gtest.h>

#include <memory>

#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/RecordingComponent.h"
#include "support/CaptureStdout.h"

using namespace test_objects;
using Log_t = std::vector<std::string>;

namespace {

TEST(SceneTest, LayerIdsCountFromOneAndARefusedNameUsesNoId) {
    Scene scene("Level");
    testing_support::CaptureStdout capture;
    Layer* main = scene.CreateLayer("Main", false);
    Layer* duplicate = scene.CreateLayer("Main", true);
    Layer* other = scene.CreateLayer("main", true);  // names compare case-sensitively
    const std::string out = capture.Stop();

    ASSERT_NE(main, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(duplicate, nullptr);
    EXPECT_EQ(out, "ERROR: Layer with name 'Main' already exists!\n");
    EXPECT_EQ(main->GetId(), 1);
    EXPECT_EQ(other->GetId(), 2);
    // The counter holds the last id given out. The refused layer took none, so other follows main
    // directly with 2.
    EXPECT_EQ(scene.GetLayerIdCounter(), 2);
    EXPECT_EQ(scene.GetLayers(), (std::vector<Layer*>{main, other}));
    EXPECT_EQ(main->GetScene(), &scene);
    EXPECT_EQ(main->GetLiveObjects().size(), 1u);   // the level loader's form
    EXPECT_EQ(other->GetLiveObjects().size(), 2u);  // with a main camera
}

TEST(SceneTest, LayersAreDestroyedInListOrder) {
    // The log is shared by the tests of one process, so leftovers are dropped first.
    TakeLog();
    {
        Scene scene("Level");
        const std::vector<std::string> names{"First", "Second", "Third"};
        // Each recorder is labelled with its layer's name, so the log shows which layer is being
        // destroyed.
        for (const std::string& name : names) AddRecorder(scene.CreateLayer(name, false)->Create("O"), name);
        // Drops what the set-up itself recorded. The scene ends with this block, so the list below
        // holds its destruction alone, each component made inactive before it is deleted.
        TakeLog();
    }
    EXPECT_EQ(TakeLog(), (Log_t{"First:OnInactive", "First:delete", "Second:OnInactive", "Second:delete",
                                "Third:OnInactive", "Third:delete"}));
}

}  // namespace

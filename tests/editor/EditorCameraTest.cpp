// The editor camera: its defaults and sky in every layer, and its update driven by injected key
// states and mouse deltas.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "editor/EditorCamera.h"
#include "input/Input.h"
#include "rendering/RenderLayer.h"
#include "resources/ResourceManager.h"
#include "resources/Texture.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/CaptureStdout.h"
#include "support/TempWorkDir.h"

using Vec3 = TVector3<float>;
using testing_support::CaptureStdout;

namespace {

// Steps an editor camera through hand-made frames of key states and mouse movement, then checks
// its position, angles, look direction and modes. The fixture installs its own Input as the global
// one, and Frame shifts the current key states into the previous ones before it calls Update. A
// press therefore counts as held from its second frame on, which is why many tests send the same
// keys twice. The last test works with whole layers and a resource manager instead, to check the
// defaults and the sky texture.
constexpr int kAlt = 164, kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;
constexpr int kUp = 38, kLeft = 37, kDown = 40, kRight = 39;

// Normalized directions and sines round, so positions are compared within a tolerance.
void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// An editor camera on an object with a Transform, and the input it reads, stepped frame by frame.
class EditorCameraTest : public ::testing::Test {
protected:
    EditorCameraTest() {
        // Update reads the keys through the global instance, so this must be set before the first
        // Frame. The Transform is needed by then as well, since it holds the position that the
        // tests read.
        Input::SetInstance(&input);
        object.AddComponent<Transform>();
        camera = object.AddComponent<EditorCamera>();
    }
    // The input dies with the fixture, so the global pointer is cleared first.
    ~EditorCameraTest() override { Input::SetInstance(nullptr); }

    // One frame: the keys listed are down now, the previous frame's states are the last ones.
    void Frame(std::initializer_list<int> down, float dx = 0.0f, float dy = 0.0f, float dt = 0.5f) {
        // The copy has to come before the fill; the other way round the previous states would
        // always be empty and no key would ever count as held.
        std::copy(std::begin(input.m_KeyStates), std::end(input.m_KeyStates), std::begin(input.m_PrevKeyStates));
        std::fill(std::begin(input.m_KeyStates), std::end(input.m_KeyStates), 0);
        // 0x80 is the bit that marks a key as down.
        for (int code : down) input.m_KeyStates[code] = 0x80;
        input.m_MouseDelta = {dx, dy};
        camera->Update(dt);
    }
    Vec3& Position() { return object.GetComponent<Transform>()->m_WorldPosition; }

    Input input;
    GameObject object{nullptr, 1};
    EditorCamera* camera = nullptr;
};

}  // namespace

TEST_F(EditorCameraTest, WhileDisabledNothingMoves) {
    ASSERT_FALSE(camera->m_Enabled);
    for (int button : {kLeftButton, kMiddleButton, kRightButton}) {
        // Three frames are enough to start a mode and to move if the camera were enabled, since
        // both happen from the second frame on.
        for (int i = 0; i < 3; ++i) Frame({kAlt, button, kUp, kLeft}, 30.0f, 40.0f);
    }
    EXPECT_EQ(Position(), (Vec3{0, 0, 0}));
    EXPECT_EQ(camera->m_LookAtDirection, (Vec3{0, 0, -1}));
    EXPECT_EQ(camera->m_Pitch, 0.0f);
    EXPECT_EQ(camera->m_Yaw, 0.0f);
    EXPECT_FALSE(camera->m_RotateMode || camera->m_PanMode || camera->m_DollyMode);
}

TEST_F(EditorCameraTest, ArrowKeysMoveByTheFrameTimeFromTheSecondFrameOfAPress) {
    camera->m_Enabled = true;
    const struct {
        int key;
        Vec3 step;  // per held frame with dt 0.5, looking along -z (right is +x)
    } cases[] = {{kUp, {0, 0, -0.5f}}, {kDown, {0, 0, 0.5f}}, {kLeft, {-0.5f, 0, 0}}, {kRight, {0.5f, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Position() = {1, 2, 3};
        // Releases the key of the case before, so the next frame is the first of a new press and
        // must not move.
        Frame({});
        Frame({c.key});
        ExpectNear(Position(), {1, 2, 3});
        Frame({c.key});
        ExpectNear(Position(), Vec3{1, 2, 3} + c.step);
        Frame({c.key});
        ExpectNear(Position(), Vec3{1, 2, 3} + c.step * 2.0f);
    }
    // The look direction's length does not scale the step.
    camera->m_LookAtDirection = {0, 0, -10};
    // With the direction's length of 10 left in, the held frame would move 5 units instead of 0.5.
    Position() = {0, 0, 0};
    Frame({kUp});
    Frame({kUp});
    ExpectNear(Position(), {0, 0, -0.5f});
}

TEST_F(EditorCameraTest, RotatingTurnsPitchAndYawAndClampsThePitch) {
    camera->m_Enabled = true;
    const struct {
        float pitch, yaw, dx, dy;
        float newPitch, newYaw;
    } cases[] = {
        {0, -10, 20, 0, 0, -20}, {0, 350, -40, 0, 0, 10},  {80, 0, 0, 30, 89, 0},
        {-80, 0, 0, -30, -89, 0}, {10, 0, 0, 4, 12, 0},     {0, 359, -4, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.yaw << " " << c.dx << " " << c.dy);
        camera->m_Pitch = c.pitch;
        camera->m_Yaw = c.yaw;
        // Setting the mode directly skips the start with Alt, so the first frame with the button
        // down already turns the camera.
        camera->m_RotateMode = true;
        Frame({kLeftButton}, c.dx, c.dy);
        Frame({kLeftButton}, 0, 0);  // keeps the mode; no turn
        EXPECT_FLOAT_EQ(camera->m_Pitch, c.newPitch);
        EXPECT_NEAR(camera->m_Yaw, c.newYaw, 1e-4f);
        // Degrees to radians. Pitch and yaw 0 give (0, 0, -1), the default direction; a yaw of -20
        // gives a positive x of about 0.34, so moving the mouse right turns the view right.
        const float p = c.newPitch * 0.017453292f, y = c.newYaw * 0.017453292f;
        ExpectNear(camera->m_LookAtDirection, {-std::cos(p) * std::sin(y), std::sin(p), -std::cos(p) * std::cos(y)});
        Frame({});  // release
        EXPECT_FALSE(camera->m_RotateMode);
    }
}

TEST_F(EditorCameraTest, AltWithAButtonStartsAModeThatLastsUntilTheButtonIsReleased) {
    camera->m_Enabled = true;
    // Alt and the right button go down together: the mode starts once both are held.
    Frame({kAlt, kRightButton}, 0, 10, 0.5f);
    EXPECT_FALSE(camera->m_DollyMode);
    Frame({kAlt, kRightButton}, 0, 10, 0.5f);
    EXPECT_TRUE(camera->m_DollyMode);
    // The step is a hundredth of the mouse movement along the look direction: a dy of 10 moves 0.1
    // towards -z, and the dx of 10 in the next frame adds the same again.
    ExpectNear(Position(), {0, 0, -0.1f});
    // Dolly is not scaled by the frame time; releasing Alt alone ends nothing.
    Frame({kRightButton}, 10, 0, 3.0f);
    ExpectNear(Position(), {0, 0, -0.2f});
    // The release ends the mode before this frame's movement counts, so the position stays.
    Frame({}, 0, 10);
    EXPECT_FALSE(camera->m_DollyMode);
    ExpectNear(Position(), {0, 0, -0.2f});

    // Pan: against right and up, scaled by the frame time.
    Position() = {0, 0, 0};
    Frame({kAlt, kMiddleButton});
    // The second frame both starts the mode and pans: 2 and 4 times 0.5 give 1 to the left and 2
    // down.
    Frame({kAlt, kMiddleButton}, 2, 4, 0.5f);
    EXPECT_TRUE(camera->m_PanMode);
    ExpectNear(Position(), {-1, -2, 0});
    Frame({kAlt}, 2, 4);
    EXPECT_FALSE(camera->m_PanMode);
    ExpectNear(Position(), {-1, -2, 0});
}

TEST_F(EditorCameraTest, ALookDirectionAlongUpLeavesNoRightOrUpToMoveAlong) {
    camera->m_Enabled = true;
    // Parallel to the up axis there is no sideways direction: the cross product has length zero,
    // and dividing by that length would put NaN into the position. The exact comparison with zero
    // below catches this.
    camera->m_LookAtDirection = {0, 2, 0};
    // Set by hand and kept alive by the middle button, which stays down in all three frames.
    camera->m_PanMode = true;
    Frame({kLeftButton, kMiddleButton, kRight, kLeft}, 5, 5);
    Frame({kMiddleButton, kRight}, 5, 5);
    Frame({kMiddleButton, kLeft}, 5, 5);
    EXPECT_EQ(Position(), (Vec3{0, 0, 0}));
    // Forward still works.
    Frame({kUp});
    Frame({kUp});
    ExpectNear(Position(), {0, 0.5f, 0});
    // A zero look direction moves nowhere at all.
    camera->m_LookAtDirection = {0, 0, 0};
    Frame({kUp});
    Frame({kUp, kDown});
    ExpectNear(Position(), {0, 0.5f, 0});
}

TEST(EditorCameraLayerTest, EveryLayerCarriesOneWithItsDefaultsAndTheDaylightSky) {
    testing_support::TempWorkDir dir;
    std::unique_ptr<ResourceManager> resources;
    {
        CaptureStdout quiet;
        resources = std::make_unique<ResourceManager>();
    }
    // Layers look up their sky by name as they are created, so the manager must be installed
    // before the first CreateLayer.
    ResourceManager::SetInstance(resources.get());
    Scene scene("Scene");
    {
        CaptureStdout out;
        Layer* first = scene.CreateLayer("First", true);
        Layer* second = scene.CreateLayer("Second", false);
        // Each layer reports the missing texture once, and its camera is still made, with a sky
        // GUID of 0.
        const std::string miss = "RESOURCE MANAGER : FAIL - No (class Texture) resource with name Daylight Box\n";
        EXPECT_EQ(out.Stop(), miss + miss);
        for (Layer* layer : {first, second}) {
            const EditorCamera* camera = layer->GetEditorCamera();
            ASSERT_NE(camera, nullptr);
            EXPECT_EQ(camera->m_Name, "EditorCamera");
            EXPECT_EQ(camera->m_LookAtDirection, (Vec3{0, 0, -1}));
            EXPECT_EQ(camera->m_AmbientColor, (Vec3{0.5f, 0.5f, 0.5f}));
            EXPECT_EQ(camera->m_SkyboxTexture.GetGUID(), 0u);
            EXPECT_FALSE(camera->m_Enabled);
            // The editor camera is reached through the layer and must not appear among the cameras
            // listed for rendering.
            for (const Camera* listed : layer->GetRenderLayer().m_Cameras) EXPECT_NE(listed, camera);
        }
    }
    // Once the name exists, a new layer finds it without a message and takes over its GUID.
    const std::uint64_t sky = resources->Create<Texture>("Daylight Box", "Resources/Texture/sky.dds").GetGUID();
    {
        CaptureStdout out;
        Layer* third = scene.CreateLayer("Third", false);
        EXPECT_EQ(out.Stop(), "");
        EXPECT_EQ(third->GetEditorCamera()->m_SkyboxTexture.GetGUID(), sky);
    }
    // Cleared while the manager still exists, so the global pointer never refers to a destroyed
    // one.
    ResourceManager::SetInstance(nullptr);
}

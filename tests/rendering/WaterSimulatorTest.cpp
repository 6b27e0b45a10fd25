// WaterSimulator without drawing: the target size rule, the wave phase, the reflected members and
// the render-layer registration.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rendering/RenderLayer.h"
#include "rendering/WaterSimulator.h"
#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"

namespace {

// Each side is the product truncated, held to 1 .. the largest side; a product that is not finite
// (or beyond int) never reaches a cast.
TEST(WaterSimulatorTest, TargetSizeTruncatesTheScaledViewportWithinWhatGLMakes) {
    // Kept as a named value because the table below uses it as a scale.
    const float nan = std::nanf("");
    struct Case {
        TVector2<int> viewport;
        float scale;
        TVector2<int> expected;
    };
    // The rule applies to each side separately. 1001 * 0.3 = 300.3 is cut to 300, not rounded up,
    // and 3 * 0.25 = 0.75 would be cut to 0 and is held to 1. 128 * 200 = 25600 is held to 16384
    // while 72 * 200 = 14400 passes. 1e30 is still finite, so it gives the largest side, whereas
    // NaN and infinity give {0, 0}. Zero times infinity is NaN, so an empty side does not rescue
    // an infinite scale.
    const Case cases[] = {
        {{1280, 720}, 0.25f, {320, 180}},
        {{1001, 720}, 0.3f, {300, 216}},
        {{128, 72}, 0.5f, {64, 36}},
        {{3, 3}, 0.25f, {1, 1}},
        {{128, 72}, -2.0f, {1, 1}},
        {{128, 72}, 200.0f, {16384, 14400}},
        {{128, 72}, 1e30f, {16384, 16384}},
        {{128, 72}, nan, {0, 0}},
        {{128, 72}, std::numeric_limits<float>::infinity(), {0, 0}},
        {{0, 72}, std::numeric_limits<float>::infinity(), {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewport.x << "x" << c.viewport.y << " at " << c.scale);
        EXPECT_EQ(WaterSimulator::TargetSize(c.viewport, c.scale, 16384), c.expected);
    }
}

TEST(WaterSimulatorTest, TheWaveFactorWrapsAtOneAndStandsStillWithoutSpeed) {
    // No owner is needed here, since Update is called directly.
    WaterSimulator water(nullptr);
    // A quarter is exact in binary, so the fourth step reaches exactly 1 and must come out as 0;
    // the fifth shows that the phase goes on from there.
    const std::vector<float> expected{0.25f, 0.5f, 0.75f, 0.0f, 0.25f};
    for (float e : expected) {
        water.Update(0.25f);
        EXPECT_FLOAT_EQ(water.m_WaveFactor, e);
    }
    // The factor still holds the 0.25 of the loop's last step, so a reset to zero would fail here
    // as well as a further advance.
    water.m_WaveSpeed = 0.0f;
    for (int i = 0; i < 3; ++i) water.Update(0.25f);
    EXPECT_FLOAT_EQ(water.m_WaveFactor, 0.25f);
}

TEST(WaterSimulatorTest, DefaultsAndReflectedMembersInFileOrder) {
    WaterSimulator water(nullptr);
    EXPECT_EQ(water.m_Name, "WaterSimulator");
    EXPECT_FLOAT_EQ(water.m_TilingFactor, 10.0f);
    EXPECT_FLOAT_EQ(water.m_FresnelPower, 1.0f);
    EXPECT_FLOAT_EQ(water.m_PlaneSize, 10.0f);
    EXPECT_EQ(water.m_WaterColor, (TVector3<float>{0, 0, 0}));
    EXPECT_FLOAT_EQ(water.m_WaveSpeed, 1.0f);
    EXPECT_FLOAT_EQ(water.m_WaveStrength, 1.0f);
    EXPECT_FLOAT_EQ(water.m_WaterDepth, 5.0f);
    EXPECT_FLOAT_EQ(water.m_TextureResolutionScale, 0.25f);
    EXPECT_EQ(water.m_TargetSize, (TVector2<int>{0, 0}));
    EXPECT_EQ(water.m_ReflectionTexture, 0u);
    EXPECT_EQ(water.m_RefractionTexture, 0u);

    const ComponentReflection* reflection = ComponentRegistry::FindReflection("WaterSimulator");
    ASSERT_NE(reflection, nullptr);
    std::vector<std::string> names;
    // Comparing the whole list checks the order too, so a member that is added, renamed or moved
    // must change here as well.
    for (const PropertyInfo& p : reflection->GetProperties()) names.push_back(p.m_MemberName);
    const std::vector<std::string> expected{"m_TilingFactor", "m_FresnelPower", "m_WaveStrength",
                                            "m_WaveSpeed",    "m_WaterDepth",   "m_PlaneSize",
                                            "m_WaterColor",   "m_TextureResolutionScale"};
    EXPECT_EQ(names, expected);
    ASSERT_NE(ComponentRegistry::FindFactory("WaterSimulator"), nullptr);
}

TEST(WaterSimulatorTest, JoinsItsLayerOnceWithItsTransformAndLeavesIt) {
    Scene scene("S");
    Layer* layer = scene.CreateLayer("L", false);
    GameObject* object = layer->Create("Water");
    Transform* transform = object->AddComponent<Transform>();
    // Added through the registry's factory rather than AddComponent, which yields an IComponent
    // and so needs the cast.
    IComponent* added = ComponentRegistry::FindFactory("WaterSimulator")->Add(object);
    auto* water = dynamic_cast<WaterSimulator*>(added);
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->m_Transform, transform);
    // A reference, so the later checks see the layer's list as it is then.
    auto& list = layer->GetRenderLayer().m_WaterSimulators;
    EXPECT_EQ(list, std::vector<WaterSimulator*>{water});
    // The water is already listed; a second activation must not enter it twice.
    water->OnActive();
    EXPECT_EQ(list.size(), 1u);
    water->OnInactive();
    EXPECT_TRUE(list.empty());
    // Joins again first, otherwise the list would be empty before the removal and the last check
    // would prove nothing.
    water->OnActive();
    object->RemoveComponent<WaterSimulator>();
    EXPECT_TRUE(list.empty());
}

}  // namespace

// The key samplers and the two interpolations they blend with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "animation/AnimationSet.h"

namespace {

// Time 15 lies halfway between the keys at 10 and 20, so x is 10 + 0.5 * (30 - 10) = 20. The last
// key's own time already counts as outside: 20 gives the first key's 0, not 30.
TEST(KeySamplingTest, PositionAndScaleInterpolateWithinAnIntervalAndSnapToTheFirstKeyOutside) {
    AnimationChannel channel;
    channel.m_PositionKeys = {{0, 0, 0, 0}, {10, 10, 0, 0}, {20, 30, 0, 0}};
    channel.m_ScaleKeys = channel.m_PositionKeys;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float time;
        float x;
    } cases[] = {{5, 5}, {10, 10}, {15, 20}, {20, 0}, {25, 0}, {-1, 0}, {nan, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(channel.SamplePosition(c.time), (TVector3<float>{c.x, 0, 0})) << c.time;
        EXPECT_EQ(channel.SampleScale(c.time), (TVector3<float>{c.x, 0, 0})) << c.time;
    }
}

TEST(KeySamplingTest, OneKeyHoldsAtEveryTimeAndEmptyTracksGiveTheNeutralPose) {
    AnimationChannel one;
    one.m_PositionKeys = {{3, 1, 2, 3}};
    one.m_RotationKeys = {{3, 0, 0, 2, 0}};  // returned as stored, not normalised
    for (float t : {-5.0f, 3.0f, 100.0f}) {
        EXPECT_EQ(one.SamplePosition(t), (TVector3<float>{1, 2, 3}));
        EXPECT_EQ(one.SampleRotation(t), (TQuaternion{0, 0, 2, 0}));
    }
    // The neutral scale has to be 1, since a scale of 0 would collapse the node.
    const AnimationChannel empty;
    EXPECT_EQ(empty.SamplePosition(1), (TVector3<float>{0, 0, 0}));
    EXPECT_EQ(empty.SampleScale(1), (TVector3<float>{1, 1, 1}));
    EXPECT_EQ(empty.SampleRotation(1), (TQuaternion{0, 0, 0, 1}));
}

TEST(KeySamplingTest, RotationTakesTheShorterArcBetweenQAndMinusQ) {
    const float s = std::sqrt(0.5f);
    AnimationChannel channel;
    // Both keys are the same rotation with opposite signs. Blending them without flipping one
    // would cancel to zero at the midpoint.
    channel.m_RotationKeys = {{0, 0, 0, s, s}, {10, 0, 0, -s, -s}};  // 90 degrees about z, twice
    const TQuaternion q = channel.SampleRotation(5);
    EXPECT_NEAR(q.z, s, 1e-6f);
    EXPECT_NEAR(q.w, s, 1e-6f);

    channel.m_RotationKeys = {{0, 0, 0, 0, 1}, {10, 0, 0, 1, 0}};  // 0 to 180 degrees about z
    const TQuaternion half = channel.SampleRotation(5);
    EXPECT_NEAR(half.z, s, 1e-6f);
    EXPECT_NEAR(half.w, s, 1e-6f);
}

TEST(KeySamplingTest, SlerpNormalisesItsInputsAndLerpHasNoClampBelowZero) {
    const TQuaternion a{0, 0, 0, 2};
    // At factor 0 the result is the first input, so w = 1 instead of 2 shows that it was
    // normalised.
    EXPECT_EQ(TQuaternion::Slerp(a, {0, 0, 1, 0}, 0.0f), (TQuaternion{0, 0, 0, 1}));
    // Nearly equal inputs blend linearly and are not normalised again.
    const TQuaternion close = TQuaternion::Slerp({0, 0, 0, 1}, {0.01f, 0, 0, 1}, 0.5f);
    // The midpoint of a straight line between two unit quaternions lies slightly inside the unit
    // sphere, so a squared length below 1 tells the linear path from a true slerp.
    EXPECT_LT(close.x * close.x + close.w * close.w, 1.0f);

    const TVector3<float> from{1, 2, 3};
    const TVector3<float> to{3, 6, 11};
    // Without the upper clamp, 1.5 would give {4, 8, 15}. Below zero the line is extended: 3 - 0.5
    // * (11 - 3) = -1 for z.
    EXPECT_EQ(TVector3<float>::Lerp(from, to, 1.5f), to);
    EXPECT_EQ(TVector3<float>::Lerp(from, to, 1.0f), to);
    EXPECT_EQ(TVector3<float>::Lerp(from, to, -0.5f), (TVector3<float>{0, 0, -1}));
}

}  // namespace

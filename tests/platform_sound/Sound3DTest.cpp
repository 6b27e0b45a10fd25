// 3D placement heard through the loopback output: left-handed axes, the listener's
// orientation, inverse distance roll-off clamped to [min, max], Doppler, 2D sounds unplaced.
#include <cmath>

#include "SoundTestUtil.h"

namespace sound_test {
namespace {

class Sound3DTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        WriteTone("mono.wav", 1.0, {kToneAmplitude});
        m_Point = Load("mono.wav", kMode3D);
    }
    struct Sides {
        float left;
        float right;
    };
    Sides Heard(const Sound& sound, SoundVector position, float minDistance = 1.0f, float maxDistance = 10000.0f) {
        Channel channel = Play(sound);
        EXPECT_EQ(channel.Set3DAttributes(&position, nullptr), SoundResult::Ok);
        EXPECT_EQ(channel.Set3DMinMaxDistance(minDistance, maxDistance), SoundResult::Ok);
        const Output out = Render(0.2);
        channel.Stop();
        return {out.Peak(0, 0.05, 0.2), out.Peak(1, 0.05, 0.2)};
    }
    // Zero crossings per second of the left channel over [from, to).
    static double Frequency(const Output& out, double from, double to) {
        int crossings = 0;
        const size_t a = static_cast<size_t>(from * kRate), b = static_cast<size_t>(to * kRate);
        for (size_t f = a + 1; f < b; ++f)
            if ((out.samples[(f - 1) * 2] < 0.0f) != (out.samples[f * 2] < 0.0f)) ++crossings;
        return crossings / 2.0 / (to - from);
    }

    Sound m_Point;
};

enum class Side { Left, Right, Centre };

TEST_F(Sound3DTest, SidesFollowTheLeftHandedFrameAndTheListener) {
    const struct {
        SoundVector listenerPosition, forward, up, source;
        Side side;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {3, 0, 0}, Side::Right},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-3, 0, 0}, Side::Left},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 3}, Side::Centre},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, -3}, Side::Centre},
        // Facing +X, the right hand points to -Z.
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -3}, Side::Right},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 3}, Side::Left},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 0, 0}, Side::Centre},
        // Upside down, left and right swap.
        {{0, 0, 0}, {0, 0, 1}, {0, -1, 0}, {3, 0, 0}, Side::Left},
        {{10, 0, 5}, {0, 0, 1}, {0, 1, 0}, {13, 0, 5}, Side::Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "forward " << c.forward.x << "," << c.forward.y << "," << c.forward.z
                                          << " source " << c.source.x << "," << c.source.y << "," << c.source.z);
        ASSERT_EQ(m_Core->SetListenerAttributes(0, &c.listenerPosition, nullptr, &c.forward, &c.up),
                  SoundResult::Ok);
        const Sides s = Heard(m_Point, c.source);
        ASSERT_GT(s.left + s.right, 0.05f);
        switch (c.side) {
            case Side::Right: EXPECT_GT(s.right, 4.0f * s.left); break;
            case Side::Left: EXPECT_GT(s.left, 4.0f * s.right); break;
            case Side::Centre: EXPECT_NEAR(s.left, s.right, 0.01f); break;
        }
    }
}

// Gain 1 up to min, min/d between, min/max beyond max (not silence).
TEST_F(Sound3DTest, AttenuationIsInverseDistanceClampedToMinAndMax) {
    const float minDistance = 2.0f, maxDistance = 10.0f;
    const float reference = Heard(m_Point, {0, 0, 0.5f}, minDistance, maxDistance).left;
    ASSERT_GT(reference, 0.1f);
    const struct {
        float distance;
        float gain;
    } cases[] = {{2.0f, 1.0f}, {4.0f, 0.5f}, {8.0f, 0.25f}, {10.0f, 0.2f}, {40.0f, 0.2f}, {1000.0f, 0.2f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(Heard(m_Point, {0, 0, c.distance}, minDistance, maxDistance).left / reference, c.gain, 0.005f);
    }
}

TEST_F(Sound3DTest, RejectedDistancesKeepTheOldRangeAndZeroMinDoesNotBreakTheSource) {
    Channel channel = Play(m_Point);
    ASSERT_EQ(channel.SetMode(kModeLoopNormal), SoundResult::Ok);
    const SoundVector at{0, 0, 4};
    ASSERT_EQ(channel.Set3DAttributes(&at, nullptr), SoundResult::Ok);
    ASSERT_EQ(channel.Set3DMinMaxDistance(2.0f, 10.0f), SoundResult::Ok);
    const float half = Render(0.2).Peak(0, 0.05, 0.2);
    for (auto [lo, hi] : {std::pair{5.0f, 1.0f}, {-1.0f, 10.0f}, {std::nanf(""), 10.0f}, {1.0f, INFINITY}}) {
        SCOPED_TRACE(::testing::Message() << lo << " " << hi);
        EXPECT_EQ(channel.Set3DMinMaxDistance(lo, hi), SoundResult::InvalidParam);
        EXPECT_NEAR(Render(0.2).Peak(0, 0.0, 0.2), half, 0.005f) << "unchanged from the first sample";
    }
    EXPECT_EQ(channel.Set3DMinMaxDistance(0.0f, 10.0f), SoundResult::Ok);
    const Output out = Render(0.2);
    for (float s : out.samples) ASSERT_TRUE(std::isfinite(s));
    EXPECT_LT(out.Peak(0.05, 0.2), 1e-3f) << "inverse law from a zero minimum";
    EXPECT_TRUE(Playing(channel));
    EXPECT_EQ(channel.Set3DMinMaxDistance(2.0f, 10.0f), SoundResult::Ok);
    EXPECT_NEAR(Render(0.2).Peak(0, 0.05, 0.2), half, 0.005f) << "the source still works";
}

TEST_F(Sound3DTest, TwoDimensionalSoundsAreNeitherAttenuatedNorPanned) {
    WriteTone("mono2d.wav", 1.0, {kToneAmplitude});
    Sound flat = Load("mono2d.wav", kMode2D);
    const Sides near = Heard(flat, {0, 0, 0});
    const Sides far = Heard(flat, {500, 0, 0}, 1.0f, 2.0f);
    EXPECT_NEAR(near.left, near.right, 1e-4f);
    EXPECT_NEAR(far.left, near.left, 1e-4f);
    EXPECT_NEAR(far.right, near.right, 1e-4f);
}

// A stereo file created 3D is heard as one point: its left-only content comes from the right
// when the point is on the right.
TEST_F(Sound3DTest, AStereoFileCreated3DIsAPoint) {
    WriteTone("left.wav", 1.0, {kToneAmplitude, 0.0f});
    Sound point = Load("left.wav", kMode3D);
    const Sides s = Heard(point, {3, 0, 0});
    EXPECT_GT(s.right, 0.05f);
    EXPECT_LT(s.left, 1e-3f);
    Sound flat = Load("left.wav", kMode2D);
    const Sides f = Heard(flat, {3, 0, 0});
    EXPECT_GT(f.left, 0.1f);
    EXPECT_LT(f.right, 1e-3f) << "a 2D stereo file keeps its channels";
}

// A source in front moving towards the listener (-Z, left-handed) is heard higher; 3D
// attributes given without a velocity keep the old one.
TEST_F(Sound3DTest, DopplerFollowsTheVelocityWhichAPositionAloneKeeps) {
    Channel channel = Play(m_Point);
    const SoundVector at{0, 0, 50};
    const SoundVector towards{0, 0, -34.33f};
    const SoundVector still{0, 0, 0};
    ASSERT_EQ(channel.Set3DAttributes(&at, &towards), SoundResult::Ok);
    const double shifted = Frequency(Render(0.3), 0.05, 0.3);
    EXPECT_NEAR(shifted / kToneHz, 343.3 / (343.3 - 34.33), 0.02);
    ASSERT_EQ(channel.Set3DAttributes(&at, nullptr), SoundResult::Ok);
    EXPECT_NEAR(Frequency(Render(0.3), 0.05, 0.3), shifted, 5.0);
    ASSERT_EQ(channel.Set3DAttributes(nullptr, &still), SoundResult::Ok);
    EXPECT_NEAR(Frequency(Render(0.3), 0.05, 0.3), kToneHz, 5.0);
}

// A velocity at or past the speed of sound (an object that jumped in one frame) bends the pitch
// by at most a factor of 3 either way: the sound is neither run through in an instant nor held.
TEST_F(Sound3DTest, DopplerStaysBoundedAtAndPastTheSpeedOfSound) {
    const SoundVector at{0, 0, 10}, still{0, 0, 0};
    const struct {
        SoundVector source, listener;
        double lowest, highest;  // the heard frequency over the tone's
    } cases[] = {
        {{0, 0, -343.3f}, still, 1.5, 3.05},    // the source comes at the speed of sound
        {{0, 0, -3000.0f}, still, 1.5, 3.05},   // ... and far past it
        {still, {0, 0, -3000.0f}, 0.3, 0.7},    // the listener flees past it
        {{0, 0, -3000.0f}, {0, 0, 3000.0f}, 2.9, 3.05},
        {{0, 0, 3000.0f}, {0, 0, -3000.0f}, 0.3, 0.35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "source " << c.source.z << " listener " << c.listener.z);
        Channel channel = Play(m_Point);
        ASSERT_EQ(channel.Set3DAttributes(&at, &c.source), SoundResult::Ok);
        ASSERT_EQ(m_Core->SetListenerAttributes(0, &still, &c.listener, nullptr, nullptr), SoundResult::Ok);
        const double ratio = Frequency(Render(0.2), 0.02, 0.2) / kToneHz;
        EXPECT_GE(ratio, c.lowest);
        EXPECT_LE(ratio, c.highest);
        ASSERT_EQ(channel.Set3DAttributes(nullptr, &still), SoundResult::Ok);
        ASSERT_EQ(m_Core->SetListenerAttributes(0, nullptr, &still, nullptr, nullptr), SoundResult::Ok);
        EXPECT_TRUE(Playing(channel)) << "the 1 s tone is not used up";
        EXPECT_NEAR(Frequency(Render(0.2), 0.02, 0.2), kToneHz, 5.0);
        channel.Stop();
    }
}

TEST_F(Sound3DTest, ListenerAttributesAreChecked) {
    const SoundVector zero{0, 0, 0}, up{0, 1, 0}, forward{0, 0, 1}, nan{std::nanf(""), 0, 0};
    EXPECT_EQ(m_Core->SetListenerAttributes(1, &zero, nullptr, nullptr, nullptr), SoundResult::InvalidParam);
    EXPECT_EQ(m_Core->SetListenerAttributes(0, nullptr, nullptr, &zero, &up), SoundResult::InvalidParam);
    EXPECT_EQ(m_Core->SetListenerAttributes(0, nullptr, nullptr, &up, &up), SoundResult::InvalidParam);
    EXPECT_EQ(m_Core->SetListenerAttributes(0, &nan, nullptr, nullptr, nullptr), SoundResult::InvalidParam);
    EXPECT_EQ(m_Core->SetListenerAttributes(0, &zero, &zero, &forward, &up), SoundResult::Ok);
    EXPECT_EQ(m_Core->SetListenerCount(2), SoundResult::InvalidParam);
    // After the rejected calls the listener is as it was: +X still right.
    const Sides s = Heard(m_Point, {3, 0, 0});
    EXPECT_GT(s.right, 4.0f * s.left);
}

}  // namespace
}  // namespace sound_test

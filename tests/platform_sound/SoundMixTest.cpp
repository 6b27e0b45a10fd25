// What is heard from volumes, mutes, pauses and groups, and the voice pool.
#include <cmath>

#include "SoundTestUtil.h"

namespace sound_test {
namespace {

class SoundMixTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        WriteTone("tone.wav", kToneSeconds, {kToneAmplitude});
        m_Tone = Load("tone.wav", kMode2D);
        // The level of the tone alone at volume 1 on the master.
        Channel reference = Play(m_Tone);
        m_Reference = Render(0.2).Peak(0.05, 0.2);
        reference.Stop();
        ASSERT_GT(m_Reference, 0.1f);
    }
    // Peak of [0.05, 0.2) s of a fresh render, relative to the reference. The render lasts a
    // whole number of periods, so tones paused across renders stay in phase and add up.
    float Level() { return Render(kLevelSeconds).Peak(0.05, 0.2) / m_Reference; }

    static constexpr double kToneSeconds = 5.0;
    static constexpr double kLevelSeconds = 90 * 100.0 / kRate;

    Sound m_Tone;
    float m_Reference = 0.0f;
};

// gain = channel x group, each clamped at 0; get-volume answers what was set.
TEST_F(SoundMixTest, ChannelAndGroupVolumesMultiply) {
    const struct {
        float channel;
        float group;
        float heard;
    } cases[] = {
        {1.0f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.25f}, {2.0f, 1.0f, 2.0f},
        {1.0f, 3.0f, 3.0f}, {-1.0f, 1.0f, 0.0f}, {-1.0f, -1.0f, 0.0f}, {0.5f, -2.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "channel " << c.channel << " group " << c.group);
        ChannelGroup group;
        ASSERT_EQ(m_Core->CreateChannelGroup("SFX", group), SoundResult::Ok);
        Channel channel = Play(m_Tone, group);
        EXPECT_EQ(channel.SetVolume(c.channel), SoundResult::Ok);
        EXPECT_EQ(group.SetVolume(c.group), SoundResult::Ok);
        EXPECT_NEAR(Level(), c.heard, 0.01f);
        float v = 0.0f;
        EXPECT_EQ(channel.GetVolume(v), SoundResult::Ok);
        EXPECT_EQ(v, c.channel);
        EXPECT_EQ(group.GetVolume(v), SoundResult::Ok);
        EXPECT_EQ(v, c.group);
        channel.Stop();
    }
}

TEST_F(SoundMixTest, MuteSilencesAChannelThatStillPlays) {
    Channel channel = Play(m_Tone);
    EXPECT_EQ(channel.SetMute(true), SoundResult::Ok);
    EXPECT_EQ(Level(), 0.0f);
    EXPECT_TRUE(Playing(channel));
    EXPECT_EQ(channel.SetMute(false), SoundResult::Ok);
    EXPECT_NEAR(Level(), 1.0f, 0.01f);
    // Muted time still passes: the tone ends on time.
    EXPECT_EQ(channel.SetMute(true), SoundResult::Ok);
    EXPECT_NEAR(RenderUntilStopped(channel, 10.0), kToneSeconds - 2 * kLevelSeconds, 1.0 / 60 + 1e-6);
}

// A channel is paused or muted when it or its group is; the group's state does not overwrite the
// channel's own.
TEST_F(SoundMixTest, GroupPauseAndMuteComposeWithTheChannels) {
    ChannelGroup group;
    ASSERT_EQ(m_Core->CreateChannelGroup("BGM", group), SoundResult::Ok);
    Channel a = Play(m_Tone, group);
    Channel b = Play(m_Tone, group);
    Channel outside = Play(m_Tone);
    EXPECT_EQ(a.SetVolume(0.25f), SoundResult::Ok);
    EXPECT_EQ(b.SetVolume(0.5f), SoundResult::Ok);
    EXPECT_EQ(outside.SetVolume(0.125f), SoundResult::Ok);
    EXPECT_NEAR(Level(), 0.875f, 0.01f);

    EXPECT_EQ(group.SetPaused(true), SoundResult::Ok);
    EXPECT_NEAR(Level(), 0.125f, 0.01f);
    EXPECT_TRUE(Playing(a) && Playing(b));
    EXPECT_EQ(a.SetPaused(true), SoundResult::Ok);
    EXPECT_EQ(group.SetPaused(false), SoundResult::Ok);
    EXPECT_NEAR(Level(), 0.625f, 0.01f) << "a stays paused by itself";

    EXPECT_EQ(group.SetMute(true), SoundResult::Ok);
    EXPECT_NEAR(Level(), 0.125f, 0.01f);
    EXPECT_EQ(b.SetMute(false), SoundResult::Ok);
    EXPECT_NEAR(Level(), 0.125f, 0.01f) << "the group's mute holds over the channel's";
    EXPECT_EQ(group.SetMute(false), SoundResult::Ok);
    EXPECT_EQ(a.SetPaused(false), SoundResult::Ok);
    EXPECT_NEAR(Level(), 0.875f, 0.01f);

    bool playing = false;
    EXPECT_EQ(group.IsPlaying(playing), SoundResult::Ok);
    EXPECT_TRUE(playing);
    EXPECT_EQ(group.Stop(), SoundResult::Ok);
    EXPECT_FALSE(Playing(a) || Playing(b));
    EXPECT_TRUE(Playing(outside));
    EXPECT_EQ(group.IsPlaying(playing), SoundResult::Ok);
    EXPECT_FALSE(playing);
}

TEST_F(SoundMixTest, GroupPitchMultipliesTheChannels) {
    ChannelGroup group;
    ASSERT_EQ(m_Core->CreateChannelGroup("fast", group), SoundResult::Ok);
    Channel channel = Play(m_Tone, group);
    EXPECT_EQ(group.SetPitch(2.0f), SoundResult::Ok);
    EXPECT_EQ(channel.SetPitch(2.0f), SoundResult::Ok);
    EXPECT_NEAR(RenderUntilStopped(channel, 10.0), kToneSeconds / 4, 1.0 / 60 + 1e-6);
}

// A group is a bus, not a point: its mode and 3D settings are checked and change nothing heard.
TEST_F(SoundMixTest, GroupModeAnd3DSettingsAreCheckedAndPlaceNothing) {
    ChannelGroup group;
    ASSERT_EQ(m_Core->CreateChannelGroup("SFX", group), SoundResult::Ok);
    Channel channel = Play(m_Tone, group);
    const SoundVector far{100, 0, 0}, nan{std::nanf(""), 0, 0};
    EXPECT_EQ(group.SetMode(kModeLoopNormal), SoundResult::Ok);
    EXPECT_EQ(group.Set3DAttributes(&far, nullptr), SoundResult::Ok);
    EXPECT_EQ(group.Set3DMinMaxDistance(1.0f, 2.0f), SoundResult::Ok);
    EXPECT_EQ(group.SetMode(kMode3D), SoundResult::InvalidParam);
    EXPECT_EQ(group.Set3DAttributes(&nan, nullptr), SoundResult::InvalidParam);
    EXPECT_EQ(group.Set3DMinMaxDistance(3.0f, 2.0f), SoundResult::InvalidParam);
    EXPECT_EQ(group.SetVolume(INFINITY), SoundResult::InvalidParam);
    EXPECT_EQ(channel.SetMode(kModeLoopOff | kModeLoopNormal), SoundResult::InvalidParam);
    EXPECT_EQ(channel.SetVolume(std::nanf("")), SoundResult::InvalidParam);
    EXPECT_NEAR(Level(), 1.0f, 0.01f);
    EXPECT_NEAR(RenderUntilStopped(channel, 10.0), kToneSeconds - kLevelSeconds, 1.0 / 60 + 1e-6)
        << "the group's loop mode does not loop its channels";
}

// Every one of 300 voices mixes: 300 in-phase tones at 1/300 each sum to the tone itself.
TEST_F(SoundMixTest, ThreeHundredVoicesPlayAtOnce) {
    std::vector<Channel> channels;
    for (int i = 0; i < 300; ++i) {
        channels.push_back(Play(m_Tone));
        EXPECT_EQ(channels.back().SetVolume(1.0f / 300.0f), SoundResult::Ok);
    }
    EXPECT_NEAR(Level(), 1.0f, 0.01f);
    for (const Channel& c : channels) EXPECT_TRUE(Playing(c));

    // A 301st play takes over the oldest voice; that channel's handle goes stale.
    Channel extra = Play(m_Tone);
    EXPECT_TRUE(Playing(extra));
    EXPECT_FALSE(Playing(channels[0]));
    EXPECT_EQ(channels[0].SetVolume(1.0f), SoundResult::InvalidHandle);
    for (size_t i = 1; i < channels.size(); ++i) EXPECT_TRUE(Playing(channels[i]));
}

}  // namespace
}  // namespace sound_test

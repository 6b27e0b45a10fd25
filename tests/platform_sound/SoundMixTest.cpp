// What is heard from volumes, mutes, pauses and groups, and the voice pool.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/sound/SoundDecoder.h"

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

namespace sound_test {
namespace {

// A 2D sound plays at its own level on both sides, whatever its channel count and storage: a
// tone of amplitude 0.5 is heard at 0.5.
TEST_F(SoundTest, TwoDimensionalSoundsPlayAtTheirFullLevelOnBothSides) {
    const struct {
        const char* file;
        FileKind kind;
        std::vector<float> amplitudes;
    } files[] = {
        {"mono.wav", FileKind::Wav, {kToneAmplitude}},
        {"mono.ogg", FileKind::Ogg, {kToneAmplitude}},
        {"stereo.wav", FileKind::Wav, {kToneAmplitude, kToneAmplitude}},
        {"three.wav", FileKind::Wav, {kToneAmplitude, kToneAmplitude, kToneAmplitude}},
    };
    for (const auto& f : files) {
        WriteTone(f.file, 0.5, f.amplitudes, f.kind);
        for (SoundMode storage : {SoundMode{0}, kModeInMemory, kModeStream}) {
            SCOPED_TRACE(::testing::Message() << f.file << " storage " << storage);
            Sound sound = Load(f.file, kMode2D | storage);
            Channel channel = Play(sound);
            const Output out = Render(0.3);
            EXPECT_NEAR(out.Peak(0, 0.05, 0.25), kToneAmplitude, 0.01f);
            EXPECT_NEAR(out.Peak(1, 0.05, 0.25), kToneAmplitude, 0.01f);
            channel.Stop();
            sound.Release();
        }
    }
}

// A sound kept in memory holds the file's bytes and decodes them as it plays: the file may go,
// and every channel plays the whole sound from its own position.
TEST_F(SoundTest, ASoundKeptInMemoryNeedsItsFileNoMore) {
    WriteTone("kept.ogg", 0.4, {kToneAmplitude, kToneAmplitude}, FileKind::Ogg);
    Sound sound = Load("kept.ogg", kMode2D | kModeInMemory);
    std::filesystem::remove("kept.ogg");
    Channel first = Play(sound);
    Output out;
    RenderInto(out, 0.2);
    Channel second = Play(sound);
    EXPECT_NEAR(RenderUntilStopped(second, 2.0, &out), 0.4, 1.0 / 60 + 1e-6);
    EXPECT_NEAR(out.AudibleSpan(), 0.6, 0.01) << "the second channel started 0.2 s after the first";
    EXPECT_NEAR(out.Peak(0.05, 0.18), kToneAmplitude, 0.02f) << "the first alone";
    EXPECT_NEAR(out.Peak(0.42, 0.58), kToneAmplitude, 0.02f) << "the second alone";
    EXPECT_FALSE(Playing(first));
}

}  // namespace
}  // namespace sound_test

namespace sound_test {
namespace {

// Kept compressed, a sound costs about its file: one far longer than could be decoded into
// memory (here a few megabytes of FLAC holding 2^27 + 1 samples of silence) is created at once.
TEST_F(SoundTest, ASoundKeptInMemoryMayBeLongerThanAnyDecodedOne) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open("long.flac", SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const std::vector<short> silence(1 << 20, 0);
    for (int64_t left = kMaxDecodedSamples + 1; left > 0;) {
        const sf_count_t n = std::min<int64_t>(left, static_cast<int64_t>(silence.size()));
        ASSERT_EQ(sf_writef_short(file, silence.data(), n), n);
        left -= n;
    }
    sf_close(file);
    Sound sound;
    EXPECT_EQ(m_Core->CreateSound("long.flac", kMode3D | kModeInMemory | kModeLoopOff, sound), SoundResult::Ok);
    Channel channel = Play(sound);
    EXPECT_TRUE(Playing(channel));
}

}  // namespace
}  // namespace sound_test

// Handles checked on every call, sound creation from good and bad files, and release.
#include <fstream>
#include <functional>

#include "SoundTestUtil.h"

namespace sound_test {
namespace {

// Exercises the rule that a sound, channel or group handle is checked at each use: once its target
// is gone, calls through it return InvalidHandle, getters reset their output, and whatever took
// the target's place is not disturbed. The tests write small files, load and play them through the
// fixture's core, then make handles stale by ending, stopping, stealing, releasing or shutting
// down. Creation from bad files or modes must likewise leave a null handle. The last test covers
// the order of system calls, with a second system beside the fixture's.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(SoundTest, UnreadableOrMalformedFilesGiveAnErrorAndANullSound) {
    WriteBytes("empty.wav", "");
    WriteBytes("text.ogg", "this is not a sound file at all, just some words of text\n");
    WriteTone("good.wav", 0.2, {kToneAmplitude});
    std::ifstream in("good.wav", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A valid file is the source of both damaged ones. Thirty bytes end inside the 44-byte WAV
    // header, so the format description itself is cut short.
    WriteBytes("truncated.wav", good.substr(0, 30));
    std::string noData = good.substr(0, 44);  // a complete header that announces no samples
    // These four bytes hold the size of the data chunk, so the header is well formed but its
    // length is zero.
    noData[40] = noData[41] = noData[42] = noData[43] = 0;
    WriteBytes("nodata.wav", noData);
    // The path exists but is a directory, which must be told apart from a missing file:
    // FileUnreadable, not FileNotFound.
    std::filesystem::create_directory("folder.wav");
    // A damaged Ogg Vorbis file found by the decoder's fuzzer: its stream header is refused.
    std::filesystem::copy_file(
        testing_support::SourceDir() / "fuzz/regressions/sound_decoder/malformed-vorbis-header.ogg", "damaged.ogg");

    const struct {
        const char* path;
        SoundResult result;
    } cases[] = {
        {"missing.wav", SoundResult::FileNotFound},      {"", SoundResult::FileNotFound},
        {"empty.wav", SoundResult::FileUnreadable},      {"text.ogg", SoundResult::FileUnreadable},
        {"truncated.wav", SoundResult::FileUnreadable},  {"nodata.wav", SoundResult::FileUnreadable},
        {"folder.wav", SoundResult::FileUnreadable},     {"damaged.ogg", SoundResult::FileUnreadable},
    };
    // A streamed sound has to report bad data at creation as well, not at its first play, so both
    // storage modes expect the same results.
    for (SoundMode storage : {kModeInMemory, kModeStream}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.path << " storage " << storage);
            Sound sound;
            EXPECT_EQ(m_Core->CreateSound(c.path, kMode3D | storage | kModeLoopOff, sound), c.result);
            EXPECT_TRUE(sound.IsNull());
            // Playing what a failed creation left gives an error and a null channel, on which
            // every call does nothing.
            Channel channel;
            EXPECT_EQ(m_Core->PlaySound(sound, {}, false, channel), SoundResult::InvalidHandle);
            EXPECT_TRUE(channel.IsNull());
            // Starts as true so that the false below proves that the failing call wrote its
            // output.
            bool playing = true;
            EXPECT_EQ(channel.IsPlaying(playing), SoundResult::InvalidHandle);
            EXPECT_FALSE(playing);
            EXPECT_EQ(channel.SetVolume(1.0f), SoundResult::InvalidHandle);
        }
    }
}

TEST_F(SoundTest, SoundsReportTheirCreationModeAndRejectContradictoryBits) {
    WriteTone("tone.wav", 0.2, {kToneAmplitude});
    // The mode comes back exactly as given. Even 0 is accepted and reported as 0, without default
    // bits filled in.
    for (SoundMode mode : {kMode3D | kModeInMemory | kModeLoopOff, kMode2D | kModeStream | kModeLoopNormal,
                           kMode3D | kModeStream | kModeLoopOff, SoundMode{0}}) {
        Sound sound = Load("tone.wav", mode);
        SoundMode got = 0xFFFF;
        EXPECT_EQ(sound.GetMode(got), SoundResult::Ok);
        EXPECT_EQ(got, mode);
    }
    // The first three modes set both bits of an exclusive pair; 0x4000 is refused without any
    // partner. The file is the one that loaded above, so the mode alone causes the error.
    for (SoundMode mode : {kMode2D | kMode3D, kModeStream | kModeInMemory, kModeLoopOff | kModeLoopNormal,
                           SoundMode{0x4000}}) {
        Sound sound;
        EXPECT_EQ(m_Core->CreateSound("tone.wav", mode, sound), SoundResult::InvalidParam) << mode;
        EXPECT_TRUE(sound.IsNull());
    }
}

TEST_F(SoundTest, BackslashesInPathsAreSeparators) {
    std::filesystem::create_directories("Resources/Audio");
    WriteTone("Resources/Audio/tone.ogg", 0.2, {kToneAmplitude}, FileKind::Ogg);
    Sound sound;
    EXPECT_EQ(m_Core->CreateSound("Resources\\Audio\\tone.ogg", kMode3D, sound), SoundResult::Ok);
    // The same handle now names the streamed sound, so that is the one played below.
    EXPECT_EQ(m_Core->CreateSound("Resources\\Audio\\tone.ogg", kMode3D | kModeStream, sound), SoundResult::Ok);
    EXPECT_TRUE(Playing(Play(sound)));
}

// Every call on a channel that ended, was stopped or lost its voice fails and leaves the
// voice's new channel alone.
TEST_F(SoundTest, CallsOnAStaleChannelFailSafely) {
    WriteTone("short.wav", 0.05, {kToneAmplitude});
    WriteTone("long.wav", 2.0, {kToneAmplitude});
    Sound shortSound = Load("short.wav", kMode3D);
    Sound longSound = Load("long.wav", kMode3D);
    const SoundVector far{0, 0, 100};
    // Several of these would be heard if they reached the voice's new channel: a stop, pause,
    // mute, zero volume or a position 100 units away would lower the level measured afterwards.
    const std::function<SoundResult(Channel&)> calls[] = {
        [](Channel& c) { return c.Stop(); },
        [](Channel& c) { return c.SetPaused(true); },
        [](Channel& c) { return c.SetMute(true); },
        [](Channel& c) { return c.SetVolume(0.0f); },
        [](Channel& c) { return c.SetPitch(3.0f); },
        [](Channel& c) { return c.SetMode(kModeLoopNormal); },
        [&](Channel& c) { return c.Set3DAttributes(&far, &far); },
        [](Channel& c) { return c.Set3DMinMaxDistance(0.0f, 0.5f); },
        [](Channel& c) { return c.SetLoopCount(5); },
    };
    enum class Staleness { Ended, Stopped, Stolen };
    for (Staleness how : {Staleness::Ended, Staleness::Stopped, Staleness::Stolen}) {
        SCOPED_TRACE(static_cast<int>(how));
        // The fixture's system is replaced by one with a single voice, so any new play must take
        // the voice of the stale channel. The order matters: the output is chosen before
        // Initialise, and the core is fetched before Load, which needs it. Sounds of the old
        // system are gone with it, hence the reload in each round.
        m_System.reset();
        ASSERT_EQ(SoundSystem::Create(m_System), SoundResult::Ok);
        ASSERT_EQ(m_System->SetOutput(SoundOutput::Loopback, kRate), SoundResult::Ok);
        ASSERT_EQ(m_System->Initialise(1, 0, 0), SoundResult::Ok) << "one voice: the next play reuses it";
        ASSERT_EQ(m_System->GetCore(m_Core), SoundResult::Ok);
        shortSound = Load("short.wav", kMode3D);
        longSound = Load("long.wav", kMode3D);
        // Ended needs the 0.05 s tone so that it runs out while rendering. Stolen does nothing
        // further: its 2 s tone is still playing when the next play takes the voice.
        Channel stale = Play(how == Staleness::Ended ? shortSound : longSound);
        if (how == Staleness::Ended) RenderUntilStopped(stale, 1.0);
        if (how == Staleness::Stopped) stale.Stop();
        Channel fresh = Play(longSound);  // takes the same voice
        const float level = Render(0.2).Peak(0.05, 0.2);
        ASSERT_GT(level, 0.1f);
        for (const auto& call : calls) EXPECT_EQ(call(stale), SoundResult::InvalidHandle);
        float volume = -1.0f;
        EXPECT_EQ(stale.GetVolume(volume), SoundResult::InvalidHandle);
        EXPECT_EQ(volume, 0.0f);
        EXPECT_FALSE(Playing(stale));
        EXPECT_TRUE(Playing(fresh));
        // Only 0.4 s of the 2 s tone has been rendered by now, so a drop in level could not come
        // from the tone running out.
        EXPECT_NEAR(Render(0.2).Peak(0.0, 0.2), level, 1e-3f) << "the new channel is untouched";
    }
}

TEST_F(SoundTest, ReleasingASoundStopsItsChannels) {
    WriteTone("a.wav", 2.0, {kToneAmplitude});
    WriteTone("b.wav", 2.0, {kToneAmplitude});
    Sound a = Load("a.wav", kMode2D);
    Sound b = Load("b.wav", kMode2D | kModeStream);
    // Two channels on a show that Release stops all of a sound's channels; b1 shows that it leaves
    // those of other sounds running.
    Channel a1 = Play(a), a2 = Play(a), b1 = Play(b);
    Render(0.1);
    // The copy keeps the old handle value whatever Release does to a itself, so the later calls
    // test a stale handle and not merely a null one.
    Sound copy = a;
    EXPECT_EQ(a.Release(), SoundResult::Ok);
    EXPECT_FALSE(Playing(a1) || Playing(a2));
    EXPECT_TRUE(Playing(b1));
    EXPECT_EQ(copy.Release(), SoundResult::InvalidHandle);
    SoundMode mode = 1;
    EXPECT_EQ(copy.GetMode(mode), SoundResult::InvalidHandle);
    EXPECT_EQ(mode, 0u);
    Channel none;
    EXPECT_EQ(m_Core->PlaySound(copy, {}, false, none), SoundResult::InvalidHandle);
    EXPECT_TRUE(none.IsNull());
    // A new sound may take the released one's place; the old handle still names nothing.
    Sound c = Load("a.wav", kMode2D);
    // Checked again after the new load, since a reused place must not bring the old handle back to
    // life.
    EXPECT_EQ(copy.GetMode(mode), SoundResult::InvalidHandle);
    EXPECT_TRUE(Playing(Play(c)));
    EXPECT_EQ(b.Release(), SoundResult::Ok);
    EXPECT_FALSE(Playing(b1));
}

TEST_F(SoundTest, ReleasingTheSystemFreesEverythingItsHandlesName) {
    WriteTone("tone.wav", 1.0, {kToneAmplitude});
    Sound sound = Load("tone.wav", kMode2D);
    ChannelGroup group;
    ASSERT_EQ(m_Core->CreateChannelGroup("SFX", group), SoundResult::Ok);
    Channel channel = Play(sound, group);
    // Release shuts the system down but the object and its core stay usable: handles now give
    // InvalidHandle, while calls on the core or the system give NotInitialised until the next
    // Initialise.
    EXPECT_EQ(m_System->Release(), SoundResult::Ok);

    EXPECT_FALSE(Playing(channel));
    EXPECT_EQ(channel.Stop(), SoundResult::InvalidHandle);
    EXPECT_EQ(group.SetVolume(0.5f), SoundResult::InvalidHandle);
    float volume = 1.0f;
    EXPECT_EQ(group.GetVolume(volume), SoundResult::InvalidHandle);
    EXPECT_EQ(volume, 0.0f);
    EXPECT_EQ(sound.Release(), SoundResult::InvalidHandle);
    Sound other;
    EXPECT_EQ(m_Core->CreateSound("tone.wav", kMode2D, other), SoundResult::NotInitialised);
    EXPECT_EQ(m_System->Update(), SoundResult::NotInitialised);

    // Initialised again, the old handles still name nothing.
    ASSERT_EQ(m_System->Initialise(300, 0, 0), SoundResult::Ok);
    Sound fresh = Load("tone.wav", kMode2D);
    Channel played = Play(fresh);
    EXPECT_TRUE(Playing(played));
    EXPECT_FALSE(Playing(channel));
    EXPECT_EQ(group.Stop(), SoundResult::InvalidHandle);
    Channel onOldGroup;
    // An empty group is accepted by PlaySound, but a stale one must fail rather than be treated as
    // empty, even though the sound is valid.
    EXPECT_EQ(m_Core->PlaySound(fresh, group, false, onOldGroup), SoundResult::InvalidHandle);
}

TEST_F(SoundTest, SystemCallsAreCheckedInOrder) {
    std::unique_ptr<SoundSystem> system;
    ASSERT_EQ(SoundSystem::Create(system), SoundResult::Ok);
    SoundCore* core = nullptr;
    // The core can be fetched before Initialise; it is the calls on it that are refused until
    // then.
    EXPECT_EQ(system->GetCore(core), SoundResult::Ok);
    EXPECT_EQ(core->SetListenerCount(1), SoundResult::NotInitialised);
    EXPECT_EQ(system->RenderLoopback(nullptr, 0), SoundResult::NotInitialised);
    // Zero voices are refused, and the failure leaves the system uninitialised, so the output can
    // still be chosen and Initialise called again.
    EXPECT_EQ(system->Initialise(0, 0, 0), SoundResult::InvalidParam);
    ASSERT_EQ(system->SetOutput(SoundOutput::Silent), SoundResult::Ok);
    ASSERT_EQ(system->Initialise(300, 1, 0x10000), SoundResult::Ok);
    EXPECT_EQ(system->Initialise(300, 1, 0x10000), SoundResult::AlreadyInitialised);
    EXPECT_EQ(system->SetOutput(SoundOutput::Loopback), SoundResult::AlreadyInitialised);
    // Room for one stereo frame. The system is initialised now, so the error is about the Silent
    // output, which has nothing to render by hand.
    float frames[2];
    EXPECT_EQ(system->RenderLoopback(frames, 1), SoundResult::WrongOutput);
    EXPECT_EQ(core->Set3DSettings(1.0f, 0.0f, 1.0f), SoundResult::InvalidParam);
    EXPECT_EQ(core->Set3DSettings(-1.0f, 1.0f, 1.0f), SoundResult::InvalidParam);
    EXPECT_EQ(core->Set3DSettings(1.0f, 1.0f, 1.0f), SoundResult::Ok);
    // Two systems at once each keep their own OpenAL context.
    WriteTone("tone.wav", 1.0, {kToneAmplitude});
    Sound sound;
    ASSERT_EQ(core->CreateSound("tone.wav", kMode2D, sound), SoundResult::Ok);
    Channel elsewhere;
    EXPECT_EQ(m_Core->PlaySound(sound, {}, false, elsewhere), SoundResult::InvalidHandle)
        << "a sound belongs to the system that made it";
    Channel here = Play(Load("tone.wav", kMode2D));
    Channel there;
    ASSERT_EQ(core->PlaySound(sound, {}, false, there), SoundResult::Ok);
    // The second system was the last to start a sound, so rendering the first one here shows that
    // it still works on its own context.
    EXPECT_GT(Render(0.1).Peak(0.02, 0.1), 0.1f);
    EXPECT_TRUE(Playing(here) && Playing(there));
}

}  // namespace
}  // namespace sound_test

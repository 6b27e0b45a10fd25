// Without a sound device: the silent output keeps the bookkeeping and lets real time pass.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "SoundTestUtil.h"

namespace sound_test {
namespace {

// Everything written to standard error while alive, through a temporary file on fd 2.
class CaptureStderr {
public:
    // Flushes first, so text buffered earlier still reaches the real standard error. The switch is
    // made on the descriptor, and `m_Saved` keeps a duplicate of the old one for Stop to put back.
    CaptureStderr() {
        std::fflush(stderr);
        m_File = std::tmpfile();
        m_Saved = dup(STDERR_FILENO);
        dup2(fileno(m_File), STDERR_FILENO);
    }
    // Restores standard error even when a failed ASSERT leaves the test before Stop is called.
    ~CaptureStderr() { Stop(); }
    // May be called more than once: the first call restores the descriptor and reads the file,
    // later ones return the same text.
    std::string Stop() {
        if (m_Saved < 0) return m_Text;
        // Must come before the descriptor is put back, or text still buffered would miss the file.
        std::fflush(stderr);
        dup2(m_Saved, STDERR_FILENO);
        close(m_Saved);
        m_Saved = -1;
        // Writing left the file position at the end, so reading has to start over from the
        // beginning.
        std::rewind(m_File);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, m_File)) > 0) m_Text.append(buf, n);
        std::fclose(m_File);
        return m_Text;
    }

private:
    std::FILE* m_File = nullptr;
    // -1 once standard error has been restored.
    int m_Saved = -1;
    std::string m_Text;
};

// Moves on by one character after each match, so overlapping matches count too: "aa" occurs twice
// in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(SoundSilentTest, ADeviceThatDoesNotOpenFallsBackToSilenceWithOneLine) {
    std::unique_ptr<SoundSystem> system;
    ASSERT_EQ(SoundSystem::Create(system), SoundResult::Ok);
    // A device name that should match nothing makes opening fail on machines with sound hardware
    // as well.
    ASSERT_EQ(system->SetOutput(SoundOutput::Device, 0, "no such output device"), SoundResult::Ok);
    CaptureStderr err;
    ASSERT_EQ(system->Initialise(300, 1, 0x10000), SoundResult::Ok);
    const std::string text = err.Stop();
    EXPECT_EQ(system->ActiveOutput(), SoundOutput::Silent);
    // Exactly one: a line repeated for each attempt would fail just like a missing one.
    EXPECT_EQ(Count(text, "Sound: no output device could be opened; sound plays silently\n"), 1u) << text;
}

// Time passes on the silent output: a sound ends after its length, while a looping or a paused
// one keeps playing, and settings read back as set.
TEST(SoundSilentTest, SoundsEndAfterTheirLengthInRealTime) {
    // Declared before the system, so it is destroyed after it, the same order as in
    // SoundTest::TearDown.
    testing_support::TempWorkDir dir;
    std::unique_ptr<SoundSystem> system;
    ASSERT_EQ(SoundSystem::Create(system), SoundResult::Ok);
    ASSERT_EQ(system->SetOutput(SoundOutput::Silent), SoundResult::Ok);
    ASSERT_EQ(system->Initialise(300, 0, 0), SoundResult::Ok);
    SoundCore* core = nullptr;
    ASSERT_EQ(system->GetCore(core), SoundResult::Ok);
    WriteTone("tone.ogg", 0.2, {kToneAmplitude}, FileKind::Ogg);
    ChannelGroup group;
    ASSERT_EQ(core->CreateChannelGroup("SFX", group), SoundResult::Ok);

    // `stillPlaying` is what is expected after 600 ms of a 200 ms tone: true for the looping and
    // the paused channels.
    struct Played {
        const char* name;
        SoundMode mode;
        bool loop;
        bool pause;
        bool stillPlaying;
        Channel channel;
    } played[] = {
        {"once, in memory", kMode3D, false, false, false, {}},
        {"once, streamed", kMode2D | kModeStream, false, false, false, {}},
        {"looping", kMode3D, true, false, true, {}},
        {"looping stream", kMode3D | kModeStream, true, false, true, {}},
        {"paused", kMode2D, false, true, true, {}},
    };
    for (Played& p : played) {
        // This handle goes out of scope after each turn while its channel is expected to play on.
        Sound sound;
        ASSERT_EQ(core->CreateSound("tone.ogg", p.mode, sound), SoundResult::Ok);
        ASSERT_EQ(core->PlaySound(sound, group, p.pause, p.channel), SoundResult::Ok);
        if (p.loop) {
            ASSERT_EQ(p.channel.SetMode(kModeLoopNormal), SoundResult::Ok);
            ASSERT_EQ(p.channel.SetLoopCount(-1), SoundResult::Ok);
        }
        EXPECT_EQ(p.channel.SetVolume(0.7f), SoundResult::Ok);
    }
    EXPECT_EQ(group.SetVolume(0.25f), SoundResult::Ok);
    for (const Played& p : played) EXPECT_TRUE(Playing(p.channel)) << p.name;

    // Three times the tone's length, which leaves the one-shot sounds ample time to end on a busy
    // machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        ASSERT_EQ(system->Update(), SoundResult::Ok);
    }
    for (const Played& p : played) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(Playing(p.channel), p.stillPlaying);
        float volume = 0.0f;
        // Ended channels are not asked for their volume, since their handles are stale by then.
        if (p.stillPlaying) {
            EXPECT_EQ(p.channel.GetVolume(volume), SoundResult::Ok);
            // The channel answers its own setting, not the product with the group's, which would
            // be 0.7 x 0.25 = 0.175.
            EXPECT_EQ(volume, 0.7f);
        }
    }
    float volume = 0.0f;
    EXPECT_EQ(group.GetVolume(volume), SoundResult::Ok);
    EXPECT_EQ(volume, 0.25f);
}

}  // namespace
}  // namespace sound_test

// Playback timing rendered through the loopback output: sounds play for their length and end,
// loop counts, pause and pitch.
#include "SoundTestUtil.h"

namespace sound_test {
namespace {

// Slack for measured play times. RenderUntilStopped looks at the channel only between chunks, so
// the time it returns can run past the true end by part of a chunk.
constexpr double kFrame = 1.0 / 60.0;

// One file to write and one way to load it. `channels` sets both the file name and how many
// amplitudes WriteTone gets.
struct FileCase {
    const char* name;
    FileKind kind;
    int channels;
    SoundMode mode;
};

// Loop-off is spelled out in each mode, because the test waits for the channel to end by itself.
const FileCase kFileCases[] = {
    {"wav mono 2D in memory", FileKind::Wav, 1, kMode2D | kModeInMemory | kModeLoopOff},
    {"wav mono 3D in memory", FileKind::Wav, 1, kMode3D | kModeInMemory | kModeLoopOff},
    {"ogg stereo 2D in memory", FileKind::Ogg, 2, kMode2D | kModeInMemory | kModeLoopOff},
    {"ogg stereo 3D in memory", FileKind::Ogg, 2, kMode3D | kModeInMemory | kModeLoopOff},
    {"ogg mono 3D stream", FileKind::Ogg, 1, kMode3D | kModeStream | kModeLoopOff},
    {"wav stereo 2D stream", FileKind::Wav, 2, kMode2D | kModeStream | kModeLoopOff},
};

// The name depends on channel count and file kind alone, so cases that share both overwrite one
// file: the two mono WAV cases both use "tone1.wav". The test therefore releases each sound before
// the next case writes. The extension is only a label; WriteTone picks the format from `kind`.
std::string FileFor(const FileCase& c) {
    return "tone" + std::to_string(c.channels) +
           (c.kind == FileKind::Wav ? ".wav" : ".ogg");
}

TEST_F(SoundTest, ASoundPlaysForItsLengthThenStopsPlaying) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        const std::string file = FileFor(c);
        WriteTone(file, 0.6, std::vector<float>(static_cast<size_t>(c.channels), kToneAmplitude), c.kind);
        Sound sound = Load(file, c.mode);
        Channel channel = Play(sound);
        EXPECT_TRUE(Playing(channel)) << "plays at once, before any update";
        Output out;
        const double took = RenderUntilStopped(channel, 3.0, &out);
        // The two bounds differ on purpose: ending early is an error at any size, ending late is
        // allowed up to one update.
        EXPECT_GE(took, 0.6 - 1e-9);
        EXPECT_LE(took, 0.6 + kFrame + 1e-9);
        // Measured from the samples themselves, so the chunk size does not blur it and the
        // tolerance can be tighter than kFrame.
        EXPECT_NEAR(out.AudibleSpan(), 0.6, 0.01);
        EXPECT_GT(out.Peak(0.1, 0.5), 0.1f);
        // Starts as true so that the check below proves IsPlaying writes false even when it
        // returns InvalidHandle.
        bool playing = true;
        EXPECT_EQ(channel.IsPlaying(playing), SoundResult::InvalidHandle) << "an ended channel is stale";
        EXPECT_FALSE(playing);
        EXPECT_EQ(sound.Release(), SoundResult::Ok);
    }
}

TEST_F(SoundTest, StopAndPauseTakeEffectAtOnce) {
    WriteTone("tone.wav", 1.0, {kToneAmplitude});
    Sound sound = Load("tone.wav", kMode2D);
    Channel paused;
    // Paused from the start through PlaySound's third argument, so it has not been heard before it
    // is resumed below.
    ASSERT_EQ(m_Core->PlaySound(sound, {}, true, paused), SoundResult::Ok);
    Channel channel = Play(sound);
    EXPECT_TRUE(Playing(paused)) << "a paused channel counts as playing";
    Output out = Render(0.1);
    EXPECT_GT(out.Peak(0.02, 0.1), 0.1f);
    EXPECT_EQ(channel.Stop(), SoundResult::Ok);
    EXPECT_FALSE(Playing(channel)) << "false right after stop, before any update";
    EXPECT_TRUE(Playing(paused));
    // The window starts at 0.0, so a tail left over from the stopped channel would fail this too.
    EXPECT_LT(Render(0.1).Peak(0.0, 0.1), 1e-4f) << "the stopped channel is silent, the paused one too";
    EXPECT_EQ(paused.SetPaused(false), SoundResult::Ok);
    // The other channel is stopped, so what is heard here can only be the resumed one.
    EXPECT_GT(Render(0.1).Peak(0.02, 0.1), 0.1f);
}

// Sounds are created loop-off; with the channel's mode at loop normal the count gives the passes.
TEST_F(SoundTest, LoopCountsGiveTheNumberOfPasses) {
    // With loop normal, a count of n >= 0 gives n + 1 passes and any negative count is endless.
    // With the loop off the count has no effect: {false, 2} and {false, -1} both play once.
    struct Case {
        SoundMode storage;
        bool loopNormal;
        int loopCount;
        int passes;  // 0: endless
    };
    // The longest finite case, 71 passes of 0.1 s, lasts 7.1 s and so stays inside the 10 s limit
    // used below.
    const Case cases[] = {
        {kModeInMemory, true, 0, 1},   {kModeInMemory, true, 2, 3},  {kModeInMemory, true, -1, 0},
        {kModeInMemory, true, -7, 0},  {kModeInMemory, false, 2, 1}, {kModeInMemory, true, 70, 71},
        {kModeStream, true, 0, 1},     {kModeStream, true, 2, 3},    {kModeStream, true, -1, 0},
        {kModeStream, false, -1, 1},
    };
    WriteTone("short.wav", 0.1, {kToneAmplitude});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "storage " << c.storage << " loop normal " << c.loopNormal
                                          << " count " << c.loopCount);
        Sound sound = Load("short.wav", kMode2D | c.storage);
        Channel channel = Play(sound);
        if (c.loopNormal) {
            EXPECT_EQ(channel.SetMode(kModeLoopNormal), SoundResult::Ok);
        }
        EXPECT_EQ(channel.SetLoopCount(c.loopCount), SoundResult::Ok);
        Output out;
        if (c.passes == 0) {
            RenderInto(out, 10.0);
            EXPECT_TRUE(Playing(channel)) << "still looping after 100 passes";
            EXPECT_NEAR(out.AudibleSpan(), 10.0, 0.01);
            EXPECT_GT(out.Peak(9.8, 10.0), 0.1f);
            // An endless channel has to be stopped by hand before its sound is released.
            channel.Stop();
        } else {
            const double took = RenderUntilStopped(channel, 10.0, &out);
            EXPECT_NEAR(took, 0.1 * c.passes, kFrame + 1e-6);
            // Gaps add up in the span: with 71 passes, 70 gaps of 0.1 ms would make 7 ms, more
            // than the 5 ms allowed.
            EXPECT_NEAR(out.AudibleSpan(), 0.1 * c.passes, 0.005) << "passes follow without a gap";
        }
        sound.Release();
    }
}

TEST_F(SoundTest, LoopCountChangedWhilePlayingAppliesFromThePassBeingHeard) {
    // `expectedEnd` counts from the start of play: (passes finished at `changeAt` + 1 + `changed`)
    // x 0.1 s. For {5, 0.15, 1} one pass is finished, so (1 + 1 + 1) x 0.1 = 0.3 s.
    struct Case {
        int initial;
        double changeAt;
        int changed;
        double expectedEnd;
    };
    // Passes of 0.1 s. The change keeps the current pass and plays `changed` more after it.
    const Case cases[] = {
        {-1, 0.25, 0, 0.3},  // endless, stopped at the end of the third pass
        {5, 0.15, 1, 0.3},   // shortened: the second pass and one more
        {1, 0.05, 3, 0.4},   // lengthened
        {-1, 0.05, 2, 0.3},
    };
    WriteTone("short.wav", 0.1, {kToneAmplitude});
    for (const Case& c : cases) {
        for (SoundMode storage : {kModeInMemory, kModeStream}) {
            SCOPED_TRACE(::testing::Message() << c.initial << " -> " << c.changed << " storage " << storage);
            Sound sound = Load("short.wav", kMode2D | storage);
            Channel channel = Play(sound);
            // Mode and count are set before anything is rendered, so the first pass already runs
            // under the initial count.
            channel.SetMode(kModeLoopNormal);
            channel.SetLoopCount(c.initial);
            Output out;
            RenderInto(out, c.changeAt);
            EXPECT_EQ(channel.SetLoopCount(c.changed), SoundResult::Ok);
            // RenderUntilStopped returns only the time it rendered itself, so the part before the
            // change is added. Both parts go into the same `out`, which lets the span below cover
            // the whole play.
            const double took = c.changeAt + RenderUntilStopped(channel, 5.0, &out);
            EXPECT_NEAR(took, c.expectedEnd, kFrame + 0.01);
            EXPECT_NEAR(out.AudibleSpan(), c.expectedEnd, 0.01);
            sound.Release();
        }
    }
}

TEST_F(SoundTest, PauseHoldsThePositionAndResumesFromIt) {
    for (SoundMode storage : {kModeInMemory, kModeStream}) {
        SCOPED_TRACE(storage);
        WriteTone("half.wav", 0.5, {kToneAmplitude});
        Sound sound = Load("half.wav", kMode2D | storage);
        Channel channel = Play(sound);
        Output out;
        RenderInto(out, 0.2);
        EXPECT_EQ(channel.SetPaused(true), SoundResult::Ok);
        // Kept apart from `out` and `rest`, since AudibleSpan would count a silence lying between
        // two audible parts.
        const Output held = Render(1.0);
        EXPECT_LT(held.Peak(0.0, 1.0), 1e-3f);
        EXPECT_TRUE(Playing(channel));
        EXPECT_EQ(channel.SetPaused(false), SoundResult::Ok);
        Output rest;
        const double took = RenderUntilStopped(channel, 3.0, &rest);
        // 0.5 s in all less the 0.2 s heard before the pause. A restart from the beginning would
        // give 0.5, and a position that ran on during the 1 s pause would give about 0.
        EXPECT_NEAR(took, 0.3, kFrame + 1e-6) << "the remaining 0.3 s play after the pause";
        EXPECT_NEAR(rest.AudibleSpan(), 0.3, 0.01);
        sound.Release();
    }
}

// Rendering a long stretch with no update in between starves a stream; the next call or update
// refills it and it carries on from where its data stopped, and a pause made then holds.
TEST_F(SoundTest, AStreamThatRanDryCarriesOn) {
    WriteTone("long.wav", 3.0, {kToneAmplitude});
    Sound sound = Load("long.wav", kMode2D | kModeStream);
    Channel channel = Play(sound);
    // Two seconds of frames with two interleaved samples per frame.
    std::vector<float> raw(static_cast<size_t>(2 * kRate) * 2);
    // Calls RenderLoopback directly, because RenderInto updates after every chunk and would keep
    // the stream supplied.
    ASSERT_EQ(m_System->RenderLoopback(raw.data(), 2 * kRate), SoundResult::Ok);  // past what is queued
    Output starved;
    starved.samples = raw;
    const double played = starved.AudibleSpan();
    // Shows that the stream really ran dry within the 2 s; without that, the rest of the test
    // would check an ordinary pause.
    EXPECT_LT(played, 1.9);
    // The pause comes before any update, so the refill meets a channel that is starved and paused
    // at once and must not set it going.
    EXPECT_EQ(channel.SetPaused(true), SoundResult::Ok);
    EXPECT_TRUE(Playing(channel));
    EXPECT_LT(Render(0.5).Peak(0.0, 0.5), 1e-3f) << "the pause holds after the refill";
    EXPECT_EQ(channel.SetPaused(false), SoundResult::Ok);
    Output rest;
    RenderUntilStopped(channel, 5.0, &rest);
    // If 0.5 s was heard before the stream ran dry, 2.5 s must follow. Skipped data would shorten
    // this and repeated data would lengthen it.
    EXPECT_NEAR(rest.AudibleSpan(), 3.0 - played, 0.02) << "nothing of the file is lost";
}

TEST_F(SoundTest, PitchScalesTheDuration) {
    // duration = 0.5 s / pitch, so pitch 2 gives 0.25 s and pitch 0.5 gives 1 s.
    const struct {
        float pitch;
        double duration;
    } cases[] = {{2.0f, 0.25}, {0.5f, 1.0}, {1.0f, 0.5}};
    WriteTone("half.wav", 0.5, {kToneAmplitude});
    // All cases share this sound. Pitch belongs to the channel, so the last case at 1.0 also shows
    // that earlier pitches left no trace on the sound.
    Sound sound = Load("half.wav", kMode3D);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        Channel channel = Play(sound);
        EXPECT_EQ(channel.SetPitch(c.pitch), SoundResult::Ok);
        Output out;
        const double took = RenderUntilStopped(channel, 3.0, &out);
        EXPECT_NEAR(took, c.duration, kFrame + 1e-6);
        EXPECT_NEAR(out.AudibleSpan(), c.duration, 0.01);
    }
}

TEST_F(SoundTest, PitchAtOrBelowZeroHoldsTheSoundWithoutBreakingIt) {
    WriteTone("half.wav", 0.5, {kToneAmplitude});
    Sound sound = Load("half.wav", kMode2D);
    for (float pitch : {0.0f, -1.0f}) {
        SCOPED_TRACE(pitch);
        Channel channel = Play(sound);
        Output out;
        RenderInto(out, 0.1);
        EXPECT_EQ(channel.SetPitch(pitch), SoundResult::Ok);
        // Four times the length of the sound, so a channel that kept its old pitch would have
        // ended long before.
        RenderInto(out, 2.0);
        EXPECT_TRUE(Playing(channel)) << "held nearly still, still playing";
        EXPECT_EQ(channel.SetPitch(1.0f), SoundResult::Ok);
        const double took = RenderUntilStopped(channel, 3.0);
        // 0.5 s less the 0.1 s played before the hold. The allowance is two updates, because a
        // held channel may still creep forward a little.
        EXPECT_NEAR(took, 0.4, 2 * kFrame) << "the rest plays once the pitch is back";
    }
    Channel channel = Play(sound);
    // The refused NaN must leave the pitch at its starting value, so the full 0.5 s still plays at
    // normal speed.
    EXPECT_EQ(channel.SetPitch(std::nanf("")), SoundResult::InvalidParam);
    EXPECT_NEAR(RenderUntilStopped(channel, 3.0), 0.5, kFrame + 1e-6);
}

}  // namespace
}  // namespace sound_test

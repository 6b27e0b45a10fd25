/*
 * The fixture turns sound into numbers a test can check: a sine is written to disk, registered as
 * a clip with an AudioSystem that outputs to a loopback buffer, advanced by Update and then pulled
 * out as samples, whose level and pitch Mix measures. The current system is shared through
 * AudioSystem::SetInstance, which is cleared before that system is destroyed. Clips are loaded
 * after SetUp, because their paths are relative to the temporary working directory.
 */
#include "AudioTestFixture.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "prefs/PlayerPref.h"
#include "resources/ResourcePaths.h"
#include "support/CaptureStdout.h"

namespace audio_test {

using namespace platform::sound;

// A failed ASSERT leaves only this function, so the calling test carries on unless it checks for
// fatal failures itself.
void WriteTone(const std::string& path, double seconds) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Rounded to the nearest sample: 0.1 s gives 4410.
    std::vector<float> data(static_cast<std::size_t>(std::llround(seconds * kRate)));
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = 0.5f * std::sin(2.0f * static_cast<float>(M_PI) * kToneHz * static_cast<float>(i) / kRate);
    ASSERT_EQ(sf_writef_float(file, data.data(), static_cast<sf_count_t>(data.size())),
              static_cast<sf_count_t>(data.size()));
    sf_close(file);
}

float Mix::Peak(int channel) const {
    float peak = 0.0f;
    // Starts halfway, so 735 frames are measured from frame 367; an empty mix yields 0.
    for (std::size_t f = Frames() / 2; f < Frames(); ++f)
        for (int c = 0; c < 2; ++c)
            if (channel == -1 || channel == c) peak = std::max(peak, std::fabs(samples[f * 2 + static_cast<std::size_t>(c)]));
    return peak;
}

double Mix::Frequency() const {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t f = 1; f < Frames(); ++f) {
        const float a = samples[(f - 1) * 2] + samples[(f - 1) * 2 + 1], b = samples[f * 2] + samples[f * 2 + 1];
        // A tone starting exactly at zero has no negative sample before it, so its start isn't
        // counted. Since a < 0 <= b, the divisor a - b is never zero.
        if (a < 0.0f && b >= 0.0f) {
            const double at = static_cast<double>(f - 1) + a / (a - b);  // interpolated
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    // N crossings enclose N - 1 periods: seven crossings spanning 600 frames give 6 * 44100 / 600
    // = 441 Hz.
    return (crossings - 1) * kRate / (last - first);
}

AudioSystemOptions AudioTest::LoopbackOptions() {
    AudioSystemOptions options;
    options.output = SoundOutput::Loopback;
    options.sampleRate = kRate;
    return options;
}

void AudioTest::SetUp() {
    m_Dir = std::make_unique<testing_support::TempWorkDir>();
    ResetResourcePaths();
    PlayerPref::ResetForTesting();
    RemakeSystem(LoopbackOptions());
    m_Scene = std::make_unique<Scene>("AudioScene");
    m_Layer = m_Scene->CreateLayer("Main", false);
}

// The scene goes first, while the audio system is still registered for its objects.
void AudioTest::TearDown() {
    m_Scene.reset();
    AudioSystem::SetInstance(nullptr);
    m_Audio.reset();
    PlayerPref::ResetForTesting();
    m_Dir.reset();
}

void AudioTest::RemakeSystem(const AudioSystemOptions& options) {
    // Unregister, destroy, then build, so two systems never exist together.
    AudioSystem::SetInstance(nullptr);
    m_Audio.reset();
    testing_support::CaptureStdout quiet;
    m_Audio = std::make_unique<AudioSystem>(options);
    AudioSystem::SetInstance(m_Audio.get());
}

Mix AudioTest::Render(double seconds) {
    Mix mix;
    const int frames = static_cast<int>(std::lround(seconds * kRate));
    mix.samples.resize(static_cast<std::size_t>(frames) * 2);
    SoundSystem* system = m_Audio->GetSoundSystem();
    // EXPECT, since ASSERT can't be used in a function returning a value; without a sound system
    // the mix stays zero-filled at its full length.
    EXPECT_NE(system, nullptr);
    if (system != nullptr) {
        EXPECT_EQ(system->RenderLoopback(mix.samples.data(), frames), SoundResult::Ok);
    }
    return mix;
}

Mix AudioTest::Frame(float dt, double seconds) {
    m_Audio->Update(dt);
    return Render(seconds);
}

void AudioTest::LoadTone(const std::string& name, double seconds, bool is3D, bool loop) {
    const std::string path = "Resources/Audio/" + name + ".wav";
    WriteTone(path, seconds);
    testing_support::CaptureStdout quiet;
    m_Audio->CreateSound(name, path, is3D, loop, false);
    // The whole captured output must match, so an extra line fails too.
    EXPECT_EQ(quiet.Stop(), "AUDIO SYSTEM : Pass - Audio creation : " + name + "\n");
}

GameObject* AudioTest::Object(const std::string& name, TVector3<float> position) {
    GameObject* object = m_Layer->Create(name);
    object->AddComponent<Transform>()->m_WorldPosition = position;
    return object;
}

AudioEmitter* AudioTest::Emitter(const std::string& clip, TVector3<float> position) {
    AudioEmitter* emitter = Object("Emitter", position)->AddComponent<AudioEmitter>();
    emitter->info_.minDistance3D_ = 1000.0f;
    emitter->info_.maxDistance3D_ = 2000.0f;
    EXPECT_TRUE(emitter->SetClip(clip));
    return emitter;
}

int AudioTest::SlotsInUse() const {
    return static_cast<int>(std::count_if(m_Audio->channelSlots_.begin(), m_Audio->channelSlots_.end(),
                                          [](const AudioChannelSlot& slot) { return slot.inUse_; }));
}

bool AudioTest::Playing(const Channel& channel) {
    // Stays false if the call leaves it unwritten.
    bool playing = false;
    channel.IsPlaying(playing);
    return playing;
}

}  // namespace audio_test

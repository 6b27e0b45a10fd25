// Cost of the audio system's frame: 300 emitters playing looping 3D sounds on objects that move
// every frame (the slot walk, each channel moved with its velocity, the statistic written to the
// preference store, the listener, the sound layer's update), against the same sound-layer calls
// made directly on 300 channels, and the frame with nothing playing. Rendering is not included.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioEmitter.h"
#include "audio/AudioListener.h"
#include "audio/AudioSystem.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"
#include "support/RatioReporter.h"

using namespace platform::sound;

namespace {

// Two benchmarks drive an AudioScene, which owns an AudioSystem, its emitters and a listener, and
// steps them one frame at a time; the third repeats the channel work by hand on the sound layer.
// Both sides use the same tone file, the same loopback output and the same Orbit path, so their
// times can be divided by each other. The voice count is the system's own channel count, so a full
// scene needs a slot for each emitter.
constexpr int kVoices = AudioSystem::kChannelCount;

// Every benchmark works in one fresh directory holding the tone it plays.
void EnterWorkDir() {
    // The static initialiser runs once per process; later calls return at once. The process stays
    // in the new directory, which is what makes the relative tone path work for each benchmark.
    static const bool entered = [] {
        char pattern[] = "/tmp/zarnith-bench-audio-XXXXXX";
        if (!mkdtemp(pattern) || chdir(pattern) != 0) {
            std::perror("bench work directory");
            std::exit(1);
        }
        std::filesystem::create_directories("Resources/Audio");
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open("Resources/Audio/Tone.wav", SFM_WRITE, &info);
        std::vector<float> data(44100);
        // 0.0628 radians a sample is about 100 samples a cycle, or 441 Hz at 44100 Hz; the 44100
        // samples last one second.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = 0.5f * std::sin(static_cast<float>(i) * 0.0628f);
        sf_writef_float(f, data.data(), static_cast<sf_count_t>(data.size()));
        sf_close(f);
        return true;
    }();
    (void)entered;
}

// The system's set-up lines would break the table.
class QuietStdout {
public:
    QuietStdout() {
        // Text already buffered must reach the real stdout before descriptor 1 is redirected.
        // Closing the stream afterwards is fine, as descriptor 1 is its own copy.
        std::fflush(stdout);
        m_Saved = dup(1);
        std::FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        std::fclose(null);
    }
    ~QuietStdout() {
        // Flush while descriptor 1 still points to /dev/null; otherwise the buffered set-up text
        // would appear after the restore.
        std::fflush(stdout);
        dup2(m_Saved, 1);
        close(m_Saved);
    }

private:
    int m_Saved = -1;
};

TVector3<float> Orbit(float t, std::size_t i) {
    // Each object is one radian ahead of the one before it on a circle of radius 10.
    const float a = t + static_cast<float>(i);
    return {10.0f * std::cos(a), 0.0f, 10.0f * std::sin(a)};
}

struct AudioScene {
    std::unique_ptr<AudioSystem> audio;
    std::vector<std::unique_ptr<GameObject>> objects;
    std::vector<Transform*> transforms;

    explicit AudioScene(int playing) {
        EnterWorkDir();
        QuietStdout quiet;
        AudioSystemOptions options;
        options.output = SoundOutput::Loopback;
        options.sampleRate = 44100;
        audio = std::make_unique<AudioSystem>(options);
        AudioSystem::SetInstance(audio.get());
        audio->CreateSound("Tone", "Resources/Audio/Tone.wav", true, false, false);
        for (int i = 0; i < playing; ++i) {
            objects.push_back(std::make_unique<GameObject>(nullptr, static_cast<std::uint32_t>(i)));
            transforms.push_back(objects.back()->AddComponent<Transform>());
            AudioEmitter* emitter = objects.back()->AddComponent<AudioEmitter>();
            // Set before the play call, so the flag is in place when the one-second tone starts.
            emitter->info_.loop_ = true;
            emitter->SetClipAndPlay("Tone");
        }
        // The listener gets the next free id, 300 in a full scene and 0 in an empty one. Its
        // transform is left out of transforms, so Frame never moves it.
        objects.push_back(std::make_unique<GameObject>(nullptr, static_cast<std::uint32_t>(playing)));
        objects.back()->AddComponent<Transform>();
        objects.back()->AddComponent<AudioListener>()->SetMain(true);
    }
    ~AudioScene() {
        // Emitters must go while the system is still alive and installed. The system itself is
        // destroyed after this body, as a member, when the instance pointer is already cleared.
        objects.clear();
        AudioSystem::SetInstance(nullptr);
    }

    void Frame(float t) {
        for (std::size_t i = 0; i < transforms.size(); ++i) transforms[i]->m_WorldPosition = Orbit(t, i);
        audio->Update(1.0f / 60.0f);
    }
};

void BM_AudioFrameNothingPlaying(benchmark::State& state) {
    AudioScene scene(0);
    float t = 0.0f;
    for (auto _ : state) scene.Frame(t += 0.016f);
}
BENCHMARK(BM_AudioFrameNothingPlaying);

void BM_AudioFrame300MovingEmitters(benchmark::State& state) {
    AudioScene scene(kVoices);
    float t = 0.0f;
    for (auto _ : state) scene.Frame(t += 0.016f);
    int playing = 0;
    // A stopped emitter would make the frame cheaper and the result misleading, so even 299 slots
    // in use turns the run into an error.
    for (const AudioChannelSlot& slot : scene.audio->channelSlots_) playing += slot.inUse_ ? 1 : 0;
    if (playing != kVoices) state.SkipWithError("the emitters stopped playing");
}
BENCHMARK(BM_AudioFrame300MovingEmitters);

// The same sound-layer calls, made directly on 300 looping channels.
void BM_SoundLayerFrame300Channels(benchmark::State& state) {
    EnterWorkDir();
    std::unique_ptr<SoundSystem> system;
    SoundSystem::Create(system);
    system->SetOutput(SoundOutput::Loopback, 44100);
    system->Initialise(kVoices, 1, 0x10000);
    SoundCore* core = nullptr;
    system->GetCore(core);
    Sound sound;
    core->CreateSound("Resources/Audio/Tone.wav", kMode3D | kModeInMemory | kModeLoopOff, sound);
    std::vector<Channel> channels(kVoices);
    std::vector<TVector3<float>> last(kVoices);
    for (Channel& channel : channels) {
        core->PlaySound(sound, {}, false, channel);
        // The sound was created with kModeLoopOff, so looping is switched on channel by channel.
        channel.SetMode(kModeLoopNormal);
        channel.SetLoopCount(-1);
    }
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.016f;
        for (std::size_t i = 0; i < channels.size(); ++i) {
            bool playing = false;
            if (channels[i].IsPlaying(playing) != SoundResult::Ok || !playing) continue;
            const TVector3<float> position = Orbit(t, i);
            // Displacement over one 60 Hz frame: a step of 0.016 radians at radius 10 covers 0.16
            // units, giving about 9.6 units a second.
            const TVector3<float> velocity = (position - last[i]) / (1.0f / 60.0f);
            last[i] = position;
            channels[i].Set3DAttributes(&position, &velocity);
        }
        const SoundVector zero{}, forward{0, 0, 1}, up{0, 1, 0};
        core->SetListenerAttributes(0, &zero, &zero, &forward, &up);
        system->Update();
    }
}
BENCHMARK(BM_SoundLayerFrame300Channels);

class AudioRatioReporter : public RatioReporter {
public:
    AudioRatioReporter() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        const double none = Time("BM_AudioFrameNothingPlaying");
        const double full = Time("BM_AudioFrame300MovingEmitters");
        const double raw = Time("BM_SoundLayerFrame300Channels");
        if (none > 0 && full > 0 && raw > 0) {
            // A ratio of 2.0 means the system's own bookkeeping costs as much as the sound-layer
            // calls.
            std::printf("300 moving emitters / the same sound-layer calls made directly: %.2fx\n", full / raw);
            // These benchmarks set no unit, so times are in nanoseconds: 250,000 prints as 250.0
            // us and 1.50% of a 16,666,667 ns frame.
            std::printf("300 moving emitters: %.1f us a frame, %.2f%% of a 60 Hz frame\n", full / 1000.0,
                        100.0 * full / (1e9 / 60.0));
            std::printf("nothing playing: %.2f us a frame\n", none / 1000.0);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    AudioRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

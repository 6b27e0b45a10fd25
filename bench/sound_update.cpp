// Cost of the sound layer's per-frame work: 300 voices playing 3D sounds that move every
// frame (is-playing, 3D position and velocity for each, the listener, the update), against the
// same frame with no voices and against the same OpenAL calls made directly. Rendering is not
// included: on a device OpenAL mixes on its own thread.
#include <AL/al.h>
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/SoundSystem.h"
#include "support/RatioReporter.h"

using namespace platform::sound;

namespace {

constexpr int kVoices = 300;

std::string ToneFile() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "zarnith-bench-tone.wav").string();
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        std::vector<float> data(44100);
        for (size_t i = 0; i < data.size(); ++i) data[i] = 0.5f * std::sin(static_cast<float>(i) * 0.0628f);
        sf_writef_float(f, data.data(), static_cast<sf_count_t>(data.size()));
        sf_close(f);
        return p;
    }();
    return path;
}

struct Scene {
    std::unique_ptr<SoundSystem> system;
    SoundCore* core = nullptr;
    std::vector<Channel> channels;

    explicit Scene(int playing) {
        SoundSystem::Create(system);
        system->SetOutput(SoundOutput::Loopback, 44100);
        system->Initialise(kVoices, 0, 0);
        system->GetCore(core);
        Sound sound;
        core->CreateSound(ToneFile(), kMode3D, sound);
        channels.resize(kVoices);  // slots without a voice stay null handles
        for (int i = 0; i < playing; ++i) {
            core->PlaySound(sound, {}, false, channels[static_cast<size_t>(i)]);
            channels[static_cast<size_t>(i)].SetMode(kModeLoopNormal);
            channels[static_cast<size_t>(i)].Set3DMinMaxDistance(5.0f, 100.0f);
        }
    }

    // One frame as the engine's audio update makes it.
    void Frame(float t) {
        int playing = 0;
        for (size_t i = 0; i < channels.size(); ++i) {
            bool isPlaying = false;
            if (channels[i].IsPlaying(isPlaying) != SoundResult::Ok || !isPlaying) continue;
            const float a = t + static_cast<float>(i);
            const SoundVector position{10.0f * std::cos(a), 0.0f, 10.0f * std::sin(a)};
            const SoundVector velocity{-10.0f * std::sin(a), 0.0f, 10.0f * std::cos(a)};
            channels[i].Set3DAttributes(&position, &velocity);
            ++playing;
        }
        const SoundVector listener{std::sin(t), 0.0f, 0.0f}, zero{}, forward{0, 0, 1}, up{0, 1, 0};
        core->SetListenerAttributes(0, &listener, &zero, &forward, &up);
        system->Update();
        benchmark::DoNotOptimize(playing);
    }
};

void BM_FrameNoVoices(benchmark::State& state) {
    Scene scene(0);
    float t = 0.0f;
    for (auto _ : state) scene.Frame(t += 0.016f);
}
BENCHMARK(BM_FrameNoVoices);

void BM_Frame300MovingVoices(benchmark::State& state) {
    Scene scene(kVoices);
    float t = 0.0f;
    for (auto _ : state) scene.Frame(t += 0.016f);
}
BENCHMARK(BM_Frame300MovingVoices);

// The same OpenAL calls, made directly on the scene's sources.
void BM_Frame300RawOpenAL(benchmark::State& state) {
    Scene scene(kVoices);  // its context is current and its 300 sources play
    std::vector<ALuint> sources;
    for (ALuint id = 1; sources.size() < kVoices && id < 100000; ++id)
        if (alIsSource(id)) sources.push_back(id);
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.016f;
        for (size_t i = 0; i < sources.size(); ++i) {
            ALint st = 0;
            alGetSourcei(sources[i], AL_SOURCE_STATE, &st);
            const float a = t + static_cast<float>(i);
            alSource3f(sources[i], AL_POSITION, 10.0f * std::cos(a), 0.0f, -10.0f * std::sin(a));
            alSource3f(sources[i], AL_VELOCITY, -10.0f * std::sin(a), 0.0f, -10.0f * std::cos(a));
            alGetSourcei(sources[i], AL_SOURCE_STATE, &st);  // the update's per-voice check
        }
        alListener3f(AL_POSITION, std::sin(t), 0.0f, 0.0f);
    }
}
BENCHMARK(BM_Frame300RawOpenAL);

// After the usual table, the update's frame time against no voices and against the raw calls.
class FrameRatioReporter : public RatioReporter {
public:
    FrameRatioReporter() : RatioReporter(Clock::Real) {}

protected:
    void PrintRatios() const override {
        const double none = Time("BM_FrameNoVoices");
        const double full = Time("BM_Frame300MovingVoices");
        const double raw = Time("BM_Frame300RawOpenAL");
        if (none > 0 && full > 0 && raw > 0) {
            std::printf("300 moving voices / no voices: %.1fx\n", full / none);
            std::printf("300 moving voices / the same OpenAL calls made directly: %.2fx\n", full / raw);
            std::printf("300 moving voices: %.1f us a frame, %.2f%% of a 60 Hz frame\n", full / 1000.0,
                        100.0 * full / (1e9 / 60.0));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FrameRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

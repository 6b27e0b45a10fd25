// Shared fixture of the sound tests: sound files written with libsndfile into a temporary
// folder, a system on OpenAL's loopback output, and measurements of what it rendered.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/SoundSystem.h"
#include "support/TempWorkDir.h"

namespace sound_test {

using namespace platform::sound;

inline constexpr int kRate = 44100;
inline constexpr int kFrameChunk = kRate / 60;  // one engine frame of samples
inline constexpr float kToneHz = 441.0f;        // 100 samples a period at kRate
inline constexpr float kToneAmplitude = 0.5f;

enum class FileKind { Wav, Ogg };

// Writes a sine tone (per-channel amplitudes; a 0 leaves that channel silent).
void WriteTone(const std::string& path, double seconds, std::vector<float> channelAmplitudes,
               FileKind kind = FileKind::Wav, int rate = kRate);

// Stereo float output, interleaved.
struct Output {
    std::vector<float> samples;
    size_t Frames() const { return samples.size() / 2; }
    // Largest absolute value of one channel (0 left, 1 right) over [from, to) seconds.
    float Peak(int channel, double from, double to) const;
    float Peak(double from, double to) const { return std::max(Peak(0, from, to), Peak(1, from, to)); }
    // Seconds between the first and the last sample louder than the threshold; 0 when none.
    double AudibleSpan(float threshold = 1e-3f) const;
    double FirstAudible(float threshold = 1e-3f) const;
};

inline bool Playing(const Channel& channel) {
    bool playing = false;
    channel.IsPlaying(playing);
    return playing;
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Renders in engine-frame chunks with an Update after each, appending to `out`.
    Output Render(double seconds);
    void RenderInto(Output& out, double seconds);
    // Renders until the channel stops playing (or the limit passes); returns the seconds it took.
    double RenderUntilStopped(const Channel& channel, double limitSeconds, Output* out = nullptr);

    Sound Load(const std::string& file, SoundMode mode);
    Channel Play(const Sound& sound, const ChannelGroup& group = {});

    std::unique_ptr<testing_support::TempWorkDir> m_Dir;
    std::unique_ptr<SoundSystem> m_System;
    SoundCore* m_Core = nullptr;
};

}  // namespace sound_test

// Shared fixture of the audio tests: a temporary working directory with short tones written as
// WAV files, an audio system on the sound layer's loopback output, a scene with one layer, and
// measurements of the rendered mix.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/AudioEmitter.h"
#include "audio/AudioListener.h"
#include "audio/AudioSystem.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Transform.h"
#include "support/TempWorkDir.h"

namespace audio_test {

inline constexpr int kRate = 44100;
inline constexpr float kToneHz = 441.0f;  // 100 samples a period

// A mono sine tone of amplitude 0.5.
void WriteTone(const std::string& path, double seconds);

// Interleaved stereo float.
struct Mix {
    std::vector<float> samples;
    std::size_t Frames() const { return samples.size() / 2; }
    // Largest absolute value of one channel (0 left, 1 right, -1 both) over the last part of the
    // mix, past the layer's short gain ramps.
    float Peak(int channel = -1) const;
    // The frequency of the two channels' sum from its rising zero crossings; 0 when fewer than two.
    double Frequency() const;
};

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The system under test is made by SetUp with these options (loopback output).
    static AudioSystemOptions LoopbackOptions();
    // Deletes the system and makes a new one with the options.
    void RemakeSystem(const AudioSystemOptions& options);

    // One frame: the audio update with dt, then `seconds` of the mix rendered.
    Mix Frame(float dt, double seconds = 1.0 / 60.0);
    Mix Render(double seconds);

    // Registers the tone file under the name, 3D or 2D.
    void LoadTone(const std::string& name, double seconds, bool is3D = true, bool loop = false);

    // A new object of the layer with a Transform at the position.
    GameObject* Object(const std::string& name, TVector3<float> position = {0.0f, 0.0f, 0.0f});
    // An object with an emitter of the clip, its 3D range wide enough to hear it at full level.
    AudioEmitter* Emitter(const std::string& clip, TVector3<float> position = {0.0f, 0.0f, 0.0f});

    int SlotsInUse() const;
    static bool Playing(const platform::sound::Channel& channel);

    std::unique_ptr<testing_support::TempWorkDir> m_Dir;
    std::unique_ptr<AudioSystem> m_Audio;
    std::unique_ptr<Scene> m_Scene;
    Layer* m_Layer = nullptr;
};

}  // namespace audio_test

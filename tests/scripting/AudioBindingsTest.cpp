// The audio script API against an audio system on the sound layer's loopback output: emitter
// settings and their effect on a playing channel, fades, the listener's main flag, one-shots
// and channel-group volumes.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ScriptEval.h"
#include "ScriptFixture.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioListener.h"
#include "audio/AudioSystem.h"
#include "prefs/PlayerPref.h"
#include "scene/Transform.h"

namespace script_tests {
namespace {

// Drives the audio script API with Lua snippets and checks both what a script reads back and the
// C++ state behind it. The fixture publishes an audio system that renders into memory, then builds
// one scripted object whose emitter and listener the snippets reach as `e` and `l`. Settings go
// from the snippet to the emitter's stored info and, while a clip plays, on to the channel in its
// slot. Playback moves only when a test renders samples, and fades and finished clips are handled
// in the Update call after that.
constexpr int kRate = 44100;

class AudioBindingsTest : public ScriptTest {
protected:
    AudioBindingsTest() {
        PlayerPref::ResetForTesting();
        AudioSystemOptions options;
        options.output = platform::sound::SoundOutput::Loopback;
        options.sampleRate = kRate;
        {
            // Output printed while the system starts and the sounds load is swallowed; the capture
            // ends with this block.
            testing_support::CaptureStdout quiet;
            m_Audio = std::make_unique<AudioSystem>(options);
            m_Audio->CreateChannelGroup("BGM2");
            // The tone is about 2205 frames long, so rendering 0.2 seconds is sure to run past its
            // end.
            WriteTone("Tone.wav", 0.05);
            m_Audio->CreateSound("Tone", "Tone.wav", true, false, false);
            m_Audio->CreateSound("Long", "Tone.wav", true, true, false);
        }
        // Published before the emitter and listener are added, so a lookup through the instance
        // from then on finds this system.
        AudioSystem::SetInstance(m_Audio.get());

        WriteScript("Empty.lua", "");
        m_Script = AddScript("Empty.lua");
        m_Script->GetOwner()->AddComponent<Transform>();
        m_Emitter = m_Script->GetOwner()->AddComponent<AudioEmitter>();
        m_Listener = m_Script->GetOwner()->AddComponent<AudioListener>();
        Compile(m_Script);
        // Globals are set in the script's Lua state, which exists only once Compile has run.
        SetGlobalReference(m_Script, "e", m_Emitter);
        SetGlobalReference(m_Script, "l", m_Listener);
    }
    // The scene goes first, so its components are destroyed while the audio system still exists.
    // The instance pointer is cleared before the system is freed and so never dangles.
    ~AudioBindingsTest() override {
        m_Scene.reset();
        AudioSystem::SetInstance(nullptr);
        m_Audio.reset();
        PlayerPref::ResetForTesting();
    }

    static void WriteTone(const char* path, double seconds) {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path, SFM_WRITE, &info);
        // A failed assertion leaves only this function; the constructor that called it goes on.
        ASSERT_NE(file, nullptr);
        std::vector<float> data(static_cast<std::size_t>(seconds * kRate));
        // A step of 0.06 radians per sample gives 0.06 * 44100 / 2π, about 421 Hz, at half
        // amplitude.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = 0.5f * std::sin(0.06f * static_cast<float>(i));
        sf_writef_float(file, data.data(), static_cast<sf_count_t>(data.size()));
        sf_close(file);
    }

    void RenderSeconds(double seconds) {
        // Two floats per frame for stereo: 0.2 seconds needs 8820 frames, so 17640 floats, and the
        // call takes the frame count.
        std::vector<float> out(static_cast<std::size_t>(seconds * kRate) * 2);
        m_Audio->GetSoundSystem()->RenderLoopback(out.data(), static_cast<int>(out.size() / 2));
    }

    // With no slot the index is -1, which becomes a huge size and makes at() throw; check the
    // index before calling this.
    AudioChannelSlot& Slot() { return m_Audio->channelSlots_.at(static_cast<std::size_t>(m_Emitter->slotIndex_)); }
    int SlotsInUse() const {
        return static_cast<int>(std::count_if(m_Audio->channelSlots_.begin(), m_Audio->channelSlots_.end(),
                                              [](const AudioChannelSlot& s) { return s.inUse_; }));
    }
    // The qualified name is needed because this member hides the free function of the same name.
    std::string Eval(const std::string& expression) { return script_tests::Eval(m_Script, expression); }

    std::unique_ptr<AudioSystem> m_Audio;
    LuaScript* m_Script = nullptr;
    AudioEmitter* m_Emitter = nullptr;
    AudioListener* m_Listener = nullptr;
};

TEST_F(AudioBindingsTest, SettersStoreTheirClampedOrConvertedValues) {
    struct Case {
        const char* code;
        const char* read;
        const char* expected;
    };
    // Volume is held to 0..1 and a non-numeric string counts as 0. A loop count of 3 reads back as
    // 4, -5 as -1, and 0 stays 0. The channel group row reads a constant, so it shows only that
    // the call raises nothing; the stored name is checked after the loop.
    const Case cases[] = {
        {"e:SetVolume(1.5)", "e:GetVolume()", "1"},
        {"e:SetVolume(-1)", "e:GetVolume()", "0"},
        {"e:SetVolume('loud')", "e:GetVolume()", "0"},
        {"e:SetPitch(3)", "e:GetPitch()", "3"},
        {"e:SetLoopCount(3)", "e:GetLoopCount()", "4"},
        {"e:SetLoopCount(-5)", "e:GetLoopCount()", "-1"},
        {"e:SetLoopCount(0)", "e:GetLoopCount()", "0"},
        {"e:SetMinDistance3D(2)", "e:GetMinDistance3D()", "2"},
        {"e:SetMaxDistance3D('x')", "e:GetMaxDistance3D()", "0"},
        {"e:SetChannelGroup(7)", "'x'", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Run(m_Script, c.code), "");
        EXPECT_EQ(Eval(c.read), std::string(c.expected));
    }
    EXPECT_EQ(m_Emitter->channelGroupName_, "7");
    // A table cannot be turned into a name, unlike the number 7, so the earlier group stays.
    Run(m_Script, "e:SetChannelGroup({})");
    EXPECT_EQ(m_Emitter->channelGroupName_, "7");

    Run(m_Script, "e:SetLoopCount(-5)");
    EXPECT_TRUE(m_Emitter->info_.loop_);
    EXPECT_EQ(m_Emitter->info_.loopCount_, -1);
    Run(m_Script, "e:SetLoopCount(0)");
    EXPECT_FALSE(m_Emitter->info_.loop_);
}

TEST_F(AudioBindingsTest, PlayingChannelTakesTheNewSettingsAndPauseFreezesIt) {
    EXPECT_EQ(Eval("e:IsPlaying(), e:IsPaused()"), "false false");
    // With nothing playing, a pause request is dropped and not kept for the next clip.
    Run(m_Script, "e:Pause(true)");
    EXPECT_FALSE(m_Emitter->info_.paused_);

    Run(m_Script, "e:SetAndPlayAudioClip('Long')");
    ASSERT_NE(m_Emitter->slotIndex_, -1);
    EXPECT_EQ(Eval("e:IsPlaying(), e:GetAudioClip()"), "true Long");
    Run(m_Script, "e:SetVolume(0.25)");
    float volume = 0.0f;
    // Read from the channel itself, which shows that the setter reached it and did not only change
    // the emitter's stored value.
    Slot().channel_.GetVolume(volume);
    EXPECT_FLOAT_EQ(volume, 0.25f);

    Run(m_Script, "e:FadeOut(2)");
    EXPECT_TRUE(m_Emitter->isFading_);
    // Moves the fade to 0.5 of 2 seconds, so a restart by the next call would show as 0 elapsed or
    // a duration of 8.
    m_Audio->Update(0.5f);
    Run(m_Script, "e:FadeOut(8)");  // a second fade does not restart the first
    EXPECT_FLOAT_EQ(m_Emitter->fadeDuration_, 2.0f);
    EXPECT_FLOAT_EQ(m_Emitter->fadeElapsed_, 0.5f);

    // Pausing also ends the running fade.
    Run(m_Script, "e:Pause(true)");
    EXPECT_FALSE(m_Emitter->isFading_);
    EXPECT_EQ(Eval("e:IsPaused()"), "true");
    Run(m_Script, "e:Pause(false)");
    EXPECT_EQ(Eval("e:IsPaused()"), "false");

    Run(m_Script, "e:Stop()");
    EXPECT_EQ(Eval("e:IsPlaying(), e:GetAudioClip()"), "false ");
    EXPECT_EQ(SlotsInUse(), 0);
}

TEST_F(AudioBindingsTest, FadeOutNeedsAPlayingEmitterAndAFinishedClipLeavesNoName) {
    Run(m_Script, "e:SetAudioClip('Tone') e:FadeOut(2)");
    EXPECT_FALSE(m_Emitter->isFading_);
    EXPECT_EQ(Eval("e:GetAudioClip()"), "Tone");
    Run(m_Script, "e:Play()");
    ASSERT_NE(m_Emitter->slotIndex_, -1);
    // Rendering plays the tone to its end, and the Update that follows lets the system notice it.
    // The brackets below make the empty clip name visible in the output.
    RenderSeconds(0.2);
    m_Audio->Update(0.2f);
    EXPECT_EQ(Eval("e:IsPlaying()"), "false");
    EXPECT_EQ(Eval("'[' .. e:GetAudioClip() .. ']'"), "[]");
}

TEST_F(AudioBindingsTest, SetMainActsOnlyOnABoolean) {
    m_Listener->SetMain(false);
    ASSERT_FALSE(m_Listener->isMain_);
    // 1 counts as true in Lua, yet only a real boolean is accepted.
    Run(m_Script, "l:SetMain(1)");
    EXPECT_EQ(Eval("l:IsMain()"), "false");
    Run(m_Script, "l:SetMain(true)");
    EXPECT_EQ(Eval("l:IsMain()"), "true");
    EXPECT_EQ(m_Audio->mainListener_, m_Listener);
}

TEST_F(AudioBindingsTest, PlayAudioAtLocationTakesTwoToSixArguments) {
    // Seven arguments are one too many: the call neither raises an error nor takes a slot.
    EXPECT_EQ(Run(m_Script, "AudioSystem_PlayAudioAtLocation('Tone', Vector3(1, 2, 3), 1, 5, 100, 'SFX', 7)"), "");
    EXPECT_EQ(SlotsInUse(), 0);
    EXPECT_EQ(Run(m_Script, "AudioSystem_PlayAudioAtLocation('Tone', Vector3(1, 2, 3))"), "");
    ASSERT_EQ(SlotsInUse(), 1);
    // Nothing played before, so the one-shot is in slot 0. The omitted arguments become volume 1,
    // minimum distance 5 and maximum distance 100.
    const AudioInfo& info = m_Audio->channelSlots_[0].ownInfo_;
    EXPECT_EQ(info.audioClipName_, "Tone");
    EXPECT_FLOAT_EQ(info.volume_, 1.0f);
    EXPECT_FLOAT_EQ(info.minDistance3D_, 5.0f);
    EXPECT_FLOAT_EQ(info.maxDistance3D_, 100.0f);
    EXPECT_FLOAT_EQ(info.position_.y, 2.0f);

    Run(m_Script, "AudioSystem_PlayAudioAtLocation('Tone', Vector3(0, 0, 0), 0.5, 2, 3, 'Fresh')");
    // No samples were rendered in between, so the first one-shot still holds its slot.
    EXPECT_EQ(SlotsInUse(), 2);
    EXPECT_FLOAT_EQ(m_Audio->channelSlots_[1].ownInfo_.maxDistance3D_, 3.0f);
    EXPECT_EQ(m_Audio->channelGroups_.count("Fresh"), 1u);
    EXPECT_NE(Run(m_Script, "AudioSystem_PlayAudioAtLocation('Tone', 5)").find("error:"), std::string::npos);
}

TEST_F(AudioBindingsTest, ChannelGroupVolumesOfCreatedGroupsOnly) {
    // Group volume is not limited to 1, unlike an emitter's.
    Run(m_Script, "AudioSystem_SetChannelGrpVolume('BGM2', 1.5)");
    EXPECT_EQ(Eval("AudioSystem_GetChannelGrpVolume('BGM2')"), "1.5");
    EXPECT_EQ(Eval("AudioSystem_GetChannelGrpVolume('Missing')"), "0");
    // A play request adds the name without creating a group: nothing to act on.
    Run(m_Script, "AudioSystem_PlayAudioAtLocation('Tone', Vector3(0, 0, 0), 1, 5, 100, 'Added')");
    Run(m_Script, "AudioSystem_SetChannelGrpVolume('Added', 0.5)");
    EXPECT_EQ(Eval("AudioSystem_GetChannelGrpVolume('Added')"), "0");
}

}  // namespace
}  // namespace script_tests

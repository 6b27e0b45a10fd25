// The audio system: owns the sound layer's system, every loaded sound by name, the channel groups
// by name ("SFX" and "BGM" from the start) and a fixed pool of 300 channel slots through which all
// sound plays, either for an AudioEmitter (which follows its object in 3D) or as a one-shot at a
// fixed position. Once per frame it moves the emitters' channels and the main listener, runs the
// fade-outs, frees the slots whose sound has ended and records the most emitter channels seen
// playing in one frame in the preference store. Main thread only.
//
// Reports are lines on standard output beginning "AUDIO SYSTEM : ". When a set-up step leaves no
// sound system (or no core), the later steps that need it are skipped and every later operation
// that needs it does nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ISystem.h"
#include "core/Vector.h"
#include "platform/sound/SoundSystem.h"

class AudioEmitter;
class AudioListener;

// The playback settings of one sound: an emitter's own, or a one-shot's in its slot.
struct AudioInfo {
    bool mute_ = false;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool loop_ = false;
    std::int32_t loopCount_ = -1;  // repeats while looping; -1 forever
    float minDistance3D_ = 5.0f;
    float maxDistance3D_ = 100.0f;
    bool paused_ = false;  // paused through the script API
    TVector3<float> position_{0.0f, 0.0f, 0.0f};      // a one-shot's position
    TVector3<float> lastPosition_{0.0f, 0.0f, 0.0f};  // at the previous update, for the velocity
    std::string audioClipName_;                      // the AudioResource name

    // Every field back to its default, the clip name included.
    void Reset() { *this = AudioInfo(); }
};

// One entry of the playing pool.
struct AudioChannelSlot {
    bool inUse_ = false;
    AudioEmitter* owner_ = nullptr;  // null for a one-shot or a free slot
    // The last channel played in the slot; kept after the slot is freed.
    platform::sound::Channel channel_;
    AudioInfo* ownerInfo_ = nullptr;  // the owner's info_ while an emitter plays here
    AudioInfo ownInfo_;               // a one-shot's settings

    // Stops the channel; the owner loses its slot (index -1) and its info_ returns to the
    // defaults, clip name included; the own info is reset; the slot is free.
    void Reset();
};

// The sound-layer calls of the set-up, in order.
enum class AudioSetUpStep { CreateSystem, Initialise, GetCore, SetListenerCount, Set3DSettings };

// How the system is made. The default is the engine's: the default output device (silent when
// none opens).
struct AudioSystemOptions {
    platform::sound::SoundOutput output = platform::sound::SoundOutput::Device;
    int sampleRate = 0;
    // Test seam: asked before each set-up step; a result other than Ok is taken as the step's
    // result and the sound layer is not called for it.
    std::function<platform::sound::SoundResult(AudioSetUpStep)> stepResult;
};

class AudioSystem : public ISystem<AudioSystem> {
public:
    static constexpr int kChannelCount = 300;

    AudioSystem() : AudioSystem(AudioSystemOptions{}) {}
    explicit AudioSystem(const AudioSystemOptions& options);
    // Resets every slot in use, releases every sound, then the sound system.
    ~AudioSystem() override;

    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Registers a sound under the name (null when its creation fails); a name already registered
    // is reported and left as it is.
    void CreateSound(const std::string& name, const std::string& filePath, bool is3D, bool loop, bool stream);
    void CreateChannelGroup(const std::string& name);

    // Plays the emitter's clip in its slot (the first free one when it has none).
    void Play(AudioEmitter* emitter);
    void PlayOneShot(const std::string& clip, TVector3<float> position, float volume, float minDistance,
                     float maxDistance, const std::string& channelGroup);

    // Once per frame with the scaled frame time, after the particles and before rendering.
    void Update(float dt);

    // The sound layer's system (for rendering the loopback output); null when its creation failed.
    platform::sound::SoundSystem* GetSoundSystem() const { return studioSystem_.get(); }

    // Reached directly by the audio components and the script API.
    std::unique_ptr<platform::sound::SoundSystem> studioSystem_;
    platform::sound::SoundCore* coreSystem_ = nullptr;
    std::map<std::string, platform::sound::Sound> sounds_;
    std::map<std::string, platform::sound::ChannelGroup> channelGroups_;
    std::array<AudioChannelSlot, kChannelCount> channelSlots_;
    std::vector<AudioListener*> listeners_;
    AudioListener* mainListener_ = nullptr;
    TVector3<float> lastListenerPosition_{0.0f, 0.0f, 0.0f};
    std::int32_t maxPlayingPerFrame_ = 0;
    // The main listener whose position lastListenerPosition_ holds: a listener that was not main
    // at the previous update starts with no velocity. Compared, never dereferenced.
    const AudioListener* lastMainListener_ = nullptr;

private:
    // The group of that name for a play request; an unknown name is added with a null group, which
    // plays on the master.
    platform::sound::ChannelGroup GroupFor(const std::string& name);
    AudioChannelSlot* FirstFreeSlot();
    void UpdateListener(float dt);
};

// The engine's sound layer over OpenAL Soft (mixing, resampling, Doppler, 3D panning) and
// libsndfile (decoding). A SoundSystem owns one output and a SoundCore through which sounds are
// created and played. Sounds, channels and channel groups are small handles: each carries the
// slot it names and that slot's generation, and every call checks both, so a handle that is
// null, whose sound was released, whose channel ended or lost its voice, or whose system was
// released fails with InvalidHandle and changes nothing.
//
// Timing: a channel plays at once (IsPlaying is true right after PlaySound, before any
// Update), is no longer playing right after Stop, and counts as playing while paused or muted.
// A channel that ends by itself becomes a stale handle; Update recycles its voice.
//
// What is heard: gain = channel x group x master volume, each clamped at 0 (a negative volume
// is silent but GetVolume returns it); pitch = channel x group x master pitch; a channel is
// paused or muted when it, its group or the master is. 3D sounds are mono points attenuated by
// the inverse law clamped to [min, max] (gain 1 up to min, min/d between, min/max beyond);
// 2D sounds are neither attenuated nor panned. Velocities count for the Doppler shift up to half
// the speed of sound, so it bends the pitch at most threefold either way. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound/SoundTypes.h"

namespace platform::sound {

namespace detail {
class Engine;
}

class SoundCore;

class Sound {
public:
    Sound() = default;
    bool IsNull() const { return m_Index == kNullIndex; }
    explicit operator bool() const { return !IsNull(); }

    // Exactly the mode bits the sound was created with.
    SoundResult GetMode(SoundMode& mode) const;
    // Stops every channel playing the sound, then frees it; every copy of the handle goes stale.
    SoundResult Release();

private:
    friend class SoundCore;
    friend class detail::Engine;
    static constexpr uint32_t kNullIndex = UINT32_MAX;
    std::weak_ptr<detail::Engine> m_Engine;
    uint32_t m_Index = kNullIndex;
    uint32_t m_Generation = 0;
};

// A mixing bus of its own that mixes into the master. Its volume, pitch, pause and mute
// compose with its channels' own. It is not a point in space: its mode and 3D settings are
// checked and kept but place nothing.
class ChannelGroup {
public:
    ChannelGroup() = default;
    bool IsNull() const { return m_Index == kNullIndex; }
    explicit operator bool() const { return !IsNull(); }

    SoundResult IsPlaying(bool& playing) const;  // any channel of the group plays
    SoundResult Stop();                          // stops every channel of the group
    SoundResult SetPaused(bool paused);
    SoundResult SetMute(bool mute);
    SoundResult SetVolume(float volume);
    SoundResult GetVolume(float& volume) const;
    SoundResult SetPitch(float pitch);
    SoundResult SetMode(SoundMode mode);
    SoundResult Set3DAttributes(const SoundVector* position, const SoundVector* velocity);
    SoundResult Set3DMinMaxDistance(float minDistance, float maxDistance);

private:
    friend class SoundCore;
    friend class detail::Engine;
    static constexpr uint32_t kNullIndex = UINT32_MAX;
    std::weak_ptr<detail::Engine> m_Engine;
    uint32_t m_Index = kNullIndex;
    uint32_t m_Generation = 0;
};

// One playing instance of a sound on one voice.
class Channel {
public:
    Channel() = default;
    bool IsNull() const { return m_Index == kNullIndex; }
    explicit operator bool() const { return !IsNull(); }

    SoundResult IsPlaying(bool& playing) const;
    SoundResult Stop();
    SoundResult SetPaused(bool paused);
    SoundResult SetMute(bool mute);
    // Any finite value; above 1 amplifies (up to OpenAL's gain limit, 16), 0 or below is silent.
    SoundResult SetVolume(float volume);
    SoundResult GetVolume(float& volume) const;
    // Any finite value; 0 or below holds the sound nearly still (it keeps playing).
    SoundResult SetPitch(float pitch);
    // kModeLoopOff or kModeLoopNormal (other bits are rejected). Looping starts only with loop
    // normal; then the loop count applies.
    SoundResult SetMode(SoundMode mode);
    // Either pointer may be null to keep the old value. No effect is heard on a 2D sound.
    SoundResult Set3DAttributes(const SoundVector* position, const SoundVector* velocity);
    // 0 <= min <= max, finite; anything else is rejected and the old range kept.
    SoundResult Set3DMinMaxDistance(float minDistance, float maxDistance);
    // -1 (or any negative count) loops forever, 0 plays the current pass to its end, n plays n
    // more passes after the current one. May be changed while playing.
    SoundResult SetLoopCount(int loopCount);

private:
    friend class SoundCore;
    friend class detail::Engine;
    static constexpr uint32_t kNullIndex = UINT32_MAX;
    std::weak_ptr<detail::Engine> m_Engine;
    uint32_t m_Index = kNullIndex;
    uint32_t m_Generation = 0;
};

// The mixer of an initialised system: listener, 3D settings, sounds, groups and playing. It lives
// as long as its SoundSystem; before Initialise and after Release its calls give NotInitialised.
class SoundCore {
public:
    // Only one listener is supported.
    SoundResult SetListenerCount(int count);
    SoundResult Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    // Mode: one of kMode2D/kMode3D (2D when neither), one of kModeStream/kModeInMemory (in
    // memory when neither), one of kModeLoopOff/kModeLoopNormal (off when neither). On failure
    // `sound` is null.
    SoundResult CreateSound(const std::string& path, SoundMode mode, Sound& sound);
    SoundResult CreateChannelGroup(const std::string& name, ChannelGroup& group);
    // A null group plays on the master. On failure `channel` is null.
    SoundResult PlaySound(const Sound& sound, const ChannelGroup& group, bool paused, Channel& channel);
    // Null pointers keep the old value. Forward and up must be non-zero and not parallel.
    SoundResult SetListenerAttributes(int listener, const SoundVector* position, const SoundVector* velocity,
                                      const SoundVector* forward, const SoundVector* up);

private:
    friend class SoundSystem;
    SoundCore() = default;
    detail::Engine* m_Engine = nullptr;
};

class SoundSystem {
public:
    static SoundResult Create(std::unique_ptr<SoundSystem>& system);
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Chooses the output before Initialise. sampleRate 0 takes the default (the device's own, or
    // 44100 for the loopback); deviceName "" the default device.
    SoundResult SetOutput(SoundOutput output, int sampleRate = 0, const std::string& deviceName = {});
    // maxVoices in 1..4096. The flags are accepted and have no meaning here. When the device
    // does not open, the system falls back to the silent output and says so on standard error.
    SoundResult Initialise(int maxVoices, uint32_t flags, uint32_t coreFlags);
    SoundResult GetCore(SoundCore*& core);
    // Once per frame: recycles the voices of ended channels, feeds streams and long loops and,
    // on the silent output, lets the time since the last call pass.
    SoundResult Update();
    // Frees every sound, group, channel and the output; handles go stale. The system can be
    // initialised again.
    SoundResult Release();

    // The output in use (Silent after a fallback); meaningful once initialised.
    SoundOutput ActiveOutput() const { return m_ActiveOutput; }
    // Loopback output only: mixes `frames` frames of interleaved stereo float into `out`.
    SoundResult RenderLoopback(float* out, int frames);
    int OutputSampleRate() const;

private:
    SoundSystem();
    std::shared_ptr<detail::Engine> m_Engine;
    SoundCore m_Core;
    SoundOutput m_Output = SoundOutput::Device;
    SoundOutput m_ActiveOutput = SoundOutput::Device;
    int m_SampleRate = 0;
    std::string m_DeviceName;
};

}  // namespace platform::sound

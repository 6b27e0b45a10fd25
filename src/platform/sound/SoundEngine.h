// Inside the sound layer: the OpenAL device, context and voice pool behind a SoundSystem.
// Handles point here through a weak reference, so they outlive the system safely.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <array>
#include <chrono>
#include <deque>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/SoundDecoder.h"
#include "platform/sound/SoundSystem.h"

namespace platform::sound::detail {

inline constexpr int kMaxVoices = 4096;
// Copies of a sound decoded whole queued ahead on a source for a finite loop count; the rest is
// queued as they play.
inline constexpr int kMaxQueuedCopies = 64;
inline constexpr int kStreamBuffers = 4;
inline constexpr int64_t kStreamChunkFrames = 8192;
inline constexpr float kDefaultMinDistance = 1.0f;
inline constexpr float kDefaultMaxDistance = 10000.0f;

struct SoundData {
    bool alive = false;
    uint32_t generation = 0;
    SoundMode mode = 0;
    bool is3D = false;
    bool stream = false;
    std::string path;  // streams reopen the file for every channel
    // Sounds kept compressed in memory: the file's bytes, decoded by each channel as it plays.
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;
    ALuint buffer = 0;  // sounds decoded whole only
    ALenum format = 0;
};

struct GroupData {
    bool alive = false;
    uint32_t generation = 0;
    std::string name;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool paused = false;
    bool muted = false;
    SoundMode mode = kModeLoopOff;
    SoundVector position{};
    SoundVector velocity{};
    float minDistance = kDefaultMinDistance;
    float maxDistance = kDefaultMaxDistance;
};

// One decoded buffer on a stream's queue: where in the file it starts and in which pass.
struct StreamEntry {
    ALuint buffer = 0;
    int64_t fileFrame = 0;
    int64_t pass = 0;
    int64_t frames = 0;
};

struct StreamState {
    // The bytes an in-memory sound's decoder reads, kept while the channel plays.
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    SoundDecoder decoder;
    std::array<ALuint, kStreamBuffers> buffers{};
    std::vector<ALuint> spare;        // buffers not queued
    std::deque<StreamEntry> queued;   // in play order
    std::vector<int16_t> pcm;
    ALenum format = 0;
    int sampleRate = 0;
    int channels = 0;
    int64_t loopsLeft = 0;   // wraps the decoder may still make; -1 forever
    int64_t filePos = 0;     // the decoder's frame in the file
    int64_t pass = 0;        // wraps made so far
    int64_t fileLength = 0;  // frames in one pass, known once the end was reached
    bool exhausted = false;
};

struct Voice {
    ALuint source = 0;
    uint32_t generation = 0;
    bool active = false;
    uint32_t sound = 0;
    uint32_t group = 0;
    uint64_t serial = 0;  // play order, for stealing the oldest voice
    float volume = 1.0f;
    float pitch = 1.0f;
    bool paused = false;
    bool muted = false;
    bool loopNormal = false;
    int loopCount = -1;
    bool is3D = false;
    SoundVector position{};
    SoundVector velocity{};
    float minDistance = kDefaultMinDistance;
    float maxDistance = kDefaultMaxDistance;
    // In-memory feeding.
    int64_t frames = 0;         // length of one pass
    ALuint buffer = 0;
    int64_t playsToQueue = 0;   // passes still to queue for a finite loop count
    bool alLooping = false;     // OpenAL loops the queue (loop count -1)
    std::unique_ptr<StreamState> stream;
};

class Engine : public std::enable_shared_from_this<Engine> {
public:
    static SoundResult Open(SoundOutput requested, int sampleRate, const std::string& deviceName, int maxVoices,
                            std::shared_ptr<Engine>& engine, SoundOutput& active);
    ~Engine();

    // Core.
    SoundResult SetListenerCount(int count);
    SoundResult Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    SoundResult CreateSound(const std::string& path, SoundMode mode, Sound& sound);
    SoundResult CreateChannelGroup(const std::string& name, ChannelGroup& group);
    SoundResult PlaySound(const Sound& sound, const ChannelGroup& group, bool paused, Channel& channel);
    SoundResult SetListenerAttributes(int listener, const SoundVector* position, const SoundVector* velocity,
                                      const SoundVector* forward, const SoundVector* up);
    SoundResult Update();
    SoundResult Render(float* out, int frames);
    int SampleRate() const { return m_SampleRate; }

    // Sounds.
    SoundResult SoundGetMode(uint32_t index, uint32_t generation, SoundMode& mode);
    SoundResult SoundRelease(uint32_t index, uint32_t generation);

    // Channels.
    SoundResult ChannelIsPlaying(uint32_t index, uint32_t generation, bool& playing);
    SoundResult ChannelStop(uint32_t index, uint32_t generation);
    SoundResult ChannelSetPaused(uint32_t index, uint32_t generation, bool paused);
    SoundResult ChannelSetMute(uint32_t index, uint32_t generation, bool mute);
    SoundResult ChannelSetVolume(uint32_t index, uint32_t generation, float volume);
    SoundResult ChannelGetVolume(uint32_t index, uint32_t generation, float& volume);
    SoundResult ChannelSetPitch(uint32_t index, uint32_t generation, float pitch);
    SoundResult ChannelSetMode(uint32_t index, uint32_t generation, SoundMode mode);
    SoundResult ChannelSet3DAttributes(uint32_t index, uint32_t generation, const SoundVector* position,
                                       const SoundVector* velocity);
    SoundResult ChannelSet3DMinMaxDistance(uint32_t index, uint32_t generation, float minDistance,
                                           float maxDistance);
    SoundResult ChannelSetLoopCount(uint32_t index, uint32_t generation, int loopCount);

    // Groups.
    SoundResult GroupIsPlaying(uint32_t index, uint32_t generation, bool& playing);
    SoundResult GroupStop(uint32_t index, uint32_t generation);
    SoundResult GroupSetPaused(uint32_t index, uint32_t generation, bool paused);
    SoundResult GroupSetMute(uint32_t index, uint32_t generation, bool mute);
    SoundResult GroupSetVolume(uint32_t index, uint32_t generation, float volume);
    SoundResult GroupGetVolume(uint32_t index, uint32_t generation, float& volume);
    SoundResult GroupSetPitch(uint32_t index, uint32_t generation, float pitch);
    SoundResult GroupSetMode(uint32_t index, uint32_t generation, SoundMode mode);
    SoundResult GroupSet3DAttributes(uint32_t index, uint32_t generation, const SoundVector* position,
                                     const SoundVector* velocity);
    SoundResult GroupSet3DMinMaxDistance(uint32_t index, uint32_t generation, float minDistance,
                                         float maxDistance);

private:
    Engine() = default;
    void Enter() const;

    Voice* FindVoice(uint32_t index, uint32_t generation);
    GroupData* FindGroup(uint32_t index, uint32_t generation);
    bool InGroup(const Voice& v, uint32_t group) const;

    // True while the voice plays (paused counts); an ended voice is recycled and gives false.
    bool KeepAlive(Voice& v);
    void Service(Voice& v);
    void ServiceAll();
    void Finalise(Voice& v);
    Voice* AllocateVoice();

    void ApplyGain(Voice& v);
    void ApplyPitch(Voice& v);
    void ApplyPaused(Voice& v);
    bool EffectivelyPaused(const Voice& v) const;
    void Restart(Voice& v);
    void Apply3D(Voice& v);
    void ApplyLoop(Voice& v);
    int64_t EffectiveLoops(const Voice& v) const;

    void QueueCopies(Voice& v, int64_t count);
    void RebuildMemoryQueue(Voice& v, int64_t loops);
    bool QueueStreamBuffer(Voice& v, ALuint buffer);
    void ServiceStream(Voice& v);
    void ApplyStreamLoop(Voice& v, int64_t loops);

    void AdvanceSilentClock();
    // Converts a velocity for OpenAL, its speed capped for the Doppler shift.
    void VelocityToAl(const SoundVector& velocity, ALfloat out[3]) const;

    ALCdevice* m_Device = nullptr;
    ALCcontext* m_Context = nullptr;
    SoundOutput m_Output = SoundOutput::Device;
    int m_SampleRate = 0;
    LPALCRENDERSAMPLESSOFT m_RenderSamples = nullptr;
    bool m_HasSpatialize = false;
    bool m_HasDirectChannels = false;

    std::vector<Voice> m_Voices;
    std::vector<SoundData> m_Sounds;
    std::vector<uint32_t> m_FreeSounds;
    std::vector<GroupData> m_Groups;  // [0] is the master
    uint64_t m_NextSerial = 1;

    int m_ListenerCount = 1;
    float m_RolloffScale = 1.0f;
    float m_MaxDopplerSpeed = 0.0f;
    SoundVector m_ListenerVelocity{};
    SoundVector m_ListenerForward{0.0f, 0.0f, 1.0f};
    SoundVector m_ListenerUp{0.0f, 1.0f, 0.0f};

    // Silent output: the time not yet rendered.
    std::chrono::steady_clock::time_point m_SilentLast{};
    double m_SilentFraction = 0.0;
    std::vector<int16_t> m_SilentScratch;
};

}  // namespace platform::sound::detail

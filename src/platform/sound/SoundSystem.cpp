/*
 * Turns calls on small handles and on a system object into calls on one shared engine, adding
 * lifetime checks but no sound logic. Sound, channel and group calls lock a weak reference and
 * pass on their slot index and generation, which the engine judges. SoundCore calls go through a
 * plain pointer that SoundSystem sets once Initialise succeeds and clears in Release. SoundSystem
 * holds the engine by shared pointer, so the order is Create, optionally SetOutput, then
 * Initialise, then sounds and playing, with Update each frame. Out handles and values are reset
 * before any check can return early.
 */
#include "platform/sound/SoundSystem.h"

#include "platform/sound/SoundEngine.h"

namespace platform::sound {

// The switch has no default, so a compiler can warn when a new result lacks a text. A number
// outside the enumerators, such as 99 cast to SoundResult, drops past the switch to the last
// return. The texts are literals and need no freeing.
const char* SoundResultText(SoundResult result) {
    switch (result) {
        case SoundResult::Ok: return "ok";
        case SoundResult::InvalidHandle: return "invalid handle";
        case SoundResult::InvalidParam: return "invalid parameter";
        case SoundResult::NotInitialised: return "not initialised";
        case SoundResult::AlreadyInitialised: return "already initialised";
        case SoundResult::OutputFailed: return "no output could be opened";
        case SoundResult::FileNotFound: return "file not found";
        case SoundResult::FileUnreadable: return "not a readable sound file";
        case SoundResult::FileTooLarge: return "too large to decode into memory";
        case SoundResult::OutOfResources: return "out of OpenAL buffers or sources";
        case SoundResult::WrongOutput: return "not available on this output";
    }
    return "unknown result";
}

// Every handle call reaches its engine through the weak reference; a released system leaves
// nothing to reach.
#define SOUND_FORWARD(call)                                  \
    std::shared_ptr<detail::Engine> engine = m_Engine.lock(); \
    if (!engine) return SoundResult::InvalidHandle;           \
    return engine->call

// ---------------------------------------------------------------------------------------------
// Sound

SoundResult Sound::GetMode(SoundMode& mode) const {
    // Written before the macro, because the macro returns early when the engine is gone and mode
    // would otherwise keep the caller's old value.
    mode = 0;
    SOUND_FORWARD(SoundGetMode(m_Index, m_Generation, mode));
}

// The handle itself is not cleared: index and generation stay, so IsNull is still false
// afterwards. Use the returned result, not IsNull, to tell whether the sound still exists.
SoundResult Sound::Release() { SOUND_FORWARD(SoundRelease(m_Index, m_Generation)); }

// ---------------------------------------------------------------------------------------------
// Channel

SoundResult Channel::IsPlaying(bool& playing) const {
    // A channel that has ended gives InvalidHandle rather than Ok, so this preset makes a caller
    // that looks at the flag alone read it as not playing.
    playing = false;
    SOUND_FORWARD(ChannelIsPlaying(m_Index, m_Generation, playing));
}
SoundResult Channel::Stop() { SOUND_FORWARD(ChannelStop(m_Index, m_Generation)); }
SoundResult Channel::SetPaused(bool paused) { SOUND_FORWARD(ChannelSetPaused(m_Index, m_Generation, paused)); }
SoundResult Channel::SetMute(bool mute) { SOUND_FORWARD(ChannelSetMute(m_Index, m_Generation, mute)); }
SoundResult Channel::SetVolume(float volume) { SOUND_FORWARD(ChannelSetVolume(m_Index, m_Generation, volume)); }
SoundResult Channel::GetVolume(float& volume) const {
    volume = 0.0f;
    SOUND_FORWARD(ChannelGetVolume(m_Index, m_Generation, volume));
}
SoundResult Channel::SetPitch(float pitch) { SOUND_FORWARD(ChannelSetPitch(m_Index, m_Generation, pitch)); }
SoundResult Channel::SetMode(SoundMode mode) { SOUND_FORWARD(ChannelSetMode(m_Index, m_Generation, mode)); }
SoundResult Channel::Set3DAttributes(const SoundVector* position, const SoundVector* velocity) {
    SOUND_FORWARD(ChannelSet3DAttributes(m_Index, m_Generation, position, velocity));
}
SoundResult Channel::Set3DMinMaxDistance(float minDistance, float maxDistance) {
    SOUND_FORWARD(ChannelSet3DMinMaxDistance(m_Index, m_Generation, minDistance, maxDistance));
}
SoundResult Channel::SetLoopCount(int loopCount) {
    SOUND_FORWARD(ChannelSetLoopCount(m_Index, m_Generation, loopCount));
}

// ---------------------------------------------------------------------------------------------
// ChannelGroup

SoundResult ChannelGroup::IsPlaying(bool& playing) const {
    playing = false;
    SOUND_FORWARD(GroupIsPlaying(m_Index, m_Generation, playing));
}
SoundResult ChannelGroup::Stop() { SOUND_FORWARD(GroupStop(m_Index, m_Generation)); }
SoundResult ChannelGroup::SetPaused(bool paused) { SOUND_FORWARD(GroupSetPaused(m_Index, m_Generation, paused)); }
SoundResult ChannelGroup::SetMute(bool mute) { SOUND_FORWARD(GroupSetMute(m_Index, m_Generation, mute)); }
SoundResult ChannelGroup::SetVolume(float volume) { SOUND_FORWARD(GroupSetVolume(m_Index, m_Generation, volume)); }
SoundResult ChannelGroup::GetVolume(float& volume) const {
    volume = 0.0f;
    SOUND_FORWARD(GroupGetVolume(m_Index, m_Generation, volume));
}
SoundResult ChannelGroup::SetPitch(float pitch) { SOUND_FORWARD(GroupSetPitch(m_Index, m_Generation, pitch)); }
SoundResult ChannelGroup::SetMode(SoundMode mode) { SOUND_FORWARD(GroupSetMode(m_Index, m_Generation, mode)); }
SoundResult ChannelGroup::Set3DAttributes(const SoundVector* position, const SoundVector* velocity) {
    SOUND_FORWARD(GroupSet3DAttributes(m_Index, m_Generation, position, velocity));
}
SoundResult ChannelGroup::Set3DMinMaxDistance(float minDistance, float maxDistance) {
    SOUND_FORWARD(GroupSet3DMinMaxDistance(m_Index, m_Generation, minDistance, maxDistance));
}

#undef SOUND_FORWARD

// ---------------------------------------------------------------------------------------------
// SoundCore

SoundResult SoundCore::SetListenerCount(int count) {
    // Tests the plain pointer, not a weak one, so it relies on SoundSystem clearing it before the
    // engine goes.
    if (!m_Engine) return SoundResult::NotInitialised;
    return m_Engine->SetListenerCount(count);
}

SoundResult SoundCore::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) {
    if (!m_Engine) return SoundResult::NotInitialised;
    return m_Engine->Set3DSettings(dopplerScale, distanceFactor, rolloffScale);
}

SoundResult SoundCore::CreateSound(const std::string& path, SoundMode mode, Sound& sound) {
    // Overwriting a handle frees nothing in the engine. A caller that passes a handle still in use
    // loses its way to that sound, which stays loaded until another copy releases it or the system
    // is released.
    sound = Sound();
    if (!m_Engine) return SoundResult::NotInitialised;
    return m_Engine->CreateSound(path, mode, sound);
}

SoundResult SoundCore::CreateChannelGroup(const std::string& name, ChannelGroup& group) {
    group = ChannelGroup();
    if (!m_Engine) return SoundResult::NotInitialised;
    return m_Engine->CreateChannelGroup(name, group);
}

SoundResult SoundCore::PlaySound(const Sound& sound, const ChannelGroup& group, bool paused, Channel& channel) {
    // Dropping the old handle does not stop what it was playing; call Stop first if that channel
    // should end.
    channel = Channel();
    if (!m_Engine) return SoundResult::NotInitialised;
    return m_Engine->PlaySound(sound, group, paused, channel);
}

SoundResult SoundCore::SetListenerAttributes(int listener, const SoundVector* position, const SoundVector* velocity,
                                             const SoundVector* forward, const SoundVector* up) {
    if (!m_Engine) return SoundResult::NotInitialised;
    return m_Engine->SetListenerAttributes(listener, position, velocity, forward, up);
}

// ---------------------------------------------------------------------------------------------
// SoundSystem

SoundSystem::SoundSystem() = default;

// Release can run twice without harm, so destroying a system that was already released, or not yet
// initialised, is fine.
SoundSystem::~SoundSystem() { Release(); }

SoundResult SoundSystem::Create(std::unique_ptr<SoundSystem>& system) {
    // The constructor is private, so std::make_unique cannot reach it. A system already held by
    // the pointer is destroyed here, after the new one is built, and its handles go stale. No
    // output is opened yet.
    system.reset(new SoundSystem());
    return SoundResult::Ok;
}

SoundResult SoundSystem::SetOutput(SoundOutput output, int sampleRate, const std::string& deviceName) {
    // The settings are read when Initialise opens the engine, so a change while one is open is
    // refused. Both checks come before the first assignment, so a refused call leaves the earlier
    // choice whole.
    if (m_Engine) return SoundResult::AlreadyInitialised;
    if (sampleRate < 0) return SoundResult::InvalidParam;
    m_Output = output;
    m_SampleRate = sampleRate;
    m_DeviceName = deviceName;
    return SoundResult::Ok;
}

SoundResult SoundSystem::Initialise(int maxVoices, uint32_t /*flags*/, uint32_t /*coreFlags*/) {
    if (m_Engine) return SoundResult::AlreadyInitialised;
    // A local receives the output actually opened, so a failed Open leaves m_ActiveOutput as it
    // was. The core gets its pointer last, after success, and until then its calls give
    // NotInitialised.
    SoundOutput active = m_Output;
    const SoundResult r = detail::Engine::Open(m_Output, m_SampleRate, m_DeviceName, maxVoices, m_Engine, active);
    if (r != SoundResult::Ok) return r;
    m_ActiveOutput = active;
    m_Core.m_Engine = m_Engine.get();
    return SoundResult::Ok;
}

SoundResult SoundSystem::GetCore(SoundCore*& core) {
    // The core is a member, so its address is the same before Initialise and across Release and a
    // new Initialise. It dangles once the system is destroyed.
    core = &m_Core;
    return SoundResult::Ok;
}

SoundResult SoundSystem::Update() {
    if (!m_Engine) return SoundResult::NotInitialised;
    return m_Engine->Update();
}

SoundResult SoundSystem::Release() {
    // The core's pointer is cleared first so that it does not outlive the engine. The output,
    // sample rate and device name are kept, so a later Initialise uses them again without another
    // SetOutput.
    m_Core.m_Engine = nullptr;
    m_Engine.reset();
    return SoundResult::Ok;
}

SoundResult SoundSystem::RenderLoopback(float* out, int frames) {
    if (!m_Engine) return SoundResult::NotInitialised;
    return m_Engine->Render(out, frames);
}

// Reports the engine's rate, not the one asked for: after SetOutput with 0 it gives the rate in
// use, and 0 here means there is no engine.
int SoundSystem::OutputSampleRate() const { return m_Engine ? m_Engine->SampleRate() : 0; }

}  // namespace platform::sound

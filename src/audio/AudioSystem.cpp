// The audio system: set-up, sounds and groups, plays, the per-frame update and the slots.
#include "audio/AudioSystem.h"

#include <algorithm>
#include <cstdio>

#include "audio/AudioEmitter.h"
#include "audio/AudioListener.h"
#include "prefs/PlayerPref.h"
#include "scene/GameObject.h"
#include "scene/Transform.h"

using platform::sound::Channel;
using platform::sound::ChannelGroup;
using platform::sound::Sound;
using platform::sound::SoundMode;
using platform::sound::SoundResult;
using platform::sound::SoundSystem;
using platform::sound::SoundVector;

namespace {

constexpr const char* kStatName = "MaxNumberOfAudioPlayingPerFrame";
constexpr const char* kStatTable = "ENGINE_STATS";

// Each line is flushed at once, so a failure report is already out if the program stops soon after
// it.
void PrintLine(const char* text, const std::string& name = {}) {
    std::printf("%s%s\n", text, name.c_str());
    std::fflush(stdout);
}

// Null objects and objects without a Transform answer the origin, so callers can use the result
// without a check of their own.
TVector3<float> WorldPosition(const GameObject* object) {
    if (object == nullptr) return {0.0f, 0.0f, 0.0f};
    const Transform* transform = object->GetComponent<Transform>();
    return transform != nullptr ? transform->m_WorldPosition : TVector3<float>{0.0f, 0.0f, 0.0f};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Slots

void AudioChannelSlot::Reset() {
    // The channel stops first, then both ends of the link are undone: the emitter's slotIndex_
    // goes back to -1 and its info_ to defaults through ownerInfo_. The two pointers are cleared
    // last because the steps above need them. A one-shot has neither, so for it only ownInfo_ is
    // reset.
    if (channel_) channel_.Stop();
    if (owner_ != nullptr) owner_->slotIndex_ = -1;
    if (ownerInfo_ != nullptr) ownerInfo_->Reset();
    ownInfo_.Reset();
    inUse_ = false;
    owner_ = nullptr;
    ownerInfo_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Set-up and shutdown

AudioSystem::AudioSystem(const AudioSystemOptions& options) {
    // The maximum continues from the stored value, and Update only ever raises it: with 12 stored,
    // a frame with 9 playing emitters leaves 12.
    maxPlayingPerFrame_ = PlayerPref::GetVariable<std::int32_t>(kStatName, kStatTable);

    // Each step's result: the seam's, when it names a failure, else the sound layer's.
    auto step = [&options](AudioSetUpStep which, auto&& call) {
        // A forced failure returns before the real call is made; a forced Ok does not replace the
        // call but lets it run.
        if (options.stepResult) {
            const SoundResult forced = options.stepResult(which);
            if (forced != SoundResult::Ok) return forced;
        }
        return call();
    };

    // The system, on the chosen output.
    if (step(AudioSetUpStep::CreateSystem, [this] { return SoundSystem::Create(studioSystem_); }) != SoundResult::Ok) {
        // With the pointer empty, the whole block below is skipped and construction still
        // finishes; the game then runs without sound.
        studioSystem_.reset();
        PrintLine("AUDIO SYSTEM : FAIL - FMOD Studio System");
    }
    if (studioSystem_) {
        studioSystem_->SetOutput(options.output, options.sampleRate);
        if (step(AudioSetUpStep::Initialise, [this] { return studioSystem_->Initialise(kChannelCount, 1, 0x10000); }) !=
            SoundResult::Ok)
            PrintLine("AUDIO SYSTEM : FAIL - Channels");
        // A failed Initialise is only reported, while a failed GetCore clears coreSystem_, the
        // pointer that creating, playing and listener placement test before they do anything.
        if (step(AudioSetUpStep::GetCore, [this] { return studioSystem_->GetCore(coreSystem_); }) != SoundResult::Ok) {
            coreSystem_ = nullptr;
            PrintLine("AUDIO SYSTEM : FAIL - FMOD System");
        }
    }

    // One listener, unscaled 3D settings, the two groups.
    if (coreSystem_ != nullptr) {
        if (step(AudioSetUpStep::SetListenerCount, [this] { return coreSystem_->SetListenerCount(1); }) !=
            SoundResult::Ok)
            PrintLine("AUDIO SYSTEM : FAIL - Listener");
        if (step(AudioSetUpStep::Set3DSettings, [this] { return coreSystem_->Set3DSettings(1.0f, 1.0f, 1.0f); }) !=
            SoundResult::Ok)
            PrintLine("AUDIO SYSTEM : FAIL - 3D settings");
    }
    CreateChannelGroup("SFX");
    CreateChannelGroup("BGM");
}

AudioSystem::~AudioSystem() {
    // Slots go first, while sounds and system still exist: Reset stops each channel and sets the
    // holding emitter's slotIndex_ to -1, so no emitter keeps an index into a system that is gone.
    // Then come the sounds, and the system that made them last.
    for (AudioChannelSlot& slot : channelSlots_)
        if (slot.inUse_) slot.Reset();
    for (auto& [name, sound] : sounds_)
        if (sound) sound.Release();
    sounds_.clear();
    // The groups go with the system.
    coreSystem_ = nullptr;
    if (studioSystem_) studioSystem_->Release();
    studioSystem_.reset();
}

void AudioSystem::CreateSound(const std::string& name, const std::string& filePath, bool is3D, bool loop,
                              bool stream) {
    if (coreSystem_ == nullptr) return;
    // A name stays taken until AudioResource::Unload erases it, even when its creation failed.
    if (sounds_.count(name) != 0) {
        PrintLine("AUDIO SYSTEM : FAIL - Audio already exist : ", name);
        return;
    }
    using namespace platform::sound;
    // One flag is picked from each of three pairs. An AudioResource with its default settings
    // gives kMode3D | kModeInMemory | kModeLoopOff.
    const SoundMode mode = (is3D ? kMode3D : kMode2D) | (stream ? kModeStream : kModeInMemory) |
                           (loop ? kModeLoopNormal : kModeLoopOff);
    Sound sound;
    if (coreSystem_->CreateSound(filePath, mode, sound) != SoundResult::Ok) {
        sound = Sound();
        PrintLine("AUDIO SYSTEM : FAIL - Audio creation : ", name);
    } else {
        PrintLine("AUDIO SYSTEM : Pass - Audio creation : ", name);
    }
    // A failed creation is stored too, as an empty Sound. Finding the name is therefore not
    // enough: Play and PlayOneShot also test the handle.
    sounds_.emplace(name, sound);
}

void AudioSystem::CreateChannelGroup(const std::string& name) {
    if (coreSystem_ == nullptr) return;
    if (channelGroups_.count(name) != 0) {
        PrintLine("AUDIO SYSTEM : FAIL - Channel group already exist : ", name);
        return;
    }
    ChannelGroup group;
    if (coreSystem_->CreateChannelGroup(name, group) != SoundResult::Ok) {
        group = ChannelGroup();
        PrintLine("AUDIO SYSTEM : FAIL - New channel group created : ", name);
    } else {
        PrintLine("AUDIO SYSTEM : PASS - New channel group created : ", name);
    }
    channelGroups_.emplace(name, group);
}

// ---------------------------------------------------------------------------------------------
// Playing

ChannelGroup AudioSystem::GroupFor(const std::string& name) {
    // An unknown name is inserted with an empty group, so CreateChannelGroup would afterwards
    // report that name as existing.
    return channelGroups_.try_emplace(name).first->second;
}

AudioChannelSlot* AudioSystem::FirstFreeSlot() {
    // The lowest free index wins. A sound that has ended still occupies its slot until the next
    // Update notices it or its emitter stops.
    for (AudioChannelSlot& slot : channelSlots_)
        if (!slot.inUse_) return &slot;
    return nullptr;
}

void AudioSystem::Play(AudioEmitter* emitter) {
    if (emitter == nullptr || emitter->m_OwnerObject == nullptr || coreSystem_ == nullptr) return;
    auto found = sounds_.find(emitter->info_.audioClipName_);
    // A name whose creation failed has no sound to play.
    if (found == sounds_.end() || !found->second) return;
    const Sound& sound = found->second;

    // The emitter's own slot, its channel stopped; else the first free one.
    AudioChannelSlot* slot = nullptr;
    const std::int32_t index = emitter->slotIndex_;
    // The index counts only if the slot names this emitter as its owner in return. An emitter thus
    // holds one slot at most, and playing it again restarts the sound there.
    if (index >= 0 && index < kChannelCount && channelSlots_[static_cast<std::size_t>(index)].owner_ == emitter) {
        slot = &channelSlots_[static_cast<std::size_t>(index)];
        // Only the channel is stopped. A full Reset would also return the emitter's info_ to
        // defaults, losing the volume, pitch and loop settings read below.
        slot->channel_.Stop();
    } else {
        slot = FirstFreeSlot();
        // With every slot in use the play is dropped silently and the emitter is left unchanged.
        if (slot == nullptr) return;
        slot->inUse_ = true;
        slot->owner_ = emitter;
        emitter->slotIndex_ = static_cast<std::int32_t>(slot - channelSlots_.data());
    }

    const AudioInfo& info = emitter->info_;
    coreSystem_->PlaySound(sound, GroupFor(emitter->channelGroupName_), false, slot->channel_);
    Channel& channel = slot->channel_;
    // Looping is governed by the count alone, whatever loop flag the sound was created with: 0
    // plays once, 2 plays the sound and repeats it twice.
    channel.SetMode(platform::sound::kModeLoopNormal);
    channel.SetLoopCount(info.loop_ ? info.loopCount_ : 0);
    channel.SetVolume(info.volume_);
    channel.SetPitch(info.pitch_);
    channel.SetMute(info.mute_);

    // The position the channel starts from is the one the first update measures the velocity
    // against, whatever the mode (the update places 2D sounds too).
    const TVector3<float> position = WorldPosition(emitter->m_OwnerObject);
    SoundMode mode = 0;
    sound.GetMode(mode);
    if ((mode & platform::sound::kMode3D) != 0 && emitter->m_OwnerObject->GetComponent<Transform>() != nullptr) {
        channel.Set3DAttributes(&position, nullptr);
        channel.Set3DMinMaxDistance(info.minDistance3D_, info.maxDistance3D_);
    }
    emitter->info_.lastPosition_ = position;
    // This points into the emitter itself, so the slot must be freed before the emitter goes; its
    // destructor does that.
    slot->ownerInfo_ = &emitter->info_;
}

void AudioSystem::PlayOneShot(const std::string& clip, TVector3<float> position, float volume, float minDistance,
                              float maxDistance, const std::string& channelGroup) {
    if (coreSystem_ == nullptr) return;
    auto found = sounds_.find(clip);
    if (found == sounds_.end() || !found->second) return;
    AudioChannelSlot* slot = FirstFreeSlot();
    if (slot == nullptr) return;
    // The slot is claimed with owner_ left null, which is how Update recognises a one-shot: it
    // checks for the end of the sound and does nothing else.
    slot->inUse_ = true;

    const Sound& sound = found->second;
    coreSystem_->PlaySound(sound, GroupFor(channelGroup), false, slot->channel_);
    Channel& channel = slot->channel_;
    channel.SetMode(platform::sound::kModeLoopNormal);
    channel.SetLoopCount(0);
    channel.SetVolume(volume);
    channel.SetPitch(1.0f);
    channel.SetMute(false);
    SoundMode mode = 0;
    sound.GetMode(mode);
    if ((mode & platform::sound::kMode3D) != 0) {
        channel.Set3DAttributes(&position, nullptr);
        channel.Set3DMinMaxDistance(minDistance, maxDistance);
    }

    // No emitter holds these settings, so the slot keeps its own copy until Reset.
    AudioInfo& own = slot->ownInfo_;
    own.audioClipName_ = clip;
    own.volume_ = volume;
    own.minDistance3D_ = minDistance;
    own.maxDistance3D_ = maxDistance;
    own.position_ = position;
    own.lastPosition_ = position;
}

// ---------------------------------------------------------------------------------------------
// The frame

void AudioSystem::Update(float dt) {
    // Slots: free the ended ones; move, fade and count the emitters' channels.
    std::int32_t playingEmitters = 0;
    for (AudioChannelSlot& slot : channelSlots_) {
        if (!slot.inUse_) continue;
        bool playing = false;
        // A failed query counts as ended, so a slot whose channel can no longer be asked is freed
        // as well.
        if (slot.channel_.IsPlaying(playing) != SoundResult::Ok) playing = false;
        if (!playing) {
            slot.Reset();
            continue;
        }
        AudioEmitter* emitter = slot.owner_;
        if (emitter == nullptr) continue;  // one-shots stay where they were played

        const TVector3<float> position = WorldPosition(emitter->m_OwnerObject);
        AudioInfo* info = slot.ownerInfo_ != nullptr ? slot.ownerInfo_ : &emitter->info_;
        // Units per second: moving from x = 2 to x = 2.5 with dt = 0.25 gives 2. A paused frame
        // has dt 0 and gets zero velocity instead of a division by zero.
        const TVector3<float> velocity = dt != 0.0f ? (position - info->lastPosition_) / dt : TVector3<float>{};
        info->lastPosition_ = position;
        slot.channel_.Set3DAttributes(&position, &velocity);

        // A paused sound holds its fade where it is.
        if (emitter->isFading_ && !info->paused_) {
            emitter->fadeElapsed_ += dt;
            // A fade without a positive length is over at once: silent, then stopped.
            const bool finished = !(emitter->fadeDuration_ > 0.0f) || emitter->fadeElapsed_ >= emitter->fadeDuration_;
            const float m = finished ? 1.0f : emitter->fadeElapsed_ / emitter->fadeDuration_;
            // The fade is linear from the emitter's own volume: volume_ 0.8, 0.5 s into a 2 s
            // fade, gives m = 0.25 and 0.6. The volume is read before Stop, which resets info_.
            slot.channel_.SetVolume(m >= 1.0f ? 0.0f : info->volume_ * (1.0f - m));
            // Found playing, it still counts in this frame.
            if (finished) emitter->Stop();
        }
        // One-shots have left the loop body above, so the statistic counts emitters only.
        ++playingEmitters;
    }

    // The statistic, every frame.
    maxPlayingPerFrame_ = std::max(maxPlayingPerFrame_, playingEmitters);
    PlayerPref::SetVariable<std::int32_t>(kStatName, maxPlayingPerFrame_, kStatTable);

    // The listener is placed after the emitters and before the sound layer's own update, so that
    // update works with this frame's positions for both.
    UpdateListener(dt);
    if (studioSystem_) studioSystem_->Update();
}

void AudioSystem::UpdateListener(float dt) {
    if (coreSystem_ == nullptr) return;
    // These values stand when there is no main listener or it has no Transform: at the origin,
    // facing +z, with +y up.
    SoundVector position{0.0f, 0.0f, 0.0f}, velocity{0.0f, 0.0f, 0.0f};
    SoundVector forward{0.0f, 0.0f, 1.0f}, up{0.0f, 1.0f, 0.0f};
    if (mainListener_ != nullptr) {
        const GameObject* object = mainListener_->m_OwnerObject;
        const Transform* transform = object != nullptr ? object->GetComponent<Transform>() : nullptr;
        if (transform != nullptr) {
            position = transform->m_WorldPosition;
            forward = transform->GetForwardVector();
            up = transform->GetUpwardVector();
        }
        // A listener that has just become the main one has no previous position of its own.
        if (dt != 0.0f && mainListener_ == lastMainListener_) velocity = (position - lastListenerPosition_) / dt;
    }
    if (coreSystem_->SetListenerAttributes(0, &position, &velocity, &forward, &up) != SoundResult::Ok)
        PrintLine("AUDIO SYSTEM : FAIL - Set Listener position");
    lastListenerPosition_ = position;
    // Remembering who was main keeps a change of listener from looking like movement: handing over
    // from x = 0 to x = 100 gives zero velocity for that frame, then normal differences. The
    // pointer is only compared here, and AudioListener's destructor clears it.
    lastMainListener_ = mainListener_;
}

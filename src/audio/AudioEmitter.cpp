// AudioEmitter: registration, stop, clip changes and destruction.
#include "audio/AudioEmitter.h"

#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"

// Only the clip, playback settings and channel group are listed as properties; the slot index and
// the fade fields are left out.
ZARNITH_REFLECT_COMPONENT(AudioEmitter, IComponent, ZARNITH_PROPERTY(info_.audioClipName_),
                          ZARNITH_PROPERTY(channelGroupName_), ZARNITH_PROPERTY(info_.mute_),
                          ZARNITH_PROPERTY(info_.volume_), ZARNITH_PROPERTY(info_.pitch_),
                          ZARNITH_PROPERTY(info_.loop_), ZARNITH_PROPERTY(info_.loopCount_),
                          ZARNITH_PROPERTY(info_.minDistance3D_), ZARNITH_PROPERTY(info_.maxDistance3D_));

AudioEmitter::AudioEmitter(GameObject* owner) : IComponent("AudioEmitter", owner) {}

// Without this, the slot's owner_ would go on pointing at a destroyed emitter.
AudioEmitter::~AudioEmitter() { Stop(); }

void AudioEmitter::Stop() {
    if (slotIndex_ == -1) return;
    AudioSystem* audio = AudioSystem::Instance();
    if (audio != nullptr && slotIndex_ >= 0 && slotIndex_ < AudioSystem::kChannelCount) {
        AudioChannelSlot& slot = audio->channelSlots_[static_cast<std::size_t>(slotIndex_)];
        // A slot that now has another owner is left alone, since resetting it would cut off that
        // emitter's sound.
        if (slot.owner_ == this) slot.Reset();
    }
    // Cleared even when no slot was reset, so a second Stop returns at once.
    slotIndex_ = -1;
    isFading_ = false;
}

bool AudioEmitter::SetClip(std::string clipName) {
    // Comes before the lookup, so an unknown name silences the emitter too.
    Stop();
    AudioSystem* audio = AudioSystem::Instance();
    if (audio != nullptr && audio->sounds_.count(clipName) != 0) {
        info_.audioClipName_ = std::move(clipName);
        return true;
    }
    info_.audioClipName_.clear();
    return false;
}

bool AudioEmitter::SetClipAndPlay(std::string clipName) {
    if (!SetClip(std::move(clipName))) return false;
    if (AudioSystem* audio = AudioSystem::Instance()) audio->Play(this);
    // Stop returns early when no slot is held and then leaves this flag as it was, so it is
    // cleared here.
    isFading_ = false;
    return true;
}

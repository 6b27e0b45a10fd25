// AudioListener: registration, joining the audio system's list, the main role and destruction.
#include "audio/AudioListener.h"

#include <algorithm>

#include "audio/AudioSystem.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"

ZARNITH_REFLECT_COMPONENT(AudioListener, IComponent, ZARNITH_PROPERTY(isMain_));

AudioListener::AudioListener(GameObject* owner) : IComponent("AudioListener", owner) {
    AudioSystem* audio = AudioSystem::Instance();
    if (audio == nullptr || owner == nullptr || owner->m_Layer == nullptr) return;
    audio->listeners_.push_back(this);
    if (audio->mainListener_ != nullptr) audio->mainListener_->isMain_ = false;
    audio->mainListener_ = this;
    isMain_ = true;
}

AudioListener::~AudioListener() {
    AudioSystem* audio = AudioSystem::Instance();
    if (audio == nullptr) return;
    std::vector<AudioListener*>& list = audio->listeners_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Also a main listener outside any layer (an archetype's, made main by its post-load step)
    // gives the role up, so that the system never keeps it.
    if (audio->mainListener_ == this) {
        audio->mainListener_ = list.empty() ? nullptr : list.back();
        if (audio->mainListener_ != nullptr) audio->mainListener_->isMain_ = true;
    }
    if (audio->lastMainListener_ == this) audio->lastMainListener_ = nullptr;
}

void AudioListener::SetMain(bool isMain) {
    AudioSystem* audio = AudioSystem::Instance();
    isMain_ = isMain;
    if (audio == nullptr) return;
    if (isMain) {
        if (audio->mainListener_ != nullptr) audio->mainListener_->isMain_ = false;
        audio->mainListener_ = this;
        isMain_ = true;
        return;
    }
    audio->mainListener_ = nullptr;
    const std::vector<AudioListener*>& list = audio->listeners_;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (*it == this) continue;
        audio->mainListener_ = *it;
        (*it)->isMain_ = true;
        break;
    }
}

// The sound source of a game object: its clip and playback settings, the channel group it plays
// on and the fade-out the audio system runs. The audio system moves and fades its sound; the
// emitter itself does nothing per frame. An object may carry several.
#pragma once

#include <cstdint>
#include <string>

#include "audio/AudioSystem.h"
#include "scene/IComponent.h"

class AudioEmitter : public IComponent {
public:
    explicit AudioEmitter(GameObject* owner);
    // Frees its slot (the sound stops).
    ~AudioEmitter() override;
    // After a load: takes the clip named in its settings.
    void PostLoadStep() override { SetClip(info_.audioClipName_); }

    // Frees the slot it holds: the sound stops and info_ returns to its defaults. Nothing when it
    // holds none.
    void Stop();
    // Stops first; keeps the name when it names a registered sound (true), else clears the clip
    // (false). Takes a copy: stopping resets info_, whose clip name may be the argument.
    bool SetClip(std::string clipName);
    // SetClip, then plays it with no fade.
    bool SetClipAndPlay(std::string clipName);

    AudioInfo info_;
    bool isFading_ = false;
    float fadeElapsed_ = 0.0f;   // seconds since the fade began
    float fadeDuration_ = 0.0f;  // seconds
    std::string channelGroupName_ = "SFX";
    std::int32_t slotIndex_ = -1;  // the audio system's slot it holds, -1 for none
};

// The audio system: plays the sounds of the audio components through the sound layer, keeps the
// channel groups "SFX" and "BGM" and the listener.
//
// For now this is the least class that the Application needs (construction first of all systems,
// the per-frame update, deletion last); the audio subsystem fills it in place.
#pragma once

#include "core/ISystem.h"

class AudioSystem : public ISystem<AudioSystem> {
public:
    AudioSystem() = default;
    ~AudioSystem() override = default;

    // Once per frame with the scaled frame time, after the particles and before rendering.
    void Update(float dt);
};

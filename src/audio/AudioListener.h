// The ears of a scene. A listener added to an object in a layer joins the audio system's list
// and becomes the main listener, the one the sound is heard from.
#pragma once

#include "scene/IComponent.h"

class AudioListener : public IComponent {
public:
    explicit AudioListener(GameObject* owner);
    // Leaves the list; a main listener hands the role to the last remaining one, or to none.
    ~AudioListener() override;
    // After a load: takes the main role as the file says.
    void PostLoadStep() override { SetMain(isMain_); }

    // True: this listener becomes the main one and the previous one's flag is cleared. False:
    // the last other listener of the list becomes the main one (or none), whether or not this one
    // was; the flag of a listener displaced that way stays set.
    void SetMain(bool isMain);

    bool isMain_ = false;
};

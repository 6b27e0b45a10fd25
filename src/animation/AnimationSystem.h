// The animation system: the mesh animators of the running scene, updated in batches on the
// Application's thread pool once per frame.
//
// For now this is the least class that the Application needs (construction, the per-frame
// update, deletion); the animation subsystem fills it in place.
#pragma once

#include "core/ISystem.h"

class AnimationSystem : public ISystem<AnimationSystem> {
public:
    // A new start: files that could not be read are reported again.
    AnimationSystem();
    ~AnimationSystem() override = default;

    // Once per frame with the scaled frame time; returns when every animator has been updated.
    void Update(float dt);
};

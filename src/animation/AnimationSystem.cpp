// The animation system (the least class, see the header).
#include "animation/AnimationSystem.h"

void AnimationSystem::Update(float dt) { (void)dt; }

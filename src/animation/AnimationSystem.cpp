// The animation system (the least class, see the header).
#include "animation/AnimationSystem.h"

#include "animation/AnimationSet.h"

AnimationSystem::AnimationSystem() { AnimationSet::ResetReportedFailures(); }

void AnimationSystem::Update(float dt) { (void)dt; }

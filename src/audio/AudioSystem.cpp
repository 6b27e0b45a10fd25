// The audio system (the least class, see the header).
#include "audio/AudioSystem.h"

void AudioSystem::Update(float dt) { (void)dt; }

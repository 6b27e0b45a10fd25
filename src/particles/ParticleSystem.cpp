// The particle system (the least class, see the header).
#include "particles/ParticleSystem.h"

void ParticleSystem::Update(float dt) { (void)dt; }

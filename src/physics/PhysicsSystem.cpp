// The physics world (the least class, see the header).
#include "physics/PhysicsSystem.h"

void PhysicsSystem::Initialize() { m_Started = true; }

void PhysicsSystem::Step(float& dt) { (void)dt; }

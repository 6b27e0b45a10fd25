// The particle emitters' registration (the least classes, see the header).
#include "particles/ParticleEmitter.h"

#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"

ZARNITH_REFLECT_ABSTRACT(ParticleEmitter, NoReflectedBase);
ZARNITH_REFLECT_COMPONENT(BoxParticleEmitter, ParticleEmitter);
ZARNITH_REFLECT_COMPONENT(CircleParticleEmitter, ParticleEmitter);

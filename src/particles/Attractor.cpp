// The attractor component and its registration.
#include "particles/Attractor.h"

#include <algorithm>

#include "particles/ParticleSystem.h"
#include "particles/ParticleUpdaters.h"
#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"
#include "scene/Layer.h"
#include "scene/Transform.h"
#include "scene/LiveReferences.h"

// Links attractor components to the particle step by raw pointer: the constructor enters the
// object in the attractor updater's list, the updater reads its position and force from there each
// step, and the destructor takes it out again. The Transform is kept with a generation number, so
// that its deletion can be noticed.
ZARNITH_REFLECT_COMPONENT(Attractor, NoReflectedBase, ZARNITH_PROPERTY(m_force));

namespace {

AttractorUpdater* UpdaterInScene(const GameObject* owner) {
    if (owner == nullptr || owner->m_Layer == nullptr || owner->m_Layer->GetScene() == nullptr) return nullptr;
    ParticleSystem* system = ParticleSystem::Instance();
    return system != nullptr ? system->m_attractorUpdater : nullptr;
}

}  // namespace

Attractor::Attractor(GameObject* owner) : IComponent("Attractor", owner) {
    if (owner != nullptr) {
        m_transform = owner->GetOrAddComponent<Transform>();
        m_transformGeneration = LiveReferences::Generation(m_transform);
    }
    if (AttractorUpdater* updater = UpdaterInScene(owner)) {
        updater->m_attractors.push_back(this);
        m_joined = true;
    }
}

Attractor::~Attractor() {
    // One made outside a scene's layer was never listed, even if its owner has entered one since.
    if (!m_joined) return;
    ParticleSystem* system = ParticleSystem::Instance();
    if (system == nullptr) return;
    std::vector<Attractor*>& list = system->m_attractorUpdater->m_attractors;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Transform* Attractor::GetTransform() const {
    // The pointer is not followed before this check.
    return LiveReferences::IsLive(m_transform, m_transformGeneration) ? m_transform : nullptr;
}

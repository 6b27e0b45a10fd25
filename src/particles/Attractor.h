// The component whose position pulls (or, with a negative force, pushes) the particles of its
// own layer. It keeps its owner's Transform, found or added when it is made, and registers with
// the particle system's attractor updater while its owner lies in a layer of a scene.
#pragma once

#include <cstdint>

#include "scene/IComponent.h"

class Transform;

class Attractor : public IComponent {
public:
    explicit Attractor(GameObject* owner);
    ~Attractor() override;

    // The Transform kept at creation; null once it has been deleted.
    Transform* GetTransform() const;

    Transform* m_transform = nullptr;
    float m_force = 0.0f;

private:
    std::uint64_t m_transformGeneration = 0;
    // Whether the constructor joined the attractor updater, so that the destructor leaves it
    // exactly then.
    bool m_joined = false;
};

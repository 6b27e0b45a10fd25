// A component with no data and no behaviour of its own: every operation is the default.
#pragma once

#include "scene/IComponent.h"

class ReactiveComponent : public IComponent {
public:
    explicit ReactiveComponent(GameObject* owner) : IComponent("ReactiveComponent", owner) {}
};

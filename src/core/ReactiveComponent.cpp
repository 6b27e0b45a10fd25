// ReactiveComponent: no data and no behaviour; creatable by name.
#include "core/ReactiveComponent.h"

#include "core/ComponentRegistration.h"
#include "core/GameObject.h"

ZARNITH_REFLECT_COMPONENT(ReactiveComponent, IComponent);

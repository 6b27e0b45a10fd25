// ReactiveComponent: no data and no behaviour; creatable by name.
#include "scene/ReactiveComponent.h"

#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"

ZARNITH_REFLECT_COMPONENT(ReactiveComponent, IComponent);

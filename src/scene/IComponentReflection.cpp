// The description of the component base: its name and its owner pointer (never stored or copied).
#include "scene/ComponentRegistration.h"
#include "scene/IComponent.h"

ZARNITH_REFLECT_ABSTRACT(IComponent, NoReflectedBase, ZARNITH_PROPERTY(m_Name), ZARNITH_PROPERTY(m_OwnerObject));

// The whole-object copy built on the reflection registry: GameObject::Clone makes one object a
// component-by-component copy of another (prefab instantiation), GameObject::CopyProperties
// copies the members a component inherits.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <typeinfo>

#include "scene/ComponentRegistry.h"
#include "scene/GameObject.h"

namespace {

// Strings are assigned as text (up to the first NUL), pointers and library containers are left
// alone, everything else is copied byte for byte.
void CopyMember(const unsigned char* source, unsigned char* target, const PropertyInfo& member) {
    if (member.m_TypeName == type_names::kString) {
        reinterpret_cast<std::string*>(target + member.m_Offset)
            ->assign(reinterpret_cast<const std::string*>(source + member.m_Offset)->c_str());
        return;
    }
    if (IsExcludedTypeName(member.m_TypeName)) return;
    if (member.m_Size > 0) std::memcpy(target + member.m_Offset, source + member.m_Offset, member.m_Size);
}

}  // namespace

void GameObject::CopyProperties(IComponent* source, IComponent* target, const std::string& className) {
    const ComponentReflection* reflection = ComponentRegistry::FindReflection(className);
    if (!reflection || reflection->Info().m_Bases.empty()) return;
    const ReflectionInfo& base = reflection->Info().m_Bases.back();
    if (!base.m_Bases.empty()) CopyProperties(source, target, base.m_ClassName);
    // Member offsets count from the start of the whole component object.
    const auto* from = static_cast<const unsigned char*>(dynamic_cast<const void*>(source));
    auto* to = static_cast<unsigned char*>(dynamic_cast<void*>(target));
    for (const PropertyInfo& member : base.m_Properties) CopyMember(from, to, member);
}

void GameObject::Clone(GameObject* target) {
    // An object cloned onto itself would destroy the components it copies from.
    if (target == nullptr || target == this) return;

    target->m_Tag = m_Tag;
    target->m_ParentId = m_ParentId;
    target->m_IsChild = m_IsChild;
    if (target->m_Layer != nullptr && m_IsChild) {
        if (GameObject* parent = target->GetLayerObject(m_ParentId)) {
            std::vector<std::uint32_t>& ids = parent->m_ChildIds;
            if (std::find(ids.begin(), ids.end(), target->m_Id) == ids.end()) ids.push_back(target->m_Id);
        }
    }

    target->DestroyComponents();

    // Over a copy of the list: a component's constructor may add components to the target only,
    // but the source list is not ours to rely on while other code runs.
    const std::vector<IComponent*> sources = m_Components;
    for (IComponent* source : sources) {
        const std::string name = source->m_Name;
        const ComponentFactory* factory = ComponentRegistry::FindFactory(name);
        if (!factory) {
            std::printf("Component '%s' of object '%s' cannot be created by name; the clone goes without it.\n",
                        name.c_str(), m_Name.c_str());
            continue;
        }
        IComponent* copy = factory->Add(target);
        // The description's offsets hold for the class the factory makes; a source of another class
        // under the same name keeps its values to itself.
        if (typeid(*copy) != typeid(*source)) {
            std::printf("Component '%s' of object '%s' is not of the class its name registers; its values are not "
                        "copied.\n",
                        name.c_str(), m_Name.c_str());
            continue;
        }
        copy->CopyUnreflected(*source);
        const ComponentReflection* reflection = ComponentRegistry::FindReflection(name);
        if (!reflection) continue;
        if (!reflection->Info().m_Bases.empty()) CopyProperties(source, copy, name);
        const auto* from = static_cast<const unsigned char*>(dynamic_cast<const void*>(source));
        auto* to = static_cast<unsigned char*>(dynamic_cast<void*>(copy));
        for (const PropertyInfo& member : reflection->Info().m_Properties) CopyMember(from, to, member);
    }

    target->PostLoadInit();
}

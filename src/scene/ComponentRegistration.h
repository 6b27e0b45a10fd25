// Registration of one component class from its own source file, in one statement:
//
//   ZARNITH_REFLECT_COMPONENT(Transform, IComponent,
//       ZARNITH_PROPERTY(m_WorldPosition), ZARNITH_PROPERTY(m_WorldRotation),
//       ZARNITH_PROPERTY(m_WorldScale));
//
// registers the factory TransformFactory and the reflection TransformReflection. A class that
// cannot be created by name uses ZARNITH_REFLECT_ABSTRACT; a class whose description lists no
// base names NoReflectedBase. Members are listed in the class's fixed order;
// each member's type needs a spelling (ReflectedType). The including file must also include
// GameObject.h, since the factory calls its component templates.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "scene/ComponentRegistry.h"
#include "scene/Reflection.h"

// Maps the three factory operations onto GameObject's component templates. The owner type is a
// template parameter so that this header needs only a declaration of GameObject.
template <typename T, typename Owner = GameObject>
class TypedComponentFactory : public ComponentFactory {
public:
    IComponent* Add(GameObject* object) const override { return static_cast<Owner*>(object)->template AddComponent<T>(); }
    void Remove(GameObject* object) const override { static_cast<Owner*>(object)->template RemoveComponent<T>(); }
    IComponent* GetOrAdd(GameObject* object) const override {
        Owner* owner = static_cast<Owner*>(object);
        if (T* found = owner->template GetComponent<T>()) return found;
        return owner->template AddComponent<T>();
    }

protected:
    ~TypedComponentFactory() = default;
};

// One reflected member of the class being registered (Self). Dotted names reach the members of
// an embedded record: ZARNITH_PROPERTY(info_.volume_).
#define ZARNITH_PROPERTY(member)                                                                         \
    ::reflection_detail::MakeProperty<std::remove_cvref_t<decltype(std::declval<Self&>().member)>>(#member, \
                                                                                                   __builtin_offsetof(Self, member))

// Component classes are not standard-layout (they have a virtual table), so offsetof is only
// conditionally supported by the language; GCC and Clang give the layout offset, which is what
// the files store.
#define ZARNITH_DETAIL_REFLECTION(Class, Base, Creatable, ...)                                              \
    namespace {                                                                                             \
    class Class##Reflection final : public StaticComponentReflection {                                      \
    public:                                                                                                 \
        Class##Reflection()                                                                                 \
            : StaticComponentReflection(#Class, ::reflection_detail::BaseName<Base>(#Base), Creatable, &Members) {} \
        static std::vector<PropertyInfo> Members();                                                         \
    };                                                                                                      \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                 \
    std::vector<PropertyInfo> Class##Reflection::Members() {                                                \
        using Self [[maybe_unused]] = Class;                                                                              \
        static_assert(std::is_same_v<Base, ::NoReflectedBase> ||                         \
                          std::is_base_of_v<Base, Class>,                                                   \
                      #Class "'s reflected base must be one of its C++ bases");                             \
        return {__VA_ARGS__};                                                                               \
    }                                                                                                       \
    _Pragma("GCC diagnostic pop")                                                                           \
    Class##Reflection s_##Class##Reflection;                                                                \
    }

// A creatable class: its factory registers first, then its reflection.
#define ZARNITH_REFLECT_COMPONENT(Class, Base, ...)                                         \
    namespace {                                                                             \
    class Class##Factory final : public TypedComponentFactory<Class> {                      \
    public:                                                                                 \
        Class##Factory() { ComponentRegistry::RegisterFactory(#Class, this); }              \
    };                                                                                      \
    Class##Factory s_##Class##Factory;                                                      \
    }                                                                                       \
    ZARNITH_DETAIL_REFLECTION(Class, Base, true __VA_OPT__(, ) __VA_ARGS__)                 \
    static_assert(true)

// A class with a description but no factory: it cannot be created by name.
#define ZARNITH_REFLECT_ABSTRACT(Class, Base, ...)                                           \
    ZARNITH_DETAIL_REFLECTION(Class, Base, false __VA_OPT__(, ) __VA_ARGS__)                  \
    static_assert(true)

// The physics' component look-ups on game objects: the same answer as GameObject::GetComponent
// (the first component whose class is T or derives from T), found without a dynamic cast for the
// component classes already met. The step asks several such questions per body pair and per
// body, so the casts would otherwise take a large share of it. Main thread only, like the rest
// of the physics.
#pragma once

#include <array>
#include <cstddef>
#include <typeinfo>

#include "scene/GameObject.h"

namespace physics_detail {

// Remembers, for one T, the component classes met so far that are not T and do not derive from
// it; once full, the remaining classes are cast every time.
template <typename T>
struct UnrelatedClasses {
    static constexpr std::size_t kCapacity = 16;
    static inline std::array<const std::type_info*, kCapacity> s_Known{};
    static inline std::size_t s_Count = 0;

    // By address: a class has one type_info in the program, and a miss here only costs a cast.
    static bool Contains(const std::type_info& type) {
        for (std::size_t i = 0; i < s_Count; ++i) {
            if (s_Known[i] == &type) return true;
        }
        return false;
    }
    static void Add(const std::type_info& type) {
        if (s_Count < kCapacity) s_Known[s_Count++] = &type;
    }
};

template <typename T>
T* As(IComponent* component) {
    const std::type_info& type = typeid(*component);
    if (&type == &typeid(T)) return static_cast<T*>(component);
    if (UnrelatedClasses<T>::Contains(type)) return nullptr;
    T* cast = dynamic_cast<T*>(component);
    if (cast == nullptr) UnrelatedClasses<T>::Add(type);
    return cast;
}

template <typename T>
T* FirstComponent(const GameObject* object) {
    if (object == nullptr) return nullptr;
    for (IComponent* component : object->m_Components) {
        if (T* found = As<T>(component)) return found;
    }
    return nullptr;
}

}  // namespace physics_detail

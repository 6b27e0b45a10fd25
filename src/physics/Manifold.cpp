// The manifold of a body pair.
#include "physics/Manifold.h"

#include <cassert>

#include "physics/RigidbodyComponent.h"

Manifold::Manifold(RigidbodyComponent* first, RigidbodyComponent* second) : m_First(first), m_Second(second) {
    assert(first && second);
    if (first != nullptr) m_FirstColliders = first->GetColliders();
    if (second != nullptr) m_SecondColliders = second->GetColliders();
}

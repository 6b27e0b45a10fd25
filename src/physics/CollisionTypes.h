// The physics enumerations that level files name (registered by their type-name strings in the
// component registry), and the ray and hit records of the colliders' ray tests.
#pragma once

#include <cstdint>

#include "core/Vector.h"
#include "scene/Reflection.h"

class GameObject;

// Chooses the detection algorithm of a collider pair.
enum class CollisionShapeType : std::int32_t { SPHERE = 0, CAPSULE = 1, CONVEX_POLY = 2 };

// The collider's shape code; the physics does not consult it.
enum class CollisionShape : std::int32_t { TRIANGLE = 0, CAPSULE = 1, SPHERE = 2, BOX = 3, CONVEX_MESH = 4, PLANE = 5 };

// A STATIC body is never moved or given velocity by contact resolution.
enum class Bodytype : std::int32_t { STATIC = 0, DYNAMIC = 1 };

ZARNITH_REFLECTED_TYPE(Bodytype, type_names::kBodytype, 4);

// A ray reaches arbitrarily far along its direction, which need not be a unit vector; no
// collider reads the length.
struct Ray {
    TVector3<float> m_Origin{};
    TVector3<float> m_Direction{};
    float m_Length = 0.0f;
};

// One hit: point = origin + hit fraction x direction; the normal is the unit vector the collider
// chooses (from the ray's origin towards the collider), not a surface normal.
struct RayCastData {
    TVector3<float> m_Point{};
    TVector3<float> m_Normal{};
    float m_HitFraction = 0.0f;
    GameObject* m_Object = nullptr;
};

// The sphere collider: point, box and ray tests and the inertia tensor.
#include "physics/SphereCollider.h"

#include <cmath>

#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"

ZARNITH_REFLECT_COMPONENT(SphereCollider, CollisionMesh_3D);

SphereCollider::SphereCollider(GameObject* owner)
    : CollisionMesh_3D(owner, "SphereCollider", CollisionShapeType::SPHERE, CollisionShape::SPHERE, 0.5f) {
    // Called here and not left to the base constructor: from this body a virtual call reaches the
    // sphere's overrides.
    Register();
}

bool SphereCollider::ContainsPoint(const TVector3<float>& q) const {
    const TVector3<float> e = q - (GetPosition() + GetOffset());
    return m_radius * m_radius > e.Dot(e);
}

bool SphereCollider::Raycast(const Ray& ray, RayCastData& hit) const {
    // Past this test m is at least r * r, so the two roots never differ in sign and the nearer one
    // tells whether the sphere lies ahead.
    if (ContainsPoint(ray.m_Origin)) return false;
    const TVector3<float> e = GetPosition() + GetOffset() - ray.m_Origin;
    const float m = e.Dot(e);
    const TVector3<float>& d = ray.m_Direction;
    const float a = d.Dot(d);
    const float b = -2.0f * d.Dot(e);
    // From |origin + t * d - centre|^2 = r^2. With the centre 5 ahead, a unit direction and r =
    // 0.5: b = -10, disc = 100 - 99 = 1 and t = 4.5. A direction of length 2 gives 2.25, as t
    // counts direction lengths.
    const float disc = b * b - 4.0f * a * (m - m_radius * m_radius);
    if (disc < 0.0f) return false;
    const float t = (-b - std::sqrt(disc)) / (2.0f * a);
    // Also the end of a zero direction, whose fraction is not a number.
    if (!(t > 0.0f)) return false;
    hit.m_HitFraction = t;
    hit.m_Point = ray.m_Origin + d * t;
    hit.m_Normal = e / std::sqrt(m);
    hit.m_Object = m_OwnerObject;
    return true;
}

void SphereCollider::GetAABB(TVector3<float>& min, TVector3<float>& max) const { GetAABBAt(GetPosition(), min, max); }

void SphereCollider::GetAABBAt(const TVector3<float>& position, TVector3<float>& min, TVector3<float>& max) const {
    const TVector3<float> c = position + GetOffset();
    const TVector3<float> r{m_radius, m_radius, m_radius};
    min = c - r;
    max = c + r;
}

// A solid sphere about its own centre; the offset plays no part. Mass 10 and radius 0.5 give 1.
void SphereCollider::GetInertiaTensor(InertiaTensor& out, const float& mass) const {
    const float k = 0.4f * mass * m_radius * m_radius;
    out = {k, 0.0f, 0.0f, 0.0f, k, 0.0f, 0.0f, 0.0f, k};
}

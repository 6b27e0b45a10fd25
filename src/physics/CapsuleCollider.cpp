// The capsule collider: the nearest point of its axis, the point test and its box.
#include "physics/CapsuleCollider.h"

#include <algorithm>

#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"

// Models an upright capsule as a vertical segment with a radius around it. The constructor sets
// the size and then registers the collider with the physics world. Detectors ask for the nearest
// axis point and compare its distance with the radius, while the box functions bound the same
// volume.
ZARNITH_REFLECT_COMPONENT(CapsuleCollider, CollisionMesh_3D, ZARNITH_PROPERTY(m_offset), ZARNITH_PROPERTY(m_HalfHeight),
                          ZARNITH_PROPERTY(m_radius));

CapsuleCollider::CapsuleCollider(GameObject* owner)
    : CollisionMesh_3D(owner, "CapsuleCollider", CollisionShapeType::CAPSULE, CollisionShape::CAPSULE, 0.5f) {
    m_HalfHeight = 0.5f;
    // Comes last, so the size is set and this class's overrides are in place when a body attaches
    // the collider.
    Register();
}

TVector3<float> CapsuleCollider::GetClosestPointOnAxis(const TVector3<float>& q) const {
    const TVector3<float> p = GetPosition();
    const TVector3<float> a = p - TVector3<float>{0.0f, m_HalfHeight, 0.0f};
    const TVector3<float> b = p + TVector3<float>{0.0f, m_HalfHeight, 0.0f};
    // A zero-length axis has no direction: the projection is the zero vector and P = A.
    const TVector3<float> u = (b - a).Normalize();
    const TVector3<float> onLine = a + (q - a).Project(u);
    // Needs a <= b on each axis. With p = 0 and h = 0.5, q = (2, 3, 0) projects to (0, 3, 0) and
    // is limited to (0, 0.5, 0).
    const auto limit = [](float pk, float ak, float bk) { return pk > bk ? bk : std::max(ak, pk); };
    return {limit(onLine.x, a.x, b.x), limit(onLine.y, a.y, b.y), limit(onLine.z, a.z, b.z)};
}

bool CapsuleCollider::ContainsPoint(const TVector3<float>& q) const {
    const float r2 = m_radius * m_radius;
    const float h = m_HalfHeight;
    const float s = q.x * q.x + q.z * q.z;
    const float above = q.y - h;
    const float below = q.y + h;
    // The strict cylinder test leaves out y = +-h, but the cap spheres cover those two discs.
    return (s < r2 && -h < q.y && q.y < h) || s + above * above < r2 || s + below * below < r2;
}

bool CapsuleCollider::Raycast(const Ray& ray, RayCastData& hit) const {
    (void)ray;
    (void)hit;
    return false;
}

void CapsuleCollider::GetAABB(TVector3<float>& min, TVector3<float>& max) const { GetAABBAt(GetPosition(), min, max); }

void CapsuleCollider::GetAABBAt(const TVector3<float>& position, TVector3<float>& min, TVector3<float>& max) const {
    const TVector3<float> p = position;
    const TVector3<float> e{m_radius, m_HalfHeight + m_radius, m_radius};
    min = p - e;
    max = p + e;
}

void CapsuleCollider::GetInertiaTensor(InertiaTensor& out, const float& mass) const {
    (void)mass;
    out.fill(0.0f);
}

// The box collider: its corners and faces, the point, box and ray tests and the support point.
#include "physics/BoxCollider.h"

#include <cassert>
#include <cstdio>
#include <limits>

#include "scene/ComponentRegistration.h"
#include "scene/GameObject.h"

// Describes a box by three half extents and answers geometric queries from them. Construction
// stores the extents, fills the corner and face index lists and registers last. The position is
// asked for again in each query that needs it, so no corner or bound is stored that could go stale
// when the owner moves. GetVertexPosition yields corners relative to the owner, and
// GetSupportPoint shifts them by the position; GetAABB goes through GetAABBAt, which, like
// Raycast, centres the box on the position plus the offset.
ZARNITH_REFLECT_COMPONENT(BoxCollider, ConvexCollider, ZARNITH_PROPERTY(m_offset), ZARNITH_PROPERTY(m_HalfWidth),
                          ZARNITH_PROPERTY(m_HalfHeight), ZARNITH_PROPERTY(m_HalfDepth));

BoxCollider::BoxCollider(GameObject* owner) : BoxCollider(owner, {0.5f, 0.5f, 0.5f}) {}

BoxCollider::BoxCollider(GameObject* owner, const TVector3<float>& halfExtent)
    : ConvexCollider(owner, "BoxCollider", CollisionShapeType::CONVEX_POLY, CollisionShape::BOX, 1.0f),
      m_HalfWidth(halfExtent.x),
      m_HalfHeight(halfExtent.y),
      m_HalfDepth(halfExtent.z) {
    // Zero is allowed and gives a flat box; a NaN extent fails the comparison just as a negative
    // one does.
    assert(halfExtent.x >= 0.f && halfExtent.y >= 0.f && halfExtent.z >= 0.f);
    m_VertexIndices = {0, 1, 2, 3, 4, 5, 6, 7};
    // Each face wound so that its normal points out of the box by the right-hand rule.
    m_Faces = {{0, 1, 2, 3}, {1, 5, 6, 2}, {5, 4, 7, 6}, {4, 0, 3, 7}, {4, 5, 1, 0}, {3, 2, 6, 7}};
    // The body's box includes this box with the extents just stored.
    Register();
}

TVector3<float> BoxCollider::GetVertexPosition(std::uint32_t i) const {
    const float x = m_HalfWidth;
    const float y = m_HalfHeight;
    const float z = m_HalfDepth;
    // Corners 0 to 3 lie on the -z side and 4 to 7 repeat them at +z, so i + 4 is corner i
    // mirrored in z. m_Faces relies on this numbering: {1, 5, 6, 2} goes +z, then -y, which gives
    // the +x normal. Renumbering the cases would turn or break the faces.
    switch (i) {
        case 0: return {-x, +y, -z};
        case 1: return {+x, +y, -z};
        case 2: return {+x, -y, -z};
        case 3: return {-x, -y, -z};
        case 4: return {-x, +y, +z};
        case 5: return {+x, +y, +z};
        case 6: return {+x, -y, +z};
        case 7: return {-x, -y, +z};
        default: break;
    }
    std::fputs("Index is out of range! BoxCollider::GetVertexPosition!\n", stdout);
    std::fflush(stdout);
    assert(!"BoxCollider::GetVertexPosition takes an index from 0 to 7");
    return {0.0f, 0.0f, 0.0f};
}

bool BoxCollider::ContainsPoint(const TVector3<float>& q) const {
    const TVector3<float> p = GetPosition();
    const TVector3<float> h = GetHalfExtents();
    return p.x - h.x <= q.x && q.x <= p.x + h.x && p.y - h.y <= q.y && q.y <= p.y + h.y && p.z - h.z <= q.z &&
           q.z <= p.z + h.z;
}

bool BoxCollider::Raycast(const Ray& ray, RayCastData& hit) const {
    const TVector3<float> p = GetPosition();
    const TVector3<float> c = p + GetOffset();
    const TVector3<float> h = GetHalfExtents();
    const float lo[3] = {c.x - h.x, c.y - h.y, c.z - h.z};
    const float hi[3] = {c.x + h.x, c.y + h.y, c.z + h.z};
    const float o[3] = {ray.m_Origin.x, ray.m_Origin.y, ray.m_Origin.z};
    const float d[3] = {ray.m_Direction.x, ray.m_Direction.y, ray.m_Direction.z};

    // Starting at 0 rejects boxes wholly behind the origin and makes a ray that starts inside hit
    // at fraction 0.
    float tNear = 0.0f;
    float tFar = std::numeric_limits<float>::max();
    for (int k = 0; k < 3; ++k) {
        // A ray parallel to this slab has no crossing to compute: dividing would give infinity,
        // and NaN for an origin exactly on a face. It only has to start between the two planes.
        if (d[k] == 0.0f) {
            if (!(lo[k] <= o[k] && o[k] <= hi[k])) return false;  // NaN misses
            continue;
        }
        const float inv = 1.0f / d[k];
        float t1 = (lo[k] - o[k]) * inv;
        float t2 = (hi[k] - o[k]) * inv;
        // A negative direction component meets the high plane first, so the two are put in order
        // of entry and exit.
        if (t1 > t2) std::swap(t1, t2);
        tNear = std::max(t1, tNear);
        tFar = std::min(t2, tFar);
        // The ray is in the box only while it is in all three slabs. With x spanning 1.5 to 2.5
        // and y entered at 3, tNear 3 exceeds tFar 2.5 and the ray misses.
        if (tNear > tFar) return false;
    }

    hit.m_HitFraction = tNear;
    hit.m_Point = ray.m_Origin + ray.m_Direction * tNear;
    const TVector3<float> towards = p - ray.m_Origin;
    const float length = towards.Length();
    hit.m_Normal = length != 0.0f ? towards / length : ray.m_Direction.Normalized();
    hit.m_Object = m_OwnerObject;
    return true;
}

void BoxCollider::GetAABB(TVector3<float>& min, TVector3<float>& max) const { GetAABBAt(GetPosition(), min, max); }

void BoxCollider::GetAABBAt(const TVector3<float>& position, TVector3<float>& min, TVector3<float>& max) const {
    const TVector3<float> c = position + GetOffset();
    const TVector3<float> h = GetHalfExtents();
    min = c - h;
    max = c + h;
}

void BoxCollider::GetInertiaTensor(InertiaTensor& out, const float& mass) const {
    (void)mass;
    out.fill(0.0f);
}

TVector3<float> BoxCollider::GetSupportPoint(const TVector3<float>& direction) const {
    const TVector3<float> p = GetPosition();
    // Starting from a real corner rather than a zero score keeps the result right when every dot
    // product is negative; a zero direction simply returns corner 0.
    TVector3<float> best = p + GetVertexPosition(0);
    float bestDot = best.Dot(direction);
    for (std::uint32_t i = 1; i < 8; ++i) {
        const TVector3<float> corner = p + GetVertexPosition(i);
        const float dot = corner.Dot(direction);
        if (dot > bestDot) {
            best = corner;
            bestDot = dot;
        }
    }
    return best;
}
